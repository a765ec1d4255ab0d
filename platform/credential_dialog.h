#ifndef PLATFORM_CREDENTIAL_DIALOG_H_
#define PLATFORM_CREDENTIAL_DIALOG_H_

#include <string>

namespace platform {

// What the credential dialog shows, and what the user answered.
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
};

enum class CredentialPromptResult { kOk, kCancelled, kNoUi, kFailed };

// Asks for a user name and a password in a dialog of its own (no owner
// window), on the toolkit's thread; blocks the caller until it is closed.
// kNoUi when no window can be shown.
CredentialPromptResult PromptForCredentials(CredentialPrompt* prompt);

}  // namespace platform

#endif  // PLATFORM_CREDENTIAL_DIALOG_H_
