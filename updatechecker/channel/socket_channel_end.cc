#include "updatechecker/channel/socket_channel_end.h"

#include <unistd.h>

#include <future>

#include "base/logging.h"
#include "updatechecker/channel/wire_format.h"

namespace talvo {

SocketChannelEnd::SocketChannelEnd(std::string thread_name, Mode mode, Receiver on_message,
                                   std::function<void()> on_connected)
    : thread_name_(std::move(thread_name)),
      mode_(mode),
      on_message_(std::move(on_message)),
      on_connected_(std::move(on_connected)),
      thread_(thread_name_) {}

SocketChannelEnd::~SocketChannelEnd() { Stop(); }

void SocketChannelEnd::Start() {
  if (thread_.IsRunning()) return;
  thread_.Start(base::MessageLoopType::kIO);
  // The pipe is made on the end's thread, whose loop watches it; Start
  // returns once it exists.
  std::promise<void> made;
  thread_.task_runner()->PostTask([this, &made] {
    Connect(mode_ == Mode::kServer);
    made.set_value();
  });
  made.get_future().wait();
}

void SocketChannelEnd::Stop() {
  if (!thread_.IsRunning()) return;
  thread_.task_runner()->PostTask([this] { ClosePipe(); });
  thread_.Stop();
}

void SocketChannelEnd::Connect(bool as_server) {
  if (name_.empty()) return;
  ClosePipe();
  std::string error;
  pipe_ = platform::SocketPipe::Create(
      name_, as_server ? platform::SocketPipe::Mode::kServer : platform::SocketPipe::Mode::kClient,
      this, &error);
  usable_ = pipe_ != nullptr;
  if (pipe_ && hello_due_) pipe_->Send(EncodeHello(static_cast<int32_t>(getpid())));
  hello_due_ = false;
  if (!pipe_) {
    LOG(ERROR) << "Unable to create pipe \"vazedu." << name_ << "\" in "
               << (as_server ? "server" : "client") << " mode: " << error;
  }
}

void SocketChannelEnd::ClosePipe() {
  if (!pipe_) return;
  pipe_->Close();
  // The pipe may be the caller further up this stack: it goes after.
  std::shared_ptr<platform::SocketPipe> old(pipe_.release());
  thread_.task_runner()->PostTask([old] {});
  usable_ = false;
  peer_connected_ = false;
  incoming_.clear();
}

void SocketChannelEnd::PostChannelMessage(ChannelMessage message) {
  if (!thread_.IsRunning()) return;
  thread_.task_runner()->PostTask([this, message = std::move(message)] {
    std::string bytes = EncodeChannelMessage(message);
    if (usable_ && peer_connected_) {
      history_.push_back(bytes);
      pipe_->Send(bytes);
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
    if (result == FrameResult::kNeedMore) return;
    if (result != FrameResult::kFrame) {
      LOG(ERROR) << "[AU] Refusing a malformed or oversized message from the channel's peer";
      OnChannelError();
      return;
    }
    if (header.routing == kHelloRouting && header.type == kHelloType) {
      if (DecodeHello(payload) && !peer_connected_) OnChannelConnected();
      continue;
    }
    if (!peer_connected_ || header.routing != 0 || header.type != 0) continue;
    if (std::optional<ChannelMessage> message = DecodeChannelMessage(payload)) {
      if (on_message_) on_message_(*message);
    }
  }
}

void SocketChannelEnd::OnChannelConnected() {
  peer_connected_ = true;
  for (const std::string& bytes : history_) pipe_->Send(bytes);
  while (!pending_.empty()) {
    pipe_->Send(pending_.front());
    pending_.pop_front();
  }
  if (on_connected_) on_connected_();
}

void SocketChannelEnd::OnPipeClosed() { OnChannelError(); }

void SocketChannelEnd::OnChannelError() {
  if (finalized_) return;
  ClosePipe();
  // Always as server, so that a restarted peer can connect and hear the
  // history again.
  Connect(/*as_server=*/true);
}

void SocketChannelEnd::Finalize() {
  if (!thread_.IsRunning()) return;
  thread_.task_runner()->PostTask([this] {
    if (finalized_) return;
    finalized_ = true;
    ClosePipe();
    if (quit_callback_) quit_callback_();
  });
}

}  // namespace talvo
