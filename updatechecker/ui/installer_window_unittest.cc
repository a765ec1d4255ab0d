/*
 * Tests InstallerWindow on a RecordingDialog, whose fields record what the window did to it
 * (visible controls, focus, texts, boxes, lists, shields) and whose answers queue replies to
 * message boxes. Make builds a fresh window under a chosen locale, Windows version and user name.
 * SetUp resets the localisation handler so that each test picks its language anew. The tests cover
 * page switching, commands and observers, the close question, progress stages and errors,
 * localized texts, anchor parsing, the options page and a failed dialog build.
 */
#include "updatechecker/ui/installer_window.h"

#include <gtest/gtest.h>

#include "base/test/log_capture.h"
#include "base/test/scoped_env.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"
#include "updatechecker/ui/test/recording_dialog.h"

namespace talvo {
namespace {

using Notification = platform::DialogDelegate::Notification;
using Page = InstallerWindow::Page;
using Stage = InstallerWindow::Stage;
using Result = platform::Dialog::MessageBoxResult;

// Counts the calls so tests can check how often observers were told.
class CountingObserver : public InstallerWindowObserver {
 public:
  void OnAccept() override { ++accepts; }
  void OnCancel() override { ++cancels; }
  int accepts = 0;
  int cancels = 0;
};

class InstallerWindowTest : public ::testing::Test {
 protected:
  // Resets the handler singleton so a language picked in an earlier test does not carry over.
  void SetUp() override { RcL10nHandler::GetInstance()->ResetForTesting(); }

  // A window on a recording dialog, with the locale |locale|.
  void Make(const char* locale = "en_US.UTF-8",
            int major = 10,
            int minor = 0,
            std::optional<std::string> user = "ada") {
    // LC_ALL picks the locale and LANGUAGE is cleared for Make's scope, which covers Create, where
    // the window picks its language.
    base::ScopedEnv all("LC_ALL", locale), language("LANGUAGE", nullptr);
    InstallerWindow::Environment environment;
    environment.windows_major = major;
    environment.windows_minor = minor;
    environment.user_name = user;
    // The factory keeps a raw pointer to the recording dialog before handing ownership to the
    // window; it stays valid while window_ lives, and each Make replaces both.
    window_ = InstallerWindow::Create(
        [this](const platform::DialogLayout& layout,
               platform::DialogDelegate*) {
          auto dialog = std::make_unique<RecordingDialog>(layout);
          dialog_ = dialog.get();
          return dialog;
        },
        environment);
    // ASSERT inside a helper only returns from Make; the calling test carries on after a failed
    // creation.
    ASSERT_TRUE(window_);
  }

  std::unique_ptr<InstallerWindow> window_;
  RecordingDialog* dialog_ = nullptr;
};

// The expected sets follow kPageTable's rows for the main page; 1036 is among main_controls but
// never expected, because SetPage hides it on every page.
TEST_F(InstallerWindowTest, EachPageShowsItsControlsAndFocus) {
  Make();
  struct Case {
    Page page;
    std::set<int> visible;  // Of the main page's controls.
    int focus;
  } cases[] = {
      {Page::kWelcome, {1000, 1007, 1008, 1001, 1003}, 1003},
      {Page::kUninstall, {1000, 1002, 1006, 1029, 1028}, 1006},
      {Page::kTerms, {1012, 1013, 1003}, 1003},
      {Page::kOptions, {1013, 1003}, 1003},
      {Page::kProgress, {1000, 1009, 1011, 1025}, 0},
      {Page::kFailure, {1000, 1013, 1011, 1010, 1005, 1004}, 1005},
  };
  // Only main-page ids are compared, so options-page controls that InitializeOptionsPage and
  // Localize toggle do not disturb the sets.
  const std::set<int> main_controls = {1000, 1001, 1002, 1003, 1004, 1005,
                                       1006, 1007, 1008, 1009, 1010, 1011,
                                       1012, 1013, 1025, 1028, 1029, 1036};
  // Created on the welcome page, which the first switch really applied.
  EXPECT_EQ(window_->current_page(), Page::kWelcome);
  for (const Case& c : cases) {
    window_->SetPage(c.page);
    std::set<int> visible;
    for (int id : dialog_->visible)
      if (main_controls.count(id))
        visible.insert(id);
    EXPECT_EQ(visible, c.visible) << "page " << static_cast<int>(c.page);
    EXPECT_EQ(dialog_->focus, c.focus) << "page " << static_cast<int>(c.page);
    EXPECT_EQ(dialog_->options_page, c.page == Page::kOptions);
    EXPECT_EQ(dialog_->failure_badge, c.page == Page::kFailure);
    EXPECT_EQ(window_->failure_badge(), c.page == Page::kFailure);
  }
  // The same page again changes nothing.
  int focus_changes = dialog_->focus_changes;
  // 1036 is marked visible by hand, then the current page is set again. SetPage must return early,
  // since applying the page would hide 1036 and set the focus again.
  dialog_->visible.insert(1036);
  window_->SetPage(Page::kFailure);
  EXPECT_EQ(dialog_->focus_changes, focus_changes);
  EXPECT_TRUE(dialog_->visible.count(1036));
}

TEST_F(InstallerWindowTest, CommandsMoveBetweenPagesAndReachTheObservers) {
  Make();
  EXPECT_TRUE(dialog_->shown);
  dialog_->answers = {Result::kYes};
  window_->OnCommand(1003,
                     Notification::kClicked);  // No observer yet: nothing.
  CountingObserver observer;
  window_->AddObserver(&observer);
  // The second add is a duplicate; the count of two accepts below shows each click reached the
  // observer once.
  window_->AddObserver(&observer);
  window_->OnCommand(1001, Notification::kClicked);
  EXPECT_EQ(window_->current_page(), Page::kOptions);
  EXPECT_TRUE(dialog_->visible.count(1013));
  EXPECT_FALSE(dialog_->visible.count(1001));
  window_->OnCommand(1013, Notification::kClicked);
  EXPECT_EQ(window_->current_page(), Page::kWelcome);
  window_->OnLink("elsewhere");
  EXPECT_EQ(window_->current_page(), Page::kWelcome);
  window_->OnLink("tos");
  EXPECT_EQ(window_->current_page(), Page::kTerms);
  window_->OnCommand(1003, Notification::kClicked);
  // Try again acts even on the terms page, which hides it: OnCommand does not check visibility.
  window_->OnCommand(1005, Notification::kClicked);
  EXPECT_EQ(observer.accepts, 2);  // Added once only.
  EXPECT_EQ(window_->current_page(), Page::kTerms);
}

TEST_F(InstallerWindowTest, CloseAsksFirstInTheWindowsLanguage) {
  Make("de_DE.UTF-8");
  CountingObserver observer;
  window_->AddObserver(&observer);
  // The close box gets No, so the page and choice stay; Cancel's box gets Yes and cancels once.
  dialog_->answers = {Result::kNo, Result::kYes};
  window_->SetPage(Page::kOptions);
  dialog_->SelectListEntry(1015, 0);
  // Entry 0 on the install-for list must map to kAllUsers.
  window_->OnCommand(1015, Notification::kSelectionChanged);
  window_->OnClose();
  EXPECT_EQ(observer.cancels, 0);
  EXPECT_EQ(window_->current_page(), Page::kOptions);
  EXPECT_EQ(window_->GetUserChoices().install_for, InstallFor::kAllUsers);
  window_->OnCommand(1002, Notification::kClicked);
  EXPECT_EQ(observer.cancels, 1);
  ASSERT_EQ(dialog_->boxes.size(), 2u);
  EXPECT_EQ(dialog_->boxes[0].text,
            "Die Installation von Talvo Zeph ist noch nicht abgeschlossen. "
            "Möchten Sie die "
            "Installation wirklich beenden?");
  EXPECT_EQ(dialog_->boxes[0].caption, "Talvo Zeph-Installationsprogramm");
  EXPECT_EQ(dialog_->boxes[0].kind,
            platform::Dialog::MessageBoxKind::kQuestion);
  EXPECT_EQ(dialog_->boxes[0].labels.yes, "&Ja");
  EXPECT_EQ(dialog_->boxes[0].labels.no, "&Nein");
  EXPECT_EQ(dialog_->boxes[0].labels.ok, "OK");
  // The labels hold only around the box.
  EXPECT_EQ(platform::ScopedMessageBoxLabels::Current().yes, "");
}

TEST_F(InstallerWindowTest, ProgressStagesAndErrors) {
  Make("fr_FR.UTF-8");
  CountingObserver observer;
  window_->AddObserver(&observer);
  // The stage line keeps the template's text until the progress page first appears.
  EXPECT_FALSE(dialog_->texts.count(1011));
  window_->ShowProgress();
  EXPECT_EQ(window_->current_page(), Page::kProgress);
  // The stage line speaks the window's language as the page appears, not
  // the template's placeholder.
  EXPECT_EQ(dialog_->texts[1011], "Téléchargement...");
  EXPECT_TRUE(dialog_->marquee.count(1025));
  window_->ShowDownloadProgress(42);
  EXPECT_EQ(dialog_->progress[1025], 42);
  EXPECT_FALSE(dialog_->marquee.count(1025));
  window_->ShowDownloadProgress(255);  // Never beyond the whole.
  EXPECT_EQ(dialog_->progress[1025], 100);
  window_->ShowProgress();
  EXPECT_TRUE(dialog_->marquee.count(1025));
  struct Case {
    Stage stage;
    const char* text;
  } cases[] = {{static_cast<Stage>(-1), "Installation..."},
               {Stage::kChecking, "Téléchargement..."},
               {Stage::kDownloading, "Téléchargement..."},
               {Stage::kExtracting, "Extraction..."},
               {Stage::kInstalling, "Installation..."},
               {static_cast<Stage>(7), "Installation..."}};
  for (const Case& c : cases) {
    window_->SetStage(c.stage);
    EXPECT_EQ(dialog_->texts[1011], c.text) << static_cast<int>(c.stage);
    // Every stage change ends with a repaint of the stage line.
    EXPECT_EQ(dialog_->invalidated.back(), 1011);
  }
  window_->ShowError("Impossible de télécharger Talvo Zeph.");
  ASSERT_EQ(dialog_->boxes.size(), 1u);
  EXPECT_EQ(dialog_->boxes[0].kind, platform::Dialog::MessageBoxKind::kError);
  EXPECT_EQ(dialog_->boxes[0].caption,
            "Programme d'installation de Talvo Zeph");
  // ShowError returns after its box and tells the one observer OnCancel once.
  EXPECT_EQ(observer.cancels, 1);
}

TEST_F(InstallerWindowTest, TextsNoticeAndTermsInTheWindowsLanguage) {
  Make("pl_PL.UTF-8");
  EXPECT_EQ(window_->GetUserChoices().language, "pl");
  EXPECT_EQ(dialog_->title, "Instalator Talvo Zeph");
  EXPECT_EQ(dialog_->texts[1001], "&Opcje");
  EXPECT_EQ(dialog_->texts[1003], "Zaakceptuj i zainstaluj");
  // The notice is split into plain text, the "tos" link and plain text, with the accept label
  // inside the first part.
  EXPECT_EQ(dialog_->notices[1008],
            (std::vector<platform::Dialog::NoticePart>{
                {"Klikając „Zaakceptuj i zainstaluj”, akceptujesz ", ""},
                {"Warunki korzystania z usługi", "tos"},
                {" Talvo Zeph", ""}}));
  // rfind(..., 0) returns 0 only when the terms text begins with that heading.
  EXPECT_EQ(dialog_->texts[1012].rfind("TALVO ZEPH TERMS OF SERVICE", 0), 0u);
  EXPECT_FALSE(dialog_->visible.count(1014));
  EXPECT_FALSE(dialog_->visible.count(1030));
}

TEST_F(InstallerWindowTest, AnchorsBecomeLinks) {
  EXPECT_EQ(InstallerWindow::RewriteAnchors(
                "a <a href=\"x\">y</a> b <a class=\"c\" href=\"t\">u</a>"),
            "a $1x$2y$3 b $1t$2u$3");
  // Without "</a>", the anchor is left exactly as it was.
  EXPECT_EQ(InstallerWindow::RewriteAnchors("no link <a href=\"x\">open"),
            "no link <a href=\"x\">open");
  EXPECT_EQ(InstallerWindow::NoticeParts("a $1x$2y$3 b"),
            (std::vector<platform::Dialog::NoticePart>{
                {"a ", ""}, {"y", "x"}, {" b", ""}}));
  EXPECT_EQ(InstallerWindow::NoticeParts("plain"),
            (std::vector<platform::Dialog::NoticePart>{{"plain", ""}}));
}

TEST_F(InstallerWindowTest, OptionsPageChoicesShieldAndTooltip) {
  struct Case {
    int major;
    int minor;
    bool make_default_shown;
  } cases[] = {{10, 0, false}, {6, 2, false}, {6, 1, true}, {5, 1, true}};
  // Each Make replaces window_ and dialog_, so every case checks a new window; make-default shows
  // only below 6.2.
  for (const Case& c : cases) {
    Make("en_US.UTF-8", c.major, c.minor);
    EXPECT_EQ(dialog_->visible.count(1022) != 0, c.make_default_shown)
        << c.major << "." << c.minor;
    for (int hidden : {1032, 1016, 1017, 1023, 1024, 1027})
      EXPECT_FALSE(dialog_->visible.count(hidden)) << hidden;
  }
  Make("en_US.UTF-8", 6, 1);
  EXPECT_EQ(dialog_->lists[1015],
            (std::vector<std::string>{"All users on this computer",
                                      "Current user (ada)"}));
  // Entry 1 is selected because Refresh applies the default current-user choice after Localize.
  EXPECT_EQ(dialog_->selection[1015], 1);
  EXPECT_FALSE(dialog_->shields[1003]);
  dialog_->SelectListEntry(1015, 0);
  window_->OnCommand(1015, Notification::kSelectionChanged);
  // On 6.1, choosing all users turns on the shield for both Accept and Try again.
  EXPECT_TRUE(dialog_->shields[1003]);
  EXPECT_TRUE(dialog_->shields[1005]);
  dialog_->SelectListEntry(1015, 1);
  window_->OnCommand(1015, Notification::kSelectionChanged);
  EXPECT_FALSE(dialog_->shields[1003]);
  // The box is checked on the dialog first, because OnCommand reads the state from there.
  dialog_->SetChecked(1022, true);
  window_->OnCommand(1022, Notification::kClicked);
  EXPECT_TRUE(window_->GetUserChoices().make_default);
  EXPECT_EQ(
      dialog_->tooltips[1015],
      "All users on this computer:\n\tInstalls Talvo Zeph with shortcuts and "
      "registry "
      "settings for all the users on the system. Requires system administrator "
      "privileges.\n\nCurrent user:\n\tInstalls shortcuts and registry "
      "settings only for "
      "the current user. Does not require system administrator privileges.\n\n"
      "Stand-alone installation:\n\tInstalls all files to a single folder, "
      "either locally "
      "or on external media, such as a USB drive, without touching the "
      "registry or "
      "creating any shortcuts.");

  // Without a user name the entry is the bare text.
  Make("en_US.UTF-8", 10, 0, std::nullopt);
  EXPECT_EQ(dialog_->lists[1015][1], "Current user");
}

TEST_F(InstallerWindowTest, NoDialogNoWindow) {
  base::LogCapture capture;
  // No environment is given here, so Create uses Environment::FromSystem; a factory that returns
  // null yields a null window and exactly one log line.
  auto window = InstallerWindow::Create(
      [](const platform::DialogLayout&, platform::DialogDelegate*) {
        return std::unique_ptr<platform::Dialog>();
      });
  EXPECT_FALSE(window);
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Window creation failed."});
}

}  // namespace
}  // namespace talvo
