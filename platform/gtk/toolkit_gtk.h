#ifndef PLATFORM_GTK_TOOLKIT_GTK_H_
#define PLATFORM_GTK_TOOLKIT_GTK_H_

#include <memory>
#include <string>

#include "platform/gtk/toolkit.h"

// Inside the window's module: the functions its Toolkit object offers, and
// the program's services it was given.
namespace platform::gtk {

const ToolkitHost& Host();

DisplayState ProbeDisplay();
bool Initialize();
bool IsInitialized();
void ShowErrorBox(const std::string& text, const std::string& caption);
std::unique_ptr<Dialog> CreateInstallerDialog(const DialogLayout& layout,
                                              DialogDelegate* delegate);
CredentialPromptResult PromptForCredentials(CredentialPrompt* prompt);
void DismissModalDialogs();
bool AreModalDialogsDismissed();

}  // namespace platform::gtk

#endif  // PLATFORM_GTK_TOOLKIT_GTK_H_
