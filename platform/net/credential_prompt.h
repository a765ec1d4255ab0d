#ifndef PLATFORM_NET_CREDENTIAL_PROMPT_H_
#define PLATFORM_NET_CREDENTIAL_PROMPT_H_

#include <string>

namespace platform {

// What a proxy sign-in asks the user, and what the user answered; the
// window's toolkit shows it (credential_dialog.h), the HTTP client only
// sees this.
struct CredentialPrompt {
  CredentialPrompt() = default;
  CredentialPrompt(const CredentialPrompt&) = delete;
  CredentialPrompt& operator=(const CredentialPrompt&) = delete;
  ~CredentialPrompt();  // Wipes the password.

  std::string caption;
  std::string message;   // Shown as plain text.
  std::string user;      // In: pre-filled; out: as typed.
  std::string password;  // In: pre-filled; out: as typed.
  bool save = false;     // In: the save box ticked; out: as left.
  bool can_save = true;  // In: whether the save box is offered at all.
};

enum class CredentialPromptResult { kOk, kCancelled, kNoUi, kFailed };

}  // namespace platform

#endif  // PLATFORM_NET_CREDENTIAL_PROMPT_H_
