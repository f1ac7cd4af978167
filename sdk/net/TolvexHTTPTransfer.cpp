#include "net/TolvexHTTPTransfer.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace tolvex::net {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

bool hasHeader(const std::optional<TolvexNetwork::HeaderMap>& headers, std::string_view name) {
  return headers && std::ranges::any_of(*headers, [&](const auto& field) { return sameName(field.first, name); });
}

// A field that would split the request into more lines is not sent.
bool isSafeField(const std::string& name, const std::string& value) {
  const auto breaksLine = [](char c) { return c == '\r' || c == '\n'; };
  return !name.empty() && name.find(':') == std::string::npos && std::ranges::none_of(name, breaksLine) &&
         std::ranges::none_of(value, breaksLine);
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Easy handles outlive their transfers: making one costs more than resetting
// it. Never destroyed, so that a transfer dropped at exit can still hand its
// handle back.
class EasyHandlePool {
 public:
  static EasyHandlePool& shared() {
    static EasyHandlePool* const pool = new EasyHandlePool();
    return *pool;
  }

  CURL* take() {
    if (idle_.empty()) return curl_easy_init();
    CURL* easy = idle_.back();
    idle_.pop_back();
    return easy;
  }

  void giveBack(CURL* easy) {
    if (idle_.size() >= kMaxIdle) {
      curl_easy_cleanup(easy);
      return;
    }
    curl_easy_reset(easy);
    idle_.push_back(easy);
  }

 private:
  // Enough for the requests a game has in flight at once; more are made and freed.
  static constexpr std::size_t kMaxIdle = 16;
  std::vector<CURL*> idle_;
};

}  // namespace

HTTPTransfer::HTTPTransfer(HTTPRequest request, TolvexNetwork::Handler handler, double timeoutSeconds)
    : request_(std::move(request)), handler_(std::move(handler)), easy_(EasyHandlePool::shared().take()) {
  if (easy_) configure(timeoutSeconds);
}

HTTPTransfer::~HTTPTransfer() {
  if (easy_) EasyHandlePool::shared().giveBack(easy_);
  curl_slist_free_all(headerList_);
}

void HTTPTransfer::configure(double timeoutSeconds) {
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000.0));
  // No signals: the time-out must not rely on SIGALRM in a host's process.
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HTTPTransfer::onBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HTTPTransfer::onHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);

  // Methods that carry a body send a (possibly empty) one with its length, so
  // that no server waits for a body that never comes.
  const std::string& method = request_.method;
  const bool sendsBody = request_.body || method == "POST" || method == "PUT" || method == "PATCH";
  if (sendsBody) {
    static const char kNoBytes[] = "";
    const auto size = request_.body ? request_.body->size() : 0;
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, size > 0 ? static_cast<const void*>(request_.body->data()) : kNoBytes);
    if (method != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "HEAD") {
    curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
  } else if (method != "GET") {
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  if (request_.headerValues) {
    for (const auto& [name, value] : *request_.headerValues) {
      if (!isSafeField(name, value)) continue;
      // "Name;" is libcurl's way to send a field with an empty value.
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      headerList_ = curl_slist_append(headerList_, line.c_str());
    }
  }
  // The SDK adds no header fields of its own: drop libcurl's form content type
  // and its 100-continue handshake unless the caller set them.
  if (sendsBody && !hasHeader(request_.headerValues, "Content-Type")) {
    headerList_ = curl_slist_append(headerList_, "Content-Type:");
  }
  if (!hasHeader(request_.headerValues, "Expect")) headerList_ = curl_slist_append(headerList_, "Expect:");
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
}

std::size_t HTTPTransfer::onBody(char* data, std::size_t size, std::size_t count, void* transfer) {
  auto* self = static_cast<HTTPTransfer*>(transfer);
  const std::size_t length = size * count;
  self->received_.insert(self->received_.end(), data, data + length);
  return length;
}

std::size_t HTTPTransfer::onHeader(char* data, std::size_t size, std::size_t count, void* transfer) {
  auto* self = static_cast<HTTPTransfer*>(transfer);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or an interim answer).
    self->response_.headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    self->response_.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                         std::string(trim(line.substr(colon + 1))));
  }
  return length;
}

void HTTPTransfer::finish(CURLcode result) {
  long status = 0;
  if (easy_ && result == CURLE_OK) curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  // Only a received status line counts as an answer.
  if (result != CURLE_OK || status == 0) {
    if (handler_) handler_(nullptr, nullptr, nullptr, nullptr);
    TolvexNetwork::showAlertNetworkError();
    return;
  }
  response_.statusCode = status;
  char* effectiveURL = nullptr;
  curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effectiveURL);
  response_.url = effectiveURL ? effectiveURL : request_.url;
  if (!handler_) return;
  std::string error;
  const std::optional<tolvex::JSON> json = TolvexNetwork::decodeJSON(received_, &error);
  handler_(&response_, &received_, json ? &*json : nullptr, json ? nullptr : &error);
}

}  // namespace tolvex::net
