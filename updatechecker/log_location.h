#ifndef UPDATECHECKER_LOG_LOCATION_H_
#define UPDATECHECKER_LOG_LOCATION_H_

#include <filesystem>
#include <string>

namespace talvo {

// Where the process log is kept so that it outlives the run.
struct LogLocation {
  std::filesystem::path file;  // Empty when no folder can take it.
  // Why the usual folder was passed over, for the log's first line; empty
  // when it was not.
  std::string note;
};

// The user's state folder ($XDG_STATE_HOME/talvo); when that cannot be
// made or written (a read-only home), $XDG_RUNTIME_DIR/talvo, then a folder
// of the user's own in the temporary directory. Each is private to the user.
LogLocation ChooseLogLocation();

}  // namespace talvo

#endif  // UPDATECHECKER_LOG_LOCATION_H_
