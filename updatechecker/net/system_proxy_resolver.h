#ifndef UPDATECHECKER_NET_SYSTEM_PROXY_RESOLVER_H_
#define UPDATECHECKER_NET_SYSTEM_PROXY_RESOLVER_H_

#include <atomic>
#include <memory>
#include <string>

#include "platform/net/auto_proxy.h"
#include "updatechecker/net/proxy_credentials.h"
#include "updatechecker/net/proxy_info.h"

namespace talvo {

// Follows the user's proxy settings: automatic detection, then the
// auto-config script, then the manual proxy and bypass lists; then fills
// in the chosen proxy's credentials. The settings are read afresh on every
// call. Requests come one at a time.
class SystemProxyResolver : public ProxyResolver {
 public:
  explicit SystemProxyResolver(std::unique_ptr<ProxyCredentials> credentials);
  ~SystemProxyResolver() override;

  // The process-wide resolver, created on first use with the saved
  // credentials of the system; its credentials() get their prompter from
  // the program.
  static SystemProxyResolver* GetInstance();

  void GetProxyForUrl(const base::Url& url,
                      ProxyInfo* info,
                      bool ask_user) override;
  void Cancel() override {
    cancelled_ = true;
    transfer_.Wake();
  }

  ProxyCredentials* credentials() { return credentials_.get(); }
  void SetTimeoutsForTesting(const platform::AutoProxyTimeouts& timeouts) {
    timeouts_ = timeouts;
  }
  bool has_session_for_testing() const { return session_ != nullptr; }

 private:
  bool AutomaticLookup(const base::Url& url,
                       const platform::AutoProxyOptions& options,
                       ProxyInfo* info,
                       bool ask_user);
  void ApplyProxyStrings(const base::Url& url,
                         const std::string& proxy,
                         const std::string& bypass,
                         ProxyInfo* info,
                         bool ask_user);

  std::unique_ptr<ProxyCredentials> credentials_;
  std::unique_ptr<platform::AutoProxySession> session_;
  platform::AutoProxyTimeouts timeouts_;
  std::atomic<bool> cancelled_{false};
  // The script's fetch runs here, so that a cancel wakes it.
  platform::WakeableTransfer transfer_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_SYSTEM_PROXY_RESOLVER_H_
