#ifndef PLATFORM_NET_AUTO_PROXY_H_
#define PLATFORM_NET_AUTO_PROXY_H_

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/net/wakeable_transfer.h"

namespace platform {

// The error numbers an automatic proxy lookup reports.
enum AutoProxyError {
  kAutoProxyTimeout = 12002,
  kAutoProxyLoginFailure = 12015,
  kAutoProxyBadScript = 12166,
  kAutoProxyUnableToDownloadScript = 12167,
  kAutoProxyDetectionFailed = 12178,
  kAutoProxyCancelled = 12017,  // The run is ending.
};

struct AutoProxyTimeouts {
  std::chrono::milliseconds resolve{10000};
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds send{5000};
  std::chrono::milliseconds receive{5000};
};

struct AutoProxyOptions {
  bool auto_detect = false;  // Find the script at the WPAD address.
  std::string config_url;    // Else the script's address.
  bool auto_logon =
      false;  // Answer a login challenge with the user's own logon.
};

// Finds the proxy for a URL from a proxy auto-config script: fetched
// without a proxy, evaluated in a child process so that a script that never
// ends is stopped at the receive time-out.
class AutoProxySession {
 public:
  static std::unique_ptr<AutoProxySession> Open();
  ~AutoProxySession();
  AutoProxySession(const AutoProxySession&) = delete;
  AutoProxySession& operator=(const AutoProxySession&) = delete;

  void SetTimeouts(const AutoProxyTimeouts& timeouts) { timeouts_ = timeouts; }
  // Once |*cancelled| is true a fetch or evaluation under way ends within
  // a fraction of a second with kAutoProxyCancelled; a fetch at once when
  // |transfer|, which it runs in, is woken.
  void SetCancelFlag(const std::atomic<bool>* cancelled,
                     WakeableTransfer* transfer) {
    cancelled_ = cancelled;
    transfer_ = transfer;
  }
  // 0 with the proxy string ("a:1,socks4://b:2,direct://") and the bypass
  // string for |url|, else one of the AutoProxyError numbers.
  int GetProxyForUrl(const std::string& url,
                     const AutoProxyOptions& options,
                     std::string* proxy,
                     std::string* bypass);

  // Where automatic detection looks for the script ("http://wpad/wpad.dat").
  static void SetWpadUrlForTesting(const std::string& url);

 private:
  AutoProxySession() = default;
  int FetchScript(const std::string& script_url,
                  bool auto_logon,
                  std::string* script);
  int Evaluate(const std::string& script,
               const std::string& url,
               std::string* answer);

  bool cancelled() const { return cancelled_ && cancelled_->load(); }

  AutoProxyTimeouts timeouts_;
  const std::atomic<bool>* cancelled_ = nullptr;
  WakeableTransfer* transfer_ = nullptr;
};

// "PROXY a:1; SOCKS b:2; DIRECT" in the proxy-string form
// ("a:1,socks4://b:2,direct://"); unknown entries are dropped.
std::string PacAnswerToProxyString(const std::string& answer);

}  // namespace platform

#endif  // PLATFORM_NET_AUTO_PROXY_H_
