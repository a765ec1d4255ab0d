#include "base/curl_library.h"

namespace base {
namespace {

// The soname of libcurl's current ABI; both of Debian's TLS flavours of it
// offer the entry points used here.
constexpr char kLibraryName[] = "libcurl.so.4";

}  // namespace

bool CurlLibrary::Load(std::string* error) {
  library = SharedLibrary::Open(kLibraryName, error);
  decltype(&curl_global_init) global_init = nullptr;
  bool bound =
      library && library->Bind("curl_global_init", &global_init, error) &&
      library->Bind("curl_easy_init", &easy_init, error) &&
      library->Bind("curl_easy_cleanup", &easy_cleanup, error) &&
      library->Bind("curl_easy_setopt", &easy_setopt, error) &&
      library->Bind("curl_easy_getinfo", &easy_getinfo, error) &&
      library->Bind("curl_easy_perform", &easy_perform, error) &&
      library->Bind("curl_easy_strerror", &easy_strerror, error) &&
      library->Bind("curl_slist_append", &slist_append, error) &&
      library->Bind("curl_slist_free_all", &slist_free_all, error) &&
      library->Bind("curl_share_init", &share_init, error) &&
      library->Bind("curl_share_setopt", &share_setopt, error) &&
      library->Bind("curl_share_cleanup", &share_cleanup, error) &&
      library->Bind("curl_multi_init", &multi_init, error) &&
      library->Bind("curl_multi_add_handle", &multi_add_handle, error) &&
      library->Bind("curl_multi_remove_handle", &multi_remove_handle, error) &&
      library->Bind("curl_multi_perform", &multi_perform, error) &&
      library->Bind("curl_multi_poll", &multi_poll, error) &&
      library->Bind("curl_multi_info_read", &multi_info_read, error) &&
      library->Bind("curl_multi_cleanup", &multi_cleanup, error) &&
      library->Bind("curl_url", &url, error) &&
      library->Bind("curl_url_set", &url_set, error) &&
      library->Bind("curl_url_get", &url_get, error) &&
      library->Bind("curl_url_cleanup", &url_cleanup, error) &&
      library->Bind("curl_free", &free, error);
  if (!bound)
    return false;
  // Once for the process and never undone: the library stays loaded, and
  // its clean-up is not safe while another thread may still use it.
  CURLcode code = global_init(CURL_GLOBAL_ALL);
  if (code != CURLE_OK) {
    *error = std::string(kLibraryName) + ": initialisation failed (" +
             std::to_string(static_cast<int>(code)) + ")";
    return false;
  }
  return true;
}

const CurlLibrary* Curl() {
  return LoadOnce<CurlLibrary>("[AU] No URL can be read and no request made: ");
}

}  // namespace base
