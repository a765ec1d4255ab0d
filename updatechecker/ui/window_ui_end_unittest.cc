#include "updatechecker/ui/window_ui_end.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "base/test/scoped_env.h"
#include "base/test/wait_until.h"
#include "platform/gtk/test/screen_capture.h"
#include "platform/gtk/test/toolkit_loop.h"
#include "platform/gtk/test/virtual_display.h"
#include "updatechecker/channel/socket_channel_end.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

// The real window on a virtual display, driven only by X input events and
// the checker's messages; what it shows is read from the toolkit.
class WindowUiEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok()) << "Xvfb did not start";
    end_.SetCheckerCallbacks(
        [this] { Record("check"); },
        [this](const UserChoices& choices) {
          Record("options " + choices.language + " " +
                 std::to_string(static_cast<int>(choices.install_for)) + " " +
                 (choices.make_default ? "1" : "0"));
          return true;
        });
    end_.SetQuitCallback([this] { Record("quit"); });
    std::string name = "window_test" + std::to_string(getpid());
    end_.SetChannelName(name);
    checker_.SetChannelName(name);
    end_.Start();  // The server's end first, as the program does.
    checker_.Start();
  }
  void TearDown() override {
    end_.Stop();
    checker_.Stop();
  }

  void Record(const std::string& event) {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }

  std::vector<std::string> Texts() {
    return platform::RunOnToolkitLoop<std::vector<std::string>>(
        [] { return platform::VisibleTexts(); });
  }
  bool Shows(const std::string& text) {
    auto texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // Waits until |text| is shown (or not), as the toolkit catches up.
  bool WaitFor(const std::string& text, bool shown = true) {
    return base::WaitUntil([&] { return Shows(text) == shown; });
  }
  bool WaitForEvent(const std::string& event) {
    return base::WaitUntil([&] {
      auto events = Events();
      return std::find(events.begin(), events.end(), event) != events.end();
    });
  }
  void ClickText(const std::string& text) {
    std::pair<int, int> at =
        platform::RunOnToolkitLoop<std::pair<int, int>>([text] {
          int x = -1, y = -1;
          platform::ScreenPositionOfText(text, &x, &y);
          return std::make_pair(x, y);
        });
    ASSERT_GE(at.first, 0) << text << " is not on screen";
    display_.Click(at.first, at.second);
  }

  base::ScopedEnv locale_{"LC_ALL", "de_DE.UTF-8"};
  base::ScopedEnv languages_{"LANGUAGE", nullptr};
  platform::VirtualDisplay display_;
  std::mutex lock_;
  std::vector<std::string> events_;
  SocketChannelEnd checker_{"IPCThread", SocketChannelEnd::Mode::kClient,
                            [this](const ChannelMessage& message) {
                              Record("msg " + message.ToString());
                            }};
  WindowUiEnd end_;
};

TEST_F(WindowUiEndTest,
       TheWindowAnswersTheUsersKeysClicksAndTheCheckersMessages) {
  // The welcome page, in the locale's language.
  ASSERT_TRUE(WaitFor("Akzeptieren und installieren"))
      << testing::PrintToString(Texts());
  EXPECT_TRUE(Shows("Talvo Zeph-Installationsprogramm"));
  EXPECT_TRUE(Shows("Optionen"));
  EXPECT_TRUE(Shows("Talvo Zeph öffnet der Welt das Web"));
  EXPECT_FALSE(Shows("Zurück"));
  display_.MovePointer(640, 512);

  // Options, then Back, by their mnemonics.
  display_.PressKey("o", /*alt=*/true);
  ASSERT_TRUE(WaitFor("Installieren für")) << testing::PrintToString(Texts());
  EXPECT_TRUE(Shows("Zurück"));
  EXPECT_FALSE(Shows("Optionen"));
  display_.PressKey("z", /*alt=*/true);
  ASSERT_TRUE(WaitFor("Optionen"));
  EXPECT_FALSE(Shows("Installieren für"));

  // The terms link opens the terms page; Back returns.
  ClickText("Nutzungsbedingungen");
  ASSERT_TRUE(WaitFor("Talvo Zeph öffnet der Welt das Web", false));
  EXPECT_TRUE(Shows("Zurück"));
  display_.PressKey("z", true);
  ASSERT_TRUE(WaitFor("Talvo Zeph öffnet der Welt das Web"));

  // Closing asks first, with localized buttons; No changes nothing.
  ASSERT_TRUE(display_.RequestClose("Talvo Zeph-Installationsprogramm"));
  ASSERT_TRUE(WaitFor("Ja"));
  EXPECT_TRUE(Shows("Nein"));
  EXPECT_TRUE(
      Shows("Die Installation von Talvo Zeph ist noch nicht abgeschlossen. "
            "Möchten Sie die "
            "Installation wirklich beenden?"));
  display_.PressKey("n", true);
  ASSERT_TRUE(WaitFor("Ja", false));
  EXPECT_TRUE(Shows("Optionen"));

  // Accept with the keyboard: the choices go to the checker, then the check.
  display_.PressKey("Return");
  ASSERT_TRUE(WaitForEvent("check")) << testing::PrintToString(Events());
  EXPECT_TRUE(WaitForEvent("options de 1 0"));
  // The progress page shows at once, before the checker has said a word.
  ASSERT_TRUE(
      WaitFor("Vielen Dank, dass Sie sich für Talvo Zeph entschieden haben"));

  // The checker's messages: progress, then a failed check's error box.
  checker_.Send(ChannelMessage{kMsgChecking, {std::string()}});
  ASSERT_TRUE(
      WaitFor("Vielen Dank, dass Sie sich für Talvo Zeph entschieden haben"));
  // The download's share shows on the bar; its end returns to the marquee.
  checker_.Send(ChannelMessage{kMsgDownloadProgress, {int32_t{42}}});
  ASSERT_TRUE(WaitFor("42 %"));
  checker_.Send(ChannelMessage{kMsgDownloadFinished, {}});
  ASSERT_TRUE(WaitFor("42 %", false));
  ASSERT_TRUE(WaitFor("Wird installiert..."));
  // A failed primary package whose fallback is on its way changes nothing.
  checker_.Send(ChannelMessage{kMsgPreparationError, {true}});
  checker_.Send(ChannelMessage{kMsgDownloadStarted, {}});
  ASSERT_TRUE(WaitFor("Wird installiert..."));
  EXPECT_TRUE(
      Shows("Vielen Dank, dass Sie sich für Talvo Zeph entschieden haben"));
  auto events = Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "msg 9"), 0);
  checker_.Send(ChannelMessage{kMsgCheckFailed, {}});
  ASSERT_TRUE(
      WaitFor("Beim Installieren von Talvo Zeph ist ein Fehler aufgetreten!"));
  EXPECT_TRUE(Shows("OK"));
  display_.PressKey("Return");
  // Dismissing the box ends the conversation.
  EXPECT_TRUE(WaitForEvent("msg 9")) << testing::PrintToString(Events());
  EXPECT_TRUE(WaitForEvent("quit"));
}

}  // namespace
}  // namespace talvo
