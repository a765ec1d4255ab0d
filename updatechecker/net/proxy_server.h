#ifndef UPDATECHECKER_NET_PROXY_SERVER_H_
#define UPDATECHECKER_NET_PROXY_SERVER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/url.h"

namespace talvo {

// One proxy of a proxy list: how to speak to it, and where it is.
struct ProxyServer {
  enum Scheme : uint32_t {
    kInvalid = 1,
    kDirect = 2,
    kHttp = 4,
    kSocks4 = 8,
    kSocks5 = 16,
    kHttps = 32,
    kQuic = 64,
  };

  // One server of a list: "[scheme://]host[:port]", |default_scheme| when
  // no scheme is written. Anything malformed gives scheme kInvalid.
  static ProxyServer FromText(std::string_view text, Scheme default_scheme);

  bool is_valid() const { return scheme != kInvalid; }
  bool is_direct() const { return scheme == kDirect; }
  // "host:port" with an IPv6 host in brackets.
  std::string HostAndPort() const;
  // How the server is named to the user: "host:port" for an HTTP proxy,
  // else with its scheme ("socks5://host:port").
  std::string ToText() const {
    return scheme == kHttp ? HostAndPort() : ToUrlText();
  }
  // The scheme's prefix and HostAndPort(), e.g. "socks4://c:1080"; empty
  // for an invalid or direct server.
  std::string ToUrlText() const;
  // ToUrlText() parsed, in canonical form ("http://proxy:3128/"); not valid
  // for an invalid or direct server.
  base::Url ToUrl() const;

  Scheme scheme = kInvalid;
  std::string host;  // Without IPv6 brackets.
  uint16_t port = 0;
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_PROXY_SERVER_H_
