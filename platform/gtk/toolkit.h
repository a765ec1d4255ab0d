#ifndef PLATFORM_GTK_TOOLKIT_H_
#define PLATFORM_GTK_TOOLKIT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gtk/dialog.h"
#include "platform/gtk/display_probe.h"
#include "platform/gtk/message_box_labels.h"
#include "platform/net/credential_prompt.h"
#include "platform/os/resources.h"

namespace platform {

// The window's code is a module of its own, the only code bound to the
// toolkit's libraries, so that the program starts where they are missing.
// This is all the program and the module know of each other.

// What the module uses of the program.
struct ToolkitHost {
  std::optional<std::string_view> (*find_resource)(ResourceType type,
                                                   int id,
                                                   uint16_t language);
  ScopedMessageBoxLabels::Labels (*message_box_labels)();
  void (*wipe_string)(std::string* secret);
};

// What the module offers; one object that lives until the process ends.
// Each call means what the function of the same name in installer_dialog.h,
// credential_dialog.h, modal_dialogs.h and display_probe.h says.
class Toolkit {
 public:
  virtual DisplayState ProbeDisplay() = 0;
  virtual bool Initialize() = 0;
  virtual bool IsInitialized() = 0;
  virtual void ShowErrorBox(const std::string& text,
                            const std::string& caption) = 0;
  virtual std::unique_ptr<Dialog> CreateInstallerDialog(
      const DialogLayout& layout,
      DialogDelegate* delegate) = 0;
  virtual CredentialPromptResult PromptForCredentials(
      CredentialPrompt* prompt) = 0;
  virtual void DismissModalDialogs() = 0;
  virtual bool AreModalDialogsDismissed() = 0;

 protected:
  ~Toolkit() = default;
};

// The module's one exported function, called once.
using ToolkitEntry = Toolkit* (*)(const ToolkitHost* host);
inline constexpr char kToolkitEntryName[] = "talvo_toolkit_entry";

}  // namespace platform

#endif  // PLATFORM_GTK_TOOLKIT_H_
