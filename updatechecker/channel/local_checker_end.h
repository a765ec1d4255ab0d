#ifndef UPDATECHECKER_CHANNEL_LOCAL_CHECKER_END_H_
#define UPDATECHECKER_CHANNEL_LOCAL_CHECKER_END_H_

#include <functional>
#include <string>

#include "updatechecker/channel/channel_end.h"
#include "updatechecker/channel/local_channel_link.h"

namespace talvo {

// Stand-in until the socket channel lands; it goes then.
// The checker's end of an in-process channel, on the "IPCThread" thread.
// The peer's end-of-transmission finalises it and runs the quit callback.
class LocalCheckerEnd : public ChannelEnd {
 public:
  LocalCheckerEnd();
  ~LocalCheckerEnd() override;

  void SetChannelName(const std::string& name) override { name_ = name; }
  void SetQuitCallback(std::function<void()> callback) override {
    quit_callback_ = std::move(callback);
  }
  void Start() override { link_.Start(); }
  void Stop() override { link_.Stop(); }

  LocalChannelLink* link() { return &link_; }

 protected:
  void PostChannelMessage(ChannelMessage message) override {
    link_.Send(std::move(message));
  }

 private:
  void OnMessageReceived(const ChannelMessage& message);

  std::string name_;
  std::function<void()> quit_callback_;
  bool finalizing_ = false;  // On the end's thread only.
  LocalChannelLink link_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_CHANNEL_LOCAL_CHECKER_END_H_
