/*
 * Picks the proxy for one URL from the current user's platform proxy configuration. It tries
 * automatic detection first, then the configured auto-config script URL, then the manual proxy and
 * bypass strings. The first source that answers is applied through ApplyProxyStrings.
 * AutomaticLookup keeps one platform auto-proxy session across calls, set up with the resolver's
 * timeouts and cancel flag, and drops it after a timeout or a failed detection so the next lookup
 * opens a fresh one. When a proxy is chosen and credentials are present, ProxyCredentials fills
 * them into the ProxyInfo.
 */
#include "updatechecker/net/system_proxy_resolver.h"

#include "base/logging.h"
#include "platform/net/proxy_config.h"
#include "updatechecker/net/bypass_rules.h"
#include "updatechecker/net/proxy_rules.h"

namespace talvo {

SystemProxyResolver::SystemProxyResolver(
    std::unique_ptr<ProxyCredentials> credentials)
    : credentials_(std::move(credentials)) {}

SystemProxyResolver::~SystemProxyResolver() = default;

// The function-local static is built once on first call and never deleted.
SystemProxyResolver* SystemProxyResolver::GetInstance() {
  // The program's composition root gives the prompter and its texts.
  static SystemProxyResolver* instance =
      new SystemProxyResolver(std::make_unique<ProxyCredentials>(
          platform::CreateCredentialStore(), ProxyCredentials::Prompter(),
          ProxyCredentials::TextSource()));
  return instance;
}

void SystemProxyResolver::GetProxyForUrl(const base::Url& url,
                                         ProxyInfo* info,
                                         bool ask_user) {
  // A null info is treated as a programming error: the fatal log ends the process, which the death
  // test checks for this message.
  if (!info) {
    LOG(FATAL) << "proxy_info";
    return;
  }
  platform::ProxyConfig config;
  // When the configuration cannot be read, info is left exactly as the caller passed it.
  if (!platform::GetProxyConfigForCurrentUser(&config)) {
    LOG(ERROR) << "[AU] Getting IE config failed";
    return;
  }
  if (config.auto_detect) {
    VLOG(3) << "[AU] PROXY autoconfig (autodetect)";
    platform::AutoProxyOptions options;
    options.auto_detect = true;
    // Only success returns here; a failed detection falls through to the script URL and then to
    // the manual settings, all within one call.
    if (AutomaticLookup(url, options, info, ask_user))
      return;
  }
  if (!config.auto_config_url.empty()) {
    VLOG(3) << "[AU] PROXY autoconfig (PAC)";
    platform::AutoProxyOptions options;
    options.config_url = config.auto_config_url;
    if (AutomaticLookup(url, options, info, ask_user))
      return;
  }
  VLOG(3) << "[AU] PROXY configured manually";
  ApplyProxyStrings(url, config.proxy, config.bypass, info, ask_user);
}

bool SystemProxyResolver::AutomaticLookup(
    const base::Url& url,
    const platform::AutoProxyOptions& options,
    ProxyInfo* info,
    bool ask_user) {
  // The session is opened lazily. Timeouts are applied only at opening, so timeouts set after the
  // first lookup reach the next new session, not the current one. The cancel flag and transfer_
  // are handed over so that Cancel from another thread reaches a lookup in progress.
  if (!session_) {
    session_ = platform::AutoProxySession::Open();
    if (!session_)
      return false;
    session_->SetTimeouts(timeouts_);
    session_->SetCancelFlag(&cancelled_, &transfer_);
  }
  std::string proxy, bypass;
  int error = session_->GetProxyForUrl(url.spec(), options, &proxy, &bypass);
  // A login failure is retried once with auto_logon set, and the retry's error decides the result.
  if (error == platform::kAutoProxyLoginFailure) {
    platform::AutoProxyOptions logon = options;
    logon.auto_logon = true;
    error = session_->GetProxyForUrl(url.spec(), logon, &proxy, &bypass);
  }
  if (error == 0) {
    ApplyProxyStrings(url, proxy, bypass, info, ask_user);
    return true;
  }
  LOG(ERROR) << "[AU] Failed to resolve proxy auto config. Err: " << error;
  // Only a timeout or a failed detection drops the session; every other error keeps it, as the
  // tests' session_kept column expects.
  if (error == platform::kAutoProxyTimeout ||
      error == platform::kAutoProxyDetectionFailed)
    session_.reset();
  return false;
}

void SystemProxyResolver::ApplyProxyStrings(const base::Url& url,
                                            const std::string& proxy,
                                            const std::string& bypass,
                                            ProxyInfo* info,
                                            bool ask_user) {
  ProxyRules rules;
  rules.ParseFromString(proxy);
  BypassRules bypass_rules;
  bypass_rules.AddRulesFromString(bypass);
  if (!proxy.empty()) {
    VLOG(3) << "[AU] Got proxy rules: " << proxy
            << ". Proxy bypass rules: " << bypass;
  }
  // proxy_url is cleared first, so a bypassed URL or a direct or invalid server leaves info with
  // no valid proxy.
  info->proxy_url = base::Url();
  if (!bypass_rules.Matches(url)) {
    ProxyServer server = rules.ServerFor(url);
    if (server.is_valid() && !server.is_direct()) {
      info->proxy_url = server.ToUrl();
      // With null credentials, as in most tests, the URL is set without any sign-in data.
      if (info->proxy_url.is_valid() && credentials_)
        credentials_->Fill(server.ToText(), info->proxy_url, ask_user, info);
    }
  }
  if (info->proxy_url.is_valid())
    VLOG(3) << "[AU] Proxy to set: " << info->proxy_url.spec();
  else
    VLOG(3) << "[AU] No proxy should be set.";
}

}  // namespace talvo
