#ifndef UPDATECHECKER_DOWNLOAD_DOWNLOAD_CACHE_H_
#define UPDATECHECKER_DOWNLOAD_DOWNLOAD_CACHE_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "platform/os/exclusive_file.h"

namespace talvo {

// The user's download cache: one folder per package, named after the
// package's SHA-256 checksum, so that a download cut short by a quit, a
// crash or a power cut resumes on the next run, and only while the server
// still offers that very file. Any program of the user can write here: what
// is found is checked like anything from the network before it is used.
// A folder is locked while a run uses it; another run then downloads
// elsewhere.
class DownloadCache {
 public:
  struct Limits {
    std::chrono::seconds max_age = std::chrono::hours(7 * 24);
    uint64_t max_bytes = uint64_t{2} << 30;
  };
  static constexpr char kLockFileName[] = ".lock";

  explicit DownloadCache(std::filesystem::path root);
  // Removes the held folders that hold nothing but their lock.
  ~DownloadCache();
  DownloadCache(const DownloadCache&) = delete;
  DownloadCache& operator=(const DownloadCache&) = delete;

  // Makes the root and its parent private to the user; false, with a log
  // line, when either is refused (a symbolic link, not a directory, not
  // the user's): the cache is then not used.
  bool Open();
  bool is_open() const { return open_; }
  const std::filesystem::path& root() const { return root_; }

  // Removes the folders older than |limits.max_age|, then the oldest ones
  // until the rest fit in |limits.max_bytes|; a folder another run holds
  // stays.
  void Tidy(const Limits& limits,
            std::filesystem::file_time_type now =
                std::filesystem::file_time_type::clock::now());

  // The folder of the package with |checksum|, held by this run until
  // Remove or the end; empty, with a log line, when the checksum cannot
  // name a folder, the folder is refused or another run holds it.
  std::filesystem::path Acquire(const std::string& checksum);
  // Deletes every folder this run holds: their package is installed.
  void RemoveAcquired();

  // 64 hexadecimal digits, as a SHA-256 checksum is written.
  static bool IsFolderName(const std::string& name);

 private:
  std::filesystem::path root_;
  bool open_ = false;
  std::map<std::string, platform::ExclusiveFile> held_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_DOWNLOAD_DOWNLOAD_CACHE_H_
