#ifndef UPDATECHECKER_UI_WINDOW_UI_END_H_
#define UPDATECHECKER_UI_WINDOW_UI_END_H_

#include <memory>
#include <string>

#include "base/thread.h"
#include "platform/loop_watches.h"
#include "updatechecker/channel/local_channel_link.h"
#include "updatechecker/channel/ui_channel_end.h"
#include "updatechecker/ui/installer_window.h"

namespace talvo {

// The window's end of the channel: it owns the installer window on
// "UIThread", hands the user's Accept to the checker and shows what the
// checker reports, as the window's message table says.
class WindowUiEnd : public UiChannelEnd, public InstallerWindowObserver {
 public:
  WindowUiEnd();
  ~WindowUiEnd() override;

  void SetChannelName(const std::string& name) override { name_ = name; }
  void SetQuitCallback(std::function<void()> callback) override {
    quit_callback_ = std::move(callback);
  }
  void SetCheckerCallbacks(CheckForUpdateCallback check_for_update,
                           OptionsChosenCallback options_chosen) override;
  void Start() override;
  void Stop() override;

  LocalChannelLink* link() { return &link_; }

  // InstallerWindowObserver, on the UI thread:
  void OnAccept() override;
  void OnCancel() override;

 protected:
  void PostChannelMessage(ChannelMessage message) override { link_.Send(std::move(message)); }

 private:
  void CreateWindow();
  void OnMessageReceived(const ChannelMessage& message);

  std::string name_;
  std::function<void()> quit_callback_;
  CheckForUpdateCallback check_for_update_;
  OptionsChosenCallback options_chosen_;
  base::Thread ui_thread_;
  LocalChannelLink link_;
  // On the UI thread only.
  std::unique_ptr<InstallerWindow> window_;
  std::unique_ptr<platform::QuitSignalWatch> quit_watch_;
  bool closed_ = false;
};

}  // namespace talvo

#endif  // UPDATECHECKER_UI_WINDOW_UI_END_H_
