#include "updatechecker/download/following_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>

namespace talvo {
namespace {

// As large as the transfer's pieces: few reads, and still in the cache.
constexpr size_t kReadSize = 256 * 1024;
// The writer tells the hashing thread about growth in steps this large: a
// task per transfer piece (16 KiB) would cost more in wake-ups than the
// hashing itself, and the lag it leaves is caught up in a millisecond.
constexpr uint64_t kTellStep = 4 * kReadSize;

}  // namespace

std::unique_ptr<FollowingDigest> FollowingDigest::Start(
    const std::filesystem::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  std::unique_ptr<FollowingDigest> digest(new FollowingDigest(fd));
  if (!digest->thread_.Start(base::MessageLoopType::kDefault))
    return nullptr;
  return digest;
}

FollowingDigest::FollowingDigest(int fd) : fd_(fd) {}

FollowingDigest::~FollowingDigest() {
  stop_ = true;
  // The queued catch-ups each end at once now.
  thread_.Stop();
  close(fd_);
}

void FollowingDigest::Grew(uint64_t length) {
  if (length < told_ + kTellStep)
    return;
  told_ = length;
  thread_.task_runner()->PostTask([this, length] { CatchUp(length); });
}

void FollowingDigest::Restart() {
  told_ = 0;
  thread_.task_runner()->PostTask([this] {
    digest_ = std::make_unique<PackageDigest>();
    hashed_ = 0;
    unreadable_ = false;
  });
}

std::optional<PackageDigest::Result> FollowingDigest::Finish(uint64_t length) {
  std::promise<std::optional<PackageDigest::Result>> done;
  std::future<std::optional<PackageDigest::Result>> result = done.get_future();
  thread_.task_runner()->PostTask([this, length, &done] {
    CatchUp(length);
    if (unreadable_ || hashed_ != length)
      done.set_value(std::nullopt);
    else
      done.set_value(digest_->Finish());
  });
  return result.get();
}

void FollowingDigest::CatchUp(uint64_t length) {
  if (buffer_.empty())
    buffer_.resize(kReadSize);
  while (hashed_ < length && !unreadable_ && !stop_) {
    size_t wanted =
        static_cast<size_t>(std::min<uint64_t>(length - hashed_, kReadSize));
    ssize_t got =
        pread(fd_, buffer_.data(), wanted, static_cast<off_t>(hashed_));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      // Shorter than the writer said: emptied for a restart that is on its
      // way, or unreadable. A restart clears it.
      unreadable_ = true;
      break;
    }
    digest_->Update(buffer_.data(), static_cast<size_t>(got));
    hashed_ += static_cast<uint64_t>(got);
  }
}

}  // namespace talvo
