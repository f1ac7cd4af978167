#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <utility>

namespace tolvex::bench {

// The baseline of the network benchmarks: a raw libcurl multi request, the
// way a program would make it by hand: one multi handle and one easy handle,
// both reused, posting the body with the header fields the SDK sends (none of
// its own) and NOSIGNAL as the SDK sets it. Its first post opens the connection.
class RawPoster {
 public:
  RawPoster(const std::string& url, std::string body)
      : body_(std::move(body)), multi_(curl_multi_init()), easy_(curl_easy_init()),
        headers_(curl_slist_append(curl_slist_append(nullptr, "Content-Type:"), "Expect:")) {
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.c_str());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body_.size()));
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &RawPoster::discard);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  }
  ~RawPoster() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
  }
  RawPoster(const RawPoster&) = delete;
  RawPoster& operator=(const RawPoster&) = delete;

  // One request, to its end; whether it completed.
  bool post() {
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return false;
    int running = 1;
    while (running > 0) {
      if (curl_multi_perform(multi_, &running) != CURLM_OK) break;
      if (running > 0) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    bool ok = false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE) ok = message->data.result == CURLE_OK;
    }
    curl_multi_remove_handle(multi_, easy_);
    return ok;
  }

 private:
  static std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

  std::string body_;
  CURLM* multi_;
  CURL* easy_;
  curl_slist* headers_;
};

}  // namespace tolvex::bench
