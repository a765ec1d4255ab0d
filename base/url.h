#ifndef BASE_URL_H_
#define BASE_URL_H_

#include <string>
#include <string_view>

namespace base {

// A parsed and canonicalised URL: lower-case scheme and host, international
// host names in punycode, default port dropped, "/" as the least path of
// http(s), IPv6 hosts in brackets. The canonical text of a valid URL parses
// back to itself, so the host it reports is the host a client connects to.
// A text that cannot be parsed, or whose host would turn into another
// origin once written out, makes an invalid URL that still answers spec()
// with the original text.
class Url {
 public:
  Url() = default;
  explicit Url(std::string_view text);

  bool is_valid() const { return valid_; }
  bool is_empty() const { return spec_.empty(); }
  // The canonical text when valid, else the text given.
  const std::string& spec() const { return spec_; }

  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  const std::string& host() const { return host_; }
  // Empty when the scheme's default port is used.
  const std::string& port() const { return port_; }
  const std::string& path() const { return path_; }
  const std::string& query() const { return query_; }
  const std::string& fragment() const { return fragment_; }

  bool SchemeIs(std::string_view scheme) const { return scheme_ == scheme; }
  bool SchemeIsHTTPOrHTTPS() const {
    return SchemeIs("http") || SchemeIs("https");
  }

  // The URL as a log line may show it: no user name or password, and no
  // query or fragment, which may carry tokens.
  std::string ForLog() const;

  bool operator==(const Url& other) const { return spec_ == other.spec_; }

 private:
  bool Parse(std::string_view text);
  // After the IDNA step a host may hold nothing that means something else
  // in a URL's text.
  bool HostIsClean() const;

  bool valid_ = false;
  std::string spec_;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::string host_;
  std::string port_;
  std::string path_;
  std::string query_;
  std::string fragment_;
};

}  // namespace base

#endif  // BASE_URL_H_
