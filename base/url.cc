/*
 * Parses URL text with libcurl's URL API into a lowercase scheme, an ASCII host, credentials,
 * port, path, query and fragment, then rebuilds spec_ from those parts. The constructor accepts
 * text only when it parses, the host has no stray characters, and the rebuilt spec parses back to
 * itself. Otherwise it resets every part and keeps the raw text in spec_. ForLog gives a form
 * without credentials, query or fragment.
 */
#include "base/url.h"

#include <memory>

#include "base/curl_library.h"
#include "base/idn_library.h"
#include "base/string_util.h"

namespace base {
namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* handle) const { Curl()->url_cleanup(handle); }
};
using ScopedCurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlFree {
  void operator()(char* text) const { Curl()->free(text); }
};

bool GetPart(CURLU* handle, CURLUPart part, unsigned flags, std::string* out) {
  char* raw = nullptr;
  CURLUcode code = Curl()->url_get(handle, part, &raw, flags);
  // Taking ownership before checking the code frees any string curl returned even on error.
  std::unique_ptr<char, CurlFree> owned(raw);
  if (code != CURLUE_OK || !raw) {
    // A missing part clears |out|, so Parse can ignore the result for optional parts.
    out->clear();
    return false;
  }
  *out = raw;
  return true;
}

// Converts an international host name to its ASCII form; false when the
// name is not a valid IDN.
bool ToAsciiHost(std::string* host) {
  // ASCII hosts are only lowercased; they get no IDN check.
  if (IsStringASCII(*host)) {
    *host = ToLowerASCII(*host);
    return true;
  }
  const IdnLibrary* idn = Idn();
  // Without the IDN library, a non-ASCII host is rejected.
  if (!idn)
    return false;
  char* ascii = nullptr;
  // Nontransitional processing is tried first; transitional is used only when that fails.
  int rc = idn->to_ascii_8z(host->c_str(), &ascii,
                            IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  if (rc != IDN2_OK) {
    rc = idn->to_ascii_8z(host->c_str(), &ascii,
                          IDN2_NFC_INPUT | IDN2_TRANSITIONAL);
  }
  if (rc != IDN2_OK || !ascii)
    return false;
  *host = ascii;
  // The result is copied into |host| before the library's buffer is freed.
  idn->free(ascii);
  *host = ToLowerASCII(*host);
  return true;
}

bool NeedsHost(const std::string& scheme) {
  // Only these schemes require a host; any other may parse without one.
  return scheme == "http" || scheme == "https" || scheme == "ftp" ||
         scheme == "ws" || scheme == "wss";
}

}  // namespace

Url::Url(std::string_view text) {
  valid_ = Parse(text) && HostIsClean();
  if (valid_) {
    // The text handed on must mean what was parsed: parsing it again must
    // give the same text and so the same scheme, host and port.
    Url again;
    // The rebuilt spec must parse to the identical spec, or the URL is rejected.
    valid_ = again.Parse(spec_) && again.HostIsClean() && again.spec_ == spec_;
  }
  if (!valid_) {
    *this = Url();
    spec_ = std::string(text);
  }
}

std::string Url::ForLog() const {
  if (!valid_)
    return "(an invalid URL)";
  std::string text = scheme_ + "://" + host_;
  if (!port_.empty())
    text += ":" + port_;
  text += path_;
  if (!query_.empty() || !fragment_.empty())
    text += "?...";
  return text;
}

bool Url::HostIsClean() const {
  // Bracketed literals are exempt because ':' is a normal part of them.
  if (host_.empty() || host_.front() == '[')
    return true;
  for (unsigned char c : host_) {
    if (c <= 0x20 || c >= 0x7f ||
        std::string_view("/\\?#@:[]%").find(static_cast<char>(c)) !=
            std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool Url::Parse(std::string_view text) {
  // An embedded NUL would cut the c_str() seen by curl, so curl would parse a shorter URL than
  // |text|.
  if (text.empty() || text.find('\0') != std::string_view::npos)
    return false;
  const CurlLibrary* curl = Curl();
  if (!curl)
    return false;
  ScopedCurlUrl handle(curl->url());
  if (!handle)
    return false;
  std::string input(text);
  // CURLU_NON_SUPPORT_SCHEME accepts schemes curl itself does not speak, such as socks5.
  if (curl->url_set(handle.get(), CURLUPART_URL, input.c_str(),
                    CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return false;
  }
  if (!GetPart(handle.get(), CURLUPART_SCHEME, 0, &scheme_))
    return false;
  scheme_ = ToLowerASCII(scheme_);
  // The result is ignored; whether a host is required depends on the scheme, checked next.
  GetPart(handle.get(), CURLUPART_HOST, 0, &host_);
  if (NeedsHost(scheme_) && host_.empty())
    return false;
  if (!host_.empty() && host_.front() != '[' && !ToAsciiHost(&host_))
    return false;
  if (!host_.empty() && host_.front() == '[')
    host_ = ToLowerASCII(host_);
  GetPart(handle.get(), CURLUPART_USER, 0, &username_);
  GetPart(handle.get(), CURLUPART_PASSWORD, 0, &password_);
  GetPart(handle.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT, &port_);
  GetPart(handle.get(), CURLUPART_PATH, 0, &path_);
  if (path_.empty() && SchemeIsHTTPOrHTTPS())
    path_ = "/";
  // Other schemes keep the form they were written in: "socks5://s:1080"
  // names a proxy, and the parser's "/" would change its text.
  if (!NeedsHost(scheme_) && path_ == "/") {
    size_t authority = input.find("://");
    if (authority != std::string::npos) {
      size_t end = input.find_first_of("/?#", authority + 3);
      if (end == std::string::npos || input[end] != '/')
        path_.clear();
    }
  }
  GetPart(handle.get(), CURLUPART_QUERY, 0, &query_);
  GetPart(handle.get(), CURLUPART_FRAGMENT, 0, &fragment_);

  spec_ = scheme_ + "://";
  // The "@" is written only when there are credentials; a password without a username gives ":p@".
  if (!username_.empty() || !password_.empty()) {
    spec_ += username_;
    if (!password_.empty())
      spec_ += ":" + password_;
    spec_ += "@";
  }
  spec_ += host_;
  if (!port_.empty())
    spec_ += ":" + port_;
  spec_ += path_;
  if (!query_.empty())
    spec_ += "?" + query_;
  if (!fragment_.empty())
    spec_ += "#" + fragment_;
  return true;
}

}  // namespace base
