/*
 * Builds the production set of collaborators for the update checker: a network that goes through
 * the system proxy resolver, factories for the update check and the download preparer, the
 * checker's channel end, and a front end chosen from the command line and a display probe. The
 * returned struct owns the network. A raw pointer to the network is kept so the test-only stall
 * limit can be set once everything else is built. Environment variables read here can only shorten
 * the retry and stall timings, or break the channel after a chosen message, for tests of the real
 * program.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "base/command_line.h"
#include "base/string_number_conversions.h"
#include "base/switches.h"

#include "base/utf_string_conversions.h"
#include "platform/gtk/credential_dialog.h"
#include "platform/gtk/display_probe.h"
#include "platform/os/file_system.h"
#include "resources/string_ids.h"
#include "updatechecker/autoupdatechecker.h"
#include "updatechecker/channel/checker_channel_end.h"
#include "updatechecker/download/preparer_impl.h"
#include "updatechecker/net/network_impl.h"
#include "updatechecker/net/system_proxy_resolver.h"
#include "updatechecker/protocol/checker.h"
#include "updatechecker/ui/console_ui_end.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"
#include "updatechecker/ui/window_ui_end.h"

namespace talvo {
namespace {

// Lets the tests of the real program see a whole retry schedule or a stall
// in moments: |variable| holds a count of milliseconds that can only
// shorten |*limit_ms|, never lengthen it.
void ShortenForTesting(const char* variable, uint32_t* limit_ms) {
  // An unset variable, one that does not parse as an unsigned 32-bit number, or a value not below
  // the current limit leaves |*limit_ms| as it was; an equal value is ignored too.
  const char* value = getenv(variable);
  uint32_t shorter = 0;
  if (value && base::StringToUint32(value, &shorter) && shorter < *limit_ms)
    *limit_ms = shorter;
}

void ApplyLimitsForTesting(TalvoAutoupdateChecker::Collaborators* parts,
                           NetworkImpl* network) {
  // The retry base is narrowed to 32 bits so it can go through ShortenForTesting; the comparison
  // below then tells whether the variable shortened it.
  uint32_t base_ms = static_cast<uint32_t>(parts->retry_base_ms);
  ShortenForTesting("TALVO_RETRY_BASE_MS_FOR_TESTING", &base_ms);
  // Once shortened, the maximum check delay is pinned to the same base and the random delay
  // returns 0, so a test sees a fixed schedule that cannot grow past the base.
  if (int64_t{base_ms} != parts->retry_base_ms) {
    parts->retry_base_ms = base_ms;
    parts->max_check_retry_ms = base_ms;
    parts->rand_delay_ms = [] { return int64_t{0}; };
  }
  // The stall limit starts from NetworkImpl's default in whole milliseconds. It is passed to the
  // network even when no variable shortens it, in which case the default is simply set again.
  uint32_t stall_ms = static_cast<uint32_t>(
      std::chrono::milliseconds(NetworkImpl::kStallLimit).count());
  ShortenForTesting("TALVO_STALL_LIMIT_MS_FOR_TESTING", &stall_ms);
  network->SetStallLimitForTesting(std::chrono::milliseconds(stall_ms));
}

}  // namespace

TalvoAutoupdateChecker::Collaborators
TalvoAutoupdateChecker::DefaultCollaborators() {
  Collaborators parts;
  // Every request follows the user's proxy settings; the sign-in dialog
  // speaks the installer's language.
  SystemProxyResolver* resolver = SystemProxyResolver::GetInstance();
  // Proxy credential prompts go to the platform dialog. Its strings come from the text source
  // below, which looks |id| up in the localisation handler and substitutes the UTF-16 form of
  // |substitution|.
  resolver->credentials()->SetPrompter(&platform::PromptForCredentials);
  resolver->credentials()->SetTextSource(
      [](int id, const std::string& substitution) {
        return RcL10nHandler::GetInstance()->GetUtf8String(
            id, {base::UTF8ToUTF16(substitution)});
      });
  // |network_impl| stays valid after the move because only the owning pointer moves into |parts|,
  // not the object.
  auto network = std::make_unique<NetworkImpl>(resolver);
  NetworkImpl* network_impl = network.get();
  parts.network = std::move(network);
  // These are factories rather than objects: each check and preparer is made by the orchestrator,
  // with the network pointer it passes in.
  parts.make_update_check = [](Network* network) {
    return std::make_unique<Checker>(network);
  };
  parts.make_preparer = [](Network* network, PreparerDelegate* delegate) {
    auto preparer = std::make_unique<PreparerImpl>(network, delegate);
    // A download cut short resumes on the next run.
    std::filesystem::path cache = platform::GetUserCacheDir();
    // An empty cache directory means there is no known location, so the preparer then runs without
    // a download cache.
    if (!cache.empty())
      preparer->UseDownloadCache(cache / "talvo" / "downloads");
    return preparer;
  };
  auto ipc_thread = std::make_unique<CheckerChannelEnd>();
  // Lets the tests of the real program see the window's end vanish mid-run.
  uint32_t break_after_code = 0;
  // Any number that parses is cast to a message code, zero included; an unset or unparsable
  // variable leaves the channel end untouched.
  if (const char* value = getenv("TALVO_CHANNEL_BREAK_FOR_TESTING"))
    if (base::StringToUint32(value, &break_after_code))
      ipc_thread->BreakAfterSendingForTesting(
          static_cast<ChannelMessageCode>(break_after_code));
  parts.ipc_thread = std::move(ipc_thread);
  // Unattended runs and runs without a display use the text console.
  base::CommandLine* command_line = base::CommandLine::ForCurrentProcess();
  // Unattended runs take every choice from switches, so the console never has to ask. The language
  // comes from the kLang switch and falls back to "en" when it is absent or empty; all-users and
  // make-default come from their own switches.
  if (command_line && command_line->HasSwitch(switches::kUnattended)) {
    UserChoices choices;
    choices.language = command_line->GetSwitchValueASCII(switches::kLang);
    if (choices.language.empty())
      choices.language = "en";
    choices.install_for = command_line->HasSwitch(switches::kAllUsers)
                              ? InstallFor::kAllUsers
                              : InstallFor::kCurrentUser;
    choices.make_default = command_line->HasSwitch(switches::kMakeDefault);
    parts.ui_thread =
        std::make_unique<ConsoleUiEnd>(stdin, stdout, choices, stderr);
  } else {
    // ProbeDisplay fills |no_toolkit| with detail that is used only when the toolkit cannot be
    // loaded, where it goes into |front_end_error|.
    std::string no_toolkit;
    platform::DisplayState display = platform::ProbeDisplay(&no_toolkit);
    if (display == platform::DisplayState::kAvailable) {
      parts.ui_thread = std::make_unique<WindowUiEnd>();
    } else {
      auto console = std::make_unique<ConsoleUiEnd>(stdin, stdout);
      // Each of the two known failures gives the console a reason to show; any other state falls
      // back to the console with no reason.
      if (display == platform::DisplayState::kUnopenable)
        console->set_no_window_reason(kStringConsoleDisplayUnopenable);
      if (display == platform::DisplayState::kNoToolkit) {
        console->set_no_window_reason(kStringConsoleNoToolkit);
        parts.front_end_error =
            "[AU] The installer window's libraries cannot be loaded: " +
            no_toolkit;
      }
      parts.ui_thread = std::move(console);
    }
  }
  // This runs last, after |parts.network| has been moved in, so the stall limit is set on the
  // network the orchestrator will use and the retry overrides replace values already in |parts|.
  ApplyLimitsForTesting(&parts, network_impl);
  return parts;
}

}  // namespace talvo
