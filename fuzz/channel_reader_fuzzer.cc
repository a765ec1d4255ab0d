// Bytes from the channel's peer.
#include <cstdint>
#include <string>

#include "updatechecker/channel/wire_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string buffer(reinterpret_cast<const char*>(data), size);
  for (int frames = 0; frames < 1000; ++frames) {
    talvo::WireHeader header;
    std::string payload;
    talvo::FrameResult result = talvo::TakeFrame(&buffer, &header, &payload);
    if (result != talvo::FrameResult::kFrame)
      break;
    if (auto message = talvo::DecodeChannelMessage(payload)) {
      std::string again = talvo::EncodeChannelMessage(*message);
      (void)again;
    }
  }
  return 0;
}
