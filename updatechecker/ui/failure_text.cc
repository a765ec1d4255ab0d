#include "updatechecker/ui/failure_text.h"

#include <utility>

#include "base/utf_string_conversions.h"
#include "resources/string_ids.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

namespace talvo {
namespace {

constexpr std::pair<FailureCause, StringId> kCauseTexts[] = {
    {FailureCause::kServerUnreachable, kStringCauseUnreachable},
    {FailureCause::kCertificateNotTrusted, kStringCauseCertificate},
    {FailureCause::kProxySignInRefused, kStringCauseProxySignIn},
    {FailureCause::kServerError, kStringCauseServerError},
    {FailureCause::kDownloadBrokeOff, kStringCauseBrokeOff},
    {FailureCause::kPackageNotSaved, kStringCauseNotSaved},
    {FailureCause::kChecksumMismatch, kStringCauseChecksum},
    {FailureCause::kWrongSigner, kStringCauseWrongSigner},
    {FailureCause::kInstallerFailed, kStringCauseInstallerFailed},
    {FailureCause::kInstallerNotStarted, kStringCauseInstallerNotStarted},
    {FailureCause::kUnreadableAnswer, kStringCauseUnreadableAnswer},
    {FailureCause::kNoPackage, kStringCauseNoPackage},
};

}  // namespace

std::string FailureCauseText(const FailureReport& report) {
  for (const auto& [cause, id] : kCauseTexts) {
    if (cause == report.cause) {
      return RcL10nHandler::GetInstance()->GetUtf8String(
          id, {base::UTF8ToUTF16(std::to_string(report.detail))});
    }
  }
  return std::string();
}

int PreparationHeadline(const FailureReport& report) {
  return report.cause == FailureCause::kPackageNotSaved
             ? kStringInstallFailed
             : kStringPackageCorrupted;
}

std::string FailureText(int headline_id, const FailureReport& report) {
  std::string text = RcL10nHandler::GetInstance()->GetUtf8String(headline_id);
  std::string cause = FailureCauseText(report);
  return cause.empty() ? text : text + "\n" + cause;
}

}  // namespace talvo
