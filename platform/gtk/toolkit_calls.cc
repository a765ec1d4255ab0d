// The toolkit's functions as the program calls them: each loads the
// window's module when it is first needed and passes the call on.
#include <atomic>

#include "base/logging.h"
#include "platform/gtk/credential_dialog.h"
#include "platform/gtk/display_probe.h"
#include "platform/gtk/installer_dialog.h"
#include "platform/gtk/modal_dialogs.h"
#include "platform/gtk/toolkit_loader.h"

namespace platform {
namespace {

// The module, or null after one log line saying why it is missing.
Toolkit* Load() {
  std::string error;
  Toolkit* toolkit = LoadToolkit(&error);
  static std::atomic<bool> logged{false};
  if (!toolkit && !logged.exchange(true))
    LOG(ERROR) << "[AU] The installer window's libraries cannot be loaded: "
               << error;
  return toolkit;
}

}  // namespace

DisplayState ProbeDisplay(std::string* no_toolkit) {
  const char* wayland = getenv("WAYLAND_DISPLAY");
  const char* x = getenv("DISPLAY");
  if ((!wayland || !*wayland) && (!x || !*x))
    return DisplayState::kNone;
  Toolkit* toolkit = LoadToolkit(no_toolkit);
  return toolkit ? toolkit->ProbeDisplay() : DisplayState::kNoToolkit;
}

bool InitializeToolkit() {
  Toolkit* toolkit = Load();
  return toolkit && toolkit->Initialize();
}

bool IsToolkitInitialized() {
  Toolkit* toolkit = LoadedToolkit();
  return toolkit && toolkit->IsInitialized();
}

void ShowErrorBox(const std::string& text, const std::string& caption) {
  if (Toolkit* toolkit = Load())
    toolkit->ShowErrorBox(text, caption);
}

std::unique_ptr<Dialog> CreateInstallerDialog(const DialogLayout& layout,
                                              DialogDelegate* delegate) {
  Toolkit* toolkit = Load();
  return toolkit ? toolkit->CreateInstallerDialog(layout, delegate) : nullptr;
}

CredentialPromptResult PromptForCredentials(CredentialPrompt* prompt) {
  // Only a toolkit that is up can ask; none is loaded for that alone.
  Toolkit* toolkit = LoadedToolkit();
  return toolkit ? toolkit->PromptForCredentials(prompt)
                 : CredentialPromptResult::kNoUi;
}

void DismissModalDialogs() {
  if (Toolkit* toolkit = LoadedToolkit())
    toolkit->DismissModalDialogs();
}

bool AreModalDialogsDismissed() {
  Toolkit* toolkit = LoadedToolkit();
  return toolkit && toolkit->AreModalDialogsDismissed();
}

}  // namespace platform
