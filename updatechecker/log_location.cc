#include "updatechecker/log_location.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/os/file_system.h"
#include "updatechecker/run_helpers.h"

namespace talvo {
namespace {

// Less free space than this cannot take a run's lines.
constexpr uint64_t kLeastLogRoom = 64 * 1024;

// Makes |folder| private and checks that a file can be written there; why
// not in |refusal|.
bool TakesTheLog(const std::filesystem::path& folder, std::string* refusal) {
  std::error_code error;
  std::filesystem::create_directories(folder.parent_path(), error);
  if (error && !std::filesystem::is_directory(folder.parent_path())) {
    *refusal = "it cannot be made: " + error.message();
    return false;
  }
  if (!platform::MakePrivateDirectory(folder, refusal))
    return false;
  if (access(folder.c_str(), W_OK) != 0) {
    *refusal = std::string("it cannot be written: ") + strerror(errno);
    return false;
  }
  // A full disk lets the folder be written but not one line of the log.
  std::optional<platform::FileSystemSpace> space =
      platform::GetFileSystemSpace(folder);
  if (space && space->available < kLeastLogRoom) {
    *refusal = "its disk is full";
    return false;
  }
  return true;
}

std::vector<std::filesystem::path> Folders() {
  std::vector<std::filesystem::path> folders;
  std::filesystem::path state = platform::GetUserStateDir();
  if (!state.empty())
    folders.push_back(state / "talvo");
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/')
    folders.push_back(std::filesystem::path(runtime) / "talvo");
  folders.push_back(platform::GetTempDir() /
                    ("talvo-" + std::to_string(geteuid())));
  return folders;
}

}  // namespace

LogLocation ChooseLogLocation() {
  LogLocation location;
  for (const std::filesystem::path& folder : Folders()) {
    std::string refusal;
    if (TakesTheLog(folder, &refusal)) {
      location.file = folder / kLogFileName;
      return location;
    }
    if (location.note.empty())
      location.note =
          "[AU] The log is not kept in " + folder.string() + ": " + refusal;
  }
  return location;
}

}  // namespace talvo
