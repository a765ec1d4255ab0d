#ifndef UPDATECHECKER_CHANNEL_LOCAL_CHANNEL_LINK_H_
#define UPDATECHECKER_CHANNEL_LOCAL_CHANNEL_LINK_H_

#include <functional>
#include <string>
#include <vector>

#include "base/thread.h"
#include "updatechecker/channel/channel_message.h"

namespace talvo {

// Stand-in until the socket channel lands; it goes then.
// Carries channel messages between two ends inside one process by posting
// them from one end's thread to the other's. Messages sent before the peer
// has greeted wait in order; after Close() nothing more leaves or arrives.
// An end sends only once started: the checker starts both before any stage
// can send.
class LocalChannelLink {
 public:
  using Receiver = std::function<void(const ChannelMessage&)>;

  LocalChannelLink(std::string thread_name, Receiver on_message,
                   std::function<void()> on_connected);
  ~LocalChannelLink();
  LocalChannelLink(const LocalChannelLink&) = delete;
  LocalChannelLink& operator=(const LocalChannelLink&) = delete;

  // Both ends are paired on one thread before either starts.
  static void Pair(LocalChannelLink* first, LocalChannelLink* second);

  void Start();
  void Stop();
  void Send(ChannelMessage message);
  // Closes this end on its thread, then runs |then| there.
  void Close(std::function<void()> then);

  base::Thread& thread() { return thread_; }

 private:
  void GreetPeer();
  void OnPeerHello(bool answer);
  void Deliver(const ChannelMessage& message);

  base::Thread thread_;
  Receiver on_message_;
  std::function<void()> on_connected_;
  LocalChannelLink* peer_ = nullptr;
  // Touched on this end's thread only.
  bool connected_ = false;
  bool closed_ = false;
  std::vector<ChannelMessage> pending_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_CHANNEL_LOCAL_CHANNEL_LINK_H_
