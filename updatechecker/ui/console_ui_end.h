#ifndef UPDATECHECKER_UI_CONSOLE_UI_END_H_
#define UPDATECHECKER_UI_CONSOLE_UI_END_H_

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/os/loop_watches.h"
#include "updatechecker/ui/front_end.h"

namespace talvo {

// The front end when no display can be opened: a text console in place of
// the installer window. It asks on standard input whether to install and
// shows the checker's progress and errors on standard output.
class ConsoleUiEnd : public FrontEnd {
 public:
  // With |unattended| choices it asks nothing and accepts them at once.
  ConsoleUiEnd(FILE* in,
               FILE* out,
               std::optional<UserChoices> unattended = std::nullopt);
  ~ConsoleUiEnd() override;

  // One line on standard error.
  void ReportAlreadyRunning() override;

 protected:
  void OnStarted() override {}
  // Asks once the checker's end is there to hear the answer.
  void OnPeerGreeted() override;
  void OnMessage(const ChannelMessage& message) override;
  void OnStopping() override { input_watch_.reset(); }

 private:
  // The first line of input accepts; the end of input quits.
  bool OnInput();
  void OnAccept();
  void Print(const std::string& text);
  // With the line that says where the log is.
  void PrintError(const std::string& line);

  FILE* in_;
  FILE* out_;
  // On the console thread only.
  std::unique_ptr<platform::ReadableWatch> input_watch_;
  std::optional<UserChoices> unattended_;
  int last_progress_bucket_ = -1;
  std::chrono::steady_clock::time_point last_progress_line_{};
};

}  // namespace talvo

#endif  // UPDATECHECKER_UI_CONSOLE_UI_END_H_
