#include "net/TolvexHTTPTransfer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/TolvexCurlLibrary.h"
#include "net/TolvexHttpEngine.h"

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

// What a transfer's answer usually needs, taken at its first bytes.
constexpr std::size_t kFirstBodyCapacity = 1024;
constexpr std::size_t kFirstHeaderCapacity = 8;

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Whether any of the variables libcurl takes a proxy from is set, read once.
bool environmentNamesAProxy() {
  static const bool named = [] {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      if (std::getenv(name)) return true;
    }
    return false;
  }();
  return named;
}

// Easy handles outlive their transfers, set up once with what every request
// shares: making a handle, or resetting and setting it up again, costs more
// than setting the few options a request changes. Never destroyed, so that a
// transfer dropped at exit can still hand its handle back.
class EasyHandlePool {
 public:
  static EasyHandlePool& shared() {
    static EasyHandlePool* const pool = new EasyHandlePool();
    return *pool;
  }

  CURL* take() {
    if (idle_.empty()) return CurlLibrary::get() ? made(curl().easy_init()) : nullptr;
    CURL* easy = idle_.back();
    idle_.pop_back();
    return easy;
  }

  void giveBack(CURL* easy, bool ownHeaders) {
    if (idle_.size() >= kMaxIdle) {
      curl().easy_cleanup(easy);
      return;
    }
    // Nothing of the finished transfer may be reached through an idle handle
    // (the shared header lists are no transfer's own).
    curl().easy_setopt(easy, CURLOPT_CURLU, nullptr);
    if (ownHeaders) curl().easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl().easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    curl().easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    idle_.push_back(easy);
  }

 private:
  static CURL* made(CURL* easy) {
    if (!easy) return nullptr;
    // libcurl reads the proxy variables of the environment for each transfer;
    // when none is set, as is usual, saying so once spares every transfer that.
    if (!environmentNamesAProxy()) {
      curl().easy_setopt(easy, CURLOPT_PROXY, "");
      curl().easy_setopt(easy, CURLOPT_NOPROXY, "");
    }
    curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl().easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // No signals: the time-out must not rely on SIGALRM in a host's process.
    curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HTTPTransfer::onBody);
    curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HTTPTransfer::onHeader);
    return easy;
  }

  // Enough for the requests a game has in flight at once; more are made and freed.
  static constexpr std::size_t kMaxIdle = 16;
  std::vector<CURL*> idle_;
};

// Each address parsed once for every request to it: given as text, libcurl
// parses it again for each transfer, a sixth of a login's work. A transfer
// shares its parsed address, so one that is dropped from here stays whole
// while a transfer uses it. Never destroyed, as the handles above.
class ParsedAddresses {
 public:
  static ParsedAddresses& shared() {
    static ParsedAddresses* const addresses = new ParsedAddresses();
    return *addresses;
  }

  // None when libcurl cannot parse it: the text then goes as it is, for libcurl's own error.
  std::shared_ptr<CURLU> parsed(const std::string& url) {
    if (const auto found = kept_.find(url); found != kept_.end()) return found->second;
    std::shared_ptr<CURLU> address(curl().url(), curl().url_cleanup);
    // As libcurl parses a URL given as text.
    if (!address || curl().url_set(address.get(), CURLUPART_URL, url.c_str(),
                                   CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
      return nullptr;
    }
    if (kept_.size() >= kMaxKept) kept_.clear();
    kept_.emplace(url, address);
    return address;
  }

 private:
  // More than the service's paths and the few other addresses a game calls.
  static constexpr std::size_t kMaxKept = 64;
  std::unordered_map<std::string, std::shared_ptr<CURLU>> kept_;
};

// The header fields of a request the caller gave none: a body goes without
// libcurl's form content type, and nothing waits for a 100-continue. Shared
// by every such request, never freed.
curl_slist* noFieldsOfOurOwn(bool sendsBody) {
  static curl_slist* const withBody = curl().slist_append(curl().slist_append(nullptr, "Content-Type:"), "Expect:");
  static curl_slist* const withoutBody = curl().slist_append(nullptr, "Expect:");
  return sendsBody ? withBody : withoutBody;
}

}  // namespace

HTTPTransfer::HTTPTransfer(HTTPRequest request, TolvexNetwork::Handler handler, double timeoutSeconds)
    : request_(std::move(request)), handler_(std::move(handler)), easy_(EasyHandlePool::shared().take()) {
  if (easy_) configure(timeoutSeconds);
}

HTTPTransfer::~HTTPTransfer() {
  if (easy_) EasyHandlePool::shared().giveBack(easy_, headerList_ != nullptr);
  if (headerList_) curl().slist_free_all(headerList_);
}

void HTTPTransfer::configure(double timeoutSeconds) {
  address_ = ParsedAddresses::shared().parsed(request_.url);
  if (address_) {
    curl().easy_setopt(easy_, CURLOPT_CURLU, address_.get());
  } else {
    curl().easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
  }
  curl().easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000.0));
  curl().easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl().easy_setopt(easy_, CURLOPT_HEADERDATA, this);

  // The method, stated in full each time: a handle remembers its last request's.
  // Methods that carry a body send a (possibly empty) one with its length, so
  // that no server waits for a body that never comes.
  const std::string& method = request_.method;
  const bool sendsBody = request_.body || method == "POST" || method == "PUT" || method == "PATCH";
  const bool head = !sendsBody && method == "HEAD";
  curl().easy_setopt(easy_, CURLOPT_NOBODY, head ? 1L : 0L);
  if (sendsBody) {
    static const char kNoBytes[] = "";
    const auto size = request_.body ? request_.body->size() : 0;
    curl().easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl().easy_setopt(easy_, CURLOPT_POSTFIELDS, size > 0 ? static_cast<const void*>(request_.body->data()) : kNoBytes);
  } else if (!head) {
    curl().easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  }
  const bool ownMethod = (sendsBody && method == "POST") || head || (!sendsBody && method == "GET");
  curl().easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, ownMethod ? nullptr : method.c_str());

  if (!request_.headerValues || request_.headerValues->empty()) {
    curl().easy_setopt(easy_, CURLOPT_HTTPHEADER, noFieldsOfOurOwn(sendsBody));
    return;
  }
  for (const auto& [name, value] : *request_.headerValues) {
    if (!isSafeField(name, value)) continue;
    // "Name;" is libcurl's way to send a field with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    headerList_ = curl().slist_append(headerList_, line.c_str());
  }
  // The SDK adds no header fields of its own: drop libcurl's form content type
  // and its 100-continue handshake unless the caller set them.
  if (sendsBody && !hasHeader(request_.headerValues, "Content-Type")) {
    headerList_ = curl().slist_append(headerList_, "Content-Type:");
  }
  if (!hasHeader(request_.headerValues, "Expect")) headerList_ = curl().slist_append(headerList_, "Expect:");
  curl().easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
}

std::size_t HTTPTransfer::onBody(char* data, std::size_t size, std::size_t count, void* transfer) {
  auto* self = static_cast<HTTPTransfer*>(transfer);
  const std::size_t length = size * count;
  // Most answers fit at once; a larger one grows from there.
  if (self->received_.empty()) self->received_.reserve(std::max(length, kFirstBodyCapacity));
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
    if (self->response_.headers.empty()) self->response_.headers.reserve(kFirstHeaderCapacity);
    self->response_.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                         std::string(trim(line.substr(colon + 1))));
  }
  return length;
}

void HTTPTransfer::finish(CURLcode result) {
  long status = 0;
  if (easy_ && result == CURLE_OK) curl().easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  // Only a received status line counts as an answer.
  if (result != CURLE_OK || status == 0) return handOverNoAnswer(handler_);
  response_.statusCode = status;
  char* effectiveURL = nullptr;
  curl().easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effectiveURL);
  // The request is done with: its address is the answer's unless a redirect moved it.
  if (effectiveURL && request_.url != effectiveURL) {
    response_.url = effectiveURL;
  } else {
    response_.url = std::move(request_.url);
  }
  handOver(handler_, response_, received_);
}

}  // namespace tolvex::net
