#include "updatechecker/net/proxy_server.h"

#include "base/string_number_conversions.h"
#include "base/string_util.h"
#include "base/url.h"
#include "updatechecker/net/ip_address.h"

namespace talvo {
namespace {

// Matching ignores case, so "SOCKS" and "Socks5" both give kSocks5; any other word gives kInvalid,
// which FromText returns as a malformed server.
ProxyServer::Scheme SchemeFromWord(std::string_view word) {
  std::string lower = base::ToLowerASCII(word);
  if (lower == "http")
    return ProxyServer::kHttp;
  if (lower == "socks4")
    return ProxyServer::kSocks4;
  if (lower == "socks" || lower == "socks5")
    return ProxyServer::kSocks5;
  if (lower == "direct")
    return ProxyServer::kDirect;
  if (lower == "https")
    return ProxyServer::kHttps;
  if (lower == "quic")
    return ProxyServer::kQuic;
  return ProxyServer::kInvalid;
}

uint16_t DefaultPort(ProxyServer::Scheme scheme) {
  switch (scheme) {
    case ProxyServer::kHttp:
      return 80;
    case ProxyServer::kSocks4:
    case ProxyServer::kSocks5:
      return 1080;
    default:
      return 443;
  }
}

}  // namespace

ProxyServer ProxyServer::FromText(std::string_view text,
                                  Scheme default_scheme) {
  ProxyServer server;
  text = base::TrimString(text, " \t");
  Scheme scheme = default_scheme;
  size_t colon = text.find(':');
  // The scheme is read only when "//" follows the first colon, so "proxy:8080" keeps
  // default_scheme and its colon is left for the port split below.
  if (colon != std::string_view::npos && text.substr(colon + 1, 2) == "//") {
    scheme = SchemeFromWord(text.substr(0, colon));
    text = text.substr(colon + 3);
  }
  if (scheme == kInvalid)
    return server;
  if (scheme == kDirect) {
    if (text.empty())
      server.scheme = kDirect;
    return server;
  }
  // Text with user info, such as "user:pw@host", is refused rather than split.
  if (text.find('@') != std::string_view::npos)
    return server;

  std::string_view host = text;
  std::string_view port_text;
  bool has_port = false;
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos)
      return server;
    // For "[::1]:8080", close is 4, so host becomes "::1" and rest becomes ":8080".
    host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':')
        return server;
      has_port = true;
      port_text = rest.substr(1);
    }
    IPAddress address;
    if (!IPAddress::Parse(host, &address) || address.is_ipv4())
      return server;
    server.host = address.ToHostText();
    // Drops the first and last characters of the host text, which here are the IPv6 brackets, so
    // that host is kept bare and only HostAndPort adds them.
    server.host = server.host.substr(1, server.host.size() - 2);
  } else {
    size_t last = text.rfind(':');
    if (last != std::string_view::npos) {
      // A second colon can only belong to an IPv6 address without brackets.
      if (text.find(':') != last)
        return server;
      host = text.substr(0, last);
      has_port = true;
      port_text = text.substr(last + 1);
    }
    if (host.empty())
      return server;
    // The host is checked by parsing it inside an http URL. It is refused if the URL is invalid,
    // if the host comes out bracketed, or if the text adds a port or a path of its own. The URL's
    // canonical host is kept, so "Proxy.Corp" is stored as "proxy.corp".
    base::Url url("http://" + std::string(host) + "/");
    if (!url.is_valid() || url.host().empty() || url.host().front() == '[' ||
        !url.port().empty() || url.path() != "/")
      return server;
    server.host = url.host();
  }
  if (server.host.empty())
    return server;
  uint16_t port = DefaultPort(scheme);
  if (has_port && !base::StringToPort(port_text, &port))
    return server;
  // The scheme is set last, so every early return above leaves the server invalid.
  server.port = port;
  server.scheme = scheme;
  return server;
}

std::string ProxyServer::HostAndPort() const {
  // A colon in the host can only come from IPv6: host "::1" with port 8080 gives "[::1]:8080".
  std::string text =
      host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return text + ":" + std::to_string(port);
}

std::string ProxyServer::ToUrlText() const {
  const char* prefix = nullptr;
  switch (scheme) {
    case kHttp:
      prefix = "http://";
      break;
    case kSocks4:
      prefix = "socks4://";
      break;
    case kSocks5:
      prefix = "socks5://";
      break;
    case kHttps:
      prefix = "https://";
      break;
    case kQuic:
      prefix = "quic://";
      break;
    // kInvalid and kDirect give empty text, which ToUrl turns into a default Url.
    default:
      return std::string();
  }
  return prefix + HostAndPort();
}

base::Url ProxyServer::ToUrl() const {
  std::string text = ToUrlText();
  return text.empty() ? base::Url() : base::Url(text);
}

}  // namespace talvo
