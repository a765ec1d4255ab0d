#ifndef UPDATECHECKER_FAILURE_REPORTS_H_
#define UPDATECHECKER_FAILURE_REPORTS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "updatechecker/channel/failure_cause.h"
#include "updatechecker/download/preparer_delegate.h"
#include "updatechecker/net/request_failure.h"

namespace talvo {

// What the user is told of a failed update check: a request that went
// through failed on its answer.
FailureReport ReportCheckFailure(const RequestFailure& failure);
// Of a download that failed on every mirror, from its last attempt.
// A size as the channel carries it: whole KiB, up to 2 TiB.
int32_t Kibibytes(uint64_t bytes);

FailureReport ReportDownloadFailure(const DownloadFailure& failure);
// Of a preparation that failed at |stage|.
FailureReport ReportPreparationFailure(const std::string& stage,
                                       std::optional<int> exit_code);

}  // namespace talvo

#endif  // UPDATECHECKER_FAILURE_REPORTS_H_
