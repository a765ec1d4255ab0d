#ifndef UPDATECHECKER_UI_CONSOLE_UI_END_H_
#define UPDATECHECKER_UI_CONSOLE_UI_END_H_

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/os/loop_watches.h"
#include "resources/string_ids.h"
#include "updatechecker/channel/failure_cause.h"
#include "updatechecker/ui/front_end.h"

namespace talvo {

// The front end when no display can be opened: a text console in place of
// the installer window. It asks on standard input whether to install and
// shows the checker's progress and errors on standard output, in the
// language of the user's locale.
class ConsoleUiEnd : public FrontEnd {
 public:
  // With |unattended| choices it asks nothing and accepts them at once.
  // |errors| also receives each failure, for scripts that read only it.
  ConsoleUiEnd(FILE* in,
               FILE* out,
               std::optional<UserChoices> unattended = std::nullopt,
               FILE* errors = nullptr);
  ~ConsoleUiEnd() override;

  // Why there is no window, when not for want of a display: the first line
  // says so rather than that none was found (a string id).
  void set_no_window_reason(int string_id) { no_window_reason_ = string_id; }

  // One line on standard error.
  void ReportAlreadyRunning() override;
  bool ShowsStartupWarnings() const override { return true; }
  void ReportStartupWarning(const std::string& text) override {
    PrintLines(stderr, text);
  }

 protected:
  void OnStarted() override;
  // Asks once the checker's end is there to hear the answer.
  void OnPeerGreeted() override;
  void OnMessage(const ChannelMessage& message) override;
  void OnStopping() override { input_watch_.reset(); }
  void OnCancelledByUser() override;

 private:
  // The first line of input accepts; the end of input quits.
  bool OnInput();
  void OnAccept();
  void OnProgress(const ChannelMessage& message);
  void RedrawFigures() override;
  void Print(const std::string& text);
  // The headline, the cause and the line that says where the log is; the
  // conversation then ends.
  void Fail(int headline_id, const FailureReport& report);
  // On a terminal the progress line is rewritten in place; anything else
  // printed starts on a line of its own.
  void RewriteProgressLine(const std::string& text);

  FILE* in_;
  FILE* out_;
  FILE* errors_;
  bool terminal_ = false;
  // On the console thread only.
  std::unique_ptr<platform::ReadableWatch> input_watch_;
  std::optional<UserChoices> unattended_;
  int last_progress_bucket_ = -1;
  bool progress_line_open_ = false;
  int no_window_reason_ = kStringConsoleNoDisplay;
};

}  // namespace talvo

#endif  // UPDATECHECKER_UI_CONSOLE_UI_END_H_
