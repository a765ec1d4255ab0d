/*
 * Console front end for when no window is shown: it prints the terms and a prompt, accepts on the
 * first line of input or quits at its end, then turns the checker's channel messages into printed
 * progress, retries and outcomes. Unattended choices skip the prompt. On a terminal the progress
 * line is rewritten in place and closed before any other text; into a file or pipe progress prints
 * once per ten percent, and failures also go to the error stream unless it shares the output's
 * terminal.
 */
#include "updatechecker/ui/console_ui_end.h"

#include <sys/stat.h>
#include <unistd.h>

#include <variant>

#include "base/command_line.h"
#include "base/string_util.h"
#include "base/switches.h"
#include "base/utf_string_conversions.h"
#include "resources/string_ids.h"
#include "updatechecker/ui/failure_text.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

namespace talvo {
namespace {

// Looked up in the language OnStarted set on the shared handler.
std::string Text(int id) {
  return RcL10nHandler::GetInstance()->GetUtf8String(id);
}

// True when |a| and |b| are the same terminal.
bool OnOneTerminal(FILE* a, FILE* b) {
  // Both must be terminals whose device numbers (st_rdev) match, e.g. stdout and stderr on one
  // pseudo-terminal; a redirected stream fails isatty and never matches.
  struct stat first {
  }, second{};
  return isatty(fileno(a)) == 1 && isatty(fileno(b)) == 1 &&
         fstat(fileno(a), &first) == 0 && fstat(fileno(b), &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

}  // namespace

// terminal_ is decided once from |out| and chooses in-place progress over a line per tenth.
ConsoleUiEnd::ConsoleUiEnd(FILE* in,
                           FILE* out,
                           std::optional<UserChoices> unattended,
                           FILE* errors)
    : in_(in),
      out_(out),
      errors_(errors),
      terminal_(isatty(fileno(out)) == 1),
      unattended_(std::move(unattended)) {}

ConsoleUiEnd::~ConsoleUiEnd() {
  Stop();
}

void ConsoleUiEnd::ReportAlreadyRunning() {
  // Goes to the process's stderr, not |errors_|, which may be null.
  fprintf(stderr, "%s\n", AlreadyRunningText().c_str());
  fflush(stderr);
}

void ConsoleUiEnd::OnStarted() {
  std::u16string language =
      base::UTF8ToUTF16(RcL10nHandler::PickWindowLanguage());
  RcL10nHandler::GetInstance()->SetLanguage(&language);
}

void ConsoleUiEnd::Print(const std::string& text) {
  // A rewritten progress line has no newline yet; ending it first keeps this text off it.
  if (progress_line_open_) {
    fputc('\n', out_);
    progress_line_open_ = false;
  }
  PrintLines(out_, text);
}

void ConsoleUiEnd::RewriteProgressLine(const std::string& text) {
  // Back to the start of the line, the new text, and nothing left of a
  // longer one before it.
  fprintf(out_, "\r%s\x1b[K",
          base::RemoveUnsafeDisplayCharacters(text).c_str());
  fflush(out_);
  progress_line_open_ = true;
}

void ConsoleUiEnd::Fail(int headline_id, const FailureReport& report) {
  NoteOutcome();
  std::string text = FailureText(headline_id, report);
  // Both streams on one terminal would show the failure twice: the user
  // reads it once, where errors go.
  if (errors_ && OnOneTerminal(out_, errors_)) {
    // Only here does errors_ get the log location; otherwise out_ carries it and errors_ gets the
    // bare text, printed once when errors_ is out_ itself.
    PrintLines(errors_, WithLogLocation(text, "\n"));
  } else {
    Print(WithLogLocation(text, "\n"));
    if (errors_ && errors_ != out_)
      PrintLines(errors_, text);
  }
  EndConversation();
}

void ConsoleUiEnd::OnCancelledByUser() {
  Print(Text(kStringInstallationCancelled));
}

void ConsoleUiEnd::OnPeerGreeted() {
  if (unattended_) {
    // Four texts cover whether the product is made the default and whether it installs for all
    // users or the current one.
    bool all_users = unattended_->install_for == InstallFor::kAllUsers;
    Print(Text(unattended_->make_default
                   ? (all_users ? kStringUnattendedAllUsersDefault
                                : kStringUnattendedCurrentUserDefault)
                   : (all_users ? kStringUnattendedAllUsers
                                : kStringUnattendedCurrentUser)));
    Accept(*unattended_);
    return;
  }
  Print(Text(no_window_reason_));
  Print(Text(kStringConsoleTerms));
  Print(Text(kStringConsolePrompt));
  // Waits on the loop rather than in a read, so a quit request can come in.
  input_watch_ = std::make_unique<platform::ReadableWatch>(
      fileno(in_), [this] { return OnInput(); });
}

bool ConsoleUiEnd::OnInput() {
  char buffer[256];
  // Any line, even an empty one, accepts; fgets returns null at end of input or on a read error,
  // and that quits.
  if (!fgets(buffer, sizeof(buffer), in_))
    QuitByUser();
  else
    OnAccept();
  return false;
}

void ConsoleUiEnd::OnAccept() {
  UserChoices choices;
  // The --lang switch sets the language, "en" when absent or empty; a console install is always
  // for the current user and never made the default.
  if (auto* command_line = base::CommandLine::ForCurrentProcess())
    choices.language = command_line->GetSwitchValueASCII(switches::kLang);
  if (choices.language.empty())
    choices.language = "en";
  choices.install_for = InstallFor::kCurrentUser;
  choices.make_default = false;
  Accept(choices);
}

void ConsoleUiEnd::RedrawFigures() {
  // Only a terminal's line is rewritten; a file gets a line per tenth.
  if (terminal_)
    RewriteProgressLine(figures().Text());
}

void ConsoleUiEnd::OnProgress(const ChannelMessage& message) {
  int percent = message.GetInt(0, -1);
  if (percent < 0)
    return;
  bool has_figures = message.params.size() >= 3;
  bool redraw = TakeFigures(message);
  std::string text =
      has_figures ? figures().Text() : std::to_string(percent) + " %";
  if (terminal_) {
    // Without figures the percent is rewritten each time; with them only when TakeFigures returns
    // true.
    if (redraw || !has_figures)
      RewriteProgressLine(text);
    return;
  }
  // Into a file or a pipe: a line per tenth.
  if (percent / 10 != last_progress_bucket_) {
    last_progress_bucket_ = percent / 10;
    Print(text);
  }
}

void ConsoleUiEnd::OnMessage(const ChannelMessage& message) {
  if (ended())
    return;
  bool flag = false;
  switch (message.code) {
    case kMsgNoUpdate:
      Fail(kStringInstallError, {FailureCause::kNoPackage});
      break;
    case kMsgCheckFailed:
      Fail(kStringInstallError, FailureReport::From(message, 0));
      break;
    case kMsgChecking: {
      const auto* version = message.params.empty()
                                ? nullptr
                                : std::get_if<std::string>(&message.params[0]);
      if (version && !version->empty()) {
        Print(RcL10nHandler::GetInstance()->GetUtf8String(
            kStringConsoleDownloading, {base::UTF8ToUTF16(*version)}));
      } else {
        Print(Text(kStringConsoleChecking));
      }
      break;
    }
    case kMsgDownloadStarted:
      ResetFigures();
      // -1 matches no bucket, so each download's first progress prints, even at 0 %.
      last_progress_bucket_ = -1;
      break;
    case kMsgDownloadProgress:
      OnProgress(message);
      break;
    case kMsgDownloadError:
      // When GetBool cannot read the first value the message is dropped.
      if (!message.GetBool(0, &flag))
        return;
      // Without the flag the failure ends the conversation, its cause read from the third value
      // on; with it only the retry notice is printed.
      if (!flag) {
        Fail(kStringDownloadFailed, FailureReport::From(message, 2));
        break;
      }
      Print(Text(kStringConsoleRetrying));
      break;
    case kMsgDownloadFinished:
      Print(Text(kStringStageInstalling));
      InstallingShown();
      break;
    case kMsgPreparationError:
      if (!message.GetBool(0, &flag))
        return;
      // With its flag the fallback package is already on its way; its
      // outcome ends the conversation.
      if (flag)
        break;
      {
        FailureReport report = FailureReport::From(message, 1);
        Fail(PreparationHeadline(report), report);
      }
      break;
    case kMsgUpdateReady:
      NoteOutcome();
      flag = false;
      // If the flag cannot be read it stays false and the installed text is shown.
      message.GetBool(0, &flag);
      // With its flag the package was only downloaded and checked.
      Print(Text(flag ? kStringDownloadedOnly : kStringInstalled));
      EndConversation();
      break;
    case kMsgEndOfTransmission:
      break;
  }
}

}  // namespace talvo
