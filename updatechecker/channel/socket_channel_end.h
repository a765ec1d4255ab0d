#ifndef UPDATECHECKER_CHANNEL_SOCKET_CHANNEL_END_H_
#define UPDATECHECKER_CHANNEL_SOCKET_CHANNEL_END_H_

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/thread.h"
#include "platform/os/socket_pipe.h"
#include "updatechecker/channel/channel_end.h"

namespace talvo {

// One end of the checker's channel over the socket pipe, doing all its
// channel work on a thread of its own. Messages posted before the peer's
// hello wait in order; messages sent while connected are kept and sent
// again to a peer that reconnects; when the pipe breaks the end opens it
// again as server. A client end first tries for a moment to join its
// server again: a server whose peer left serves anew, and two ends that
// both serve would never meet. A client end that has sent its end of
// transmission and whose peer does not return ends the run itself: the
// peer's answer was lost with the connection.
class SocketChannelEnd : public ChannelEnd,
                         private platform::SocketPipe::Delegate {
 public:
  enum class Mode { kClient, kServer };
  // On the end's thread, for each well-formed program message.
  using Receiver = std::function<void(const ChannelMessage&)>;

  SocketChannelEnd(std::string thread_name,
                   Mode mode,
                   Receiver on_message,
                   std::function<void()> on_connected = {});
  ~SocketChannelEnd() override;

  void SetChannelName(const std::string& name) override { name_ = name; }
  void SetQuitCallback(std::function<void()> callback) override {
    quit_callback_ = std::move(callback);
  }
  // Starts the thread and creates or opens the pipe; a server's pipe exists
  // when Start returns, so a client started after it finds it.
  bool Start() override;
  void Stop() override;
  // Closes the end and runs the quit callback, on the end's thread.
  void Finalize();
  // PostMessage for a message already built.
  void Send(ChannelMessage message) { PostChannelMessage(std::move(message)); }
  // Breaks the connection right after the first message with |code| has
  // been sent to the peer, as if the peer had gone away.
  void BreakAfterSendingForTesting(ChannelMessageCode code) {
    break_after_code_ = code;
  }
  void SetPeerReturnGraceForTesting(int64_t ms) { peer_return_grace_ms_ = ms; }

  // How long a client end that has said all it had to say serves the pipe
  // for a peer that might return before it ends the run.
  static constexpr int64_t kPeerReturnGraceMs = 5000;

 protected:
  void PostChannelMessage(ChannelMessage message) override;

 private:
  // platform::SocketPipe::Delegate:
  void OnPipeConnected() override;
  void OnPipeData(std::string_view bytes) override;
  void OnPipeClosed() override;

  // False when the pipe could not be made; the reason is logged when
  // |log_failure|.
  bool Connect(bool as_server, bool log_failure = true);
  void RejoinServer(int attempts_left);
  // Closes the end and runs the quit callback, on the end's thread.
  void FinalizeNow();
  // Once this client end has sent its end of transmission and found its
  // server gone, it waits a while for the peer to return, then ends.
  void EndIfPeerStaysAway();
  void OnChannelConnected();
  void OnChannelError();
  void ClosePipe();

  std::string thread_name_;
  Mode mode_;
  Receiver on_message_;
  std::function<void()> on_connected_;
  std::string name_;
  std::function<void()> quit_callback_;
  base::Thread thread_;
  // On the end's thread only.
  std::unique_ptr<platform::SocketPipe> pipe_;
  bool usable_ = false;
  // What Start found; on the starting thread.
  bool usable_started_ = false;
  bool peer_connected_ = false;
  bool ever_connected_ = false;
  bool finalized_ = false;
  bool hello_due_ = false;
  std::string incoming_;
  std::deque<std::string> pending_;
  std::vector<std::string> history_;
  bool sent_end_of_transmission_ = false;
  bool server_gone_ = false;  // Rejoining failed; the end serves instead.
  bool grace_running_ = false;
  // Finalize came before the peer connected: it runs once the peer has
  // heard what waits.
  bool finalize_when_heard_ = false;
  int64_t peer_return_grace_ms_ = kPeerReturnGraceMs;
  std::optional<ChannelMessageCode> break_after_code_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_CHANNEL_SOCKET_CHANNEL_END_H_
