#ifndef PLATFORM_PROCESS_LAUNCH_H_
#define PLATFORM_PROCESS_LAUNCH_H_

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct LaunchResult {
  bool started = false;
  // False when the process was killed by a signal.
  bool exit_code_known = false;
  int exit_code = 0;
  // The system's reason, when it did not start.
  std::string error;
};

// Starts |program| with |args| (an argument vector, never a shell string),
// with this process's environment and working directory and no descriptor
// but the standard three, and waits for it without a time limit. The
// file's owner-execute bit is set first; a file the system cannot execute
// directly is run by /bin/sh, as execvp does.
LaunchResult LaunchAndWait(const std::filesystem::path& program,
                           const std::vector<std::string>& args);

}  // namespace platform

#endif  // PLATFORM_PROCESS_LAUNCH_H_
