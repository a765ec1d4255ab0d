#ifndef PLATFORM_OS_FILE_SYSTEM_H_
#define PLATFORM_OS_FILE_SYSTEM_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The user's temporary directory: $TMPDIR when it is a directory the user
// can write in, else /tmp.
std::filesystem::path GetTempDir();

// Creates a new directory, readable by its owner only, named |prefix| plus a
// unique suffix inside |parent|. False on failure.
bool CreateUniqueDirectory(const std::filesystem::path& parent,
                           const std::string& prefix,
                           std::filesystem::path* created);

// Where the user's programs keep state that outlives a run:
// $XDG_STATE_HOME, else ~/.local/state. Empty when there is no home.
std::filesystem::path GetUserStateDir();

// Where the user's programs keep data they can do without: $XDG_CACHE_HOME,
// else ~/.cache. Empty when there is no home.
std::filesystem::path GetUserCacheDir();

// Makes |path| a directory of this user's only (mode 0700), creating it
// when missing. An existing one that is a symbolic link, not a directory or
// another user's is left alone: false, with the reason in |refusal|.
bool MakePrivateDirectory(const std::filesystem::path& path,
                          std::string* refusal);

// True when |a| and |b| exist on one file system, so that a rename between
// them moves no bytes.
bool OnSameFileSystem(const std::filesystem::path& a,
                      const std::filesystem::path& b);

// The space of the file system holding |path|: what this user may still
// write, and its whole size, in bytes. Nullopt when it cannot be read.
struct FileSystemSpace {
  uint64_t available = 0;
  uint64_t capacity = 0;
};
std::optional<FileSystemSpace> GetFileSystemSpace(
    const std::filesystem::path& path);

// Deletes |path| with everything below it; symbolic links are removed, never
// followed. True when nothing is left.
bool DeletePathRecursively(const std::filesystem::path& path);

// Makes a write past the process's file-size limit fail like a full disk
// instead of ending the process (SIGXFSZ), so the run can report it and
// clean up.
void TreatFileSizeLimitAsWriteError();

// Opens standard input, output and error on /dev/null where they are closed
// at start, so that no descriptor the program opens later takes their
// number (a console reading "standard input" from its own event
// descriptor, say). Call before anything opens a descriptor.
void OpenMissingStandardDescriptors();

}  // namespace platform

#endif  // PLATFORM_OS_FILE_SYSTEM_H_
