#include "updatechecker/ui/window_ui_end.h"

#include <fcntl.h>
#include <gdk/gdkwayland.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "base/test/scoped_env.h"
#include "base/test/wait_until.h"
#include "base/utf_string_conversions.h"
#include "platform/gtk/test/headless_compositor.h"
#include "platform/gtk/test/screen_capture.h"
#include "platform/gtk/test/toolkit_loop.h"
#include "platform/gtk/test/virtual_display.h"
#include "resources/string_ids.h"
#include "updatechecker/channel/socket_channel_end.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

// The real window on a virtual display, driven only by X input events and
// the checker's messages; what it shows is read from the toolkit.
class WindowUiEndTest : public ::testing::Test {
 protected:
  WindowUiEndTest() = default;
  // A screen of its own size.
  WindowUiEndTest(int width, int height) : display_(width, height) {}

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
  // |contrast| reaches what text needs (WCAG AA: 4.5:1) in Adwaita, its
  // dark variant and HighContrast; the light theme is back afterwards.
  void ExpectReadableInEveryTheme(double (*contrast)()) {
    for (auto [theme, dark] : {std::pair{"Adwaita", false},
                               {"Adwaita", true},
                               {"HighContrast", false}}) {
      EXPECT_GE(platform::RunOnToolkitLoop<double>([=] {
                  platform::UseTheme(theme, dark);
                  return contrast();
                }),
                4.5)
          << theme << (dark ? " dark" : "");
    }
    platform::RunOnToolkitLoop<bool>([] {
      platform::UseTheme("Adwaita", false);
      return true;
    });
  }
  // Waits until |text| is shown (or not), as the toolkit catches up; with
  // |part|, as a part of a text.
  bool WaitFor(const std::string& text, bool shown = true, bool part = false) {
    return base::WaitUntil([&] {
      auto texts = Texts();
      bool found = std::any_of(texts.begin(), texts.end(), [&](auto& t) {
        return part ? t.find(text) != std::string::npos : t == text;
      });
      return found == shown;
    });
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

  // Where the keyboard is shows plainly: a solid ring of two pixels.
  EXPECT_GE(platform::RunOnToolkitLoop<int>(
                [] { return platform::FocusRingWidth(); }),
            2);
  // The links read in every theme, as text must.
  ExpectReadableInEveryTheme(&platform::LinkTextContrast);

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
  // So does the percentage.
  ExpectReadableInEveryTheme(&platform::ProgressTextContrast);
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

// Started from a terminal, the window also tells its outcome there, as
// the console does.
TEST_F(WindowUiEndTest, TheOutcomeIsToldOnTheTerminalItWasStartedFrom) {
  ASSERT_TRUE(WaitFor("Akzeptieren und installieren"));
  display_.MovePointer(640, 512);
  ASSERT_TRUE(display_.WaitUntilSettled());
  display_.PressKey("Return");
  ASSERT_TRUE(WaitForEvent("check")) << testing::PrintToString(Events());

  int master = -1, terminal = -1;
  ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
  fcntl(master, F_SETFL, O_NONBLOCK);
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  dup2(terminal, STDOUT_FILENO);
  checker_.Send(ChannelMessage{kMsgUpdateReady, {}});
  std::string told;
  bool ended = base::WaitUntil([&] {
    char buffer[256];
    ssize_t got;
    while ((got = read(master, buffer, sizeof(buffer))) > 0)
      told.append(buffer, static_cast<size_t>(got));
    return told.find("Talvo Zeph wurde installiert.") != std::string::npos;
  });
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(terminal);
  close(master);
  EXPECT_TRUE(ended) << told;
  EXPECT_TRUE(WaitForEvent("msg 9")) << testing::PrintToString(Events());
}

// The window in each of its languages: sizes, the link's name, the stage
// line from the check through the download, and an error box's cause.
struct LanguageCase {
  const char* locale;
  ChannelMessage failure;
  int headline;
  int cause;
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
  *os << c.locale;
}

class WindowLanguageTest : public WindowUiEndTest,
                           public ::testing::WithParamInterface<LanguageCase> {
 protected:
  WindowLanguageTest() {
    end_.SetClockForTesting([this] {
      return DownloadFigures::Clock::time_point(
          std::chrono::milliseconds(clock_ms_.load()));
    });
  }

  static std::string Text(int id, std::vector<std::u16string> values = {}) {
    std::string text =
        RcL10nHandler::GetInstance()->GetUtf8String(id, std::move(values));
    std::erase(text, '&');
    return text;
  }
  std::pair<int, int> Size(const std::string& title) {
    return platform::RunOnToolkitLoop<std::pair<int, int>>([title] {
      int width = 0, height = 0;
      platform::WindowSize(title, &width, &height);
      return std::make_pair(width, height);
    });
  }
  void SendFigures(int32_t percent, int32_t received_kib, int64_t at_ms) {
    clock_ms_ = at_ms;
    checker_.Send(ChannelMessage{kMsgDownloadProgress,
                                 {percent, received_kib, int32_t{10200}}});
  }

  base::ScopedEnv param_locale_{"LC_ALL", GetParam().locale};
  std::atomic<int64_t> clock_ms_{0};
};

TEST_P(WindowLanguageTest, EveryPageKeepsTheSizeAndSpeaksTheLanguage) {
  ASSERT_TRUE(base::WaitUntil([] {
    return !platform::RunOnToolkitLoop<std::vector<std::string>>([] {
              return platform::VisibleTexts();
            }).empty();
  }));
  const std::string title = Text(kStringInstallerTitle);
  const std::string accept = Text(kStringAcceptAndInstall);
  ASSERT_TRUE(WaitFor(accept)) << testing::PrintToString(Texts());
  display_.MovePointer(640, 512);
  // A click while the window is still being mapped would be lost.
  ASSERT_TRUE(display_.WaitUntilSettled());
  std::pair<int, int> welcome = Size(title);
  EXPECT_GT(welcome.first, 0);

  // The link is named by its visible text.
  std::string notice =
      RcL10nHandler::GetInstance()->GetUtf8String(kStringTermsNotice, {u"x"});
  size_t open = notice.find("\">") + 2;
  std::string link = notice.substr(open, notice.find("</a>") - open);
  EXPECT_EQ(platform::RunOnToolkitLoop<std::vector<std::string>>(
                [] { return platform::AccessibleLinkNames(); }),
            std::vector<std::string>{link});
  // A screen reader can follow it too: its action opens the terms.
  EXPECT_EQ(platform::RunOnToolkitLoop<std::vector<std::string>>(
                [] { return platform::LinkActionDescriptions(); }),
            std::vector<std::string>{link});
  ASSERT_TRUE(platform::RunOnToolkitLoop<bool>(
      [] { return platform::DoLinkAction(0); }));
  ASSERT_TRUE(WaitFor(Text(kStringTagline), false));
  // A click while the page is still being drawn would be lost.
  ASSERT_TRUE(display_.WaitUntilSettled());
  ClickText(Text(kStringBack));
  ASSERT_TRUE(WaitFor(Text(kStringTagline)));
  ASSERT_TRUE(display_.WaitUntilSettled());

  // Options, terms and back: one size on every page.
  ClickText(Text(kStringOptions));
  ASSERT_TRUE(WaitFor(Text(kStringInstallFor)));
  EXPECT_EQ(Size(title), welcome);
  ASSERT_TRUE(display_.WaitUntilSettled());
  ClickText(Text(kStringBack));
  ASSERT_TRUE(WaitFor(Text(kStringTagline)));
  ASSERT_TRUE(display_.WaitUntilSettled());
  ClickText(link);
  ASSERT_TRUE(WaitFor(Text(kStringTagline), false));
  EXPECT_EQ(Size(title), welcome);
  ASSERT_TRUE(display_.WaitUntilSettled());
  ClickText(Text(kStringBack));
  ASSERT_TRUE(WaitFor(Text(kStringTagline)));
  ASSERT_TRUE(display_.WaitUntilSettled());

  // The check: the stage line speaks the language before any figure.
  display_.PressKey("Return");
  ASSERT_TRUE(WaitForEvent("check")) << testing::PrintToString(Events());
  ASSERT_TRUE(WaitFor(Text(kStringStageDownloading)))
      << testing::PrintToString(Texts());
  EXPECT_EQ(Size(title), welcome);
  // A screen reader names the bar in the window's language.
  EXPECT_EQ(platform::RunOnToolkitLoop<std::vector<std::string>>(
                [] { return platform::AccessibleProgressBarNames(); }),
            std::vector<std::string>{Text(kStringDownloadProgressName)});
  // The server asks to come back later: the line says the program is
  // connecting, not downloading.
  checker_.Send(ChannelMessage{kMsgChecking, {std::string()}});
  checker_.Send(ChannelMessage{kMsgChecking, {std::string()}});
  ASSERT_TRUE(WaitFor(Text(kStringStageConnecting)))
      << testing::PrintToString(Texts());
  checker_.Send(ChannelMessage{kMsgChecking, {std::string("2.0")}});
  checker_.Send(ChannelMessage{kMsgDownloadStarted, {}});

  // The download: amounts, then the time left once the rate is known.
  const std::u16string mb =
      RcL10nHandler::GetInstance()->GetString(kStringMegabytes);
  const std::u16string separator =
      RcL10nHandler::GetInstance()->GetString(kStringDecimalSeparator);
  SendFigures(1, 102, 0);
  ASSERT_TRUE(
      WaitFor(Text(kStringDownloadFigures,
                   {u"0" + separator + u"1", u"10" + separator + u"4", mb})))
      << testing::PrintToString(Texts());
  SendFigures(20, 2040, 2000);
  std::string seconds = Text(kStringSecondsLeft, {u"8"});
  ASSERT_TRUE(WaitFor(Text(kStringDownloadFiguresTimeLeft,
                           {u"2" + separator + u"0", u"10" + separator + u"4",
                            mb, base::UTF8ToUTF16(seconds)})))
      << testing::PrintToString(Texts());
  EXPECT_EQ(Size(title), welcome);
  // Figures that come before the line is due again are drawn once it is,
  // not left standing until a next message.
  SendFigures(21, 2142, 2100);
  ASSERT_TRUE(
      WaitFor(Text(kStringDownloadFigures,
                   {u"2" + separator + u"1", u"10" + separator + u"4", mb}),
              true, /*part=*/true))
      << testing::PrintToString(Texts());

  // An attempt failed and another follows in 2.5 s: the line counts the
  // seconds down instead of claiming to install.
  checker_.Send(FailureReport{FailureCause::kDownloadBrokeOff}.AddedTo(
      {kMsgDownloadError, {true, false}}, {int32_t{2500}}));
  ASSERT_TRUE(WaitFor(Text(kStringStageRetrying, {u"3"})))
      << testing::PrintToString(Texts());
  ASSERT_TRUE(WaitFor(Text(kStringStageRetrying, {u"2"})))
      << testing::PrintToString(Texts());

  // A failure: its headline and the cause under it; dismissing it ends
  // the run.
  checker_.Send(GetParam().failure);
  ASSERT_TRUE(WaitFor(Text(GetParam().headline) + "\n" + Text(GetParam().cause),
                      true, /*part=*/true))
      << testing::PrintToString(Texts());
  display_.PressKey("Return");
  EXPECT_TRUE(WaitForEvent("msg 9")) << testing::PrintToString(Events());
}

INSTANTIATE_TEST_SUITE_P(
    Languages,
    WindowLanguageTest,
    ::testing::Values(
        LanguageCase{"de_DE.UTF-8",
                     {kMsgCheckFailed, {int32_t{1}, int32_t{0}}},
                     kStringInstallError,
                     kStringCauseUnreachable},
        LanguageCase{"en_US.UTF-8",
                     {kMsgDownloadError, {false, true, int32_t{2}, int32_t{0}}},
                     kStringDownloadFailed,
                     kStringCauseCertificate},
        LanguageCase{"fr_FR.UTF-8",
                     {kMsgPreparationError, {false, int32_t{8}, int32_t{0}}},
                     kStringPackageCorrupted,
                     kStringCauseWrongSigner},
        LanguageCase{"pl_PL.UTF-8",
                     {kMsgDownloadError, {false, true, int32_t{2}, int32_t{0}}},
                     kStringDownloadFailed,
                     kStringCauseCertificate},
        LanguageCase{"ru_RU.UTF-8",
                     {kMsgPreparationError, {false, int32_t{8}, int32_t{0}}},
                     kStringPackageCorrupted,
                     kStringCauseWrongSigner},
        LanguageCase{"zh_CN.UTF-8",
                     {kMsgCheckFailed, {int32_t{1}, int32_t{0}}},
                     kStringInstallError,
                     kStringCauseUnreachable}),
    [](const auto& info) {
      std::string name = info.param.locale;
      return name.substr(0, 2);
    });

// Large text and high scaling on screens of the size people have: the
// window shrinks its fonts and dialog units together until it fits the
// work area, so Accept is never off screen.
struct FitCase {
  int width, height;
  const char* dpi_scale;  // Text scaling, as GNOME's "Large Text" sets it.
  const char* scale;      // Whole-window scaling.
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << " text "
      << (c.dpi_scale ? c.dpi_scale : "1") << " scale "
      << (c.scale ? c.scale : "1");
}

class WindowFitEnv {
 protected:
  explicit WindowFitEnv(const FitCase& c)
      : dpi_scale_("GDK_DPI_SCALE", c.dpi_scale),
        scale_("GDK_SCALE", c.scale) {}
  base::ScopedEnv dpi_scale_;
  base::ScopedEnv scale_;
};

class WindowFitTest : public WindowFitEnv,
                      public WindowUiEndTest,
                      public ::testing::WithParamInterface<FitCase> {
 protected:
  WindowFitTest()
      : WindowFitEnv(GetParam()),
        WindowUiEndTest(GetParam().width, GetParam().height) {}
};

TEST_P(WindowFitTest, TheWindowFitsTheWorkArea) {
  ASSERT_TRUE(WaitFor("Akzeptieren und installieren"))
      << testing::PrintToString(Texts());
  const int scale = GetParam().scale ? std::atoi(GetParam().scale) : 1;
  int width = 0, height = 0;
  ASSERT_TRUE(platform::RunOnToolkitLoop<bool>([&] {
    return platform::WindowSize("Talvo Zeph-Installationsprogramm", &width,
                                &height);
  }));
  // Room for a title bar stays, as the window leaves it.
  EXPECT_LE(width, GetParam().width / scale);
  EXPECT_LE(height + 48, GetParam().height / scale);
  // And the page still works: Options and back by the keyboard.
  display_.MovePointer(GetParam().width / 2, GetParam().height / 2);
  ASSERT_TRUE(display_.WaitUntilSettled());
  display_.PressKey("o", /*alt=*/true);
  ASSERT_TRUE(WaitFor("Installieren für")) << testing::PrintToString(Texts());
}

INSTANTIATE_TEST_SUITE_P(Screens,
                         WindowFitTest,
                         ::testing::Values(FitCase{1366, 768, "1.25", nullptr},
                                           FitCase{1366, 768, "1.5", nullptr},
                                           FitCase{1920, 1080, nullptr, "2"}));

// The same on a Wayland compositor, whose panel takes part of the screen.
class WindowFitOnWaylandEnv {
 protected:
  WindowFitOnWaylandEnv() : compositor_(1366, 768) {}
  base::ScopedEnv dpi_scale_{"GDK_DPI_SCALE", "1.5"};
  platform::HeadlessCompositor compositor_;
};

class WindowFitOnWaylandTest : public WindowFitOnWaylandEnv,
                               public WindowUiEndTest {};

TEST_F(WindowFitOnWaylandTest, TheWindowFitsTheWorkArea) {
  ASSERT_TRUE(compositor_.ok()) << "weston did not start";
  ASSERT_TRUE(WaitFor("Akzeptieren und installieren"))
      << testing::PrintToString(Texts());
  int width = 0, height = 0;
  GdkRectangle area{};
  ASSERT_TRUE(platform::RunOnToolkitLoop<bool>([&] {
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_WAYLAND_DISPLAY(display))
      return false;
    GdkMonitor* monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
      return false;
    gdk_monitor_get_workarea(monitor, &area);
    return platform::WindowSize("Talvo Zeph-Installationsprogramm", &width,
                                &height);
  }));
  // The size includes the title bar the toolkit draws itself here.
  EXPECT_LE(width, area.width);
  EXPECT_LE(height, area.height);
}

}  // namespace
}  // namespace talvo
