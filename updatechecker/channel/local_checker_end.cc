#include "updatechecker/channel/local_checker_end.h"

#include "base/logging.h"

namespace talvo {

LocalCheckerEnd::LocalCheckerEnd()
    : link_("IPCThread",
            [this](const ChannelMessage& message) { OnMessageReceived(message); },
            nullptr) {}

LocalCheckerEnd::~LocalCheckerEnd() { link_.Stop(); }

void LocalCheckerEnd::OnMessageReceived(const ChannelMessage& message) {
  // A second end of transmission queued behind the first must not quit twice.
  if (message.code != kMsgEndOfTransmission || finalizing_) return;
  finalizing_ = true;
  VLOG(3) << "[AU] Got EOT from Halcyn";
  link_.Close(quit_callback_);
}

}  // namespace talvo
