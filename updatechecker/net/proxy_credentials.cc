/*
 * Fills a ProxyInfo with a proxy's user name and password. Fill reads the entry saved under
 * TargetName of the proxy URL. Without ask_user, that entry (or blanks) goes straight into the
 * info. With ask_user, a prompt prefilled from the entry goes to the prompter. A cancel, no-UI or
 * failure answer only sets flags; an OK answer is saved when ticked and savable, then copied out.
 */
#include "updatechecker/net/proxy_credentials.h"

#include "base/logging.h"
#include "base/string_util.h"
#include "resources/string_ids.h"

namespace talvo {

ProxyCredentials::ProxyCredentials(
    std::unique_ptr<platform::CredentialStore> store,
    Prompter prompter,
    TextSource texts)
    : store_(std::move(store)),
      prompter_(std::move(prompter)),
      texts_(std::move(texts)) {}

ProxyCredentials::~ProxyCredentials() = default;

std::string ProxyCredentials::TargetName(const base::Url& proxy_url) {
  return "TalvoSoftware_Autoupdate_" + proxy_url.spec();
}

std::string ProxyCredentials::Text(int id,
                                   const std::string& substitution) const {
  if (texts_)
    return texts_(id, substitution);
  // Only before the window's strings are plugged in.
  std::string text = id == kStringInstallerTitle ? "Talvo Zeph Installer"
                     : id == kStringProxySignIn
                         ? "Please sign in to the proxy server at $1"
                         : "Server's message: $1";
  // Only the first "$1" is replaced; a text without one comes back unchanged.
  size_t at = text.find("$1");
  if (at != std::string::npos)
    text.replace(at, 2, substitution);
  return text;
}

void ProxyCredentials::Fill(const std::string& server_text,
                            const base::Url& proxy_url,
                            bool ask_user,
                            ProxyInfo* info) {
  platform::CredentialPrompt prompt;
  std::string target = TargetName(proxy_url);
  bool saved = store_ && store_->Read(target, &prompt.user, &prompt.password);
  // On a failed read, whatever the store left in the fields is discarded, so the prompt and the
  // info start blank.
  if (!saved) {
    prompt.user.clear();
    base::WipeString(&prompt.password);
  }
  // The save box starts ticked exactly when a saved entry was found.
  prompt.save = saved;
  prompt.can_save = store_ && store_->CanSave();

  if (ask_user) {
    prompt.caption = Text(kStringInstallerTitle, std::string());
    prompt.message = Text(kStringProxySignIn, server_text);
    // The realm goes on its own line, and only when the last challenge had one.
    if (!info->realm.empty())
      prompt.message += "\n" + Text(kStringProxyMessage, info->realm);
    platform::CredentialPromptResult result =
        prompter_ ? prompter_(&prompt)
                  : platform::CredentialPromptResult::kNoUi;
    // Every answer but OK returns before the credentials are copied, so the info's user name and
    // password stay as they were.
    switch (result) {
      case platform::CredentialPromptResult::kOk:
        break;
      case platform::CredentialPromptResult::kCancelled:
        info->cancelled_by_user = true;
        return;
      case platform::CredentialPromptResult::kNoUi:
        info->no_ui = true;
        return;
      case platform::CredentialPromptResult::kFailed:
        return;
    }
    // A failed write is only logged; the typed answer still fills the info.
    if (prompt.save && prompt.can_save &&
        !store_->Write(target, prompt.user, prompt.password))
      LOG(ERROR) << "[AU] The proxy credentials could not be saved";
  }
  info->user_name = prompt.user;
  // The old password is wiped before the new one is assigned, so its bytes are cleared rather than
  // just overwritten.
  base::WipeString(&info->password);
  info->password = prompt.password;
}

}  // namespace talvo
