#include "updatechecker/download/download_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "base/logging.h"
#include "base/string_util.h"
#include "platform/os/file_system.h"

namespace talvo {
namespace {

// However many entries a hostile cache holds, tidying looks at these.
constexpr size_t kMostFolders = 4096;
constexpr size_t kMostEntriesPerFolder = 64;

struct FolderState {
  std::filesystem::path path;
  std::filesystem::file_time_type newest;
  uint64_t bytes = 0;
  platform::ExclusiveFile lock;
};

// The last change to the folder's files and the bytes they hold, from its
// own entries only. The lock file says only that a run looked.
void Measure(FolderState* folder) {
  std::error_code error;
  folder->newest = std::filesystem::file_time_type::min();
  size_t seen = 0;
  for (auto it = std::filesystem::directory_iterator(folder->path, error);
       !error && it != std::filesystem::directory_iterator() &&
       seen < kMostEntriesPerFolder;
       it.increment(error), ++seen) {
    std::filesystem::file_status status = it->symlink_status(error);
    if (error || !std::filesystem::is_regular_file(status) ||
        it->path().filename() == DownloadCache::kLockFileName)
      continue;
    folder->bytes += it->file_size(error);
    folder->newest = std::max(folder->newest, it->last_write_time(error));
  }
  // Without files, the folder's own time.
  if (folder->newest == std::filesystem::file_time_type::min())
    folder->newest = std::filesystem::last_write_time(folder->path, error);
}

}  // namespace

DownloadCache::DownloadCache(std::filesystem::path root)
    : root_(std::move(root)) {}

DownloadCache::~DownloadCache() {
  // A folder that holds nothing but its lock (the run failed before a byte
  // arrived) goes now rather than age out.
  for (const auto& [name, lock] : held_) {
    std::filesystem::path folder = root_ / name;
    std::error_code error;
    bool only_lock = true;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder, error)) {
      if (entry.path().filename() != kLockFileName)
        only_lock = false;
    }
    if (!error && only_lock)
      platform::DeletePathRecursively(folder);
  }
}

bool DownloadCache::Open() {
  std::error_code error;
  const std::filesystem::path base = root_.parent_path().parent_path();
  std::filesystem::create_directories(base, error);
  // A read-only home says so here, not as a missing folder further down.
  if (error) {
    LOG(ERROR) << "[AU] The download cache " << root_
               << " is not used: its folder " << base
               << " cannot be made: " << error.message();
    return false;
  }
  for (const std::filesystem::path& dir : {root_.parent_path(), root_}) {
    std::string refusal;
    if (!platform::MakePrivateDirectory(dir, &refusal)) {
      LOG(ERROR) << "[AU] The download cache " << dir
                 << " is not used: " << refusal;
      return false;
    }
  }
  open_ = true;
  return true;
}

bool DownloadCache::IsFolderName(const std::string& name) {
  return name.size() == 64 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

void DownloadCache::Tidy(const Limits& limits,
                         std::filesystem::file_time_type now) {
  if (!open_)
    return;
  std::vector<FolderState> folders;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(root_, error);
       !error && it != std::filesystem::directory_iterator() &&
       folders.size() < kMostFolders;
       it.increment(error)) {
    std::string name = it->path().filename().string();
    std::filesystem::file_status status = it->symlink_status(error);
    if (error || !IsFolderName(name) || !std::filesystem::is_directory(status))
      continue;
    FolderState folder{it->path(), {}, 0, {}};
    Measure(&folder);
    // A folder another run holds is in use, whatever its age.
    if (folder.lock.Open(folder.path / kLockFileName) !=
        platform::ExclusiveFile::Result::kOpened)
      continue;
    folders.push_back(std::move(folder));
  }
  std::sort(folders.begin(), folders.end(),
            [](const FolderState& a, const FolderState& b) {
              return a.newest < b.newest;
            });
  uint64_t total = 0;
  for (const FolderState& folder : folders)
    total += folder.bytes;
  // Oldest first: the expired ones, then as many as the size limit asks.
  for (FolderState& folder : folders) {
    bool expired = now - folder.newest > limits.max_age;
    if (!expired && total <= limits.max_bytes)
      continue;
    LOG(WARNING) << "[AU] Removing the cached download " << folder.path
                 << (expired ? ": older than the age limit"
                             : ": beyond the size limit");
    if (platform::DeletePathRecursively(folder.path))
      total -= folder.bytes;
  }
}

std::filesystem::path DownloadCache::Acquire(const std::string& checksum) {
  if (!open_)
    return {};
  std::string name = base::ToLowerASCII(checksum);
  if (!IsFolderName(name)) {
    LOG(ERROR) << "[AU] The checksum \"" << checksum
               << "\" cannot name a folder of the download cache";
    return {};
  }
  std::filesystem::path folder = root_ / name;
  std::string refusal;
  if (!platform::MakePrivateDirectory(folder, &refusal)) {
    LOG(ERROR) << "[AU] The cached download " << folder
               << " is not used: " << refusal;
    return {};
  }
  // Held already, and its lock file still there: ours.
  auto held = held_.find(name);
  std::error_code error;
  if (held != held_.end() &&
      std::filesystem::exists(folder / kLockFileName, error))
    return folder;
  platform::ExclusiveFile lock;
  platform::ExclusiveFile::Result result = lock.Open(folder / kLockFileName);
  if (result != platform::ExclusiveFile::Result::kOpened) {
    LOG(ERROR) << "[AU] The cached download " << folder
               << (result == platform::ExclusiveFile::Result::kSharingViolation
                       ? " is in use by another run"
                       : " cannot be locked")
               << "; downloading into the working directory";
    return {};
  }
  held_[name] = std::move(lock);
  return folder;
}

void DownloadCache::RemoveAcquired() {
  for (auto& [name, lock] : held_)
    platform::DeletePathRecursively(root_ / name);
  held_.clear();
}

}  // namespace talvo
