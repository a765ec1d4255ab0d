#include "updatechecker/ui/console_ui_end.h"

#include <variant>

#include "base/command_line.h"
#include "base/switches.h"

namespace talvo {
namespace {

const char kFailedToDownload[] = "Failed to download Talvo Zeph.";
const char kPackageCorrupted[] = "The package is corrupted.";
const char kInstallError[] =
    "An error occurred while attempting to install Talvo Zeph!";
const char kInstalling[] = "Installing...";

bool BoolParam(const ChannelMessage& message, size_t index, bool* value) {
  if (index >= message.params.size()) return false;
  auto* flag = std::get_if<bool>(&message.params[index]);
  if (!flag) return false;
  *value = *flag;
  return true;
}

}  // namespace

ConsoleUiEnd::ConsoleUiEnd(FILE* in, FILE* out)
    : in_(in),
      out_(out),
      ui_thread_("UIThread"),
      link_("UIIPCThread",
            [this](const ChannelMessage& message) { OnMessageReceived(message); },
            [this] {
              ui_thread_.task_runner()->PostTask([this] { AskToInstall(); });
            }) {}

ConsoleUiEnd::~ConsoleUiEnd() { Stop(); }

void ConsoleUiEnd::SetCheckerCallbacks(CheckForUpdateCallback check_for_update,
                                       OptionsChosenCallback options_chosen) {
  check_for_update_ = std::move(check_for_update);
  options_chosen_ = std::move(options_chosen);
}

void ConsoleUiEnd::Start() {
  ui_thread_.Start(base::MessageLoopType::kUI);
  // Interrupt, terminate and hang-up close the run as the user's quit
  // would, so the working directory goes with it.
  ui_thread_.task_runner()->PostTask([this] {
    quit_watch_ = std::make_unique<platform::QuitSignalWatch>([this] { OnCancel(); });
  });
  link_.Start();
}

void ConsoleUiEnd::Stop() {
  if (ui_thread_.IsRunning()) {
    ui_thread_.task_runner()->PostTask([this] {
      input_watch_.reset();
      quit_watch_.reset();
    });
  }
  ui_thread_.Stop();
  link_.Stop();
}

void ConsoleUiEnd::Print(const std::string& line) {
  fprintf(out_, "%s\n", line.c_str());
  fflush(out_);
}

void ConsoleUiEnd::AskToInstall() {
  Print("No display was found, so the installer runs in this terminal.");
  Print("Talvo Zeph installer. By installing you agree to the Terms of "
        "Service.");
  Print("Press Enter to install for the current user, or end the input to "
        "quit.");
  // Waits on the loop rather than in a read, so a quit request can come in.
  input_watch_ = std::make_unique<platform::ReadableWatch>(fileno(in_), [this] { return OnInput(); });
}

bool ConsoleUiEnd::OnInput() {
  char buffer[256];
  if (!fgets(buffer, sizeof(buffer), in_))
    OnCancel();
  else
    OnAccept();
  return false;
}

void ConsoleUiEnd::OnAccept() {
  UserChoices choices;
  if (auto* command_line = base::CommandLine::ForCurrentProcess())
    choices.language = command_line->GetSwitchValueASCII(switches::kLang);
  if (choices.language.empty()) choices.language = "en";
  choices.install_for = 1;
  choices.make_default = false;
  if (options_chosen_) options_chosen_(choices);
  if (check_for_update_) check_for_update_();
}

void ConsoleUiEnd::OnCancel() {
  if (closed_) return;  // A quit request after the end changes nothing.
  closed_ = true;
  PostMessage(kMsgEndOfTransmission);
  link_.Close(quit_callback_);
}

void ConsoleUiEnd::OnMessageReceived(const ChannelMessage& message) {
  bool flag = false;
  switch (message.code) {
    case kMsgNoUpdate:
    case kMsgCheckFailed:
      Print(kInstallError);
      ui_thread_.task_runner()->PostTask([this] { OnCancel(); });
      break;
    case kMsgChecking: {
      const auto* version = message.params.empty()
                                ? nullptr
                                : std::get_if<std::string>(&message.params[0]);
      if (version && !version->empty())
        Print("Downloading Talvo Zeph " + *version + "...");
      else
        Print("Checking for the latest version...");
      break;
    }
    case kMsgDownloadProgress: {
      const auto* percent = message.params.empty()
                                ? nullptr
                                : std::get_if<int32_t>(&message.params[0]);
      if (percent && *percent / 10 != last_progress_bucket_) {
        last_progress_bucket_ = *percent / 10;
        Print(std::to_string(*percent) + " %");
      }
      break;
    }
    case kMsgDownloadError:
      if (!BoolParam(message, 0, &flag)) return;
      if (!flag) {
        Print(kFailedToDownload);
        ui_thread_.task_runner()->PostTask([this] { OnCancel(); });
      }
      Print(kInstalling);
      break;
    case kMsgDownloadFinished:
      Print(kInstalling);
      break;
    case kMsgPreparationError:
      if (!BoolParam(message, 0, &flag)) return;
      if (!flag) Print(kPackageCorrupted);
      ui_thread_.task_runner()->PostTask([this] { OnCancel(); });
      break;
    case kMsgUpdateReady:
      Print("Talvo Zeph has been installed.");
      ui_thread_.task_runner()->PostTask([this] { OnCancel(); });
      break;
    default:
      break;
  }
}

}  // namespace talvo
