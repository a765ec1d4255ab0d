#include "updatechecker/ui/window_ui_end.h"

#include <variant>

#include "base/logging.h"
#include "platform/installer_dialog.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

namespace talvo {
namespace {

// The message's first flag; false when it has none.
bool FlagOf(const ChannelMessage& message) {
  bool flag = false;
  message.GetBool(0, &flag);
  return flag;
}

}  // namespace

void WindowUiEnd::OnStarted() {
  std::u16string language = u"en";
  RcL10nHandler::GetInstance()->SetLanguage(&language);
  if (platform::InitializeToolkit())
    window_ = InstallerWindow::Create(&platform::CreateInstallerDialog);
  if (!window_) {
    // Without a window the user could neither accept nor quit.
    LOG(ERROR) << "[AU] The installer window could not be created; ending the run";
    OnCancel();
    return;
  }
  window_->AddObserver(this);
  window_->Show(true);
}

void WindowUiEnd::OnAccept() {
  if (window_) Accept(window_->GetUserChoices());
}

void WindowUiEnd::OnMessage(const ChannelMessage& message) {
  if (!window_ || ended()) return;
  RcL10nHandler* strings = RcL10nHandler::GetInstance();
  switch (message.code) {
    case kMsgNoUpdate:
    case kMsgCheckFailed:
      window_->ShowError(WithLogLocation(strings->GetUtf8String(37048), "\n\n"));
      break;
    case kMsgChecking:
    case kMsgDownloadStarted:
      window_->ShowProgress();
      break;
    case kMsgDownloadProgress:
      // A user watching a long download sees how far it is.
      if (!message.params.empty())
        if (const int32_t* percent = std::get_if<int32_t>(&message.params[0]))
          window_->ShowDownloadProgress(*percent);
      break;
    case kMsgDownloadError:
      if (!FlagOf(message)) window_->ShowError(WithLogLocation(strings->GetUtf8String(37046), "\n\n"));
      if (window_) window_->SetStage(3);
      break;
    case kMsgDownloadFinished:
      window_->ShowProgress();
      window_->SetStage(3);
      break;
    case kMsgPreparationError:
      // With its flag the fallback package is already on its way: the
      // progress page stays until its outcome arrives.
      if (!FlagOf(message)) window_->ShowError(WithLogLocation(strings->GetUtf8String(37047), "\n\n"));
      break;
    case kMsgUpdateReady:
      OnCancel();
      break;
    default:
      break;
  }
}

}  // namespace talvo
