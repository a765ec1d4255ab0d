/*
 * Inside the window's module, GtkToolkit passes each Toolkit call to the gtk:: function of the
 * same name. The exported entry function gives the program one static instance and records the
 * program's services, which Host() hands out.
 */
#include "platform/gtk/toolkit_gtk.h"

namespace platform::gtk {
namespace {

// Set only by the entry function, and Host() dereferences it without a check, so nothing may call
// Host() before the program has called the entry.
const ToolkitHost* g_host = nullptr;

class GtkToolkit final : public Toolkit {
 public:
  DisplayState ProbeDisplay() override { return gtk::ProbeDisplay(); }
  bool Initialize() override { return gtk::Initialize(); }
  bool IsInitialized() override { return gtk::IsInitialized(); }
  void ShowErrorBox(const std::string& text,
                    const std::string& caption) override {
    gtk::ShowErrorBox(text, caption);
  }
  std::unique_ptr<Dialog> CreateInstallerDialog(
      const DialogLayout& layout,
      DialogDelegate* delegate) override {
    return gtk::CreateInstallerDialog(layout, delegate);
  }
  CredentialPromptResult PromptForCredentials(
      CredentialPrompt* prompt) override {
    return gtk::PromptForCredentials(prompt);
  }
  void DismissModalDialogs() override { gtk::DismissModalDialogs(); }
  bool AreModalDialogsDismissed() override {
    return gtk::AreModalDialogsDismissed();
  }
};

}  // namespace

const ToolkitHost& Host() {
  return *g_host;
}

}  // namespace platform::gtk

// The module's one visible symbol; everything else is hidden.
extern "C" __attribute__((visibility("default"))) platform::Toolkit*
talvo_toolkit_entry(const platform::ToolkitHost* host) {
  // This is a function-local static, so every call returns the same object, and it lasts until the
  // process ends, as Toolkit requires.
  static platform::gtk::GtkToolkit toolkit;
  platform::gtk::g_host = host;
  return &toolkit;
}
