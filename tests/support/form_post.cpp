/*
 * Performs one blocking HTTP exchange through libcurl's easy interface and gathers the outcome in
 * a FormPostResult. Both public functions share fetch, which sends a POST when it is handed a
 * body. While the transfer runs, two callbacks write body pieces and the redirect target straight
 * into the result.
 */
#include "form_post.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <string_view>

namespace tolvex::testing {
namespace {

// A body may come in several pieces, so each is appended; returning a different count would make
// libcurl abort the transfer.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

// Gets one whole header line per call, not null-terminated. "Location: /a%20b\r\n" leaves
// "/a%20b"; a later Location line replaces an earlier one.
std::size_t keepLocation(char* data, std::size_t size, std::size_t count, void* sink) {
  std::string_view line(data, size * count);
  constexpr std::string_view kName = "location:";
  if (line.size() > kName.size()) {
    bool matches = true;
    for (std::size_t i = 0; i < kName.size(); ++i) {
      matches = matches && std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
    }
    if (matches) {
      line.remove_prefix(kName.size());
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
      *static_cast<std::string*>(sink) = line;
    }
  }
  return size * count;
}

}  // namespace

namespace {

// GETs when `encodedBody` is none, else POSTs it as a form.
FormPostResult fetch(const std::string& url, const std::string* encodedBody) {
  FormPostResult result;
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 curl_easy_cleanup);
  if (!curl) {
    result.error = "curl_easy_init failed";
    return result;
  }
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  if (encodedBody) {
    // libcurl keeps only this pointer, so the caller's string must outlive the transfer.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, encodedBody->c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(encodedBody->size()));
  }
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps proxy settings in the environment from diverting the request.
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, keepLocation);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &result.location);
  // On failure status stays 0, yet body and location may hold what arrived before it.
  if (const CURLcode code = curl_easy_perform(handle); code != CURLE_OK) {
    result.error = curl_easy_strerror(code);
    return result;
  }
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
  return result;
}

}  // namespace

FormPostResult postForm(const std::string& url, const std::string& encodedBody) {
  return fetch(url, &encodedBody);
}

FormPostResult getWithoutRedirect(const std::string& url) { return fetch(url, nullptr); }

}  // namespace tolvex::testing
