#include "updatechecker/download/preparer_impl.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <unistd.h>

#include "base/command_line.h"
#include "base/logging.h"
#include "base/string_number_conversions.h"
#include "base/string_util.h"
#include "base/switches.h"
#include "platform/os/file_system.h"
#include "updatechecker/download/package_location.h"
#include "updatechecker/download/package_preparation.h"
#include "updatechecker/net/result_codes.h"

namespace talvo {

PreparerImpl::PreparerImpl(Network* network, PreparerDelegate* delegate)
    : network_(network), delegate_(delegate) {}

PreparerImpl::~PreparerImpl() = default;

void PreparerImpl::InitFromCommandLine() {
  base::CommandLine* command_line = base::CommandLine::ForCurrentProcess();
  if (!command_line)
    return;
  download_dir_ = command_line->GetSwitchValuePath(switches::kDownloadDir);
  install_dir_ = command_line->GetSwitchValuePath(switches::kInstallDir);
  // Once the log is open, so a refused or tidied cache leaves its lines.
  if (cache_ && cache_->Open())
    cache_->Tidy(cache_limits_);
}

void PreparerImpl::UseDownloadCache(const std::filesystem::path& root,
                                    const DownloadCache::Limits& limits) {
  cache_ = std::make_unique<DownloadCache>(root);
  cache_limits_ = limits;
}

std::filesystem::path PreparerImpl::DirectoryFor(
    const MirrorDescription& mirror) {
  std::filesystem::path folder =
      cache_ ? cache_->Acquire(mirror.checksum) : std::filesystem::path();
  return folder.empty() ? download_dir_ : folder;
}

Preparer::DownloadResult PreparerImpl::Fail(bool use_fallback,
                                            DownloadFailure::Kind kind) {
  return Fail(use_fallback, DownloadFailure{kind, {}, {}});
}

Preparer::DownloadResult PreparerImpl::Fail(bool use_fallback,
                                            const DownloadFailure& failure) {
  target_.reset();
  delegate_->OnDownloadError(use_fallback, failure);
  return kErrorReported;
}

Preparer::DownloadResult PreparerImpl::Download(
    const PackageDescription& package,
    std::filesystem::path* path,
    bool use_fallback) {
  VLOG(3) << "[AU] Download start";
  if (download_dir_.empty()) {
    VLOG(3) << "[AU] Empty download location.";
    return kNoLocation;
  }
  delegate_->OnDownloadStarted();

  std::filesystem::path paths[2];
  uint64_t present[2] = {0, 0};
  PackageState states[2] = {kNone, kNone};
  for (int mirror = use_fallback ? 1 : 0; mirror <= 1; ++mirror) {
    states[mirror] = CheckExistingPackage(package, mirror == 1, &paths[mirror],
                                          &present[mirror]);
    if (states[mirror] == kComplete) {
      *path = paths[mirror];
      delegate_->OnDownloadFinished();
      return kDownloaded;
    }
  }

  // The fallback is taken over when it misses fewer bytes than the primary.
  if (!use_fallback && states[1] == kPartial &&
      static_cast<uint32_t>(package.fallback.size - present[1]) <
          static_cast<uint32_t>(package.primary.size - present[0])) {
    use_fallback = true;
  }
  int chosen = use_fallback ? 1 : 0;
  const MirrorDescription& mirror = chosen ? package.fallback : package.primary;
  // A refused file name has no path; the refusal is logged already.
  if (paths[chosen].empty())
    return Fail(use_fallback, DownloadFailure::Kind::kOther);
  expected_size_ = mirror.size;
  std::error_code error;
  std::filesystem::create_directories(paths[chosen].parent_path(), error);

  uint64_t kept = states[chosen] == kPartial ? present[chosen] : 0;
  if (auto refusal = CheckSpace(paths[chosen], mirror.size, kept))
    return Fail(use_fallback, *refusal);

  // A partial file grows; a new one must really be new.
  target_.reset(fopen(paths[chosen].c_str(),
                      states[chosen] == kPartial ? "r+be" : "wbxe"));
  if (!target_ || fseek(target_.get(), 0, SEEK_END) != 0) {
    int error = errno;
    LOG(ERROR) << "[AU] Coudn't create/open target file";
    return Fail(use_fallback, WriteFailure(paths[chosen], error, kept));
  }
  // Each piece goes to disk as it arrives (they are large already), so a
  // run that is killed leaves every byte it received for the next one.
  setvbuf(target_.get(), nullptr, _IONBF, 0);
  file_length_ = states[chosen] == kPartial ? present[chosen] : 0;
  if (auto failure =
          Transfer(mirror, paths[chosen], states[chosen], present[chosen])) {
    digest_.reset();
    if (states[chosen] == kPartial &&
        ShouldDiscardPart(paths[chosen], present[chosen], *failure)) {
      target_.reset();
      platform::DeletePathRecursively(paths[chosen]);
    }
    return Fail(use_fallback, *failure);
  }
  failed_resume_.reset();

  // A full disk may show only here; what was written stays for a resume.
  if (fclose(target_.release()) != 0) {
    int error = errno;
    LOG(ERROR) << "[AU] Couldn't write the package file";
    return Fail(use_fallback, WriteFailure(paths[chosen], error, file_length_));
  }
  std::optional<PackageDigest::Result> digest = digest_->Finish(file_length_);
  digest_.reset();
  if (!digest) {
    LOG(ERROR) << "[AU] Couldn't read the package file back";
    return Fail(use_fallback, DownloadFailure::Kind::kNotSaved);
  }
  std::string expected = base::ToLowerASCII(mirror.checksum);
  if (digest->checksum != expected) {
    LOG(ERROR) << "[AU] Wrong checksum! Expected: " << expected
               << " got: " << digest->checksum;
    platform::DeletePathRecursively(paths[chosen]);
    return Fail(use_fallback, DownloadFailure::Kind::kChecksum);
  }
  KeepImage(paths[chosen], std::move(digest->image));
  *path = paths[chosen];
  delegate_->OnDownloadFinished();
  return kDownloaded;
}

PreparerImpl::PackageState PreparerImpl::CheckExistingPackage(
    const PackageDescription& package,
    bool fallback,
    std::filesystem::path* path,
    uint64_t* size) {
  const MirrorDescription& mirror =
      fallback ? package.fallback : package.primary;
  *size = 0;
  path->clear();
  std::string name, refused;
  if (!PackageLocation::FileName(package.version, mirror, &name, &refused)) {
    LOG(ERROR) << "[AU] Refusing the " << (fallback ? "fallback" : "primary")
               << " package: its file name or version \"" << refused
               << "\" could name a file outside the package directory";
    return kNone;
  }
  bool present = false;
  std::filesystem::path directory = DirectoryFor(mirror);
  bool in_cache = directory != download_dir_;
  PackageLocation location(directory, install_dir_);
  // Nothing in the cache counts as prepared: it is checked like a download.
  *path = location.Find(name, &present, /*only_here=*/in_cache);
  // A package in "ready" or "installing" is launched without a second signer
  // check, so only a complete one may stay there: fresh bytes never land in
  // those directories.
  bool prepared_place = path->parent_path() != location.directory();
  if (present) {
    std::error_code error;
    uint64_t present_size = std::filesystem::file_size(*path, error);
    if (error)
      present_size = 0;
    // Only a file of the full size can be the package; a shorter one is
    // read by the download's digest, beside the transfer of the rest.
    // An empty file holds nothing to resume: it is made afresh.
    if (!error && present_size > 0 && present_size < mirror.size &&
        !prepared_place) {
      VLOG(3) << "[AU] The partial package is already there: " << present_size
              << " out of " << mirror.size;
      *size = present_size;
      return kPartial;
    }
    PackageDigest digest;
    std::string checksum =
        !error && present_size == mirror.size && digest.UpdateFromFile(*path)
            ? digest.PeekChecksum()
            : std::string();
    if (!checksum.empty() && checksum == base::ToLowerASCII(mirror.checksum)) {
      VLOG(3) << "[AU] The package is already there. Nothing to download";
      KeepImage(*path, digest.Finish().image);
      *size = present_size;
      return kComplete;
    }
    platform::DeletePathRecursively(*path);
    *path = location.directory() / name;
  }
  VLOG(3) << "[AU] No package exists.";
  return kNone;
}

std::optional<DownloadFailure> PreparerImpl::Transfer(
    const MirrorDescription& mirror,
    const std::filesystem::path& path,
    PackageState state,
    uint64_t present) {
  digest_primed_ = false;
  write_failed_ = false;
  range_pending_ = false;
  range_refused_ = false;
  NetworkRequest request;
  write_offset_ = 0;
  digest_ = FollowingDigest::Start(path);
  if (!digest_) {
    LOG(ERROR) << "[AU] Couldn't read the package file";
    return DownloadFailure{DownloadFailure::Kind::kNotSaved, {}, {}};
  }
  if (state == kPartial) {
    // The part on disk is hashed on the digest's thread while the rest
    // arrives.
    digest_->Grew(present);
    request.headers.push_back({"Range", "bytes=" + std::to_string(present) +
                                            "-" +
                                            std::to_string(expected_size_)});
    digest_primed_ = true;
    range_pending_ = true;
  }
  uint16_t status = 0;
  if (network_->SendRequest(mirror.url, Network::kGet, request, this,
                            &status) != AU_OK) {
    if (write_failed_) {
      target_.reset();
      return WriteFailure(path, write_error_, file_length_);
    }
    RequestFailure failure = network_->GetLastFailure();
    if (failure.IsCertificate())
      LOG(ERROR) << "[AU] The server's certificate was refused: "
                 << mirror.url.ForLog();
    else
      LOG(ERROR) << "[AU] Couldn't connect to: " << mirror.url.ForLog();
    return DownloadFailure{DownloadFailure::Kind::kTransfer, failure, {}};
  }
  // A resumed request that the server answered whole was taken as fresh.
  uint16_t expected = digest_primed_ ? 206 : 200;
  if (status != expected) {
    LOG(ERROR) << "[AU] " << mirror.url.ForLog() << " replied with " << status
               << "Expected: " << expected;
    return DownloadFailure{
        DownloadFailure::Kind::kTransfer, network_->GetLastFailure(), {}};
  }
  return std::nullopt;
}

void PreparerImpl::Reset() {
  content_range_start_.reset();
  if (digest_primed_)
    return;
  if (digest_)
    digest_->Restart();
  write_offset_ = 0;
}

void PreparerImpl::OnIdle() {
  // The same figures again, later: the estimate of the time left falls
  // with the rate instead of standing at what it was before the silence.
  if (target_ && !range_pending_ && expected_size_ > 0)
    delegate_->OnDownloadProgress(file_length_, expected_size_);
}

void PreparerImpl::OnHeaderData(const std::vector<uint8_t>& line) {
  std::string text(line.begin(), line.end());
  // Each response of a redirect or a proxy's challenge has its own headers.
  if (text.starts_with("HTTP/")) {
    content_range_start_.reset();
    return;
  }
  const std::string name = "content-range:";
  if (text.size() < name.size() ||
      base::ToLowerASCII(text.substr(0, name.size())) != name)
    return;
  // "bytes FIRST-LAST/TOTAL"; anything else starts nowhere.
  std::string trimmed =
      base::TrimWhitespaceASCII(std::string_view(text).substr(name.size()));
  std::string_view value = trimmed;
  const std::string_view unit = "bytes ";
  if (!value.starts_with(unit))
    return;
  value.remove_prefix(unit.size());
  uint64_t first = 0;
  size_t dash = value.find('-');
  if (dash != std::string_view::npos &&
      base::StringToUint64(value.substr(0, dash), &first))
    content_range_start_ = first;
}

bool PreparerImpl::TakeResumedBody(long status) {
  range_pending_ = false;
  if (status == 200) {
    // The server ignores ranges and sends the whole file: it is taken as a
    // fresh download, from byte 0 with fresh digests, not appended.
    VLOG(3) << "[AU] The server sends the whole package instead of the rest; "
               "the download starts again from its first byte";
    if (ftruncate(fileno(target_.get()), 0) != 0 ||
        fseek(target_.get(), 0, SEEK_SET) != 0) {
      LOG(ERROR) << "[AU] Couldn't empty the partial package";
      write_failed_ = true;
      return false;
    }
    file_length_ = 0;
    digest_primed_ = false;
    Reset();
    return true;
  }
  if (content_range_start_ != file_length_) {
    LOG(ERROR) << "[AU] The server's range does not continue the partial "
                  "package at byte "
               << file_length_ << "; the part is discarded";
    range_refused_ = true;
    return false;
  }
  return true;
}

std::optional<DownloadFailure> PreparerImpl::CheckSpace(
    const std::filesystem::path& path,
    uint64_t size,
    uint64_t present) {
  std::optional<platform::FileSystemSpace> space =
      platform::GetFileSystemSpace(path.parent_path());
  uint64_t needed = size - std::min(size, present);
  if (!space || space->available >= needed)
    return std::nullopt;
  return DiskFull(path, needed, present);
}

DownloadFailure PreparerImpl::WriteFailure(const std::filesystem::path& path,
                                           int error,
                                           uint64_t present) {
  LOG(ERROR) << "[AU] Couldn't write the package in " << path.parent_path()
             << ": " << std::system_category().message(error);
  if (error == ENOSPC || error == EDQUOT)
    return DiskFull(path, expected_size_ - std::min(expected_size_, present),
                    present);
  if (error == EROFS)
    return DownloadFailure{DownloadFailure::Kind::kDiskFull, {}, {}};
  return DownloadFailure{DownloadFailure::Kind::kNotSaved, {}, {}};
}

DownloadFailure PreparerImpl::DiskFull(const std::filesystem::path& path,
                                       uint64_t needed,
                                       uint64_t present) {
  std::filesystem::path folder = path.parent_path();
  std::optional<platform::FileSystemSpace> space =
      platform::GetFileSystemSpace(folder);
  MissingSpace missing{needed, space ? space->available : 0, folder.string(),
                       present > 0};
  LOG(ERROR) << "[AU] The package needs " << needed << " more bytes, but only "
             << missing.available << " are free in " << folder;
  // Freeing space cannot make room for more than the whole file system.
  if (present > 0 && space && expected_size_ > space->capacity) {
    target_.reset();
    platform::DeletePathRecursively(path);
    missing.part_kept = false;
    LOG(ERROR) << "[AU] The package is larger than its whole file system; "
                  "the part received is deleted";
  }
  return DownloadFailure{DownloadFailure::Kind::kDiskFull, {}, missing};
}

bool PreparerImpl::ShouldDiscardPart(const std::filesystem::path& path,
                                     uint64_t from,
                                     const DownloadFailure& failure) {
  if (write_failed_)
    return false;  // The disk's fault: the part stays for the next run.
  if (range_refused_)
    return true;
  if (failed_resume_ && failed_resume_->path == path &&
      failed_resume_->from == from && failed_resume_->failure == failure &&
      file_length_ == from) {
    LOG(ERROR) << "[AU] Resuming the partial package failed twice in a row "
                  "the same way; the part is discarded";
    failed_resume_.reset();
    return true;
  }
  failed_resume_ = FailedResume{path, from, failure};
  return false;
}

bool PreparerImpl::OnBodyData(std::span<const uint8_t> data) {
  long status = network_->GetResponseCode();
  if (status > 206)
    return true;  // The body of a 407 and the like.
  if (!target_)
    return false;
  if (range_pending_ && !TakeResumedBody(status))
    return false;
  write_offset_ = file_length_;
  // More than the mirror's size can never verify; it would only fill the
  // disk.
  if (write_offset_ + data.size() > expected_size_) {
    LOG(ERROR) << "[AU] The server sent more than the expected "
               << expected_size_ << " bytes; the transfer is stopped";
    return false;
  }
  if (fwrite(data.data(), 1, data.size(), target_.get()) != data.size()) {
    write_error_ = errno;
    write_failed_ = true;
    return false;
  }
  file_length_ += data.size();
  delegate_->OnDownloadProgress(write_offset_ + data.size(), expected_size_);
  digest_->Grew(file_length_);
  return true;
}

void PreparerImpl::KeepImage(const std::filesystem::path& path,
                             std::optional<platform::SignedImage> image) {
  image_path_ = path;
  image_ = std::move(image);
}

void PreparerImpl::Prepare(const std::filesystem::path& path,
                           bool on_fallback) {
  std::optional<platform::SignedImage> image;
  if (path == image_path_)
    image = std::move(image_);
  image_.reset();
  image_path_.clear();
  bool installed = PackagePreparation(
                       delegate_, make_default_, system_level_,
                       [this] { return cancelled_.load(); }, download_dir_)
                       .Prepare(path, on_fallback, image ? &*image : nullptr);
  // An installed package is not kept.
  if (installed && cache_)
    cache_->RemoveAcquired();
}

}  // namespace talvo
