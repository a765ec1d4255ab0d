#ifndef UPDATECHECKER_UI_FRONT_END_H_
#define UPDATECHECKER_UI_FRONT_END_H_

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "base/thread.h"
#include "platform/os/loop_watches.h"
#include "resources/string_ids.h"
#include "updatechecker/channel/socket_channel_end.h"
#include "updatechecker/channel/ui_channel_end.h"
#include "updatechecker/ui/download_figures.h"

namespace talvo {

// What the window and the text console share as the user's end of the
// channel: "UIThread", the channel's server end on "UIIPCThread", the
// checker's callbacks, ending the conversation once, and interrupt,
// terminate and hang-up ending it as a confirmed quit does.
class FrontEnd : public UiChannelEnd {
 public:
  ~FrontEnd() override;

  void SetChannelName(const std::string& name) override {
    channel_.SetChannelName(name);
  }
  void SetQuitCallback(std::function<void()> callback) override {
    channel_.SetQuitCallback(std::move(callback));
  }
  void SetCheckerCallbacks(CheckForUpdateCallback check_for_update,
                           OptionsChosenCallback options_chosen) override;
  bool ConfirmsInstallingShown() const override { return true; }
  void SetInstallingShownCallback(std::function<void()> callback) override {
    installing_shown_ = std::move(callback);
  }
  // The clock the download's figures are timed on.
  void SetClockForTesting(
      std::function<DownloadFigures::Clock::time_point()> now) {
    now_ = std::move(now);
  }
  bool Start() override;
  void Stop() override;

 protected:
  FrontEnd();

  // On "UIThread": after it starts, once the checker's end has first
  // greeted (not again when it rejoins after a break), for each message of
  // the checker, and before it stops.
  virtual void OnStarted() = 0;
  virtual void OnPeerGreeted() {}
  virtual void OnMessage(const ChannelMessage& message) = 0;
  // The conversation has ended, or the end is stopping: the run ends soon.
  // May come more than once.
  virtual void OnRunEnding() {}
  virtual void OnStopping() = 0;

  // The user accepted: the choices go to the checker, then the check runs.
  void Accept(const UserChoices& choices);
  // Sends the end of transmission once and finalises the channel's end;
  // the checker's end then ends the run.
  void EndConversation();
  bool ended() const { return ended_; }
  // The user quit (a confirmed close, the end of input, an interrupt):
  // unless the run already has its outcome, OnCancelledByUser says so,
  // then the conversation ends.
  void QuitByUser();
  // The run's outcome is known and told; a quit after it cancels nothing.
  void NoteOutcome() { outcome_known_ = true; }
  bool outcome_known() const { return outcome_known_; }
  virtual void OnCancelledByUser() {}
  // Each line of |text| on |out|, as it may be shown on a terminal: text
  // that came from a server cannot move the cursor, start a line of its own
  // or turn the rest around.
  static void PrintLines(FILE* out, const std::string& text);
  // The text |id| in the language of the user's locale, for what is told
  // before (or without) the window that would pick it.
  static std::string TextInLocaleLanguage(int id);
  static std::string AlreadyRunningText() {
    return TextInLocaleLanguage(kStringAlreadyRunning);
  }
  // |text| followed by |separator| and the line that tells where the log is,
  // in the string language; |text| alone while there is no log file.
  static std::string WithLogLocation(const std::string& text,
                                     const char* separator);
  base::TaskRunner* ui_runner() const { return ui_thread_.task_runner().get(); }
  // A progress message's figures, kept for the line that shows them: true
  // when the message carries figures and the line is due for a redraw.
  // Figures that are not due yet are drawn by RedrawFigures() once the
  // interval has passed, so the line never lags the bar for long.
  bool TakeFigures(const ChannelMessage& message);
  virtual void RedrawFigures() {}
  // Tells the checker the user now sees that the installation begins.
  void InstallingShown() {
    if (installing_shown_)
      installing_shown_();
  }

  // A new download begins: the figures and their rate start over.
  void ResetFigures() { figures_.Reset(); }
  const DownloadFigures& figures() const { return figures_; }

  void PostChannelMessage(ChannelMessage message) override {
    channel_.Send(std::move(message));
  }

 private:
  CheckForUpdateCallback check_for_update_;
  std::function<void()> installing_shown_;
  OptionsChosenCallback options_chosen_;
  base::Thread ui_thread_;
  SocketChannelEnd channel_;
  // On "UIThread" only.
  std::unique_ptr<platform::QuitSignalWatch> quit_watch_;
  std::function<DownloadFigures::Clock::time_point()> now_ =
      &DownloadFigures::Clock::now;
  DownloadFigures figures_;     // On "UIThread".
  bool redraw_posted_ = false;  // On "UIThread".
  bool ended_ = false;
  bool outcome_known_ = false;  // On "UIThread".
  bool greeted_ = false;        // On "UIThread".
};

}  // namespace talvo

#endif  // UPDATECHECKER_UI_FRONT_END_H_
