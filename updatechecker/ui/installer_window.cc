/*
 * Drives a platform::Dialog through the installer's pages. Create builds the dialog from
 * InstallerWindowLayout, fills the terms text, sets up the options page, applies the welcome page,
 * sets the language, then runs Localize and Refresh before the dialog is shown. SetPage shows and
 * hides controls by the kPageTable rows and sets the focus from kFocus, both indexed by the Page
 * value. The dialog calls back through OnCommand, OnClose and OnLink: clicks and confirmed closes
 * reach observers through ForEachObserver, while list and check box changes update choices_ and
 * are redrawn by Refresh. The notice text passes through RewriteAnchors, then NoticeParts, to
 * become plain and linked parts.
 */
#include "updatechecker/ui/installer_window.h"

#include <algorithm>
#include <string_view>

#include "base/logging.h"
#include "base/utf_string_conversions.h"
#include "platform/gtk/message_box_labels.h"
#include "platform/os/locale.h"
#include "platform/os/os_version.h"
#include "platform/os/resources.h"
#include "resources/string_ids.h"
#include "updatechecker/ui/installer_window_layout.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

namespace talvo {
namespace {

constexpr int kTermsResource = 142;

// The pages each control shows on, in the order of InstallerWindow::Page:
// welcome, uninstall, terms, options, progress, failure.
struct PageRow {
  // The InstallerControl id that SetPage hands to ShowControl.
  int control;
  // Indexed by static_cast<size_t>(Page); the six slots cover every page but kNone, which SetPage
  // turns away before indexing.
  bool on[6];
};
// SetPage walks every row on each switch, so a control listed here gets its visibility set on
// every page, and a control not listed keeps whatever visibility it had.
constexpr PageRow kPageTable[] = {
    {kLogo, {true, true, false, false, true, true}},
    {kTermsText, {false, false, true, false, false, false}},
    {kBack, {false, false, true, true, false, true}},
    {kTagline, {true, false, false, false, false, false}},
    {kNotice, {true, false, false, false, false, false}},
    {kOptions, {true, false, false, false, false, false}},
    {kAccept, {true, false, true, true, false, false}},
    {kThanks, {false, false, false, false, true, false}},
    {kStage, {false, false, false, false, true, true}},
    {kProgress, {false, false, false, false, true, false}},
    {kInstallFailed, {false, false, false, false, false, true}},
    {kUninstallFailed, {false, false, false, false, false, true}},
    {kTryAgain, {false, false, false, false, false, true}},
    {kFullInstaller, {false, false, false, false, false, true}},
    {kCancel, {false, true, false, false, false, false}},
    {kUninstall, {false, true, false, false, false, false}},
    {kDeleteUserData, {false, true, false, false, false, false}},
    {kUninstallQuestion, {false, true, false, false, false, false}},
};
// The focused control of each page, with the same index as kPageTable; the progress page passes 0
// to SetFocus.
constexpr int kFocus[6] = {kAccept, kUninstall, kAccept, kAccept, 0, kTryAgain};

// The control texts that Localize replaces; a string that comes back empty leaves the template's
// placeholder in place.
constexpr std::pair<int, StringId> kLocalizedTexts[] = {
    {kOptions, kStringOptions},
    {kBack, kStringBack},
    {kLanguageLabel, kStringLanguage},
    {kInstallForLabel, kStringInstallFor},
    {kPathLabel, kStringInstallPath},
    {kChangePath, kStringChangePath},
    {kPathWarning, kStringInvalidPath},
    {kMakeDefault, kStringMakeDefault},
    {kImport, kStringImportData},
    {kShareUsage, kStringShareUsage},
    {kTagline, kStringTagline},
    {kThanks, kStringThanks},
    {kInstallFailed, kStringInstallFailed},
    {kUninstallFailed, kStringUninstallFailed},
    {kTryAgain, kStringTryAgain},
    {kFullInstaller, kStringFullInstaller},
    {kCancel, kStringCancel},
    {kUninstall, kStringUninstall},
    {kUninstallQuestion, kStringUninstallQuestion},
    {kDeleteUserData, kStringDeleteUserData},
};

// The string |id| as UTF-8 in whatever language RcL10nHandler holds at the time; Create sets that
// language before Localize calls this.
std::string Text(int id) {
  return RcL10nHandler::GetInstance()->GetUtf8String(id);
}

// The buttons of the boxes the window shows speak its language.
platform::ScopedMessageBoxLabels::Labels WindowLabels() {
  return {Text(kStringOk), Text(kStringYes), Text(kStringNo)};
}

}  // namespace

// A failed user-name lookup leaves user_name unset, and Localize then writes the current-user
// entry without a name.
InstallerWindow::Environment InstallerWindow::Environment::FromSystem() {
  Environment environment;
  platform::GetWindowsVersion(&environment.windows_major,
                              &environment.windows_minor);
  std::string name;
  if (platform::GetUserName(&name))
    environment.user_name = name;
  return environment;
}

// Defaults that exist before the dialog does: the language picked for the window, an install for
// the current user, and no default change; Refresh later copies these into the controls.
InstallerWindow::InstallerWindow(Environment environment)
    : environment_(std::move(environment)) {
  choices_.language = RcL10nHandler::PickWindowLanguage();
  choices_.install_for = InstallFor::kCurrentUser;
  choices_.make_default = false;
}

InstallerWindow::~InstallerWindow() = default;

std::unique_ptr<InstallerWindow> InstallerWindow::Create(
    const DialogFactory& factory,
    Environment environment) {
  // Built with new rather than make_unique because the constructor is private.
  std::unique_ptr<InstallerWindow> window(
      new InstallerWindow(std::move(environment)));
  // The window itself is the dialog's delegate, so the dialog's callbacks land in OnCommand,
  // OnClose and OnLink.
  window->dialog_ = factory(InstallerWindowLayout(), window.get());
  if (!window->dialog_) {
    LOG(ERROR) << "Window creation failed.";
    return nullptr;
  }
  // When the text resource is absent, the terms control keeps the template's empty text.
  if (auto terms = platform::FindResource(platform::ResourceType::kText,
                                          kTermsResource, 0))
    window->dialog_->SetControlText(kTermsText, std::string(*terms));
  // This sets has_tooltip_, which Localize reads further down.
  window->InitializeOptionsPage();
  // page_ starts as kNone, so SetPage's same-page check cannot skip this first switch, and every
  // table control gets its visibility set.
  window->SetPage(Page::kWelcome);
  // From here on Text returns the window's language; Localize and Refresh must come after this
  // line.
  std::u16string language = base::UTF8ToUTF16(window->choices_.language);
  RcL10nHandler::GetInstance()->SetLanguage(&language);
  // Localize rebuilds the install-for list and keeps its old selection, which is 0 when there was
  // none. Refresh then selects the entry that matches choices_, which is entry 1 for the default
  // current-user choice.
  window->Localize();
  window->Refresh();
  // Shown once its texts are final: showing measures every text, and a
  // window shown earlier would measure them twice before it reaches the
  // screen.
  window->dialog_->Show(true);
  return window;
}

// For example, versions 5.1 and 6.1 show the make-default box, while 6.2 and 10.0 hide it.
void InstallerWindow::InitializeOptionsPage() {
  // The default-browser choice exists only before Windows 8.
  bool before_windows_8 =
      environment_.windows_major < 6 ||
      (environment_.windows_major == 6 && environment_.windows_minor < 2);
  dialog_->ShowControl(kMakeDefault, before_windows_8);
  // No method in this file shows the path row again, so it stays hidden.
  for (int id : {kPathLabel, kInstallPath, kChangePath})
    dialog_->ShowControl(id, false);
  // Only a layout with the install-for list gets a tooltip; Localize checks the same flag before
  // setting the tooltip again.
  has_tooltip_ = dialog_->HasControl(kInstallFor);
  if (has_tooltip_)
    dialog_->SetTooltip(kInstallFor, TooltipText());
}

// Collects the strings from kStringAllUsersTitle through kStringStandAloneTip in id order, so the
// first fills $1, the second $2, and so on: each title sits on its own line with its tip
// tab-indented below it.
std::string InstallerWindow::TooltipText() const {
  std::vector<std::u16string> parts;
  for (int id = kStringAllUsersTitle; id <= kStringStandAloneTip; ++id)
    parts.push_back(RcL10nHandler::GetInstance()->GetString(id));
  return base::UTF16ToUTF8(
      RcL10nHandler::Substitute(u"$1\n\t$2\n\n$3\n\t$4\n\n$5\n\t$6", parts));
}

void InstallerWindow::Show(bool show) {
  dialog_->Show(show);
}

// An observer that is already in the list is not added again, so each observer is told once per
// event.
void InstallerWindow::AddObserver(InstallerWindowObserver* observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) ==
      observers_.end())
    observers_.push_back(observer);
}

void InstallerWindow::ForEachObserver(
    const std::function<void(InstallerWindowObserver*)>& call) {
  // An observer may end the run; the list is copied first.
  std::vector<InstallerWindowObserver*> observers = observers_;
  // Observers added during these calls are not called in this round, because the loop runs over
  // the copy.
  for (InstallerWindowObserver* observer : observers)
    call(observer);
}

// Asking for the current page, or for kNone, returns at once without touching any control or the
// focus.
void InstallerWindow::SetPage(Page page) {
  if (page == page_ || page == Page::kNone)
    return;
  // Page values 0 to 5 index kFocus and each row's on[]; kNone is the only larger value, and it
  // was turned away above.
  auto index = static_cast<size_t>(page);
  dialog_->SetFocus(kFocus[index]);
  for (const PageRow& row : kPageTable)
    dialog_->ShowControl(row.control, row.on[index]);
  // kUninstallFailed is in the table, but it is hidden here again after the loop, so SetPage on
  // its own never shows it on any page.
  dialog_->ShowControl(kUninstallFailed, false);
  dialog_->ShowOptionsPage(page == Page::kOptions);
  // Kept for failure_badge(); the dialog gets the same flag.
  failure_badge_ = page == Page::kFailure;
  dialog_->SetFailureBadge(failure_badge_);
  dialog_->Invalidate(0);
  // Stored last, so the same-page check compares against the page that was actually applied.
  page_ = page;
}

void InstallerWindow::ShowProgress() {
  // appears is true only when the window comes from another page. A repeat call restarts the
  // marquee without overwriting a stage text that the caller has set.
  bool appears = page_ != Page::kProgress;
  SetPage(Page::kProgress);
  dialog_->StartMarquee(kProgress);
  // The stage line speaks the window's language from the moment it shows,
  // not the template's placeholder.
  if (appears)
    SetStage(Stage::kChecking);
}

void InstallerWindow::ShowDownloadProgress(int percent) {
  // Out-of-range values are clamped: 255 shows as 100 and -5 shows as 0.
  dialog_->SetProgress(kProgress, std::clamp(percent, 0, 100));
}

void InstallerWindow::SetStage(Stage stage) {
  // Checking and downloading share one text, and extracting has its own. Installing, and any other
  // value including ones outside the enum such as -1 or 7, fall to the installing text.
  StringId id = (stage == Stage::kChecking || stage == Stage::kDownloading)
                    ? kStringStageDownloading
                : stage == Stage::kExtracting ? kStringStageExtracting
                                              : kStringStageInstalling;
  SetStageText(Text(id));
}

void InstallerWindow::SetStageText(const std::string& text) {
  // An empty text keeps the previous line but still repaints it.
  if (!text.empty())
    dialog_->SetControlText(kStage, text);
  dialog_->Invalidate(kStage);
}

void InstallerWindow::ShowConnecting() {
  SetStageText(
      RcL10nHandler::GetInstance()->GetUtf8String(kStringStageConnecting));
}

void InstallerWindow::ShowRetryIn(int64_t seconds) {
  // The seconds go in as decimal text, as the string's first substitution.
  SetStageText(RcL10nHandler::GetInstance()->GetUtf8String(
      kStringStageRetrying, {base::UTF8ToUTF16(std::to_string(seconds))}));
}

void InstallerWindow::ShowError(const std::string& text) {
  ShowLastBox(text, platform::Dialog::MessageBoxKind::kError);
}

void InstallerWindow::ShowNotice(const std::string& text) {
  ShowLastBox(text, platform::Dialog::MessageBoxKind::kInformation);
}

// The labels' scope closes before the observers run, so anything an observer shows next does not
// get the window's labels. Every observer gets OnCancel whatever button dismissed the box.
void InstallerWindow::ShowLastBox(const std::string& text,
                                  platform::Dialog::MessageBoxKind kind) {
  {
    platform::ScopedMessageBoxLabels labels(WindowLabels());
    dialog_->ShowMessageBox(text, Text(kStringInstallerTitle), kind);
  }
  ForEachObserver(
      [](InstallerWindowObserver* observer) { observer->OnCancel(); });
}

void InstallerWindow::ConfirmClose() {
  platform::Dialog::MessageBoxResult answer;
  {
    platform::ScopedMessageBoxLabels labels(WindowLabels());
    answer = dialog_->ShowMessageBox(
        Text(kStringQuitQuestion), Text(kStringInstallerTitle),
        platform::Dialog::MessageBoxKind::kQuestion);
  }
  // Only Yes cancels; any other result leaves the window as it was.
  if (answer == platform::Dialog::MessageBoxResult::kYes)
    ForEachObserver(
        [](InstallerWindowObserver* observer) { observer->OnCancel(); });
}

void InstallerWindow::OnCommand(int control, Notification notification) {
  // Each control acts only on its listed notification; any other notification for it is ignored.
  switch (control) {
    case kOptions:
      if (notification == Notification::kClicked)
        SetPage(Page::kOptions);
      break;
    case kBack:
      if (notification == Notification::kClicked)
        SetPage(Page::kWelcome);
      break;
    case kAccept:
    case kTryAgain:
      // Both Accept and Try again reach observers as OnAccept; the page does not change here.
      if (notification == Notification::kClicked)
        ForEachObserver(
            [](InstallerWindowObserver* observer) { observer->OnAccept(); });
      break;
    case kCancel:
      if (notification == Notification::kClicked)
        ConfirmClose();
      break;
    case kInstallFor:
      if (notification == Notification::kSelectionChanged) {
        // The list index is cast straight to InstallFor: entry 0 is all users and entry 1 is the
        // current user, in the order Localize writes them.
        choices_.install_for =
            static_cast<InstallFor>(dialog_->GetListSelection(kInstallFor));
        Refresh();
      }
      break;
    case kMakeDefault:
      if (notification == Notification::kClicked) {
        choices_.make_default = dialog_->IsChecked(kMakeDefault);
        Refresh();
      }
      // Repainted on every notification the check box sends, not only on clicks.
      dialog_->Invalidate(kMakeDefault);
      break;
    default:
      break;
  }
}

void InstallerWindow::OnClose() {
  // Closing the window asks the same question as Cancel.
  ConfirmClose();
}

void InstallerWindow::OnLink(const std::string& target) {
  // Only the "tos" target switches the page; any other link target does nothing.
  if (target == "tos")
    SetPage(Page::kTerms);
}

void InstallerWindow::Localize() {
  for (const auto& [control, id] : kLocalizedTexts) {
    std::string text = Text(id);
    if (!text.empty())
      dialog_->SetControlText(control, text);
  }
  dialog_->SetTitle(Text(kStringInstallerTitle));
  dialog_->SetAccessibleName(kProgress, Text(kStringDownloadProgressName));
  dialog_->Invalidate(0);
  // The language row is hidden, so the language stays the one picked when the window was created.
  dialog_->ShowControl(kLanguageList, false);
  dialog_->ShowControl(kLanguageLabel, false);

  // The selection is read before the entries are replaced and restored afterwards; a negative
  // value (no selection) becomes entry 0.
  int selected = dialog_->GetListSelection(kInstallFor);
  std::string current_user = Text(kStringCurrentUser);
  // With the user name ada, the entry reads "Current user (ada)"; without a name it is the bare
  // text.
  if (environment_.user_name)
    current_user += " (" + *environment_.user_name + ")";
  dialog_->SetListEntries(kInstallFor, {Text(kStringAllUsers), current_user});
  dialog_->SelectListEntry(kInstallFor, selected < 0 ? 0 : selected);
  if (has_tooltip_)
    dialog_->SetTooltip(kInstallFor, TooltipText());
}

// Rewrites every option control from choices_ and redraws the notice, so it can run after any
// change; import and share-usage are always left unchecked and hidden.
void InstallerWindow::Refresh() {
  dialog_->EnableControl(kInstallFor, true);
  dialog_->SelectListEntry(kInstallFor, static_cast<int>(choices_.install_for));
  // The accept label is fetched once and used both for the button and inside the notice, so the
  // notice names the button as it appears.
  std::u16string accept =
      RcL10nHandler::GetInstance()->GetString(kStringAcceptAndInstall);
  dialog_->SetControlText(kAccept, base::UTF16ToUTF8(accept));
  dialog_->SetNotice(
      kNotice,
      NoticeParts(RewriteAnchors(RcL10nHandler::GetInstance()->GetUtf8String(
          kStringTermsNotice, {accept}))));
  // The elevation shield marks the actions that need administrator rights
  // (Windows Vista and later).
  bool shield = environment_.windows_major >= 6 &&
                choices_.install_for == InstallFor::kAllUsers;
  // For example, major 6 with all users gets the shield; major 5, or the current user, does not.
  dialog_->SetShield(kAccept, shield);
  dialog_->SetShield(kTryAgain, shield);
  dialog_->EnableControl(kMakeDefault, true);
  dialog_->SetChecked(kMakeDefault, choices_.make_default);
  for (int id : {kImport, kShareUsage}) {
    dialog_->SetChecked(id, false);
    dialog_->ShowControl(id, false);
  }
  dialog_->EnableControl(kAccept, true);
  dialog_->EnableControl(kBack, true);
  dialog_->ShowControl(kPathWarning, false);
  dialog_->Invalidate(kPathWarning);
}

// Each round finds "<a ", then href=", the closing quote, the tag's '>' and "</a>"; if any piece
// is missing, the scan stops and the rest is copied unchanged. For example, a <a class="c"
// href="t">u</a> becomes a $1t$2u$3, and attributes other than href are dropped with the tag.
std::string InstallerWindow::RewriteAnchors(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t open = text.find("<a ", at);
    size_t href = open == std::string::npos ? open : text.find("href=\"", open);
    size_t target_end =
        href == std::string::npos ? href : text.find('"', href + 6);
    size_t tag_end = target_end == std::string::npos
                         ? target_end
                         : text.find('>', target_end);
    size_t close =
        tag_end == std::string::npos ? tag_end : text.find("</a>", tag_end);
    if (close == std::string::npos)
      break;
    out += text.substr(at, open - at);
    // href + 6 skips the six characters of href=", so the target starts right after the quote.
    out += "$1" + text.substr(href + 6, target_end - href - 6) + "$2" +
           text.substr(tag_end + 1, close - tag_end - 1) + "$3";
    // The + 4 steps past "</a>".
    at = close + 4;
  }
  // Copies the text after the last complete anchor, or the whole text when there was none.
  if (at < text.size())
    out += text.substr(at);
  return out;
}

// Each part is {text, link target}, and plain text has an empty target. For example, "a $1x$2y$3
// b" gives {"a ",""}, {"y","x"} and {" b",""}. An empty string gives no parts.
std::vector<platform::Dialog::NoticePart> InstallerWindow::NoticeParts(
    const std::string& rewritten) {
  std::vector<platform::Dialog::NoticePart> parts;
  size_t at = 0;
  // The <= keeps the loop running when at reaches the end; the search then fails, and the size
  // check adds no empty tail.
  while (at <= rewritten.size()) {
    size_t start = rewritten.find("$1", at);
    size_t middle =
        start == std::string::npos ? start : rewritten.find("$2", start + 2);
    size_t end =
        middle == std::string::npos ? middle : rewritten.find("$3", middle + 2);
    if (end == std::string::npos) {
      if (at < rewritten.size())
        parts.push_back({rewritten.substr(at), ""});
      break;
    }
    // No empty plain part is added before a link that starts exactly at at.
    if (start > at)
      parts.push_back({rewritten.substr(at, start - at), ""});
    parts.push_back({rewritten.substr(middle + 2, end - middle - 2),
                     rewritten.substr(start + 2, middle - start - 2)});
    at = end + 2;
  }
  return parts;
}

}  // namespace talvo
