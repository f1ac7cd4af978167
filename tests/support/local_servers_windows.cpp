// The local test servers on Winsock, for tests built for Windows: a small
// HTTP/1.1 server that reads one request per connection (its head and a
// Content-Length body), answers it as the script says and closes.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "local_servers.h"
#include "loopback_client.h"

namespace tolvex::testing {
namespace {

// A loopback socket bound to a port of the system's choice.
SOCKET boundLoopbackSocket(int* port) {
  // Each function that needs a socket comes through here, so this is where the Windows build of
  // the servers makes sure Winsock is up; socket calls fail before that.
  if (!startWinsock()) throw std::runtime_error("Winsock did not start");
  const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) throw std::runtime_error("socket failed");
  // The zeroed address leaves sin_port at 0, which asks the system for a free port. getsockname
  // then overwrites the same struct with the port really given, in network byte order, hence ntohs
  // below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    closesocket(socket);
    throw std::runtime_error("bind failed");
  }
  *port = ntohs(address.sin_port);
  // The socket is bound but not yet listening, and the caller now owns it and must close it.
  return socket;
}

// Strips spaces and tabs from both ends, so " 12\t" gives "12". The result is a view into the
// caller's text and must not outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

const char* reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// The request on the connection, none when it ended before a whole one came.
std::optional<ReceivedRequest> readRequest(SOCKET connection) {
  std::string received;
  char buffer[4096];
  // The search restarts from the first byte after each recv, because the blank line may arrive
  // split over two reads.
  std::size_t headEnd = std::string::npos;
  while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
    const int count = recv(connection, buffer, sizeof buffer, 0);
    if (count <= 0) return std::nullopt;
    received.append(buffer, static_cast<std::size_t>(count));
  }
  ReceivedRequest request;
  const std::string_view head(received.data(), headEnd);
  std::size_t lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  const std::size_t methodEnd = requestLine.find(' ');
  const std::size_t targetEnd = requestLine.rfind(' ');
  // For "GET /a?b=1 HTTP/1.1" the first space is at 3 and the last at 10, so the target is the 6
  // characters from 4, with path "/a" and query "b=1". A line with one space has both at the same
  // place and is turned down, as is one with none.
  if (methodEnd == std::string_view::npos || targetEnd <= methodEnd) return std::nullopt;
  request.method = std::string(requestLine.substr(0, methodEnd));
  const std::string target(requestLine.substr(methodEnd + 1, targetEnd - methodEnd - 1));
  const std::size_t mark = target.find('?');
  request.path = target.substr(0, mark);
  if (mark != std::string::npos) request.query = target.substr(mark + 1);
  std::size_t length = 0;
  // lineEnd is the break before the next field. A head with only a request line starts at npos and
  // skips the loop; the last field has no break after it, because head stops before the blank
  // line, and so runs to the end of head.
  while (lineEnd != std::string_view::npos) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                                       : lineEnd - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    if (sameFieldName(request.headers.back().first, "Content-Length")) {
      length = static_cast<std::size_t>(std::stoull(request.headers.back().second));
    }
  }
  // The last recv of the head may have brought part of the body along, so those bytes count before
  // more are read.
  request.body = received.substr(headEnd + 4);
  while (request.body.size() < length) {
    const int count = recv(connection, buffer, sizeof buffer, 0);
    if (count <= 0) return std::nullopt;
    request.body.append(buffer, static_cast<std::size_t>(count));
  }
  // Drops bytes beyond the announced length; with no Content-Length the body becomes empty.
  request.body.resize(length);
  return request;
}

// send may take only part of the bytes, so the view shrinks by what was taken until nothing is
// left. False means the connection failed midway.
bool sendAll(SOCKET connection, std::string_view bytes) {
  while (!bytes.empty()) {
    const int count = send(connection, bytes.data(), static_cast<int>(bytes.size()), 0);
    if (count <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

// The body one byte at a time, each after the pause, until the client or the server stops.
void trickle(SOCKET connection, std::string_view body, std::chrono::milliseconds pause,
             const std::atomic<bool>& stopping) {
  // The stop flag is looked at before each byte, so a stopping server waits for about one pause,
  // not the whole body. Ten bytes at 50 ms take at least 500 ms.
  for (std::size_t at = 0; at < body.size() && !stopping; ++at) {
    std::this_thread::sleep_for(pause);
    if (!sendAll(connection, body.substr(at, 1))) return;
  }
}

}  // namespace

// What the acceptor and the connection threads share. They hold plain references to it, so it must
// outlive them, which the server's destructor ensures by joining them. The mutex guards requests,
// connections and open; script, listening and port are set before the acceptor starts.
struct ScriptedServer::State {
  Script script;
  SOCKET listening = INVALID_SOCKET;
  int port = 0;
  std::thread acceptor;
  mutable std::mutex mutex;
  std::vector<ReceivedRequest> requests;
  std::vector<std::thread> connections;
  std::vector<SOCKET> open;
  std::atomic<bool> stopping{false};

  // Runs on the connection's own thread from reading to closing. A request that never came whole
  // is neither recorded nor answered.
  void serve(SOCKET connection) {
    if (const auto request = readRequest(connection)) {
      {
        // Recorded before the answer goes out, so a client that has its reply will find its
        // request in requests().
        const std::lock_guard lock(mutex);
        requests.push_back(*request);
      }
      // Called without the lock, so a slow script holds up no other connection; scripts for
      // several connections may run at once.
      const Answer answer = script(*request);
      std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " " + reasonOf(answer.status) + "\r\n";
      reply += "Content-Type: " + answer.contentType + "\r\n";
      for (const auto& [name, value] : answer.headers) reply += name + ": " + value + "\r\n";
      // A dropped answer promises a body it never gives: the connection closes.
      reply += "Content-Length: " + std::to_string(answer.body.size() + (answer.dropConnection ? 1 : 0)) + "\r\n";
      reply += "Connection: close\r\n\r\n";
      const bool trickles = answer.bytePause.count() > 0;
      if (!answer.dropConnection && !trickles) reply += answer.body;
      if (sendAll(connection, reply) && trickles) trickle(connection, answer.body, answer.bytePause, stopping);
      shutdown(connection, SD_SEND);
    }
    // Closing and removing from open happen under one lock, so the destructor cannot shut down a
    // handle that is already closed and perhaps reused by the system.
    const std::lock_guard lock(mutex);
    if (const auto found = std::find(open.begin(), open.end(), connection); found != open.end()) {
      open.erase(found);
      closesocket(connection);
    }
  }
};

// The thread count is ignored, since each connection gets its own thread.
ScriptedServer::ScriptedServer(Script script, std::size_t /*threads*/) : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.script = std::move(script);
  state.listening = boundLoopbackSocket(&state.port);
  if (listen(state.listening, SOMAXCONN) != 0) throw std::runtime_error("listen failed");
  state.acceptor = std::thread([&state] {
    for (;;) {
      const SOCKET connection = accept(state.listening, nullptr, nullptr);
      // The destructor closes the listening socket to wake a blocked accept; the flag tells that
      // end from a passing failure, after which accepting goes on.
      if (connection == INVALID_SOCKET) {
        if (state.stopping) return;
        continue;
      }
      // Held while both lists change, as serve and the destructor use them too. The socket enters
      // open before its thread starts, so serve can find it there when it finishes.
      const std::lock_guard lock(state.mutex);
      state.open.push_back(connection);
      state.connections.emplace_back([&state, connection] { state.serve(connection); });
    }
  });
}

// The order matters. The flag is set before the listening socket closes, so the acceptor sees why
// accept failed; the acceptor is joined before the lists are read, so no connection can be added
// afterwards.
ScriptedServer::~ScriptedServer() {
  State& state = *state_;
  state.stopping = true;
  closesocket(state.listening);
  state.acceptor.join();
  std::vector<std::thread> connections;
  {
    const std::lock_guard lock(state.mutex);
    // Shutting down wakes threads blocked in recv or send but leaves the closing to serve, which
    // owns that step.
    for (const SOCKET connection : state.open) shutdown(connection, SD_BOTH);
    connections.swap(state.connections);
  }
  // Joined without the lock, because each serve takes the mutex once more before it ends.
  for (auto& connection : connections) connection.join();
}

int ScriptedServer::port() const { return state_->port; }

std::string ScriptedServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

std::vector<ReceivedRequest> ScriptedServer::requests() const {
  // Returns a copy made under the lock, so a test may read it while requests still come in.
  const std::lock_guard lock(state_->mutex);
  return state_->requests;
}

// Listens but never accepts. The system completes connections from the backlog by itself, so a
// client connects, sends and then waits for an answer that does not come.
SilentServer::SilentServer() {
  const SOCKET socket = boundLoopbackSocket(&port_);
  if (listen(socket, SOMAXCONN) != 0) {
    closesocket(socket);
    throw std::runtime_error("listen failed");
  }
  fd_ = static_cast<int>(socket);
}

SilentServer::~SilentServer() { closesocket(static_cast<SOCKET>(fd_)); }

std::string SilentServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

int refusingPort() {
  int port = 0;
  // The socket was bound but never listened, and closing it gives the port back, so a connection
  // to the number is refused as long as nobody else takes it.
  closesocket(boundLoopbackSocket(&port));
  return port;
}

}  // namespace tolvex::testing
