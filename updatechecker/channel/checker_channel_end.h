#ifndef UPDATECHECKER_CHANNEL_CHECKER_CHANNEL_END_H_
#define UPDATECHECKER_CHANNEL_CHECKER_CHANNEL_END_H_

#include "updatechecker/channel/socket_channel_end.h"

namespace talvo {

// The checker's end of the channel, "IPCThread", the pipe's client: the
// peer's end of transmission finalises it, which ends the run.
class CheckerChannelEnd : public SocketChannelEnd {
 public:
  CheckerChannelEnd();

 private:
  void OnMessage(const ChannelMessage& message);
};

}  // namespace talvo

#endif  // UPDATECHECKER_CHANNEL_CHECKER_CHANNEL_END_H_
