/*
 * Builds the help text and the start-up warnings from the parsed command line. WantsUsage decides
 * whether only the help is shown, and UsageText adds the log path to a fixed text.
 * UnusedHostWarning and UnknownSwitchesWarning each return an empty string when there is nothing
 * to say, so a caller can print only the non-empty ones. UnknownSwitchesWarning compares only
 * against kKnownSwitches, so a switch read elsewhere but missing from that list is still reported
 * as unknown.
 */
#include "updatechecker/usage.h"

#include <algorithm>

#include "base/curl_library.h"
#include "base/switches.h"
#include "base/url.h"
#include "updatechecker/protocol/checker.h"

namespace talvo {
namespace {

// kHelp has no dashes because it is matched through HasSwitch, while kShortHelp keeps its dash
// because it is searched for among the plain arguments.
constexpr char kHelp[] = "help";
constexpr char kShortHelp[] = "-h";

// Every switch the program reads, its own and those of the checker it is.
constexpr const char* kKnownSwitches[] = {
    kHelp,
    switches::kPrintYourVersion,
    switches::kUnattended,
    switches::kAllUsers,
    switches::kMakeDefault,
    switches::kCurrentStats,
    switches::kDownloadDir,
    switches::kDownloadOnly,
    switches::kEdition,
    switches::kEnableLogging,
    switches::kFirstRunTs,
    switches::kFirstRunVer,
    switches::kHost,
    switches::kInstallDir,
    switches::kLang,
    switches::kNoMetrics,
    switches::kTalvoDir,
    switches::kPipeId,
    switches::kProductType,
    switches::kRequestType,
    switches::kScheduledTask,
    switches::kInstallationDataDir,
    switches::kProfile,
    switches::kVersion,
    switches::kV,
};

// Any switch described in this text must also be in kKnownSwitches, or passing it draws the
// unknown-switch warning.
constexpr char kUsage[] =
    "Usage: zeph_netinstaller [SWITCH]...\n"
    "Installs Talvo Zeph: shows the installer window (or asks in this\n"
    "terminal when there is no display), fetches the package the update\n"
    "server offers, checks it and runs its installer.\n"
    "\n"
    "  --unattended        install without asking, for the current user\n"
    "  --all-users         with --unattended: install for all users\n"
    "  --make-default      with --unattended: make Talvo Zeph the default\n"
    "                      browser\n"
    "  --downloadonly      download and check the package, do not install\n"
    "  --host=URL          ask this update server instead of the built-in\n"
    "                      one\n"
    "  --lang=TAG          language of the update request (the texts follow\n"
    "                      the locale)\n"
    "  --edition=TEXT      edition sent to the server and in the user agent\n"
    "  --requesttype=TEXT  request type of the update check\n"
    "  --enablelogging     write informational lines to the log too\n"
    "  --v=N               how much the log says when logging is on\n"
    "  --printyourversion  print the version and end\n"
    "  -h, --help          print this help and end\n"
    "\n"
    "Exit codes with --unattended (without it, always 0):\n"
    "  0  installed (with --downloadonly: downloaded and checked)\n"
    "  1  ended otherwise (for example interrupted)\n"
    "  2  no update was offered\n"
    "  3  the update check failed\n"
    "  4  the download failed on both mirrors, or the package could not be\n"
    "     saved\n"
    "  5  the package was refused: it is not signed by Talvo Software AS\n"
    "  6  the package's installer failed\n"
    "  7  another copy of the installer is running\n";

}  // namespace

bool WantsUsage(const base::CommandLine& command_line) {
  const auto& args = command_line.args();
  // "-h" must match a whole plain argument exactly, so "-h" counts but "-hv" does not.
  return command_line.HasSwitch(kHelp) ||
         std::find(args.begin(), args.end(), kShortHelp) != args.end();
}

std::string UsageText(const std::filesystem::path& log_file) {
  std::string text = kUsage;
  // The log line is added only when a path is known: "/tmp/x.log" gives a last line "The log is
  // /tmp/x.log".
  if (!log_file.empty())
    text += "\nThe log is " + log_file.string() + "\n";
  return text;
}

std::string UnusedHostWarning(const base::CommandLine& command_line) {
  // With no --host there is nothing to warn about.
  if (!command_line.HasSwitch(switches::kHost))
    return std::string();
  std::string value = command_line.GetSwitchValueASCII(switches::kHost);
  // Without the HTTP library no URL can be read, which its own log line
  // says; the value may well be right.
  if (!base::Curl() || base::Url(value).is_valid())
    return std::string();
  // The raw value is quoted, so --host=foo gives "The --host value "foo" is not a valid URL; …"
  // followed by the built-in server.
  return "The --host value \"" + value +
         "\" is not a valid URL; the built-in update server " +
         kDefaultAutoupdateServerUrl + " is used instead.";
}

std::string UnknownSwitchesWarning(const base::CommandLine& command_line) {
  std::string unknown;
  // Every switch given is checked by exact string equality against the known list.
  for (const auto& [name, value] : command_line.switches()) {
    if (std::find_if(std::begin(kKnownSwitches), std::end(kKnownSwitches),
                     [&name](const char* known) { return name == known; }) !=
        std::end(kKnownSwitches))
      continue;
    // The names are joined with ", --", so unknown --unatended and --x give "--unatended, --x".
    unknown += (unknown.empty() ? "--" : ", --") + name;
  }
  if (unknown.empty())
    return std::string();
  return "Unknown switches are ignored: " + unknown;
}

}  // namespace talvo
