/*
 * Runs the console front end against a real checker-side channel end, once for each way its
 * streams can be attached: a pipe, a pseudo-terminal with errors going to a temporary file, and a
 * pseudo-terminal that also takes the errors. SetUp opens the streams, starts the front end's
 * server end before the checker's client end, and waits for nothing more. The tests then send
 * messages as the checker would and poll the accumulated output until the expected German text
 * appears. They check the shape of the progress line and that a failure reaches each stream
 * without being doubled.
 */
#include "updatechecker/ui/console_ui_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/test/scoped_env.h"
#include "base/test/wait_until.h"
#include "updatechecker/channel/socket_channel_end.h"

namespace talvo {
namespace {

// Where the console's output and errors go.
enum class Streams {
  kPipe,
  kTerminal,        // Errors to a file of their own.
  kShellsTerminal,  // Errors to the same terminal, as a shell starts it.
};

// The console front end writing to a pipe or a pseudo-terminal, fed the
// checker's messages through the real channel.
class ConsoleUiEndTest : public ::testing::TestWithParam<Streams> {
 protected:
  // Both terminal variants write output to a pseudo-terminal; only kPipe does not.
  bool terminal() const { return GetParam() != Streams::kPipe; }

  void SetUp() override {
    int fds[2];
    if (terminal()) {
      // The console writes to fds[1], and the test reads whatever reaches fds[0].
      ASSERT_EQ(openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr), 0);
    } else {
      ASSERT_EQ(pipe(fds), 0);
    }
    reader_ = fds[0];
    // Non-blocking, so Output() returns when nothing more is waiting instead of hanging.
    fcntl(reader_, F_SETFL, O_NONBLOCK);
    out_ = fdopen(fds[1], "w");
    // kShellsTerminal gives errors their own FILE on a duplicate of the terminal descriptor; the
    // other cases collect errors in a temporary file that Errors() rereads.
    errors_ = GetParam() == Streams::kShellsTerminal ? fdopen(dup(fds[1]), "w")
                                                     : tmpfile();
    end_ = std::make_unique<ConsoleUiEnd>(
        stdin, out_, UserChoices{"en", InstallFor::kCurrentUser, false},
        errors_);
    // Empty callbacks: choices the front end accepts reach no real checker.
    end_->SetCheckerCallbacks([] {}, [](const UserChoices&) { return false; });
    // The process id keeps test processes running at the same time from meeting on one channel
    // name.
    std::string name = "console_test" + std::to_string(getpid());
    end_->SetChannelName(name);
    checker_.SetChannelName(name);
    // The front end is the server and must be up before the checker's client end connects.
    ASSERT_TRUE(end_->Start());
    ASSERT_TRUE(checker_.Start());
  }
  void TearDown() override {
    // The front end is destroyed before the FILE streams it was given are closed.
    checker_.Stop();
    end_.reset();
    fclose(out_);
    fclose(errors_);
    close(reader_);
  }

  // What the console wrote so far.
  std::string Output() {
    char buffer[4096];
    ssize_t got;
    // Drains until read returns 0 or fails (nothing waiting); output_ keeps everything, so each
    // call returns all output so far.
    while ((got = read(reader_, buffer, sizeof(buffer))) > 0)
      output_.append(buffer, static_cast<size_t>(got));
    return output_;
  }
  bool WaitForOutput(const std::string& text) {
    return base::WaitUntil(
        [&] { return Output().find(text) != std::string::npos; });
  }
  std::string Errors() {
    // Flushes and rewinds so the whole error file is read from its start on every call.
    fflush(errors_);
    rewind(errors_);
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), errors_)) > 0)
      text.append(buffer, got);
    return text;
  }
  void Send(ChannelMessage message) { checker_.Send(std::move(message)); }
  // A download of 10.4 MB in steps of 5 %.
  void SendDownload() {
    Send({kMsgDownloadStarted, {}});
    for (int32_t percent = 0; percent <= 100; percent += 5)
      Send({kMsgDownloadProgress, {percent, percent * 102, int32_t{10200}}});
    Send({kMsgDownloadFinished, {}});
  }
  // Each search resumes one character past the last hit, so overlapping matches count too.
  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + 1))
      ++count;
    return count;
  }

  // Members are set up before SetUp, so the German locale, with LANGUAGE unset, is in place when
  // the front end starts.
  base::ScopedEnv locale_{"LC_ALL", "de_DE.UTF-8"};
  base::ScopedEnv languages_{"LANGUAGE", nullptr};
  int reader_ = -1;
  FILE* out_ = nullptr;
  FILE* errors_ = nullptr;
  std::string output_;
  std::unique_ptr<ConsoleUiEnd> end_;
  SocketChannelEnd checker_{"IPCThread", SocketChannelEnd::Mode::kClient,
                            [](const ChannelMessage&) {}};
};

// The greeting line shows the front end is running before any figures are sent.
TEST_P(ConsoleUiEndTest, TheProgressLineInTheLocalesLanguage) {
  ASSERT_TRUE(
      WaitForOutput("Unbeaufsichtigte Installation von Talvo Zeph für den "
                    "aktuellen Benutzer."));
  SendDownload();
  ASSERT_TRUE(WaitForOutput("Wird installiert..."));
  std::string out = Output();
  const std::string first = "Wird heruntergeladen... 0,0 von 10,4 MB";
  const std::string last = "Wird heruntergeladen... 10,4 von 10,4 MB";
  if (terminal()) {
    // Rewritten in place, the last figures ending the line before the next.
    EXPECT_NE(out.find("\r" + first + "\x1b[K"), std::string::npos) << out;
    EXPECT_NE(out.find("\r" + last + "\x1b[K\r\nWird installiert..."),
              std::string::npos)
        << out;
  } else {
    // A line per tenth, nothing that moves a cursor.
    EXPECT_EQ(Count(out, "Wird heruntergeladen... "), 11u) << out;
    EXPECT_NE(out.find("\n" + first + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n" + last + "\nWird installiert...\n"),
              std::string::npos)
        << out;
    // A pipe gets no carriage returns and no escape sequences.
    EXPECT_EQ(out.find('\r'), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  }
}

TEST_P(ConsoleUiEndTest, AFailureNamesItsCauseOnBothStreams) {
  ASSERT_TRUE(
      WaitForOutput("Unbeaufsichtigte Installation von Talvo Zeph für den "
                    "aktuellen Benutzer."));
  SendDownload();
  Send({kMsgPreparationError, {false, int32_t{8}, int32_t{0}}});
  const std::string failure =
      "Das Paket ist besch\xc3\xa4"
      "digt.\n"
      "Das Paket ist nicht von Talvo Software AS signiert.\n";
  // Errors and output share one terminal here, so the failure must appear there only once.
  if (GetParam() == Streams::kShellsTerminal) {
    // Once, though both streams reach the terminal.
    ASSERT_TRUE(WaitForOutput("nicht von Talvo Software AS signiert."));
    std::string out = Output();
    EXPECT_EQ(Count(out, "Das Paket ist besch"), 1u) << out;
    EXPECT_EQ(Count(out, "nicht von Talvo Software AS signiert."), 1u) << out;
    return;
  }
  // The error stream gets exactly the headline and the cause line; on a pipe the output carries
  // the same text.
  ASSERT_TRUE(base::WaitUntil([&] { return Errors() == failure; })) << Errors();
  std::string out = Output();
  if (terminal()) {
    EXPECT_NE(out.find("Das Paket ist nicht von Talvo Software AS signiert."),
              std::string::npos)
        << out;
  } else {
    EXPECT_NE(out.find(failure), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(PipeAndTerminal,
                         ConsoleUiEndTest,
                         ::testing::Values(Streams::kPipe,
                                           Streams::kTerminal,
                                           Streams::kShellsTerminal),
                         [](const auto& info) {
                           switch (info.param) {
                             case Streams::kPipe:
                               return "Pipe";
                             case Streams::kTerminal:
                               return "Terminal";
                             case Streams::kShellsTerminal:
                               return "ShellsTerminal";
                           }
                           // Reached only by a value outside the enum.
                           return "";
                         });

}  // namespace
}  // namespace talvo
