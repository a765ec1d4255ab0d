/*
 * Builds a ChannelMessage from a code and zero, one or two parameters, kept in the order given,
 * and hands it to PostChannelMessage, which each kind of end implements.
 */
#include "updatechecker/channel/channel_end.h"

namespace talvo {

void ChannelEnd::PostMessage(ChannelMessageCode code) {
  // No parameters: ToString then prints the bare code, e.g. 9.
  PostChannelMessage(ChannelMessage{code, {}});
}

void ChannelEnd::PostMessage(ChannelMessageCode code, const std::string& text) {
  PostChannelMessage(ChannelMessage{code, {text}});
}

void ChannelEnd::PostMessage(ChannelMessageCode code, int32_t value) {
  PostChannelMessage(ChannelMessage{code, {value}});
}

void ChannelEnd::PostMessage(ChannelMessageCode code, bool flag) {
  PostChannelMessage(ChannelMessage{code, {flag}});
}

void ChannelEnd::PostMessage(ChannelMessageCode code, bool first, bool second) {
  PostChannelMessage(ChannelMessage{code, {first, second}});
}

}  // namespace talvo
