#ifndef PLATFORM_NET_PROXY_CONFIG_H_
#define PLATFORM_NET_PROXY_CONFIG_H_

#include <string>

namespace platform {

// The current user's proxy settings, in the forms the proxy resolver reads:
// a proxy string ("a:80" or "http=a:80;https=b:443;socks=c:1080") and a
// bypass string ("<local>;*.corp.lan;10.0.0.0/8").
struct ProxyConfig {
  bool auto_detect = false;
  std::string auto_config_url;
  std::string proxy;
  std::string bypass;
};

// Read afresh on every call: the proxy environment variables when any is
// set, else the desktop's proxy settings. False when they cannot be read.
bool GetProxyConfigForCurrentUser(ProxyConfig* config);

}  // namespace platform

#endif  // PLATFORM_NET_PROXY_CONFIG_H_
