#ifndef UPDATECHECKER_CHANNEL_CHANNEL_END_H_
#define UPDATECHECKER_CHANNEL_CHANNEL_END_H_

#include <functional>
#include <string>
#include <utility>

#include "updatechecker/channel/channel_message.h"

namespace talvo {

// One end of the message channel between the checker and its peer. Each end
// does its channel work on a thread of its own; PostMessage only posts.
class ChannelEnd {
 public:
  virtual ~ChannelEnd() = default;

  virtual void SetChannelName(const std::string& name) = 0;
  // Run when the end finalises (the peer ended the conversation).
  virtual void SetQuitCallback(std::function<void()> callback) = 0;
  // False when the end's pipe could not be made: the run cannot go on.
  virtual bool Start() = 0;
  virtual void Stop() = 0;

  // Callable from any thread; messages leave in posting order.
  void PostMessage(ChannelMessageCode code);
  void PostMessage(ChannelMessageCode code, const std::string& text);
  void PostMessage(ChannelMessageCode code, const char* text) {
    PostMessage(code, std::string(text));
  }
  void PostMessage(ChannelMessageCode code, int32_t value);
  void PostMessage(ChannelMessageCode code, bool flag);
  void PostMessage(ChannelMessageCode code, bool first, bool second);
  void PostMessage(ChannelMessage message) {
    PostChannelMessage(std::move(message));
  }

 protected:
  virtual void PostChannelMessage(ChannelMessage message) = 0;
};

}  // namespace talvo

#endif  // UPDATECHECKER_CHANNEL_CHANNEL_END_H_
