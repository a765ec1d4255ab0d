#ifndef UPDATECHECKER_NET_PROXY_CREDENTIALS_H_
#define UPDATECHECKER_NET_PROXY_CREDENTIALS_H_

#include <functional>
#include <memory>
#include <string>

#include "base/url.h"
#include "platform/net/credential_prompt.h"
#include "platform/net/credential_store.h"
#include "updatechecker/net/proxy_info.h"

namespace talvo {

// The user name and password for a proxy: saved ones on a request's first
// attempt, else asked of the user, and saved when the user says so.
class ProxyCredentials {
 public:
  using Prompter = std::function<platform::CredentialPromptResult(
      platform::CredentialPrompt*)>;
  // The localized text |id| with |substitution| for its "$1".
  using TextSource =
      std::function<std::string(int id, const std::string& substitution)>;

  ProxyCredentials(std::unique_ptr<platform::CredentialStore> store,
                   Prompter prompter,
                   TextSource texts);
  ~ProxyCredentials();

  // The name of the saved entry of the proxy at |proxy_url|.
  static std::string TargetName(const base::Url& proxy_url);

  // Fills the user name, password and flags of |info| for the proxy named
  // |server_text| at |proxy_url|; |info|'s realm is the proxy's last
  // challenge.
  void Fill(const std::string& server_text,
            const base::Url& proxy_url,
            bool ask_user,
            ProxyInfo* info);

  void SetTextSource(TextSource texts) { texts_ = std::move(texts); }
  // Who asks the user; without one every prompt answers "no UI".
  void SetPrompter(Prompter prompter) { prompter_ = std::move(prompter); }

 private:
  std::string Text(int id, const std::string& substitution) const;

  std::unique_ptr<platform::CredentialStore> store_;
  Prompter prompter_;
  TextSource texts_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_PROXY_CREDENTIALS_H_
