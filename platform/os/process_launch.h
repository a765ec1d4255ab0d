#ifndef PLATFORM_OS_PROCESS_LAUNCH_H_
#define PLATFORM_OS_PROCESS_LAUNCH_H_

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct LaunchResult {
  bool started = false;
  // False when the process was killed by a signal.
  bool exit_code_known = false;
  int exit_code = 0;
  // True when the wait was given up; the process was left running.
  bool abandoned = false;
  // The system's reason, when it did not start.
  std::string error;
};

// Starts |program| with |args| (an argument vector, never a shell string),
// with this process's environment and working directory and no descriptor
// but the standard three, and waits for it without a time limit. The
// file's owner-execute bit is set first; a file the system cannot execute
// directly is run by /bin/sh, as execvp does. |stop_waiting|, when given,
// is asked several times a second; once it says true the wait is given up
// and the process left to finish on its own: an installer stopped halfway
// would leave a broken installation behind.
LaunchResult LaunchAndWait(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::function<bool()>& stop_waiting = {});

}  // namespace platform

#endif  // PLATFORM_OS_PROCESS_LAUNCH_H_
