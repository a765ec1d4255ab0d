#ifndef UPDATECHECKER_DOWNLOAD_PREPARER_IMPL_H_
#define UPDATECHECKER_DOWNLOAD_PREPARER_IMPL_H_

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/crypto/authenticode_image_digest.h"
#include "updatechecker/download/download_cache.h"
#include "updatechecker/download/following_digest.h"
#include "updatechecker/download/package_digest.h"
#include "updatechecker/download/preparer.h"
#include "updatechecker/download/preparer_delegate.h"
#include "updatechecker/net/network.h"
#include "updatechecker/net/network_listener.h"

namespace talvo {

// Fetches the package the server described into the download directory,
// reusing or resuming what an earlier run left, checks it against its
// SHA-256 checksum while the bytes arrive, and then prepares and launches
// it. Each byte is read once: the signature check uses the hash taken on
// the way. Runs on the main thread; every failure is reported once to the
// delegate, which owns the retries.
class PreparerImpl : public Preparer, public NetworkListener {
 public:
  enum PackageState { kComplete = 0, kPartial = 1, kNone = 2 };

  PreparerImpl(Network* network, PreparerDelegate* delegate);
  ~PreparerImpl() override;

  // Preparer:
  void InitFromCommandLine() override;
  DownloadResult Download(const PackageDescription& package,
                          std::filesystem::path* path,
                          bool use_fallback) override;
  void Prepare(const std::filesystem::path& path, bool on_fallback) override;
  void SetMakeDefault(bool make_default) override {
    make_default_ = make_default;
  }
  void SetSystemLevel(bool system_level) override {
    system_level_ = system_level;
  }
  void Cancel() override { cancelled_ = true; }

  // Downloads go into the user's download cache at |root| (opened and
  // tidied to |limits| by InitFromCommandLine) rather than the download
  // directory, so that the next run
  // resumes what this one leaves; the download directory still gets what
  // the cache refuses and the prepared package.
  void UseDownloadCache(const std::filesystem::path& root,
                        const DownloadCache::Limits& limits = {});

  // What lies on disk for one mirror: its path and present size. A full-size
  // file that does not match is deleted; a shorter one is a part to resume,
  // whose bytes the download's digest reads beside the transfer.
  PackageState CheckExistingPackage(const PackageDescription& package,
                                    bool fallback,
                                    std::filesystem::path* path,
                                    uint64_t* size);

  // NetworkListener:
  void OnHeaderData(const std::vector<uint8_t>& line) override;
  bool OnBodyData(std::span<const uint8_t> data) override;
  void Reset() override;
  void OnIdle() override;

 private:
  struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
  };

  // Into |path|, resuming a kPartial one of |present| bytes. Null when the
  // bytes came as they should, else why not.
  std::optional<DownloadFailure> Transfer(const MirrorDescription& mirror,
                                          const std::filesystem::path& path,
                                          PackageState state,
                                          uint64_t present);
  // On the first piece of a resumed request's body: a 200 restarts the
  // file from byte 0, a 206 must start where the file ends. False refuses
  // the body.
  bool TakeResumedBody(long status);
  // True when the part at |path|, resumed from |from|, is to be deleted
  // after |failure|: its range was refused, or it failed the same way from
  // the same place twice in a row.
  bool ShouldDiscardPart(const std::filesystem::path& path,
                         uint64_t from,
                         const DownloadFailure& failure);
  // Null when the file system holding |path| has room for the |size|
  // bytes of a package of which |present| are there, else the failure.
  std::optional<DownloadFailure> CheckSpace(const std::filesystem::path& path,
                                            uint64_t size,
                                            uint64_t present);
  // Why writing the package at |path|, of which |present| bytes are there,
  // failed with |error| (an errno value): a full or read-only disk is the
  // user's to mend, anything else may pass.
  DownloadFailure WriteFailure(const std::filesystem::path& path,
                               int error,
                               uint64_t present);
  // The disk cannot take the |needed| bytes: a part that could never fit
  // is deleted, any other stays for a run after space is freed.
  DownloadFailure DiskFull(const std::filesystem::path& path,
                           uint64_t needed,
                           uint64_t present);
  // Reports the failed attempt; always kErrorReported.
  DownloadResult Fail(bool use_fallback, DownloadFailure::Kind kind);
  DownloadResult Fail(bool use_fallback, const DownloadFailure& failure);
  // Where |mirror|'s package is downloaded: its folder of the download
  // cache, else the download directory.
  std::filesystem::path DirectoryFor(const MirrorDescription& mirror);
  // Keeps what the digest followed of the package at |path| for its
  // signature check.
  void KeepImage(const std::filesystem::path& path,
                 std::optional<platform::SignedImage> image);

  Network* network_;
  PreparerDelegate* delegate_;
  std::filesystem::path download_dir_;
  std::unique_ptr<DownloadCache> cache_;
  DownloadCache::Limits cache_limits_;
  std::filesystem::path install_dir_;
  std::unique_ptr<FILE, FileCloser> target_;
  uint64_t expected_size_ = 0;
  // Both digests of the file being written, taken beside the transfer.
  std::unique_ptr<FollowingDigest> digest_;
  // The package last downloaded or found complete, as its bytes went by.
  std::filesystem::path image_path_;
  std::optional<platform::SignedImage> image_;
  uint64_t write_offset_ = 0;
  uint64_t file_length_ = 0;  // Of |target_|, written bytes included.
  bool digest_primed_ = false;
  // The request asked for the rest of a partial file; its body is not
  // judged yet.
  bool range_pending_ = false;
  // Where the current response's Content-Range starts, when it has one.
  std::optional<uint64_t> content_range_start_;
  // A 206 that does not continue the file.
  bool range_refused_ = false;
  // The last failed resume, to tell one that cannot get anywhere.
  struct FailedResume {
    std::filesystem::path path;
    uint64_t from = 0;
    DownloadFailure failure;
  };
  std::optional<FailedResume> failed_resume_;
  // Set when the body was refused for the file's sake, not the server's,
  // with the write's errno.
  bool write_failed_ = false;
  int write_error_ = 0;
  bool make_default_ = false;
  bool system_level_ = false;
  std::atomic<bool> cancelled_{false};
};

}  // namespace talvo

#endif  // UPDATECHECKER_DOWNLOAD_PREPARER_IMPL_H_
