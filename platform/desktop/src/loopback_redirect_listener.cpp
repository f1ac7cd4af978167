#include "tolvex/desktop/loopback_redirect_listener.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "tolvex/common/url_encoding.h"

namespace tolvex::desktop {
namespace {

using common::StreamSocket;

constexpr std::string_view kCallbackPath = "/callback";
// A browser's request fits easily; more is not a redirect of ours.
constexpr std::size_t kMaxRequestBytes = 16 * 1024;
// A connection that says nothing is closed, so it cannot hold a descriptor forever.
constexpr double kIdleSeconds = 10.0;

// Doubled braces are fmt's escape for the literal ones in the CSS. The message goes in without
// HTML escaping, so it has to be fixed text, as response() passes.
std::string page(std::string_view message) {
  return fmt::format(
      "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width\"><title>Sign-in</title>"
      "<style>body{{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
      "font:1.2rem system-ui,sans-serif;color:#222;background:#f4f5f7}}"
      "p{{padding:2rem 3rem;background:#fff;border-radius:12px;box-shadow:0 2px 8px #0002}}</style>"
      "</head><body><p>{}</p></body></html>\n",
      message);
}

std::string response(RedirectAnswer answer) {
  const bool rejected = answer == RedirectAnswer::rejected;
  const std::string body = page([answer] {
    switch (answer) {
      case RedirectAnswer::signedIn:
        return "Signed in — you can return to the game.";
      case RedirectAnswer::cancelled:
        return "Sign-in was cancelled.";
      case RedirectAnswer::failed:
        return "Sign-in did not succeed. You can return to the game and try again.";
      case RedirectAnswer::rejected:
        break;
    }
    return "This address is not part of a sign-in in progress.";
  }());
  // Content-Length counts bytes, which is what body.size() gives even with the dash in the
  // signed-in text. Only a rejected request gets status 400; a cancelled or failed sign-in is
  // still answered with 200.
  return fmt::format(
      "HTTP/1.1 {}\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\n"
      "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n{}",
      rejected ? "400 Bad Request" : "200 OK", body.size(), body);
}

// One browser connection: reads one request, writes one answer, closes. It is
// kept alive by its watch and its idle timer, and touches the loop only from
// its own callbacks, so the loop may drop it at any time.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Handler = LoopbackRedirectListener::Handler;

  Connection(platform::RunLoop& loop, StreamSocket socket, std::weak_ptr<Handler> handler)
      : loop_(loop), socket_(std::move(socket)), handler_(std::move(handler)) {}

  // Needs a shared_ptr owner already in place, as shared_from_this() requires, so the constructor
  // could not do this work.
  void begin() {
    watch(platform::kIoReadable);
    // The timer is set once and not renewed by traffic, so the ten seconds cover reading, writing
    // and draining together. timer_ is cleared first so that close() does not try to cancel the
    // timer now running.
    timer_ = loop_.postAfterRealTime(kIdleSeconds, [self = shared_from_this()] {
      self->timer_.reset();
      self->close();
    });
  }

 private:
  void watch(unsigned events) {
    loop_.watch(socket_.watchable(), events, [self = shared_from_this()](unsigned ready) { self->onReady(ready); });
  }

  void onReady(unsigned ready) {
    if ((ready & (platform::kIoReadable | platform::kIoWritable)) == 0) return close();
    switch (phase_) {
      case Phase::reading:
        return readRequest();
      case Phase::writing:
        return writeAnswer();
      case Phase::draining:
        return drain();
    }
  }

  void readRequest() {
    char buffer[4096];
    for (;;) {
      const std::ptrdiff_t count = socket_.receive(buffer, sizeof buffer);
      if (count > 0) {
        if (request_.add(std::string_view(buffer, static_cast<std::size_t>(count))) !=
            RedirectRequestReader::Status::incomplete) {
          return answerWith(route());
        }
      } else if (count == StreamSocket::kWouldBlock) {
        return;
      } else {
        return close();  // the peer ended before a whole request, or the socket failed
      }
    }
  }

  [[nodiscard]] RedirectAnswer route() const {
    // The locked pointer keeps the handler alive through the call, since the handler may destroy
    // the listener that owns it, as OAuthAuthorization::onRedirect() does.
    const std::shared_ptr<Handler> handler = handler_.lock();
    if (request_.status() != RedirectRequestReader::Status::redirect || !handler) return RedirectAnswer::rejected;
    return (*handler)(request_.query());
  }

  void answerWith(RedirectAnswer kind) {
    phase_ = Phase::writing;
    answer_ = response(kind);
    writeAnswer();
  }

  void writeAnswer() {
    while (written_ < answer_.size()) {
      const std::ptrdiff_t count = socket_.send(answer_.data() + written_, answer_.size() - written_);
      if (count >= 0) {
        written_ += static_cast<std::size_t>(count);
      } else if (count == StreamSocket::kWouldBlock) {
        return watch(platform::kIoWritable);
      } else {
        return close();
      }
    }
    // Closing with unread input would reset the connection and could lose the
    // page: end our side and read until the browser ends its own.
    socket_.shutdownWrite();
    phase_ = Phase::draining;
    watch(platform::kIoReadable);
    drain();
  }

  void drain() {
    char buffer[4096];
    for (;;) {
      const std::ptrdiff_t count = socket_.receive(buffer, sizeof buffer);
      if (count > 0) continue;
      if (count == StreamSocket::kWouldBlock) return;
      return close();
    }
  }

  void close() {
    if (!socket_.valid()) return;
    if (timer_) loop_.cancel(*timer_);
    timer_.reset();
    loop_.unwatch(socket_.watchable());
    socket_.reset();
  }

  platform::RunLoop& loop_;
  StreamSocket socket_;
  std::weak_ptr<Handler> handler_;
  enum class Phase { reading, writing, draining };

  std::optional<platform::TimerId> timer_;
  Phase phase_ = Phase::reading;
  RedirectRequestReader request_;
  std::string answer_;
  std::size_t written_ = 0;
};

}  // namespace

std::unique_ptr<LoopbackRedirectListener> LoopbackRedirectListener::listen(platform::RunLoop& loop, Handler handler,
                                                                            std::string* error) {
  std::string why;
  StreamSocket socket = StreamSocket::listenOnLoopback(&why);
  const std::uint16_t port = socket.valid() ? socket.localPort() : 0;
  if (port == 0) {
    if (error) *error = fmt::format("could not listen for the sign-in's redirect on 127.0.0.1: {}", why.empty() ? "no port was given" : why);
    return nullptr;
  }
  return std::unique_ptr<LoopbackRedirectListener>(
      new LoopbackRedirectListener(loop, std::move(handler), std::move(socket), port));
}

LoopbackRedirectListener::LoopbackRedirectListener(platform::RunLoop& loop, Handler handler, StreamSocket socket,
                                                   std::uint16_t port)
    : loop_(loop), handler_(std::make_shared<Handler>(std::move(handler))), socket_(std::move(socket)), port_(port) {
  loop_.watch(socket_.watchable(), platform::kIoReadable, [this](unsigned /*ready*/) { acceptPending(); });
}

LoopbackRedirectListener::~LoopbackRedirectListener() { loop_.unwatch(socket_.watchable()); }

std::string LoopbackRedirectListener::redirectURI() const {
  return fmt::format("http://127.0.0.1:{}{}", port_, kCallbackPath);
}

RedirectRequestReader::Status RedirectRequestReader::add(std::string_view bytes) {
  if (status_ != Status::incomplete) return status_;
  constexpr std::string_view kBlankLine = "\r\n\r\n";
  // Only the new bytes and the end of the old ones are searched, so a request
  // trickling in byte by byte costs no more than one sent at once.
  const std::size_t searchFrom = received_.size() - std::min(received_.size(), kBlankLine.size() - 1);
  received_.append(bytes);
  // A GET has no body: the request is complete at the blank line, and what
  // follows it in the same read does not count against the limit.
  const std::size_t blankLine = received_.find(kBlankLine, searchFrom);
  if (blankLine == std::string::npos || blankLine + kBlankLine.size() > kMaxRequestBytes) {
    if (received_.size() > kMaxRequestBytes) status_ = Status::rejected;
    return status_;
  }

  const std::string_view line = std::string_view(received_).substr(0, received_.find("\r\n"));
  const std::size_t methodEnd = line.find(' ');
  const std::size_t targetEnd = line.rfind(' ');
  if (methodEnd == std::string_view::npos || targetEnd <= methodEnd || line.substr(0, methodEnd) != "GET" ||
      !line.substr(targetEnd + 1).starts_with("HTTP/1.")) {
    return status_ = Status::rejected;
  }
  const std::string_view target = line.substr(methodEnd + 1, targetEnd - methodEnd - 1);
  const std::size_t question = target.find('?');
  if (target.substr(0, question) != kCallbackPath) return status_ = Status::rejected;
  auto query = common::decodeQuery(question == std::string_view::npos ? std::string_view() : target.substr(question + 1));
  if (!query) return status_ = Status::rejected;
  query_ = std::move(*query);
  return status_ = Status::redirect;
}

void LoopbackRedirectListener::acceptPending() {
  // Nothing more waiting, or an error: the next readiness tries again.
  for (StreamSocket connection = socket_.accept(); connection.valid(); connection = socket_.accept()) {
    std::make_shared<Connection>(loop_, std::move(connection), handler_)->begin();
  }
}

}  // namespace tolvex::desktop
