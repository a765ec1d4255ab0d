#include "updatechecker/ui/front_end.h"

#include "base/logging.h"
#include "base/string_util.h"
#include "base/utf_string_conversions.h"
#include "resources/string_ids.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

namespace talvo {

FrontEnd::FrontEnd()
    : ui_thread_("UIThread"),
      channel_(
          "UIIPCThread",
          SocketChannelEnd::Mode::kServer,
          [this](const ChannelMessage& message) {
            ui_thread_.task_runner()->PostTask([this, message] {
              // Once the download has moved on, figures not drawn yet
              // would only overwrite what the line says now.
              if (message.code != kMsgDownloadProgress)
                figures_.ForgetUndrawn();
              OnMessage(message);
            });
          },
          [this] {
            ui_thread_.task_runner()->PostTask([this] {
              // A checker that rejoins after a break is the same run:
              // it must not be accepted a second time.
              if (greeted_)
                return;
              greeted_ = true;
              OnPeerGreeted();
            });
          }) {}

FrontEnd::~FrontEnd() = default;

void FrontEnd::SetCheckerCallbacks(CheckForUpdateCallback check_for_update,
                                   OptionsChosenCallback options_chosen) {
  check_for_update_ = std::move(check_for_update);
  options_chosen_ = std::move(options_chosen);
}

bool FrontEnd::Start() {
  ui_thread_.Start(base::MessageLoopType::kUI);
  // The server's pipe exists once this returns, before the checker's end
  // opens it. Without it nothing the user does could reach the checker, so
  // nothing is shown.
  if (!channel_.Start())
    return false;
  ui_thread_.task_runner()->PostTask([this] {
    quit_watch_ =
        std::make_unique<platform::QuitSignalWatch>([this] { QuitByUser(); });
    OnStarted();
  });
  return true;
}

void FrontEnd::Stop() {
  if (ui_thread_.IsRunning()) {
    // A task of its own: when a dialog's loop runs it, that loop ends before
    // the next task, which may then take the window down.
    ui_thread_.task_runner()->PostTask([this] { OnRunEnding(); });
    ui_thread_.task_runner()->PostTask([this] {
      quit_watch_.reset();
      OnStopping();
    });
  }
  ui_thread_.Stop();
  channel_.Stop();
}

std::string FrontEnd::TextInLocaleLanguage(int id) {
  std::u16string language =
      base::UTF8ToUTF16(RcL10nHandler::PickWindowLanguage());
  RcL10nHandler::GetInstance()->SetLanguage(&language);
  return RcL10nHandler::GetInstance()->GetUtf8String(id);
}

std::string FrontEnd::WithLogLocation(const std::string& text,
                                      const char* separator) {
  std::filesystem::path log = logging::CurrentLogFile();
  if (log.empty())
    return text;
  return text + separator +
         RcL10nHandler::GetInstance()->GetUtf8String(
             kStringLogLocation, {base::UTF8ToUTF16(log.string())});
}

void FrontEnd::Accept(const UserChoices& choices) {
  if (options_chosen_)
    options_chosen_(choices);
  if (check_for_update_)
    check_for_update_();
}

bool FrontEnd::TakeFigures(const ChannelMessage& message) {
  // Percent, received KiB, total KiB.
  if (message.params.size() < 3)
    return false;
  if (figures_.Update(message.GetInt(1), message.GetInt(2), now_()))
    return true;
  if (!redraw_posted_) {
    redraw_posted_ = true;
    ui_runner()->PostDelayedTask(
        [this] {
          redraw_posted_ = false;
          if (!ended() && figures_.TakeUndrawn(now_()))
            RedrawFigures();
        },
        DownloadFigures::kRedrawInterval.count());
  }
  return false;
}

void FrontEnd::QuitByUser() {
  if (!ended_ && !outcome_known_) {
    outcome_known_ = true;
    OnCancelledByUser();
  }
  EndConversation();
}

void FrontEnd::PrintLines(FILE* out, const std::string& text) {
  for (std::string_view line : base::SplitStringPieces(text, "\n"))
    fprintf(out, "%s\n", base::RemoveUnsafeDisplayCharacters(line).c_str());
  fflush(out);
}

void FrontEnd::EndConversation() {
  if (ended_)
    return;  // A quit request after the end changes nothing.
  ended_ = true;
  PostMessage(kMsgEndOfTransmission);
  channel_.Finalize();
  OnRunEnding();
}

}  // namespace talvo
