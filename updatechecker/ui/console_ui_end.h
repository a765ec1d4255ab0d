#ifndef UPDATECHECKER_UI_CONSOLE_UI_END_H_
#define UPDATECHECKER_UI_CONSOLE_UI_END_H_

#include <cstdio>
#include <string>

#include <memory>

#include "base/thread.h"
#include "platform/loop_watches.h"
#include "updatechecker/channel/local_channel_link.h"
#include "updatechecker/channel/ui_channel_end.h"

namespace talvo {

// The front end when no display can be opened.
// The window's end of the channel with a text console in place of the
// installer window: it asks on standard input whether to install and shows
// the checker's progress and errors on standard output.
class ConsoleUiEnd : public UiChannelEnd {
 public:
  ConsoleUiEnd(FILE* in, FILE* out);
  ~ConsoleUiEnd() override;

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
  void PostChannelMessage(ChannelMessage message) override {
    link_.Send(std::move(message));
  }

 private:
  void AskToInstall();
  // The first line of input accepts; the end of input quits.
  bool OnInput();
  void OnAccept();
  void OnCancel();
  void OnMessageReceived(const ChannelMessage& message);
  void Print(const std::string& line);

  FILE* in_;
  FILE* out_;
  std::string name_;
  std::function<void()> quit_callback_;
  CheckForUpdateCallback check_for_update_;
  OptionsChosenCallback options_chosen_;
  base::Thread ui_thread_;
  // On the console thread only.
  std::unique_ptr<platform::ReadableWatch> input_watch_;
  std::unique_ptr<platform::QuitSignalWatch> quit_watch_;
  LocalChannelLink link_;
  int last_progress_bucket_ = -1;
  bool closed_ = false;  // On the console thread only.
};

}  // namespace talvo

#endif  // UPDATECHECKER_UI_CONSOLE_UI_END_H_
