// WinHTTP in its asynchronous mode: the system's HTTP stack on Windows. Its
// callbacks run on WinHTTP's own threads; each request's outcome is posted
// to the run loop's thread (through the loop's thread poster, which drops it
// once the loop is gone) and handed over there, in the order outcomes came.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/TolvexHttpEngine.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/platform/wide_text.h"

namespace tolvex::net {
namespace {

using platform::narrowed;
using platform::widened;

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A time-out in WinHTTP's milliseconds, never 0 (which WinHTTP takes as no limit).
int timeoutMs(double seconds) {
  const double ms = std::ceil(seconds * 1000.0);
  return ms >= static_cast<double>(INT_MAX) ? INT_MAX : std::max(1, static_cast<int>(ms));
}

// The header fields of the final response, from WinHTTP's CRLF form.
std::vector<std::pair<std::string, std::string>> parseHeaders(std::string_view raw) {
  std::vector<std::pair<std::string, std::string>> fields;
  bool statusLine = true;
  for (std::size_t start = 0; start < raw.size();) {
    std::size_t end = raw.find("\r\n", start);
    if (end == std::string_view::npos) end = raw.size();
    const std::string_view line = raw.substr(start, end - start);
    start = end + 2;
    if (statusLine) {
      statusLine = false;
      continue;
    }
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      fields.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
  }
  return fields;
}

// A request as WinHTTP takes it: the address split, the header fields, the body.
struct Prepared {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring target;  // path and query
  std::wstring method;
  std::vector<std::wstring> headers;  // "Name: value" each
  std::string body;
  bool sendsBody = false;
};

// None for an address WinHTTP cannot send to (not http or https, no host).
std::optional<Prepared> prepare(const HTTPRequest& request) {
  const std::wstring url = widened(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (url.empty() || WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) == 0 ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) || parts.dwHostNameLength == 0) {
    return std::nullopt;
  }
  Prepared prepared;
  prepared.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  prepared.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  prepared.port = parts.nPort;
  prepared.target.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  prepared.target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (prepared.target.empty()) prepared.target = L"/";
  prepared.method = widened(request.method.empty() ? std::string("GET") : request.method);
  if (request.headerValues) {
    for (const auto& [name, value] : *request.headerValues) {
      // A field that would split the request into more lines is not sent.
      const auto breaksLine = [](char c) { return c == '\r' || c == '\n'; };
      if (name.empty() || name.find(':') != std::string::npos || std::ranges::any_of(name, breaksLine) ||
          std::ranges::any_of(value, breaksLine)) {
        continue;
      }
      prepared.headers.push_back(widened(name) + L": " + widened(value));
    }
  }
  // Methods that carry a body send a (possibly empty) one with its length,
  // so that no server waits for a body that never comes.
  const std::string& method = request.method;
  prepared.sendsBody = request.body || method == "POST" || method == "PUT" || method == "PATCH";
  if (request.body) prepared.body.assign(request.body->begin(), request.body->end());
  return prepared;
}

}  // namespace

class WinHttpEngine final : public HttpEngine {
 public:
  WinHttpEngine() {
    // No agent: the SDK adds no header fields of its own.
    session_ = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                           WINHTTP_FLAG_ASYNC);
    if (session_ != nullptr) {
      configureSession(session_);
      WinHttpSetStatusCallback(session_, &WinHttpEngine::onStatus,
                               WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES, 0);
    }
  }

  void start(HTTPRequest request, double timeoutSeconds, TolvexNetwork::Handler handler) override {
    followHostLoop();
    const std::uint64_t id = nextId_++;
    Pending& pending = pending_[id];
    pending.handler = std::move(handler);
    auto prepared = prepare(request);
    pending.transfer = prepared ? open(std::move(*prepared), std::move(request.url), id, timeoutSeconds) : nullptr;
    if (!pending.transfer) {
      // Never inside the call: the caller is still setting up.
      loop_->post([this, id] { handOver(id, std::nullopt); });
      return;
    }
    // Whatever WinHTTP does after the time-out is dropped: the request ends then, unanswered.
    pending.timer = loop_->postAfterRealTime(timeoutSeconds, [this, id] { handOver(id, std::nullopt); });
    if (!pending.transfer->send()) pending.transfer->fail();
  }

  bool perform(HTTPRequest request, double timeoutSeconds, const TolvexNetwork::Handler& handler) override {
    const auto answer = performBlocking(request, timeoutSeconds);
    if (!answer) {
      handOverNoAnswer(handler);
      return false;
    }
    net::handOver(handler, answer->response, answer->body);
    return true;
  }

 private:
  // What came back: the final response and its body.
  struct Answer {
    TolvexHTTPResponse response;
    TolvexNetwork::Bytes body;
  };

  // One deadline for the whole request: WinHTTP's limits hold per step, so
  // each step gets only the time left, and none starts once it has passed.
  class Deadline {
   public:
    explicit Deadline(double seconds)
        : end_(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      std::chrono::duration<double>(seconds))) {}
    // Whether the next step on the request may start, bounded by the time left.
    bool allowsStep(HINTERNET request) const {
      const auto left = end_ - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return false;
      const int ms = timeoutMs(std::chrono::duration<double>(left).count());
      return WinHttpSetTimeouts(request, ms, ms, ms, ms) != 0;
    }

   private:
    std::chrono::steady_clock::time_point end_;
  };

  static std::optional<Answer> performBlocking(const HTTPRequest& request, double timeoutSeconds) {
    const Deadline deadline(timeoutSeconds);
    const auto prepared = prepare(request);
    if (!prepared) return std::nullopt;
    HINTERNET session =
        WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr) return std::nullopt;
    configureSession(session);
    std::optional<Answer> answer;
    HINTERNET connect = WinHttpConnect(session, prepared->host.c_str(), prepared->port, 0);
    HINTERNET handle = connect ? openRequest(connect, *prepared, timeoutSeconds) : nullptr;
    if (handle != nullptr && deadline.allowsStep(handle) && sendOn(handle, *prepared) && deadline.allowsStep(handle) &&
        WinHttpReceiveResponse(handle, nullptr) != 0) {
      Answer received;
      if (readHead(handle, request.url, received.response)) {
        std::vector<char> chunk;
        DWORD available = 0;
        bool ok = true;
        while ((ok = deadline.allowsStep(handle) && WinHttpQueryDataAvailable(handle, &available) != 0) &&
               available > 0) {
          chunk.resize(available);
          DWORD got = 0;
          if (!(ok = deadline.allowsStep(handle) && WinHttpReadData(handle, chunk.data(), available, &got) != 0) ||
              got == 0) {
            break;
          }
          received.body.insert(received.body.end(), chunk.begin(), chunk.begin() + got);
        }
        if (ok) answer = std::move(received);
      }
    }
    if (handle) WinHttpCloseHandle(handle);
    if (connect) WinHttpCloseHandle(connect);
    WinHttpCloseHandle(session);
    return answer;
  }

  // One request in flight. WinHTTP calls back on its threads; the next
  // operation is always issued from the callback before, so they never
  // overlap. WinHTTP holds it until it closes the request's handle, after
  // which no callback comes; the engine holds it until the outcome is handed
  // over.
  struct Transfer {
    WinHttpEngine* engine = nullptr;
    std::uint64_t id = 0;
    std::shared_ptr<platform::ThreadPoster> poster;
    HINTERNET connect = nullptr;
    HINTERNET request = nullptr;
    Prepared prepared;
    std::string url;  // as asked for
    Answer answer;
    std::vector<char> chunk;
    // Held while a call on the request is made, so that the loop's thread
    // cannot close it in between: a closed handle takes no more calls from
    // any thread. Recursive: WinHTTP may complete a call inline and call
    // back on the same thread.
    std::recursive_mutex mutex;
    bool closed = false;  // under the mutex

    bool send() {
      return next([this] { return sendOn(request, prepared, reinterpret_cast<DWORD_PTR>(this)); });
    }
    // Makes the next call on the request unless it was closed (the request
    // has ended; nothing is left to do). False when the call failed.
    template <typename Call>
    bool next(Call call) {
      const std::lock_guard lock(mutex);
      return closed || call();
    }
    void fail() {
      post(std::nullopt);
      close();
    }
    void succeed() {
      post(std::move(answer));
      close();
    }
    void post(std::optional<Answer> outcome) {
      poster->post([engine = engine, id = id, outcome = std::move(outcome)]() mutable {
        engine->handOver(id, std::move(outcome));
      });
    }
    // WinHTTP's share, given back when it closes the handle.
    std::shared_ptr<Transfer>* self = nullptr;
    // Once, from whichever side ends the request first. The handles close
    // outside the lock: closing the request may run HANDLE_CLOSING at once,
    // on any thread, and free this transfer, so nothing after it reads a
    // member.
    void close() {
      {
        const std::lock_guard lock(mutex);
        if (closed) return;
        closed = true;
      }
      HINTERNET const requestHandle = request;
      HINTERNET const connectHandle = connect;
      WinHttpCloseHandle(requestHandle);
      WinHttpCloseHandle(connectHandle);
    }
  };

  static void configureSession(HINTERNET session) {
    // No cookie jar of WinHTTP's own: the SDK keeps no state between requests.
    DWORD features = WINHTTP_DISABLE_COOKIES;
    WinHttpSetOption(session, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  }

  static HINTERNET openRequest(HINTERNET connect, const Prepared& prepared, double timeoutSeconds) {
    HINTERNET request = WinHttpOpenRequest(connect, prepared.method.c_str(), prepared.target.c_str(), nullptr,
                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           prepared.secure ? WINHTTP_FLAG_SECURE : 0);
    if (request == nullptr) return nullptr;
    // Each step may take the whole time-out; the asynchronous request ends at
    // its loop timer, the blocking one at its deadline.
    const int ms = timeoutMs(timeoutSeconds);
    WinHttpSetTimeouts(request, ms, ms, ms, ms);
    // One field a call: a replacing call is only sure to take one.
    for (const std::wstring& field : prepared.headers) {
      if (WinHttpAddRequestHeaders(request, field.c_str(), static_cast<DWORD>(field.size()),
                                   WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE) == 0) {
        WinHttpCloseHandle(request);
        return nullptr;
      }
    }
    return request;
  }

  // The context is the one the callbacks are given: an asynchronous send
  // passes the one already set on the handle, so that it stays.
  static bool sendOn(HINTERNET request, const Prepared& prepared, DWORD_PTR context = 0) {
    if (prepared.body.size() > ULONG_MAX) return false;
    const auto size = static_cast<DWORD>(prepared.body.size());
    void* body = size > 0 ? const_cast<char*>(prepared.body.data()) : WINHTTP_NO_REQUEST_DATA;
    return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, size, prepared.sendsBody ? size : 0,
                              context) != 0;
  }

  // The status, the header fields and the address that answered (after any redirect).
  static bool readHead(HINTERNET request, const std::string& requestedURL, TolvexHTTPResponse& response) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                            &status, &size, WINHTTP_NO_HEADER_INDEX) == 0 ||
        status == 0) {
      return false;
    }
    response.statusCode = static_cast<long>(status);
    size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
    if (size > 0) {
      std::wstring raw(size / sizeof(wchar_t), L'\0');
      if (WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                              WINHTTP_NO_HEADER_INDEX) != 0) {
        raw.resize(size / sizeof(wchar_t));
        response.headers = parseHeaders(narrowed(raw));
      }
    }
    // The address that answered; the one asked for when WinHTTP cannot say.
    std::wstring url(1024, L'\0');
    size = static_cast<DWORD>(url.size() * sizeof(wchar_t));
    bool named = WinHttpQueryOption(request, WINHTTP_OPTION_URL, url.data(), &size) != 0;
    if (!named && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      url.assign(size / sizeof(wchar_t) + 1, L'\0');
      named = WinHttpQueryOption(request, WINHTTP_OPTION_URL, url.data(), &size) != 0;
    }
    if (named) response.url = narrowed(std::wstring_view(url.c_str(), wcsnlen(url.c_str(), url.size())));
    if (response.url.empty()) response.url = requestedURL;
    return true;
  }

  std::shared_ptr<Transfer> open(Prepared prepared, std::string url, std::uint64_t id, double timeoutSeconds) {
    if (session_ == nullptr) return nullptr;
    HINTERNET connect = WinHttpConnect(session_, prepared.host.c_str(), prepared.port, 0);
    if (connect == nullptr) return nullptr;
    HINTERNET request = openRequest(connect, prepared, timeoutSeconds);
    if (request == nullptr) {
      WinHttpCloseHandle(connect);
      return nullptr;
    }
    auto transfer = std::make_shared<Transfer>();
    transfer->engine = this;
    transfer->id = id;
    transfer->poster = loop_->threadPoster();
    transfer->connect = connect;
    transfer->request = request;
    transfer->prepared = std::move(prepared);
    transfer->url = std::move(url);
    transfer->self = new std::shared_ptr<Transfer>(transfer);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(transfer.get());
    WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
    return transfer;
  }

  static void CALLBACK onStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID information,
                                DWORD length) {
    auto* transfer = reinterpret_cast<Transfer*>(context);
    if (transfer == nullptr || handle != transfer->request) return;  // the connection's own handle
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
      delete transfer->self;  // may free the transfer
      return;
    }
    // The last callback is HANDLE_CLOSING, so WinHTTP's share is still there;
    // this one keeps the transfer (and its lock) alive while a completion
    // made inline by a call below ends the request and closes it.
    const std::shared_ptr<Transfer> keep = *transfer->self;
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        if (!transfer->next([&] { return WinHttpReceiveResponse(handle, nullptr) != 0; })) transfer->fail();
        return;
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        if (!transfer->next([&] {
              return readHead(handle, transfer->url, transfer->answer.response) &&
                     WinHttpQueryDataAvailable(handle, nullptr) != 0;
            })) {
          transfer->fail();
        }
        return;
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: {
        const DWORD available = *static_cast<DWORD*>(information);
        if (available == 0) return transfer->succeed();
        if (!transfer->next([&] {
              transfer->chunk.resize(available);
              return WinHttpReadData(handle, transfer->chunk.data(), available, nullptr) != 0;
            })) {
          transfer->fail();
        }
        return;
      }
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: {
        if (length == 0) return transfer->succeed();
        const auto* bytes = static_cast<const std::uint8_t*>(information);
        transfer->answer.body.insert(transfer->answer.body.end(), bytes, bytes + length);
        if (!transfer->next([&] { return WinHttpQueryDataAvailable(handle, nullptr) != 0; })) transfer->fail();
        return;
      }
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        transfer->fail();
        return;
      default:
        return;
    }
  }

  // Follows the host's loop; requests of a replaced host are ended unanswered
  // and their completions dropped (the old loop's timers went with it).
  void followHostLoop() {
    platform::RunLoop& loop = tolvex::host().runLoop();
    if (&loop == loop_) return;
    for (auto& [id, pending] : pending_) {
      if (pending.transfer) pending.transfer->close();
    }
    pending_.clear();
    loop_ = &loop;
  }

  // Calls the request's completion once, on the loop's thread, and ends the
  // request if WinHTTP is still at it (the time-out).
  void handOver(std::uint64_t id, std::optional<Answer> outcome) {
    const auto found = pending_.find(id);
    if (found == pending_.end()) return;
    Pending pending = std::move(found->second);
    pending_.erase(found);
    if (pending.timer) loop_->cancel(*pending.timer);
    if (pending.transfer) pending.transfer->close();
    if (outcome) {
      net::handOver(pending.handler, outcome->response, outcome->body);
    } else {
      handOverNoAnswer(pending.handler);
    }
  }

  struct Pending {
    TolvexNetwork::Handler handler;
    std::shared_ptr<Transfer> transfer;
    std::optional<platform::TimerId> timer;
  };

  HINTERNET session_ = nullptr;
  platform::RunLoop* loop_ = nullptr;
  std::uint64_t nextId_ = 1;
  // Touched on the loop's thread only.
  std::unordered_map<std::uint64_t, Pending> pending_;
};

HttpEngine& HttpEngine::shared() {
  // Never destroyed: WinHTTP's threads may still call back while the process exits.
  static auto* const engine = new WinHttpEngine();
  return *engine;
}

}  // namespace tolvex::net
