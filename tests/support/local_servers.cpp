/*
 * Provides loopback HTTP endpoints that answer by script, forward to a target, stay silent or
 * refuse connections. A ScriptedServer runs an httplib server on its own thread, whose workers log
 * each request and then ask the script for the answer. ForwardingProxy is built on top of it: its
 * script consults the rule, repeats the request to the target and logs the exchange. Scripts and
 * rules can run on several workers at once, so state they share needs its own locking.
 */
#include "local_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tolvex::testing {
namespace {

// A loopback socket bound to a port of the kernel's choice.
int boundLoopbackSocket(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname then reads the choice back.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

// Lives on the heap, so the reference the handlers capture stays valid. The mutex guards only the
// request log; script and port are set before the listener thread starts.
struct ScriptedServer::State {
  httplib::Server server;
  Script script;
  int port = 0;
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<ReceivedRequest> requests;
};

ScriptedServer::ScriptedServer(Script script, std::size_t threads) : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.script = std::move(script);
  // httplib takes ownership of the pool. Its size limits how many scripts run at once.
  state.server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // One request per connection: no worker lingers on an idle connection when the server stops.
  state.server.set_keep_alive_max_count(1);
  const auto handle = [&state](const httplib::Request& request, httplib::Response& response) {
    ReceivedRequest received{request.method, request.path, {}, request.body, {}};
    for (const auto& [name, value] : request.headers) {
      // httplib adds these itself; the client did not send them.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      received.headers.emplace_back(name, value);
    }
    // Cut from the raw target, so the query keeps its percent-encoding: "/a?x=1%202" gives
    // "x=1%202".
    if (const auto mark = request.target.find('?'); mark != std::string::npos) {
      received.query = request.target.substr(mark + 1);
    }
    {
      // Logged before the script runs, so a script that reads the log finds its own request there.
      // The lock ends first, or that read would deadlock.
      std::lock_guard lock(state.mutex);
      state.requests.push_back(received);
    }
    const Answer answer = state.script(received);
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    // Takes precedence over a pause. A 13-byte body is announced as 14 bytes and an empty one as
    // 1, so at least one byte is still owed at the close.
    if (answer.dropConnection) {
      // The head promises a body the provider never gives: the connection closes.
      response.set_content_provider(
          answer.body.size() + 1, answer.contentType, [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return;
    }
    if (answer.bytePause.count() > 0) {
      // The provider runs after this handler has returned, so it holds copies of the body and
      // pause. httplib calls it again with the next offset until the full length is sent: 13 bytes
      // at 100 ms take about 1.3 seconds.
      response.set_content_provider(answer.body.size(), answer.contentType,
                                    [body = answer.body, pause = answer.bytePause](
                                        std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      std::this_thread::sleep_for(pause);
                                      return sink.write(body.data() + offset, 1);
                                    });
      return;
    }
    response.set_content(answer.body, answer.contentType);
  };
  state.server.Get(".*", handle);
  state.server.Post(".*", handle);
  state.server.Put(".*", handle);
  state.server.Delete(".*", handle);
  state.server.Patch(".*", handle);
  state.port = state.server.bind_to_any_port("127.0.0.1");
  if (state.port <= 0) throw std::runtime_error("ScriptedServer could not bind");
  state.thread = std::thread([&state] { state.server.listen_after_bind(); });
  while (!state.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedServer::~ScriptedServer() {
  // Stopping makes the listener return; joining it before State is freed keeps handlers from using
  // a dead reference.
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

int ScriptedServer::port() const { return state_->port; }

std::string ScriptedServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

std::vector<ReceivedRequest> ScriptedServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

// The server is created last because requests can arrive at once and its script uses the other
// members.
ForwardingProxy::ForwardingProxy(std::string targetBaseURL, Rule rule)
    : target_(std::move(targetBaseURL)), rule_(std::move(rule)) {
  server_ = std::make_unique<ScriptedServer>([this](const ReceivedRequest& request) {
    // Without a rule every request is passed on.
    Action action = rule_ ? rule_(request) : Action::passOn();
    if (action.instead) return *action.instead;
    httplib::Client client(target_);
    client.set_read_timeout(30, 0);
    httplib::Headers headers;
    for (const auto& [name, value] : request.headers) {
      // The client supplies Host and Content-Length itself, and Post takes the content type as an
      // argument; copying them would send duplicates.
      if (!sameFieldName(name, "Host") && !sameFieldName(name, "Content-Length") && !sameFieldName(name, "Content-Type")) {
        headers.emplace(name, value);
      }
    }
    const std::string target = request.query.empty() ? request.path : request.path + "?" + request.query;
    const std::string contentType = request.header("Content-Type").value_or("application/octet-stream");
    const auto result = request.method == "GET" ? client.Get(target, headers)
                                                : client.Post(target, headers, request.body, contentType);
    {
      // Locked only for the log entry, so slow targets do not hold up other workers and
      // afterTarget may call exchanges().
      const std::lock_guard lock(mutex_);
      exchanges_.push_back({request.path, request.body, result ? result->status : 0, result ? result->body : ""});
    }
    // Runs even when the target gave no answer, and before a drop.
    if (action.afterTarget) action.afterTarget();
    if (!result || action.dropAnswer) return ScriptedServer::Answer::droppedConnection();
    const std::string answerType =
        result->has_header("Content-Type") ? result->get_header_value("Content-Type") : "application/json";
    // Only status, body and content type travel back.
    return ScriptedServer::Answer(result->status, result->body, answerType);
  });
}

// Ends the workers while the members their script uses still exist.
ForwardingProxy::~ForwardingProxy() { server_.reset(); }

std::vector<ForwardingProxy::Exchange> ForwardingProxy::exchanges() const {
  const std::lock_guard lock(mutex_);
  return exchanges_;
}

// The path excludes the query, and requests the rule answered itself count too.
std::size_t ForwardingProxy::countOf(const std::string& path) const {
  const auto all = requests();
  return static_cast<std::size_t>(std::ranges::count(all, path, &ReceivedRequest::path));
}

SilentServer::SilentServer() {
  fd_ = boundLoopbackSocket(&port_);
  if (::listen(fd_, 1024) != 0) {
    ::close(fd_);
    // A throwing constructor skips the destructor, hence the close by hand.
    throw std::runtime_error("listen failed");
  }
}

SilentServer::~SilentServer() { ::close(fd_); }

std::string SilentServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Binds a socket just to learn a free port, then closes it without listening; nothing reserves the
// number afterwards.
int refusingPort() {
  int port = 0;
  ::close(boundLoopbackSocket(&port));
  return port;
}

}  // namespace tolvex::testing
