/*
 * Declares the switch names defined in switches.cc, so every user shares one spelling. They are
 * declared as extern arrays of unknown bound, so sizeof does not work on them outside that file;
 * use strlen where a length is needed.
 */
#ifndef BASE_SWITCHES_H_
#define BASE_SWITCHES_H_

namespace talvo {
namespace switches {

extern const char kPrintYourVersion[];
// Scripted installs: no window, accepted at once.
extern const char kUnattended[];
extern const char kAllUsers[];
extern const char kMakeDefault[];
extern const char kCurrentStats[];
extern const char kDownloadDir[];
extern const char kDownloadOnly[];
extern const char kEdition[];
extern const char kEnableLogging[];
extern const char kFirstRunTs[];
extern const char kFirstRunVer[];
extern const char kHost[];
extern const char kInstallDir[];
extern const char kLang[];
extern const char kNoMetrics[];
extern const char kTalvoDir[];
extern const char kPipeId[];
extern const char kProductType[];
extern const char kRequestType[];
extern const char kScheduledTask[];
extern const char kInstallationDataDir[];
extern const char kProfile[];
extern const char kVersion[];
// The logging library's verbosity.
extern const char kV[];

}  // namespace switches
}  // namespace talvo

#endif  // BASE_SWITCHES_H_
