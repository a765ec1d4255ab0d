#ifndef UPDATECHECKER_UI_CONSOLE_UI_END_H_
#define UPDATECHECKER_UI_CONSOLE_UI_END_H_

#include <cstdio>
#include <memory>
#include <string>

#include "platform/loop_watches.h"
#include "updatechecker/ui/front_end.h"

namespace talvo {

// The front end when no display can be opened: a text console in place of
// the installer window. It asks on standard input whether to install and
// shows the checker's progress and errors on standard output.
class ConsoleUiEnd : public FrontEnd {
 public:
  ConsoleUiEnd(FILE* in, FILE* out);
  ~ConsoleUiEnd() override;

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
  void Print(const std::string& line);

  FILE* in_;
  FILE* out_;
  // On the console thread only.
  std::unique_ptr<platform::ReadableWatch> input_watch_;
  int last_progress_bucket_ = -1;
};

}  // namespace talvo

#endif  // UPDATECHECKER_UI_CONSOLE_UI_END_H_
