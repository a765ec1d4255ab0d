/*
 * Checks a downloaded package's signer, moves it into a "ready" folder and runs it as the
 * installer, reporting the outcome to a delegate. Prepare walks through the stages while a Guard
 * records the current stage and exit code; when the guard ends failed and not abandoned, it logs
 * that stage, tells the delegate and cleans the package's folder. MoveIntoReady stages the package
 * in a fresh unique directory and renames that into place, so "ready" only ever appears with the
 * package inside it.
 */
#include "updatechecker/download/package_preparation.h"

#include <system_error>
#include <vector>

#include "base/logging.h"
#include "base/string_util.h"
#include "platform/crypto/authenticode.h"
#include "platform/os/file_system.h"
#include "platform/os/process_launch.h"

namespace talvo {

// Stage texts that the guard passes to the delegate and logs when preparation stops during that
// stage.
const char kStageSignature[] = "Checking signature...";
const char kStageMoving[] = "Moving files around...";
const char kStageReady[] = "Ready...";
const char kStageLaunching[] = "Launching installer...";

namespace {

const char kSigner[] = "Talvo Software AS";
// The installer's own codes for a failed installation.
constexpr int kFailureCodes[] = {7, 8, 12, 13, 42, 49, 57};
constexpr int kUnreadableExitCode = 7;

// Another mount of the same file system (a bind-mounted /tmp) shares its
// device number, yet a rename across the two still fails with EXDEV: that
// failure says "another file system", not "the disk failed".
bool IsCrossDevice(const std::error_code& error) {
  return error == std::errc::cross_device_link;
}

bool Rename(const std::filesystem::path& from,
            const std::filesystem::path& to,
            bool* cross_device = nullptr) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  // When the caller passes |cross_device|, EXDEV is returned without a log line so that the caller
  // can try another place; any other error, or EXDEV without that flag, is logged.
  if (error && cross_device && IsCrossDevice(error)) {
    *cross_device = true;
    return false;
  }
  if (error)
    LOG(ERROR) << "[AU] Couldn't move " << from << " to " << to << ": "
               << error.message();
  return !error;
}

// Keeps "update_client" with everything in it when it holds anything;
// otherwise the whole directory goes.
void CleanUp(const std::filesystem::path& dir) {
  std::error_code error;
  const std::filesystem::path keep = dir / "update_client";
  // symlink_status keeps a link named "update_client" from being kept as the directory; any error
  // during the checks falls through to deleting everything.
  if (std::filesystem::is_directory(
          std::filesystem::symlink_status(keep, error)) &&
      !std::filesystem::is_empty(keep, error) && !error) {
    // Paths are collected first so that deleting entries does not disturb the directory iteration.
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
      if (entry.path() != keep)
        entries.push_back(entry.path());
    for (const auto& entry : entries)
      platform::DeletePathRecursively(entry);
    return;
  }
  platform::DeletePathRecursively(dir);
}

}  // namespace

// Uses the image followed during the download when one is given, otherwise verification reads the
// file itself; the signer must match exactly, and it is cleaned of unsafe display characters
// before logging because it comes from the file.
bool VerifySigner(const std::filesystem::path& path,
                  const platform::SignedImage* image) {
  std::string signer, error;
  bool valid =
      image
          ? platform::VerifyAuthenticodeSignature(path, *image, &signer, &error)
          : platform::VerifyAuthenticodeSignature(path, &signer, &error);
  if (!valid) {
    LOG(ERROR) << "[AU] The package's signature is not valid: " << error;
    return false;
  }
  if (signer != kSigner) {
    LOG(ERROR) << "[AU] The package is signed by \""
               << base::RemoveUnsafeDisplayCharacters(signer) << "\", not by "
               << kSigner;
    return false;
  }
  return true;
}

PackagePreparation::Guard::Guard(std::filesystem::path dir,
                                 bool on_fallback,
                                 PreparerDelegate* delegate)
    : dir_(std::move(dir)), on_fallback_(on_fallback), delegate_(delegate) {}

PackagePreparation::Guard::~Guard() {
  // Only a guard left failed and not abandoned reports anything; success or abandonment leaves the
  // folder untouched.
  if (!failed_ || abandoned_)
    return;
  LOG(ERROR) << "[AU] Package preparation failed at \"" << stage_ << "\"";
  delegate_->OnUpdatePreparationError(on_fallback_, stage_, exit_code_);
  CleanUp(dir_);
}

PackagePreparation::PackagePreparation(PreparerDelegate* delegate,
                                       bool make_default,
                                       bool system_level,
                                       std::function<bool()> run_ending,
                                       std::filesystem::path work_dir)
    : delegate_(delegate),
      make_default_(make_default),
      system_level_(system_level),
      run_ending_(std::move(run_ending)),
      work_dir_(std::move(work_dir)) {}

bool PackagePreparation::MoveIntoReady(const std::filesystem::path& dir,
                                       std::filesystem::path* package,
                                       Guard* guard,
                                       bool* cross_device) {
  const std::filesystem::path ready = dir / "ready";
  std::filesystem::path staging;
  if (!platform::CreateUniqueDirectory(dir, "", &staging))
    return false;
  std::error_code error;
  // symlink_status makes a link named "ready" get moved aside itself instead of being followed.
  if (std::filesystem::exists(std::filesystem::symlink_status(ready, error))) {
    // An earlier "ready" goes whole, through a directory of its own.
    std::filesystem::path old;
    // The old "ready" is renamed into its own directory before deletion, so a half-deleted folder
    // never sits under that name.
    if (!platform::CreateUniqueDirectory(dir, "", &old) ||
        !Rename(ready, old / "ready") ||
        !platform::DeletePathRecursively(old)) {
      return false;
    }
  }
  std::filesystem::path name = package->filename();
  if (!Rename(*package, staging / name, cross_device)) {
    // The rename failed, so the package is still where it was; only the empty staging directory
    // goes.
    platform::DeletePathRecursively(staging);
    return false;
  }
  // From here on, a failure is reported as the Ready stage.
  guard->SetStage(kStageReady);
  if (!Rename(staging, ready))
    return false;
  *package = ready / name;
  return true;
}

bool PackagePreparation::Prepare(std::filesystem::path package,
                                 bool on_fallback,
                                 const platform::SignedImage* image) {
  VLOG(3) << "[AU] Preparing package for installation";
  Guard guard(package.parent_path(), on_fallback, delegate_);

  // A package in the working directory's "ready" or "installing" was
  // checked and moved there before; anywhere else it is checked now.
  const std::filesystem::path parent = package.parent_path();
  // Without a working directory, the parent's parent stands in, so a package already in its own
  // "ready" or "installing" folder is still recognised.
  const std::filesystem::path dir =
      work_dir_.empty() ? parent.parent_path() : work_dir_;
  // Example: with work_dir_ "/w", a package at "/w/ready/p.exe" skips the check and the move and
  // goes straight to launching.
  if (parent != dir / "installing" && parent != dir / "ready") {
    guard.SetStage(kStageSignature);
    if (!VerifySigner(package, image))
      return false;
    guard.SetStage(kStageMoving);
    // Into the working directory, unless that would copy the whole package
    // to another file system (a /tmp in memory, say): then beside it, in
    // its own private folder.
    bool beside =
        work_dir_.empty() || !platform::OnSameFileSystem(parent, work_dir_);
    // OnSameFileSystem can report the same file system for another mount of it, so an EXDEV from
    // the rename still falls back to the folder beside the package.
    bool cross_device = false;
    if (!beside && !MoveIntoReady(work_dir_, &package, &guard, &cross_device)) {
      if (!cross_device)
        return false;
      VLOG(3) << "[AU] The working directory is on another mount than the "
                 "package; it is launched from beside it";
      beside = true;
    }
    if (beside && !MoveIntoReady(parent, &package, &guard))
      return false;
  }

  guard.SetStage(kStageLaunching);
  std::vector<std::string> args;
  if (make_default_)
    args.push_back("--make-vazedu-default");
  if (system_level_)
    args.push_back("--system-level");
  // run_ending_ lets the wait end early; the launch then comes back abandoned while the installer
  // keeps running.
  platform::LaunchResult launch =
      platform::LaunchAndWait(package, args, run_ending_);
  if (launch.abandoned) {
    LOG(ERROR) << "[AU] The run is ending while the installer runs; it is left "
                  "to finish";
    // Abandoning stops the guard from reporting and from deleting a folder the installer may still
    // be using.
    guard.Abandon();
    return false;
  }
  if (!launch.started) {
    LOG(ERROR) << "[AU] Couldn't start the installer: " << launch.error;
    return false;
  }
  // An exit code that cannot be read becomes kUnreadableExitCode, which is listed in
  // kFailureCodes, so it counts as a failure; any code outside that list counts as success.
  int code = launch.exit_code_known ? launch.exit_code : kUnreadableExitCode;
  VLOG(3) << "[AU] The installer ended with " << code;
  for (int failure : kFailureCodes) {
    if (code == failure) {
      // The guard then reports the failure with this code and the launching stage.
      guard.SetExitCode(code);
      return false;
    }
  }
  // Succeed comes first, so the guard stays silent and the delegate hears only OnUpdateReady.
  guard.Succeed();
  delegate_->OnUpdateReady();
  return true;
}

}  // namespace talvo
