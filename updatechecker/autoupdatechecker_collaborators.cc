#include <cstdio>
#include <cstdlib>

#include "base/command_line.h"
#include "base/string_number_conversions.h"
#include "base/switches.h"

#include "updatechecker/autoupdatechecker.h"
#include "updatechecker/protocol/checker.h"
#include "platform/installer_dialog.h"
#include "updatechecker/ui/console_ui_end.h"
#include "updatechecker/ui/window_ui_end.h"
#include "updatechecker/channel/checker_channel_end.h"
#include "base/utf_string_conversions.h"
#include "updatechecker/net/network_impl.h"
#include "updatechecker/net/system_proxy_resolver.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"
#include "updatechecker/download/preparer_impl.h"

namespace talvo {
namespace {

// Lets the tests of the real program see a whole retry schedule in
// moments. It can only shorten the delays, never lengthen them.
void ApplyRetryBaseForTesting(TalvoAutoupdateChecker::Collaborators* parts) {
  const char* value = getenv("TALVO_RETRY_BASE_MS_FOR_TESTING");
  uint32_t base_ms = 0;
  if (!value || !base::StringToUint32(value, &base_ms) || base_ms >= parts->retry_base_ms)
    return;
  parts->retry_base_ms = base_ms;
  parts->rand_delay_ms = [] { return int64_t{0}; };
}

}  // namespace

TalvoAutoupdateChecker::Collaborators
TalvoAutoupdateChecker::DefaultCollaborators() {
  Collaborators parts;
  // Every request follows the user's proxy settings; the sign-in dialog
  // speaks the installer's language.
  SystemProxyResolver* resolver = SystemProxyResolver::GetInstance();
  resolver->credentials()->SetTextSource([](int id, const std::string& substitution) {
    return RcL10nHandler::GetInstance()->GetUtf8String(id, {base::UTF8ToUTF16(substitution)});
  });
  parts.network = std::make_unique<NetworkImpl>(resolver);
  parts.make_update_check = [](Network* network) {
    return std::make_unique<Checker>(network);
  };
  parts.make_preparer = [](Network* network, PreparerDelegate* delegate) {
    return std::make_unique<PreparerImpl>(network, delegate);
  };
  parts.ipc_thread = std::make_unique<CheckerChannelEnd>();
  // Unattended runs and runs without a display use the text console.
  base::CommandLine* command_line = base::CommandLine::ForCurrentProcess();
  if (command_line && command_line->HasSwitch(switches::kUnattended)) {
    UserChoices choices;
    choices.language = command_line->GetSwitchValueASCII(switches::kLang);
    if (choices.language.empty()) choices.language = "en";
    choices.install_for = command_line->HasSwitch(switches::kAllUsers) ? 0 : 1;
    choices.make_default = command_line->HasSwitch(switches::kMakeDefault);
    parts.ui_thread = std::make_unique<ConsoleUiEnd>(stdin, stdout, choices);
  } else if (platform::IsDisplayAvailable())
    parts.ui_thread = std::make_unique<WindowUiEnd>();
  else
    parts.ui_thread = std::make_unique<ConsoleUiEnd>(stdin, stdout);
  ApplyRetryBaseForTesting(&parts);
  return parts;
}

}  // namespace talvo
