#ifndef UPDATECHECKER_CHANNEL_CHANNEL_MESSAGE_H_
#define UPDATECHECKER_CHANNEL_CHANNEL_MESSAGE_H_

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace talvo {

// Codes of the messages between the checker and its peer. A switch over
// them has no default, so a front end that forgot a new message does not
// build.
enum class ChannelMessageCode : int32_t {
  kMsgNoUpdate = 0,
  kMsgCheckFailed = 1,
  kMsgChecking = 2,
  kMsgDownloadStarted = 3,
  kMsgDownloadProgress = 4,
  kMsgDownloadError = 5,
  kMsgDownloadFinished = 6,
  kMsgPreparationError = 7,
  kMsgUpdateReady = 8,
  kMsgEndOfTransmission = 9,
  kMsgLast = kMsgEndOfTransmission,
};
using enum ChannelMessageCode;

// One program message: its code and its parameters in order.
struct ChannelMessage {
  using Param = std::variant<bool, int32_t, std::string>;

  ChannelMessageCode code = kMsgNoUpdate;
  std::vector<Param> params;

  bool operator==(const ChannelMessage& other) const = default;
  // The bool parameter at |index|; false when there is none.
  bool GetBool(size_t index, bool* value) const;
  // The number at |index|, else |otherwise|.
  int32_t GetInt(size_t index, int32_t otherwise = 0) const;
  // Readable form for logs and test failures, e.g. 5(true,false).
  std::string ToString() const;
};

}  // namespace talvo

#endif  // UPDATECHECKER_CHANNEL_CHANNEL_MESSAGE_H_
