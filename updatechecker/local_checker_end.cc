/*
 * Listens on a channel link, ignores every message but end-of-transmission, and on that closes the
 * link with the quit callback; destruction stops the link.
 */
#include "updatechecker/local_checker_end.h"

#include "base/logging.h"

namespace talvo {

LocalCheckerEnd::LocalCheckerEnd()
    : link_("IPCThread",
            [this](const ChannelMessage& message) { OnMessageReceived(message); },
            nullptr) {}

LocalCheckerEnd::~LocalCheckerEnd() { link_.Stop(); }

void LocalCheckerEnd::OnMessageReceived(const ChannelMessage& message) {
  if (message.code != kMsgEndOfTransmission) return;
  VLOG(3) << "[AU] Got EOT from Halcyn";
  link_.Close(quit_callback_);
}

}  // namespace talvo
