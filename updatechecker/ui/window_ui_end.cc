#include "updatechecker/ui/window_ui_end.h"

#include <unistd.h>

#include <cstdio>
#include <variant>

#include "base/logging.h"
#include "platform/gtk/installer_dialog.h"
#include "platform/gtk/message_box_labels.h"
#include "platform/gtk/modal_dialogs.h"
#include "resources/string_ids.h"
#include "updatechecker/ui/failure_text.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

namespace talvo {
namespace {

// The message's first flag; false when it has none.
bool FlagOf(const ChannelMessage& message) {
  bool flag = false;
  message.GetBool(0, &flag);
  return flag;
}

// Message 2 without a version: a check begins, not yet a download.
bool IsCheckAttempt(const ChannelMessage& message) {
  const std::string* version =
      message.params.empty() ? nullptr
                             : std::get_if<std::string>(&message.params[0]);
  return !version || version->empty();
}

}  // namespace

void WindowUiEnd::ShowErrorBox(int headline_id, const FailureReport& report) {
  // The log says which box the user saw, in any language.
  LOG(ERROR) << "[UI] Showing the error box " << headline_id << " (cause "
             << static_cast<int>(report.cause) << ", " << report.detail << ")";
  NoteOutcome();
  std::string text = FailureText(headline_id, report);
  TellTerminal(text);
  window_->ShowError(WithLogLocation(text, "\n\n"));
}

void WindowUiEnd::TellTerminal(const std::string& text) {
  if (isatty(STDOUT_FILENO) == 1)
    PrintLines(stdout, text);
}

void WindowUiEnd::OnCancelledByUser() {
  TellTerminal(RcL10nHandler::GetInstance()->GetUtf8String(
      kStringInstallationCancelled));
}

void WindowUiEnd::OnProgress(const ChannelMessage& message) {
  int percent = message.GetInt(0, -1);
  if (percent < 0)
    return;
  // A user watching a long download sees how far it is.
  window_->ShowDownloadProgress(percent);
  if (TakeFigures(message))
    RedrawFigures();
}

void WindowUiEnd::RedrawFigures() {
  if (window_)
    window_->SetStageText(figures().Text());
}

void WindowUiEnd::OnStarted() {
  std::u16string language = u"en";
  RcL10nHandler::GetInstance()->SetLanguage(&language);
  if (platform::InitializeToolkit())
    window_ = InstallerWindow::Create(&platform::CreateInstallerDialog);
  if (!window_) {
    // Without a window the user could neither accept nor quit.
    LOG(ERROR)
        << "[AU] The installer window could not be created; ending the run";
    PrintLines(stderr, TextInLocaleLanguage(kStringWindowNotOpened));
    EndConversation();
    return;
  }
  window_->AddObserver(this);
  window_->Show(true);
}

void WindowUiEnd::ReportAlreadyRunning() {
  std::string text = AlreadyRunningText();
  // Nothing else runs yet: the box is shown on the calling thread, which
  // owns the toolkit from here until the process ends.
  if (!platform::InitializeToolkit()) {
    fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  platform::ScopedMessageBoxLabels labels(
      {RcL10nHandler::GetInstance()->GetUtf8String(kStringOk), "", ""});
  platform::ShowErrorBox(
      text, RcL10nHandler::GetInstance()->GetUtf8String(kStringInstallerTitle));
}

void WindowUiEnd::OnAccept() {
  // A key that arrives after the end starts nothing.
  if (!window_ || ended())
    return;
  // The user sees at once that the installation has begun; the checker's
  // first message confirms it.
  window_->ShowProgress();
  Accept(window_->GetUserChoices());
}

void WindowUiEnd::OnRunEnding() {
  // A quit from outside may come while a box waits for an answer: the box
  // goes, and no new one opens, so nothing keeps the run alive.
  platform::DismissModalDialogs();
  if (window_)
    window_->Show(false);
}

void WindowUiEnd::OnStopping() {
  window_.reset();
}

void WindowUiEnd::CountDownToRetry(int64_t seconds) {
  const int countdown = countdown_;
  window_->ShowRetryIn(seconds);
  if (seconds <= 1)
    return;
  ui_runner()->PostDelayedTask(
      [this, countdown, seconds] {
        if (window_ && countdown == countdown_ && !ended())
          CountDownToRetry(seconds - 1);
      },
      1000);
}

void WindowUiEnd::OnMessage(const ChannelMessage& message) {
  if (!window_ || ended())
    return;
  ++countdown_;
  switch (message.code) {
    case kMsgNoUpdate:
      ShowErrorBox(kStringInstallError, {FailureCause::kNoPackage});
      break;
    case kMsgCheckFailed:
      ShowErrorBox(kStringInstallError, FailureReport::From(message, 0));
      break;
    case kMsgChecking:
      window_->ShowProgress();
      // The server asked to come back later: no download is under way.
      if (IsCheckAttempt(message) && ++checks_ > 1)
        window_->ShowConnecting();
      break;
    case kMsgDownloadStarted:
      ResetFigures();
      window_->ShowProgress();
      break;
    case kMsgDownloadProgress:
      OnProgress(message);
      break;
    case kMsgDownloadError:
      if (!FlagOf(message)) {
        ShowErrorBox(kStringDownloadFailed, FailureReport::From(message, 2));
        break;
      }
      // Another attempt follows: the bar keeps what was received, and the
      // line counts down to it rather than claiming to install.
      CountDownToRetry((message.GetInt(2 + FailureReport::kParams, 0) + 999) /
                       1000);
      break;
    case kMsgDownloadFinished:
      window_->ShowProgress();
      window_->SetStage(InstallerWindow::Stage::kInstalling);
      InstallingShown();
      break;
    case kMsgPreparationError:
      // With its flag the fallback package is already on its way: the
      // progress page stays until its outcome arrives.
      if (!FlagOf(message)) {
        FailureReport report = FailureReport::From(message, 1);
        ShowErrorBox(PreparationHeadline(report), report);
      }
      break;
    case kMsgUpdateReady:
      NoteOutcome();
      if (FlagOf(message)) {
        // Downloaded only: the user is told where things stand before the
        // window goes.
        std::string text =
            RcL10nHandler::GetInstance()->GetUtf8String(kStringDownloadedOnly);
        TellTerminal(text);
        window_->ShowNotice(text);
        break;
      }
      TellTerminal(
          RcL10nHandler::GetInstance()->GetUtf8String(kStringInstalled));
      EndConversation();
      break;
    case kMsgEndOfTransmission:
      break;
  }
}

}  // namespace talvo
