#ifndef UPDATECHECKER_UI_WINDOW_UI_END_H_
#define UPDATECHECKER_UI_WINDOW_UI_END_H_

#include <memory>

#include "updatechecker/channel/failure_cause.h"
#include "updatechecker/ui/front_end.h"
#include "updatechecker/ui/installer_window.h"

namespace talvo {

// The front end with a display: it owns the installer window on
// "UIThread", hands the user's Accept to the checker and shows what the
// checker reports, as the window's message table says.
class WindowUiEnd : public FrontEnd, public InstallerWindowObserver {
 public:
  WindowUiEnd() = default;
  ~WindowUiEnd() override { Stop(); }

  // A message box, or a line on standard error when the toolkit cannot
  // start.
  void ReportAlreadyRunning() override;

  // InstallerWindowObserver, on the UI thread:
  void OnAccept() override;
  // A confirmed close, or an error box dismissed.
  void OnCancel() override { QuitByUser(); }

 protected:
  void OnStarted() override;
  void OnMessage(const ChannelMessage& message) override;
  void OnRunEnding() override;
  void OnStopping() override;
  void OnCancelledByUser() override;

 private:
  // The box with the headline, the cause and where the log is; the run
  // ends when it is dismissed.
  void ShowErrorBox(int headline_id, const FailureReport& report);
  void OnProgress(const ChannelMessage& message);
  void RedrawFigures() override;
  // The stage line counts the seconds down to the next download attempt;
  // any message from the checker ends the count.
  void CountDownToRetry(int64_t seconds);
  // Run from a terminal, the outcome is also told there, as the console
  // tells it.
  void TellTerminal(const std::string& text);

  std::unique_ptr<InstallerWindow> window_;  // On the UI thread only.
  // On the UI thread: checks begun, and which countdown is current.
  int checks_ = 0;
  int countdown_ = 0;
};

}  // namespace talvo

#endif  // UPDATECHECKER_UI_WINDOW_UI_END_H_
