#ifndef UPDATECHECKER_UI_FRONT_END_H_
#define UPDATECHECKER_UI_FRONT_END_H_

#include <functional>
#include <memory>
#include <string>

#include "base/thread.h"
#include "platform/loop_watches.h"
#include "updatechecker/channel/local_channel_link.h"
#include "updatechecker/channel/ui_channel_end.h"

namespace talvo {

// What the window and the text console share as the user's end of the
// channel: "UIThread", the link to the checker's end, the checker's
// callbacks, ending the conversation once, and interrupt, terminate and
// hang-up ending it as a confirmed quit does.
class FrontEnd : public UiChannelEnd {
 public:
  ~FrontEnd() override;

  void SetChannelName(const std::string& name) override { name_ = name; }
  void SetQuitCallback(std::function<void()> callback) override {
    quit_callback_ = std::move(callback);
  }
  void SetCheckerCallbacks(CheckForUpdateCallback check_for_update,
                           OptionsChosenCallback options_chosen) override;
  void Start() override;
  void Stop() override;

  LocalChannelLink* link() { return &link_; }

 protected:
  FrontEnd();

  // On "UIThread": after it starts, once the checker's end has greeted, for
  // each message of the checker, and before it stops.
  virtual void OnStarted() = 0;
  virtual void OnPeerGreeted() {}
  virtual void OnMessage(const ChannelMessage& message) = 0;
  virtual void OnStopping() = 0;

  // The user accepted: the choices go to the checker, then the check runs.
  void Accept(const UserChoices& choices);
  // Sends the end of transmission once and closes the link; the run ends.
  void EndConversation();
  bool ended() const { return ended_; }
  base::TaskRunner* ui_runner() const { return ui_thread_.task_runner().get(); }

  void PostChannelMessage(ChannelMessage message) override { link_.Send(std::move(message)); }

 private:
  std::string name_;
  std::function<void()> quit_callback_;
  CheckForUpdateCallback check_for_update_;
  OptionsChosenCallback options_chosen_;
  base::Thread ui_thread_;
  LocalChannelLink link_;
  // On "UIThread" only.
  std::unique_ptr<platform::QuitSignalWatch> quit_watch_;
  bool ended_ = false;
};

}  // namespace talvo

#endif  // UPDATECHECKER_UI_FRONT_END_H_
