#ifndef UPDATECHECKER_UI_FAILURE_TEXT_H_
#define UPDATECHECKER_UI_FAILURE_TEXT_H_

#include <string>

#include "updatechecker/channel/failure_cause.h"

namespace talvo {

// The line that names the cause under a failure's headline, in the string
// language; empty when the cause is not known.
std::string FailureCauseText(const FailureReport& report);

// The headline of a failed preparation: a refused package is "corrupted";
// one that could not be saved or whose installer failed is not.
int PreparationHeadline(const FailureReport& report);

// |headline_id|'s text, and the cause's line under it when there is one.
std::string FailureText(int headline_id, const FailureReport& report);

}  // namespace talvo

#endif  // UPDATECHECKER_UI_FAILURE_TEXT_H_
