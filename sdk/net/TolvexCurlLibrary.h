#pragma once

#include <curl/curl.h>

namespace tolvex::net {

// The libcurl functions the engine calls.
#define TOLVEX_CURL_FUNCTIONS(X)                                                                               \
  X(global_init) X(multi_init) X(multi_setopt) X(multi_add_handle) X(multi_remove_handle) X(multi_socket_action) \
  X(multi_info_read) X(multi_cleanup) X(easy_init) X(easy_setopt) X(easy_getinfo) X(easy_perform)              \
  X(easy_cleanup) X(slist_append) X(slist_free_all) X(url) X(url_set) X(url_cleanup)

// libcurl, loaded when the first request needs it rather than when a program
// that links the SDK starts: it brings 28 libraries whose loading and
// relocation cost most of that program's start-up. Each member is the curl_
// function of its name.
struct CurlLibrary {
#define TOLVEX_CURL_POINTER(name) decltype(&::curl_##name) name = nullptr;
  TOLVEX_CURL_FUNCTIONS(TOLVEX_CURL_POINTER)
#undef TOLVEX_CURL_POINTER

  // Loads it on the first call; none when it cannot be loaded, and then every
  // request fails as a connection failure.
  static const CurlLibrary* get();
};

// The library, where a handle of it shows that it was loaded.
inline const CurlLibrary& curl() { return *CurlLibrary::get(); }

}  // namespace tolvex::net
