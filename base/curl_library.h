#ifndef BASE_CURL_LIBRARY_H_
#define BASE_CURL_LIBRARY_H_

#include <curl/curl.h>

#include <memory>
#include <string>

#include "base/shared_library.h"

namespace base {

// libcurl's entry points, loaded when the run first parses a URL or makes a
// request. Kept out of the program's own list of libraries: libcurl brings
// two dozen of its own, which every start would otherwise load and which
// would slow every later library load (the window's toolkit above all),
// since each symbol those bind is looked for among them first.
struct CurlLibrary {
  // Opens libcurl, binds the entry points below and initialises it once
  // for the process.
  bool Load(std::string* error);

  std::unique_ptr<SharedLibrary> library;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  // Variadic as in libcurl: the value's type follows the option.
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_share_init) share_init = nullptr;
  decltype(&curl_share_setopt) share_setopt = nullptr;
  decltype(&curl_share_cleanup) share_cleanup = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_free) free = nullptr;
};

// libcurl, loaded on the first call from any thread; null when it cannot be
// loaded, which the log says once with the loader's reason. Every URL is
// then invalid and every request fails.
const CurlLibrary* Curl();

}  // namespace base

#endif  // BASE_CURL_LIBRARY_H_
