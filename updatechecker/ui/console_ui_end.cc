#include "updatechecker/ui/console_ui_end.h"

#include <variant>

#include "base/command_line.h"
#include "base/string_util.h"
#include "base/switches.h"

namespace talvo {
namespace {

const char kFailedToDownload[] = "Failed to download Talvo Zeph.";
const char kPackageCorrupted[] = "The package is corrupted.";
const char kInstallError[] =
    "An error occurred while attempting to install Talvo Zeph!";
const char kInstalling[] = "Installing...";

}  // namespace

ConsoleUiEnd::ConsoleUiEnd(FILE* in,
                           FILE* out,
                           std::optional<UserChoices> unattended)
    : in_(in), out_(out), unattended_(std::move(unattended)) {}

ConsoleUiEnd::~ConsoleUiEnd() {
  Stop();
}

void ConsoleUiEnd::ReportAlreadyRunning() {
  fprintf(stderr, "%s\n", AlreadyRunningText().c_str());
  fflush(stderr);
}

void ConsoleUiEnd::PrintError(const std::string& line) {
  Print(WithLogLocation(line, "\n"));
}

void ConsoleUiEnd::Print(const std::string& text) {
  // Each line as it may be shown: text that came from a server cannot move
  // the cursor, start a line of its own or turn the rest around.
  for (std::string_view line : base::SplitStringPieces(text, "\n"))
    fprintf(out_, "%s\n", base::RemoveUnsafeDisplayCharacters(line).c_str());
  fflush(out_);
}

void ConsoleUiEnd::OnPeerGreeted() {
  if (unattended_) {
    Print(std::string("Unattended installation of Talvo Zeph for ") +
          (unattended_->install_for == InstallFor::kAllUsers
               ? "all users"
               : "the current user") +
          (unattended_->make_default ? ", as the default browser." : "."));
    Accept(*unattended_);
    return;
  }
  Print("No display was found, so the installer runs in this terminal.");
  Print(
      "Talvo Zeph installer. By installing you agree to the Terms of "
      "Service.");
  Print(
      "Press Enter to install for the current user, or end the input to "
      "quit.");
  // Waits on the loop rather than in a read, so a quit request can come in.
  input_watch_ = std::make_unique<platform::ReadableWatch>(
      fileno(in_), [this] { return OnInput(); });
}

bool ConsoleUiEnd::OnInput() {
  char buffer[256];
  if (!fgets(buffer, sizeof(buffer), in_))
    EndConversation();
  else
    OnAccept();
  return false;
}

void ConsoleUiEnd::OnAccept() {
  UserChoices choices;
  if (auto* command_line = base::CommandLine::ForCurrentProcess())
    choices.language = command_line->GetSwitchValueASCII(switches::kLang);
  if (choices.language.empty())
    choices.language = "en";
  choices.install_for = InstallFor::kCurrentUser;
  choices.make_default = false;
  Accept(choices);
}

void ConsoleUiEnd::OnMessage(const ChannelMessage& message) {
  if (ended())
    return;
  bool flag = false;
  switch (message.code) {
    case kMsgNoUpdate:
    case kMsgCheckFailed:
      PrintError(kInstallError);
      EndConversation();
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
      // A line per tenth at most, and at most one a second but the last.
      auto now = std::chrono::steady_clock::now();
      if (percent && *percent / 10 != last_progress_bucket_ &&
          (*percent >= 100 ||
           now - last_progress_line_ >= std::chrono::seconds(1))) {
        last_progress_bucket_ = *percent / 10;
        last_progress_line_ = now;
        Print(std::to_string(*percent) + " %");
      }
      break;
    }
    case kMsgDownloadError:
      if (!message.GetBool(0, &flag))
        return;
      if (!flag) {
        PrintError(kFailedToDownload);
        EndConversation();
        break;
      }
      Print("The download failed; trying again...");
      break;
    case kMsgDownloadFinished:
      Print(kInstalling);
      break;
    case kMsgPreparationError:
      if (!message.GetBool(0, &flag))
        return;
      // With its flag the fallback package is already on its way; its
      // outcome ends the conversation.
      if (flag)
        break;
      PrintError(kPackageCorrupted);
      EndConversation();
      break;
    case kMsgUpdateReady:
      Print("Talvo Zeph has been installed.");
      EndConversation();
      break;
    case kMsgDownloadStarted:
    case kMsgEndOfTransmission:
      break;
  }
}

}  // namespace talvo
