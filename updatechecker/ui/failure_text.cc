/*
 * Turns a FailureReport into localized text. A table maps each cause to a string id, and
 * CauseValues supplies the placeholders that string fills in: amounts in the progress line's
 * units, today's date, or the numeric detail. FailureText puts the cause line under a headline and
 * leaves it out when the table has no entry. PreparationHeadline picks the headline for a failed
 * preparation.
 */
#include "updatechecker/ui/failure_text.h"

#include <time.h>

#include <utility>
#include <vector>

#include "base/utf_string_conversions.h"
#include "resources/string_ids.h"
#include "updatechecker/ui/download_figures.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

namespace talvo {
namespace {

// A cause missing from this table, such as that of a default FailureReport, gets no cause line.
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
    {FailureCause::kDiskFull, kStringCauseDiskFull},
    {FailureCause::kDiskFullPartKept, kStringCauseDiskFullPartKept},
    {FailureCause::kCertificateExpired, kStringCauseCertificateExpired},
    {FailureCause::kCertificateNotYetValid, kStringCauseCertificateNotYetValid},
    {FailureCause::kCertificateOtherHost, kStringCauseCertificateOtherHost},
};

// |kib| with its unit, as the progress line writes amounts.
std::u16string Amount(int32_t kib) {
  // The unit follows this amount alone; for example, 25600 KiB is 26,214,400 bytes, written "26.2
  // MB".
  DownloadFigures::Unit unit = DownloadFigures::UnitFor(kib);
  return base::UTF8ToUTF16(DownloadFigures::AmountText(kib, unit) + " " +
                           RcL10nHandler::GetInstance()->GetUtf8String(
                               DownloadFigures::UnitStringId(unit)));
}

// Today, as the computer's clock has it: a wrong clock is the usual cause
// of a certificate that reads as expired or not yet valid.
std::u16string Today() {
  // Returns empty when the local time cannot be had or the date does not fit; YYYY-MM-DD and its
  // terminator fit in 16 bytes.
  time_t now = time(nullptr);
  struct tm local = {};
  char text[16] = {};
  if (!localtime_r(&now, &local) ||
      strftime(text, sizeof(text), "%Y-%m-%d", &local) == 0)
    return std::u16string();
  return base::UTF8ToUTF16(text);
}

// What the cause's text fills in.
std::vector<std::u16string> CauseValues(const FailureReport& report) {
  // For a full disk the values are the needed amount, the free amount and the note; for
  // certificate dates, today's date; for any other cause, the detail in decimal.
  switch (report.cause) {
    case FailureCause::kDiskFull:
    case FailureCause::kDiskFullPartKept:
      return {Amount(report.detail), Amount(report.extra),
              base::UTF8ToUTF16(report.note)};
    case FailureCause::kCertificateExpired:
    case FailureCause::kCertificateNotYetValid:
      return {Today()};
    default:
      // For example, a server error with detail 404 fills in "404".
      return {base::UTF8ToUTF16(std::to_string(report.detail))};
  }
}

}  // namespace

std::string FailureCauseText(const FailureReport& report) {
  // The first entry for the cause decides its text.
  for (const auto& [cause, id] : kCauseTexts) {
    if (cause == report.cause) {
      return RcL10nHandler::GetInstance()->GetUtf8String(id,
                                                         CauseValues(report));
    }
  }
  return std::string();
}

int PreparationHeadline(const FailureReport& report) {
  // Only kPackageNotSaved gets the install-failed headline; every other cause reads as a corrupted
  // package.
  return report.cause == FailureCause::kPackageNotSaved
             ? kStringInstallFailed
             : kStringPackageCorrupted;
}

std::string FailureText(int headline_id, const FailureReport& report) {
  std::string text = RcL10nHandler::GetInstance()->GetUtf8String(headline_id);
  std::string cause = FailureCauseText(report);
  // The cause goes on its own line under the headline; without one the headline stands alone.
  return cause.empty() ? text : text + "\n" + cause;
}

}  // namespace talvo
