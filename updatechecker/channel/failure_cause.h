#ifndef UPDATECHECKER_CHANNEL_FAILURE_CAUSE_H_
#define UPDATECHECKER_CHANNEL_FAILURE_CAUSE_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>

#include "updatechecker/channel/channel_message.h"

namespace talvo {

// Why the check, the download or the preparation failed, as the user is
// told it. Sent after a failure message's flags, with its detail.
enum class FailureCause : int32_t {
  kUnknown = 0,
  kServerUnreachable = 1,
  kCertificateNotTrusted = 2,
  kProxySignInRefused = 3,
  kServerError = 4,  // Detail: the HTTP status.
  kDownloadBrokeOff = 5,
  kPackageNotSaved = 6,
  kChecksumMismatch = 7,
  kWrongSigner = 8,
  kInstallerFailed = 9,  // Detail: the installer's exit code.
  kInstallerNotStarted = 10,
  kUnreadableAnswer = 11,
  kNoPackage = 12,  // The server offered nothing for this computer.
  // The package's disk lacks room. Detail: the KiB still needed; extra:
  // the KiB free; note: the folder. With the part received kept there for
  // a later run, or not.
  kDiskFull = 13,
  kDiskFullPartKept = 14,
  // The server's certificate, for a cause the user can act on.
  kCertificateExpired = 15,
  kCertificateNotYetValid = 16,
  kCertificateOtherHost = 17,
  kLast = kCertificateOtherHost,
};

struct FailureReport {
  // How many parameters a report adds to a message.
  static constexpr size_t kParams = 4;

  FailureReport(FailureCause cause = FailureCause::kUnknown,
                int32_t detail = 0,
                int32_t extra = 0,
                std::string note = std::string())
      : cause(cause), detail(detail), extra(extra), note(std::move(note)) {}

  FailureCause cause;
  int32_t detail;
  int32_t extra;
  std::string note;

  // |message| with the cause and detail added after its flags, and then
  // the numbers |after|.
  ChannelMessage AddedTo(const ChannelMessage& message,
                         std::initializer_list<int32_t> after = {}) const;
  // The report |message| carries from |index| on; kUnknown when it carries
  // none, or a cause this program does not know.
  static FailureReport From(const ChannelMessage& message, size_t index) {
    int32_t cause = message.GetInt(index);
    if (cause < 0 || cause > static_cast<int32_t>(FailureCause::kLast))
      return {};
    const auto* note =
        index + 3 < message.params.size()
            ? std::get_if<std::string>(&message.params[index + 3])
            : nullptr;
    return {static_cast<FailureCause>(cause), message.GetInt(index + 1),
            message.GetInt(index + 2), note ? *note : std::string()};
  }
  bool operator==(const FailureReport& other) const = default;
};

}  // namespace talvo

#endif  // UPDATECHECKER_CHANNEL_FAILURE_CAUSE_H_
