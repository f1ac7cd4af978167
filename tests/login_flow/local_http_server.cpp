/*
 * Answers HTTP requests on the loopback interface from a script supplied by the test and keeps a
 * record of what was asked. The constructor binds a port, starts the listening thread and waits
 * for it to run; each GET or POST is then recorded and passed to the script on a worker thread.
 * The destructor ends the listener before the shared state is freed. A separate helper yields a
 * port that refuses connections.
 */
#include "local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace tolvex::flowtest {

// The mutex guards requests only. The script is set before the thread starts and may run on
// several workers at once, so it must protect whatever it shares.
struct LocalHttpServer::State {
  httplib::Server server;
  Script script;
  int port = 0;
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<LocalRequest> requests;
};

LocalHttpServer::LocalHttpServer(Script script) : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.script = std::move(script);
  // Enough workers that a held request never blocks the next one.
  state.server.new_task_queue = [] { return new httplib::ThreadPool(4); };
  // One request per connection: stopping never waits on an idle keep-alive.
  state.server.set_keep_alive_max_count(1);
  const auto handle = [&state](const httplib::Request& request, httplib::Response& response) {
    LocalRequest received{request.method, request.target, request.body};
    {
      std::lock_guard lock(state.mutex);
      state.requests.push_back(received);
    }
    // Runs outside the lock, so a script that blocks does not stop other requests from being
    // recorded or read.
    const LocalAnswer answer = state.script(received);
    response.status = answer.status;
    response.set_content(answer.body, answer.contentType.c_str());
  };
  state.server.Get(".*", handle);
  state.server.Post(".*", handle);
  // Binding here, before the thread starts, means baseURL() has its port as soon as the
  // constructor returns.
  state.port = state.server.bind_to_any_port("127.0.0.1");
  if (state.port <= 0) throw std::runtime_error("the local server could not bind");
  state.thread = std::thread([&state] { state.server.listen_after_bind(); });
  // Waits at most 500 times 2 ms, about one second.
  for (int tries = 0; tries < 500 && !state.server.is_running(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

LocalHttpServer::~LocalHttpServer() {
  // The thread sits in listen_after_bind until the server is stopped, so joining first would wait
  // forever.
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

std::string LocalHttpServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

std::vector<LocalRequest> LocalHttpServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

int closedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The zeroed port lets the kernel pick a free one, and getsockname reads back which it was.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  // Bound but never listening, then released: nothing accepts on it.
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace tolvex::flowtest
