/*
 * Tests the in-process link. Messages queued before the peer starts arrive in order once the
 * handshake completes. The checker's local end quits once on end of transmission and then sends
 * nothing. RecordingPeer collects what its link receives on the link's thread and lets the test
 * thread block until a given count has arrived.
 */
#include "updatechecker/channel/local_channel_link.h"

#include <gtest/gtest.h>

#include <future>

#include "updatechecker/channel/local_checker_end.h"

namespace talvo {
namespace {

// The window's side of an in-process channel, recording what arrives.
class RecordingPeer {
 public:
  explicit RecordingPeer(const char* thread_name = "UIIPCThread")
      : link_(thread_name, [this](const ChannelMessage& message) { OnMessage(message); },
              nullptr) {}
  LocalChannelLink* link() { return &link_; }
  // Waits for |count| messages.
  std::vector<ChannelMessage> Received(size_t count) {
    waiting_for_ = count;
    auto future = done_.get_future();
    // Checked on the link's thread, after any messages already delivered, so a count reached
    // before this call still releases the wait; the single promise allows one Received per peer.
    link_.thread().task_runner()->PostTask([this] { CheckDone(); });
    future.wait();
    return received_;
  }

 private:
  void OnMessage(const ChannelMessage& message) {
    received_.push_back(message);
    CheckDone();
  }
  void CheckDone() {
    if (waiting_for_ && received_.size() >= waiting_for_) {
      waiting_for_ = 0;
      done_.set_value();
    }
  }
  std::vector<ChannelMessage> received_;
  size_t waiting_for_ = 0;
  std::promise<void> done_;
  LocalChannelLink link_;
};

TEST(LocalChannelLinkTest, MessagesSentBeforeThePeerConnectsArriveInOrder) {
  RecordingPeer first("UIIPCThread");
  RecordingPeer second("IPCThread");
  LocalChannelLink::Pair(first.link(), second.link());
  first.link()->Start();
  // Sent while the other end has not started: they wait, in order.
  first.link()->Send(ChannelMessage{kMsgChecking, {std::string()}});
  first.link()->Send(ChannelMessage{kMsgDownloadProgress, {int32_t{42}}});
  // Whether the third Send reaches the first end's thread before or after the hello, it either
  // queues behind the first two or follows them once they are flushed, so the order holds.
  second.link()->Start();
  first.link()->Send(ChannelMessage{kMsgDownloadError, {true, false}});
  auto received = second.Received(3);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].ToString(), "2(\"\")");
  EXPECT_EQ(received[1].ToString(), "4(42)");
  EXPECT_EQ(received[2].ToString(), "5(true,false)");
  // And the other way.
  second.link()->Send(ChannelMessage{kMsgEndOfTransmission, {}});
  EXPECT_EQ(first.Received(1)[0].code, kMsgEndOfTransmission);
}

TEST(LocalChannelLinkTest, EndOfTransmissionFromThePeerRunsTheQuitCallbackOnce) {
  RecordingPeer peer;
  LocalCheckerEnd checker_end;
  LocalChannelLink::Pair(checker_end.link(), peer.link());
  std::promise<void> quit;
  int quits = 0;
  checker_end.SetQuitCallback([&] {
    // The callback runs on the checker's thread. Counting lets a second run show up in the final
    // check; without the guard, set_value would throw instead.
    if (++quits == 1) quit.set_value();
  });
  peer.link()->Start();
  checker_end.Start();
  // Anything but 9 is not for the checker's end.
  peer.link()->Send(ChannelMessage{kMsgUpdateReady, {}});
  peer.link()->Send(ChannelMessage{kMsgEndOfTransmission, {}});
  peer.link()->Send(ChannelMessage{kMsgEndOfTransmission, {}});
  quit.get_future().wait();
  // Once finalised, the checker's end sends nothing more.
  checker_end.PostMessage(kMsgUpdateReady);
  checker_end.PostMessage(kMsgEndOfTransmission);
  checker_end.Stop();
  peer.link()->Stop();
  EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace talvo
