/*
 * Moves channel messages between two paired in-process ends, each running its own IO thread. A
 * handshake marks both ends connected: the end started second posts a hello to the first, which
 * answers back. Until then, Send queues messages in pending_, and the hello flushes them in order.
 * Delivery always hops to the peer's thread, and Close stops the closing end from both sending and
 * receiving.
 */
#include "updatechecker/channel/local_channel_link.h"

namespace talvo {

LocalChannelLink::LocalChannelLink(std::string thread_name, Receiver on_message,
                                   std::function<void()> on_connected)
    : thread_(std::move(thread_name)),
      on_message_(std::move(on_message)),
      on_connected_(std::move(on_connected)) {}

LocalChannelLink::~LocalChannelLink() { Stop(); }

void LocalChannelLink::Pair(LocalChannelLink* first, LocalChannelLink* second) {
  first->peer_ = second;
  second->peer_ = first;
}

void LocalChannelLink::Start() {
  if (thread_.IsRunning()) return;
  thread_.Start(base::MessageLoopType::kIO);
  GreetPeer();
}

void LocalChannelLink::Stop() { thread_.Stop(); }

void LocalChannelLink::GreetPeer() {
  // The end that starts second greets the first; the first answers.
  if (!peer_ || !peer_->thread_.task_runner()) return;
  LocalChannelLink* peer = peer_;
  peer->thread_.task_runner()->PostTask([peer] { peer->OnPeerHello(true); });
}

void LocalChannelLink::OnPeerHello(bool answer) {
  // A hello that comes after connecting, or after Close, is ignored, so the answer cannot bounce
  // back and forth.
  if (closed_ || connected_) return;
  connected_ = true;
  if (answer) {
    LocalChannelLink* peer = peer_;
    peer->thread_.task_runner()->PostTask([peer] { peer->OnPeerHello(false); });
  }
  std::vector<ChannelMessage> pending;
  pending.swap(pending_);
  for (auto& message : pending) Deliver(message);
  if (on_connected_) on_connected_();
}

void LocalChannelLink::Send(ChannelMessage message) {
  auto runner = thread_.task_runner();
  if (!runner) return;
  runner->PostTask([this, message = std::move(message)] {
    if (closed_) return;
    if (!connected_) {
      pending_.push_back(message);
      return;
    }
    Deliver(message);
  });
}

void LocalChannelLink::Deliver(const ChannelMessage& message) {
  LocalChannelLink* peer = peer_;
  peer->thread_.task_runner()->PostTask([peer, message] {
    if (!peer->closed_ && peer->on_message_) peer->on_message_(message);
  });
}

void LocalChannelLink::Close(std::function<void()> then) {
  auto runner = thread_.task_runner();
  if (!runner) return;
  runner->PostTask([this, then = std::move(then)] {
    closed_ = true;
    if (then) then();
  });
}

}  // namespace talvo
