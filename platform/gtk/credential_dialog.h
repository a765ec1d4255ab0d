#ifndef PLATFORM_GTK_CREDENTIAL_DIALOG_H_
#define PLATFORM_GTK_CREDENTIAL_DIALOG_H_

#include "platform/net/credential_prompt.h"

namespace platform {

// Asks for a user name and a password in a dialog of its own (no owner
// window), on the toolkit's thread; blocks the caller until it is closed.
// kNoUi when no window can be shown.
CredentialPromptResult PromptForCredentials(CredentialPrompt* prompt);

}  // namespace platform

#endif  // PLATFORM_GTK_CREDENTIAL_DIALOG_H_
