#ifndef UPDATECHECKER_NET_PROXY_INFO_H_
#define UPDATECHECKER_NET_PROXY_INFO_H_

#include <string>

#include "base/url.h"

namespace talvo {

// The proxy and the credentials of one request. The password is wiped from
// memory when it is dropped.
struct ProxyInfo {
  ProxyInfo() = default;
  ProxyInfo(const ProxyInfo&) = default;
  ProxyInfo& operator=(const ProxyInfo&) = default;
  ~ProxyInfo() { Clear(); }

  // Back to the empty state: no proxy, no credentials, no flags.
  void Clear();

  base::Url proxy_url;  // Empty or invalid: go direct.
  std::string user_name;
  std::string password;
  std::string realm;  // The realm of the proxy's last challenge; an input.
  bool cancelled_by_user = false;
  bool no_ui = false;
};

// Finds the proxy for a URL and its credentials.
class ProxyResolver {
 public:
  virtual ~ProxyResolver() = default;
  // |ask_user|: ask the user for credentials instead of using saved ones.
  virtual void GetProxyForUrl(const base::Url& url,
                              ProxyInfo* info,
                              bool ask_user) = 0;
  // The run is ending: a lookup under way ends soon, and later ones do not
  // wait for the network. Callable from any thread.
  virtual void Cancel() {}
};

// Always goes direct.
class DirectProxyResolver : public ProxyResolver {
 public:
  void GetProxyForUrl(const base::Url&, ProxyInfo* info, bool) override {
    info->proxy_url = base::Url();
  }
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_PROXY_INFO_H_
