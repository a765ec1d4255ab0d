#ifndef UPDATECHECKER_USAGE_H_
#define UPDATECHECKER_USAGE_H_

#include <filesystem>
#include <string>

#include "base/command_line.h"

namespace talvo {

// "--help" or "-h" before any "--": the usage is printed and nothing runs.
bool WantsUsage(const base::CommandLine& command_line);

// The switches, the exit codes and where the log is (|log_file|; none when
// empty).
std::string UsageText(const std::filesystem::path& log_file);

// The line that says a --host value is not used and which server is
// instead; empty when the value is used or none is given.
std::string UnusedHostWarning(const base::CommandLine& command_line);

// The line that names the switches the program does not know (a mistyped
// --unatended, say), which are ignored; empty when there are none.
std::string UnknownSwitchesWarning(const base::CommandLine& command_line);

}  // namespace talvo

#endif  // UPDATECHECKER_USAGE_H_
