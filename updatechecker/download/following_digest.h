#ifndef UPDATECHECKER_DOWNLOAD_FOLLOWING_DIGEST_H_
#define UPDATECHECKER_DOWNLOAD_FOLLOWING_DIGEST_H_

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "base/thread.h"
#include "updatechecker/download/package_digest.h"

namespace talvo {

// Takes a package's digests on a thread of its own, reading the file from
// the page cache behind the thread that writes it, so that hashing runs
// beside the transfer on a second core. The writer only says how far the
// file has grown: however far the hashing falls behind, what waits for it
// is a length, never bytes, and one read buffer is all the memory it
// takes.
class FollowingDigest {
 public:
  // Follows the file at |path| from its first byte; null when it cannot be
  // opened or the thread cannot start.
  static std::unique_ptr<FollowingDigest> Start(
      const std::filesystem::path& path);
  // Stops between two reads, however much is left.
  ~FollowingDigest();
  FollowingDigest(const FollowingDigest&) = delete;
  FollowingDigest& operator=(const FollowingDigest&) = delete;

  // The file now holds |length| bytes; from the writing thread. Small
  // growth is passed on with later growth or by Finish().
  void Grew(uint64_t length);
  // The file was emptied to be written again: the digests start afresh.
  void Restart();
  // Waits until the digests cover the file's first |length| bytes and
  // returns them; none when the file could not be read that far.
  std::optional<PackageDigest::Result> Finish(uint64_t length);

 private:
  FollowingDigest(int fd);
  // On the hashing thread: reads and hashes up to |length|.
  void CatchUp(uint64_t length);

  const int fd_;
  // The writing thread's own: the length last passed on.
  uint64_t told_ = 0;
  std::atomic<bool> stop_{false};
  base::Thread thread_{"HashThread"};
  // The hashing thread's own.
  std::unique_ptr<PackageDigest> digest_ = std::make_unique<PackageDigest>();
  uint64_t hashed_ = 0;
  bool unreadable_ = false;
  std::vector<uint8_t> buffer_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_DOWNLOAD_FOLLOWING_DIGEST_H_
