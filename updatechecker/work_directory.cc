/*
 * Makes a per-run directory under the temporary directory and holds an exclusively opened mark
 * file inside it until the object is destroyed, when the tree is deleted. SweepAbandoned treats a
 * directory whose mark can be opened exclusively as abandoned, and removes it along with the
 * socket path derived from it.
 */
#include "updatechecker/work_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/os/file_system.h"
#include "platform/os/socket_pipe.h"
#include "updatechecker/run_helpers.h"

namespace talvo {
namespace {

constexpr char kPrefix[] = "scoped_dir";
// Held by the run for its whole life.
constexpr char kMark[] = ".in_use";
// The mark is taken under this name and then renamed, so that a mark a
// sweep finds is always one its run already held.
constexpr char kMarkBeingTaken[] = ".in_use.new";

// lstat does not follow links, so a symlink named like a work directory is skipped; only real
// directories owned by the effective user qualify.
bool IsOwnDirectory(const std::filesystem::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == geteuid();
}

}  // namespace

std::unique_ptr<WorkDirectory> WorkDirectory::Create(
    const std::filesystem::path& temp_dir) {
  std::filesystem::path path;
  if (!platform::CreateUniqueDirectory(temp_dir, kPrefix, &path))
    return nullptr;
  platform::ExclusiveFile mark;
  std::error_code error;
  // The rename happens only after the exclusive open succeeds. On any failure the half-made
  // directory is deleted and null is returned.
  if (mark.Open(path / kMarkBeingTaken) !=
          platform::ExclusiveFile::Result::kOpened ||
      (std::filesystem::rename(path / kMarkBeingTaken, path / kMark, error),
       error)) {
    platform::DeletePathRecursively(path);
    return nullptr;
  }
  return std::unique_ptr<WorkDirectory>(
      new WorkDirectory(std::move(path), std::move(mark)));
}

WorkDirectory::~WorkDirectory() {
  mark_.Close();
  platform::DeletePathRecursively(path_);
}

void WorkDirectory::SweepAbandoned(const std::filesystem::path& temp_dir) {
  std::error_code error;
  // Passing an error code means an unreadable |temp_dir| yields an empty loop instead of an
  // exception.
  for (const auto& entry :
       std::filesystem::directory_iterator(temp_dir, error)) {
    const std::filesystem::path& dir = entry.path();
    if (!dir.filename().string().starts_with(kPrefix) || !IsOwnDirectory(dir))
      continue;
    struct stat info {};
    // A missing mark means a run may be starting, so the directory stays.
    if (lstat((dir / kMark).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      continue;
    platform::ExclusiveFile mark;
    // The mark opens only when nobody holds it, and this handle keeps it held until the deletion
    // below.
    if (mark.Open(dir / kMark) != platform::ExclusiveFile::Result::kOpened)
      continue;
    // The socket path is derived from the same pipe id the run used, and is removed before its
    // directory.
    std::filesystem::path socket =
        platform::SocketPipe::PathFor(MakePipeId(dir, kNetInstallerPipePrefix));
    if (!socket.empty())
      std::filesystem::remove(socket, error);
    platform::DeletePathRecursively(dir);
  }
}

}  // namespace talvo
