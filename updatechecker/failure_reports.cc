/*
 * Turns the failures of an update check, a package download and a package's preparation into
 * FailureReports, each naming a FailureCause and, where known, a status, amounts in KiB or a
 * folder. Request failures share one mapping; what it cannot name is settled by its caller: an
 * unreadable answer for a check, a broken-off download for a transfer.
 */
#include "updatechecker/failure_reports.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace talvo {
namespace {

// The causes a request can name itself; anything else is left to the
// caller.
std::optional<FailureReport> ReportRequestFailure(
    const RequestFailure& failure) {
  using Kind = RequestFailure::Kind;
  switch (failure.kind) {
    case Kind::kUnreachable:
      return FailureReport{FailureCause::kServerUnreachable};
    case Kind::kUntrustedCertificate:
      return FailureReport{FailureCause::kCertificateNotTrusted};
    case Kind::kCertificateExpired:
      return FailureReport{FailureCause::kCertificateExpired};
    case Kind::kCertificateNotYetValid:
      return FailureReport{FailureCause::kCertificateNotYetValid};
    case Kind::kCertificateOtherHost:
      return FailureReport{FailureCause::kCertificateOtherHost};
    case Kind::kProxySignIn:
      return FailureReport{FailureCause::kProxySignInRefused};
    case Kind::kServerStatus:
      return FailureReport{FailureCause::kServerError, failure.status};
    case Kind::kBrokeOff:
    case Kind::kNone:
    case Kind::kCancelled:
    case Kind::kOther:
      return std::nullopt;
  }
  // Reached only for a kind outside the enumerators.
  return std::nullopt;
}

// A read-only disk names no amounts.
FailureReport ReportMissingSpace(const MissingSpace& space) {
  if (space.folder.empty())
    return {FailureCause::kPackageNotSaved};
  // Amounts go out in KiB: 3000000 bytes needed becomes 2929.
  return {space.part_kept ? FailureCause::kDiskFullPartKept
                          : FailureCause::kDiskFull,
          Kibibytes(space.needed), Kibibytes(space.available), space.folder};
}

}  // namespace

int32_t Kibibytes(uint64_t bytes) {
  // Rounds down and clamps at the int32 maximum, so 1536 bytes gives 1 and about 2 TiB or more
  // gives 2147483647.
  return static_cast<int32_t>(
      std::min<uint64_t>(bytes / 1024, std::numeric_limits<int32_t>::max()));
}

FailureReport ReportCheckFailure(const RequestFailure& failure) {
  if (auto report = ReportRequestFailure(failure))
    return *report;
  // kNone means the request itself succeeded, so the check failed on what came back.
  if (failure.kind == RequestFailure::Kind::kNone)
    return {FailureCause::kUnreadableAnswer};
  // Any other kind gives the default report.
  return {};
}

FailureReport ReportDownloadFailure(const DownloadFailure& failure) {
  switch (failure.kind) {
    case DownloadFailure::Kind::kTransfer:
      // A transfer failure the request can name keeps that cause; a broken, cancelled or other one
      // becomes a broken-off download.
      return ReportRequestFailure(failure.request)
          .value_or(FailureReport{FailureCause::kDownloadBrokeOff});
    case DownloadFailure::Kind::kNotSaved:
      return {FailureCause::kPackageNotSaved};
    case DownloadFailure::Kind::kDiskFull:
      return ReportMissingSpace(failure.space);
    case DownloadFailure::Kind::kChecksum:
      return {FailureCause::kChecksumMismatch};
    case DownloadFailure::Kind::kOther:
      return {};
  }
  return {};
}

FailureReport ReportPreparationFailure(const std::string& stage,
                                       std::optional<int> exit_code) {
  if (stage == kStageSignature)
    return {FailureCause::kWrongSigner};
  // The launching stage tells an installer that ran and exited, carrying its exit code, from one
  // that never started.
  if (stage == kStageLaunching) {
    if (exit_code)
      return {FailureCause::kInstallerFailed, *exit_code};
    return {FailureCause::kInstallerNotStarted};
  }
  // Moving the package into place failed: the disk is the cause.
  return {FailureCause::kPackageNotSaved};
}

}  // namespace talvo
