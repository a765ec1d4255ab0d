#include "updatechecker/channel/socket_channel_end.h"

#include <unistd.h>

#include <future>

#include "base/logging.h"
#include "updatechecker/channel/wire_format.h"

namespace talvo {
namespace {

// How long a client end tries to join its server again after the pipe
// broke, before it serves the pipe itself.
constexpr int kRejoinAttempts = 20;
constexpr int64_t kRejoinIntervalMs = 25;

}  // namespace

SocketChannelEnd::SocketChannelEnd(std::string thread_name,
                                   Mode mode,
                                   Receiver on_message,
                                   std::function<void()> on_connected)
    : thread_name_(std::move(thread_name)),
      mode_(mode),
      on_message_(std::move(on_message)),
      on_connected_(std::move(on_connected)),
      thread_(thread_name_) {}

SocketChannelEnd::~SocketChannelEnd() {
  Stop();
}

bool SocketChannelEnd::Start() {
  if (thread_.IsRunning())
    return usable_started_;
  thread_.Start(base::MessageLoopType::kIO);
  // The pipe is made on the end's thread, whose loop watches it; Start
  // returns once it exists.
  std::promise<bool> made;
  thread_.task_runner()->PostTask(
      [this, &made] { made.set_value(Connect(mode_ == Mode::kServer)); });
  usable_started_ = made.get_future().get();
  return usable_started_;
}

void SocketChannelEnd::Stop() {
  if (!thread_.IsRunning())
    return;
  thread_.task_runner()->PostTask([this] { ClosePipe(); });
  thread_.Stop();
}

bool SocketChannelEnd::Connect(bool as_server, bool log_failure) {
  if (name_.empty()) {
    if (log_failure)
      LOG(ERROR) << "[AU] The channel has no name; it cannot be made";
    return false;
  }
  ClosePipe();
  std::string error;
  pipe_ = platform::SocketPipe::Create(
      name_,
      as_server ? platform::SocketPipe::Mode::kServer
                : platform::SocketPipe::Mode::kClient,
      this, &error);
  usable_ = pipe_ != nullptr;
  if (pipe_ && hello_due_)
    pipe_->Send(EncodeHello(static_cast<int32_t>(getpid())));
  hello_due_ = false;
  if (!pipe_ && log_failure) {
    LOG(ERROR) << "Unable to create pipe \"vazedu." << name_ << "\" in "
               << (as_server ? "server" : "client") << " mode: " << error;
  }
  return pipe_ != nullptr;
}

void SocketChannelEnd::ClosePipe() {
  if (!pipe_)
    return;
  pipe_->Close();
  // The pipe may be the caller further up this stack: it goes after.
  std::shared_ptr<platform::SocketPipe> old(pipe_.release());
  thread_.task_runner()->PostTask([old] {});
  usable_ = false;
  peer_connected_ = false;
  incoming_.clear();
}

void SocketChannelEnd::PostChannelMessage(ChannelMessage message) {
  if (!thread_.IsRunning())
    return;
  thread_.task_runner()->PostTask([this, message = std::move(message)] {
    std::string bytes = EncodeChannelMessage(message);
    if (message.code == kMsgEndOfTransmission) {
      sent_end_of_transmission_ = true;
      EndIfPeerStaysAway();
    }
    if (usable_ && peer_connected_) {
      history_.push_back(bytes);
      pipe_->Send(bytes);
      if (break_after_code_ == message.code) {
        break_after_code_.reset();
        OnChannelError();
      }
    } else {
      pending_.push_back(std::move(bytes));
    }
  });
}

void SocketChannelEnd::OnPipeConnected() {
  // Each end's first message is its hello. A client's pipe reports its
  // connection while it is being made, before it is ours to use.
  if (pipe_)
    pipe_->Send(EncodeHello(static_cast<int32_t>(getpid())));
  else
    hello_due_ = true;
}

void SocketChannelEnd::OnPipeData(std::string_view bytes) {
  incoming_.append(bytes);
  while (pipe_) {
    WireHeader header;
    std::string payload;
    FrameResult result = TakeFrame(&incoming_, &header, &payload);
    if (result == FrameResult::kNeedMore)
      return;
    if (result != FrameResult::kFrame) {
      LOG(ERROR) << "[AU] Refusing a malformed or oversized message from the "
                    "channel's peer";
      OnChannelError();
      return;
    }
    if (header.routing == kHelloRouting && header.type == kHelloType) {
      if (DecodeHello(payload) && !peer_connected_)
        OnChannelConnected();
      continue;
    }
    if (!peer_connected_ || header.routing != 0 || header.type != 0)
      continue;
    if (std::optional<ChannelMessage> message = DecodeChannelMessage(payload)) {
      if (on_message_)
        on_message_(*message);
    }
  }
}

void SocketChannelEnd::OnChannelConnected() {
  peer_connected_ = true;
  ever_connected_ = true;
  server_gone_ = false;
  for (const std::string& bytes : history_)
    pipe_->Send(bytes);
  while (!pending_.empty()) {
    pipe_->Send(pending_.front());
    pending_.pop_front();
  }
  if (finalize_when_heard_) {
    FinalizeNow();
    return;
  }
  if (on_connected_)
    on_connected_();
}

void SocketChannelEnd::OnPipeClosed() {
  OnChannelError();
}

void SocketChannelEnd::OnChannelError() {
  if (finalized_)
    return;
  ClosePipe();
  if (mode_ == Mode::kClient) {
    RejoinServer(kRejoinAttempts);
    return;
  }
  // As server, so that a restarted peer can connect and hear the history
  // again.
  Connect(/*as_server=*/true);
}

void SocketChannelEnd::RejoinServer(int attempts_left) {
  if (finalized_ || pipe_)
    return;
  if (Connect(/*as_server=*/false, /*log_failure=*/false))
    return;
  if (attempts_left <= 1 && !ever_connected_) {
    // A peer that went before it ever said hello will not return: nothing
    // could reach this end any more.
    LOG(ERROR) << "[AU] The channel's peer went away before it answered; "
                  "ending the run";
    FinalizeNow();
    return;
  }
  if (attempts_left <= 1) {
    // The server is gone for good: serve the pipe for a peer that returns.
    Connect(/*as_server=*/true);
    server_gone_ = true;
    EndIfPeerStaysAway();
    return;
  }
  thread_.task_runner()->PostDelayedTask(
      [this, attempts_left] { RejoinServer(attempts_left - 1); },
      kRejoinIntervalMs);
}

void SocketChannelEnd::Finalize() {
  if (!thread_.IsRunning())
    return;
  thread_.task_runner()->PostTask([this] { FinalizeNow(); });
}

void SocketChannelEnd::EndIfPeerStaysAway() {
  if (!server_gone_ || !sent_end_of_transmission_ || grace_running_)
    return;
  grace_running_ = true;
  thread_.task_runner()->PostDelayedTask(
      [this] {
        grace_running_ = false;
        if (peer_connected_ || finalized_)
          return;
        LOG(ERROR)
            << "[AU] The channel's peer left after the end of transmission; "
               "ending the run";
        FinalizeNow();
      },
      peer_return_grace_ms_);
}

void SocketChannelEnd::FinalizeNow() {
  if (finalized_)
    return;
  // A server whose peer has not yet connected keeps the pipe until it has
  // and has heard what is waiting: closing now would leave the peer
  // connecting to nothing, or waiting for an end that was never sent.
  if (mode_ == Mode::kServer && !peer_connected_ && !pending_.empty() &&
      pipe_) {
    finalize_when_heard_ = true;
    return;
  }
  finalized_ = true;
  ClosePipe();
  if (quit_callback_)
    quit_callback_();
}

}  // namespace talvo
