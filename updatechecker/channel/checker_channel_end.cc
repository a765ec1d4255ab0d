#include "updatechecker/channel/checker_channel_end.h"

#include "base/logging.h"

namespace talvo {

CheckerChannelEnd::CheckerChannelEnd()
    : SocketChannelEnd(
          "IPCThread",
          Mode::kClient,
          [this](const ChannelMessage& message) { OnMessage(message); }) {}

void CheckerChannelEnd::OnMessage(const ChannelMessage& message) {
  if (message.code != kMsgEndOfTransmission)
    return;
  VLOG(3) << "[AU] Got EOT from Halcyn";
  Finalize();  // A second one after the first changes nothing.
}

}  // namespace talvo
