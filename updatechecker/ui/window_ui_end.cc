#include "updatechecker/ui/window_ui_end.h"

#include <variant>

#include "base/logging.h"
#include "platform/installer_dialog.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

namespace talvo {
namespace {

bool BoolParam(const ChannelMessage& message, size_t index) {
  if (index >= message.params.size()) return false;
  const bool* flag = std::get_if<bool>(&message.params[index]);
  return flag && *flag;
}

}  // namespace

WindowUiEnd::WindowUiEnd()
    : ui_thread_("UIThread"),
      link_("UIIPCThread",
            [this](const ChannelMessage& message) {
              ui_thread_.task_runner()->PostTask([this, message] { OnMessageReceived(message); });
            },
            [] {}) {}

WindowUiEnd::~WindowUiEnd() { Stop(); }

void WindowUiEnd::SetCheckerCallbacks(CheckForUpdateCallback check_for_update,
                                      OptionsChosenCallback options_chosen) {
  check_for_update_ = std::move(check_for_update);
  options_chosen_ = std::move(options_chosen);
}

void WindowUiEnd::Start() {
  ui_thread_.Start(base::MessageLoopType::kUI);
  ui_thread_.task_runner()->PostTask([this] { CreateWindow(); });
  link_.Start();
}

void WindowUiEnd::Stop() {
  if (ui_thread_.IsRunning()) {
    ui_thread_.task_runner()->PostTask([this] {
      quit_watch_.reset();
      window_.reset();
    });
  }
  ui_thread_.Stop();
  link_.Stop();
}

void WindowUiEnd::CreateWindow() {
  // Interrupt, terminate and hang-up end the run as a confirmed close does.
  quit_watch_ = std::make_unique<platform::QuitSignalWatch>([this] { OnCancel(); });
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
  if (!window_) return;
  if (options_chosen_) options_chosen_(window_->GetUserChoices());
  if (check_for_update_) check_for_update_();
}

void WindowUiEnd::OnCancel() {
  if (closed_) return;
  closed_ = true;
  PostMessage(kMsgEndOfTransmission);
  link_.Close(quit_callback_);
}

void WindowUiEnd::OnMessageReceived(const ChannelMessage& message) {
  if (!window_ || closed_) return;
  RcL10nHandler* strings = RcL10nHandler::GetInstance();
  switch (message.code) {
    case kMsgNoUpdate:
    case kMsgCheckFailed:
      window_->ShowError(strings->GetUtf8String(37048));
      break;
    case kMsgChecking:
      window_->ShowProgress();
      break;
    case kMsgDownloadError:
      if (!BoolParam(message, 0)) window_->ShowError(strings->GetUtf8String(37046));
      if (window_) window_->SetStage(3);
      break;
    case kMsgDownloadFinished:
      window_->SetStage(3);
      break;
    case kMsgPreparationError:
      if (BoolParam(message, 0))
        OnCancel();
      else
        window_->ShowError(strings->GetUtf8String(37047));
      break;
    case kMsgUpdateReady:
      OnCancel();
      break;
    default:
      break;
  }
}

}  // namespace talvo
