#ifndef UPDATECHECKER_NETINSTALLER_MAIN_H_
#define UPDATECHECKER_NETINSTALLER_MAIN_H_

#include <filesystem>

namespace base {
class CommandLine;
}

namespace talvo {

// The switches the browser would pass to its checker, forged for a run in
// the private |work_dir|; they replace the caller's switches of those names.
void AppendNetInstallerSwitches(base::CommandLine* command_line,
                                const std::filesystem::path& work_dir);

// The program's entry point; returns 0 in every case.
int NetInstallerMain(int argc, const char* const* argv);

}  // namespace talvo

#endif  // UPDATECHECKER_NETINSTALLER_MAIN_H_
