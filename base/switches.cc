/*
 * Defines the spelling of each command-line switch in one place, so code compares against these
 * constants instead of repeating literals. The names carry no leading dashes. The header declares
 * each one extern, so every string has a single definition here.
 */
#include "base/switches.h"

namespace talvo {
namespace switches {

const char kPrintYourVersion[] = "printyourversion";
const char kUnattended[] = "unattended";
const char kAllUsers[] = "all-users";
const char kMakeDefault[] = "make-default";
const char kCurrentStats[] = "currentstats";
const char kDownloadDir[] = "downloaddir";
const char kDownloadOnly[] = "downloadonly";
const char kEdition[] = "edition";
const char kEnableLogging[] = "enablelogging";
const char kFirstRunTs[] = "firstrunts";
const char kFirstRunVer[] = "firstrunver";
const char kHost[] = "host";
const char kInstallDir[] = "installdir";
const char kLang[] = "lang";
const char kNoMetrics[] = "nometrics";
const char kTalvoDir[] = "talvodir";
const char kPipeId[] = "pipeid";
const char kProductType[] = "producttype";
const char kRequestType[] = "requesttype";
const char kScheduledTask[] = "scheduledtask";
const char kInstallationDataDir[] = "installationdatadir";
const char kProfile[] = "profile";
const char kVersion[] = "version";
const char kV[] = "v";

}  // namespace switches
}  // namespace talvo
