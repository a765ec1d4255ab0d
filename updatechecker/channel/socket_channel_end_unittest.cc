#include "updatechecker/channel/socket_channel_end.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/private_dir.h"
#include "updatechecker/channel/wire_format.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

// Collects what an end receives, from the end's thread.
class Inbox {
 public:
  SocketChannelEnd::Receiver Receiver() {
    return [this](const ChannelMessage& message) {
      std::lock_guard<std::mutex> guard(lock_);
      messages_.push_back(message.ToString());
    };
  }
  std::vector<std::string> messages() {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_;
  }
  // Waits until |count| messages arrived.
  bool WaitFor(size_t count) {
    for (int i = 0; i < 400; ++i) {
      if (messages().size() >= count) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> messages_;
};

std::string UniqueName() {
  static int counter = 0;
  return "test" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

TEST(SocketChannelEndTest, PendingMessagesFollowTheHelloInOrder) {
  std::string name = UniqueName();
  Inbox server_inbox, client_inbox;
  SocketChannelEnd server("UIIPCThread", SocketChannelEnd::Mode::kServer, server_inbox.Receiver());
  SocketChannelEnd client("IPCThread", SocketChannelEnd::Mode::kClient, client_inbox.Receiver());
  server.SetChannelName(name);
  client.SetChannelName(name);
  server.Start();
  server.PostMessage(kMsgChecking, std::string());
  server.PostMessage(kMsgDownloadProgress, int32_t{42});
  client.Start();
  client.PostMessage(kMsgDownloadError, true, false);
  ASSERT_TRUE(client_inbox.WaitFor(2));
  EXPECT_EQ(client_inbox.messages(), (std::vector<std::string>{"2(\"\")", "4(42)"}));
  ASSERT_TRUE(server_inbox.WaitFor(1));
  EXPECT_EQ(server_inbox.messages(), std::vector<std::string>{"5(true,false)"});
}

TEST(SocketChannelEndTest, AfterThePeerFinalisesTheEndServesItsHistoryAgain) {
  std::string name = UniqueName();
  Inbox ui_inbox, checker_inbox, later_inbox;
  bool quit = false;
  auto ui = std::make_unique<SocketChannelEnd>("UIIPCThread", SocketChannelEnd::Mode::kServer,
                                               ui_inbox.Receiver());
  std::atomic<bool> connected{false};
  SocketChannelEnd checker("IPCThread", SocketChannelEnd::Mode::kClient, checker_inbox.Receiver(),
                           [&connected] { connected = true; });
  ui->SetChannelName(name);
  ui->SetQuitCallback([&quit] { quit = true; });
  checker.SetChannelName(name);
  ui->Start();
  checker.Start();
  // Sent once connected, so it is kept in the history.
  for (int i = 0; i < 400 && !connected; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(connected);
  checker.PostMessage(kMsgChecking, std::string("1.2.3.4"));
  ASSERT_TRUE(ui_inbox.WaitFor(1));
  ui->Finalize();
  ui->Stop();
  EXPECT_TRUE(quit);
  ui.reset();

  // The checker's end notices and serves the pipe itself.
  auto socket = platform::GetPrivateRuntimeDir() / ("vazedu." + name);
  for (int i = 0; i < 400 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::exists(socket));
  checker.PostMessage(kMsgDownloadStarted);
  SocketChannelEnd later("UIIPCThread", SocketChannelEnd::Mode::kClient, later_inbox.Receiver());
  later.SetChannelName(name);
  later.Start();
  ASSERT_TRUE(later_inbox.WaitFor(2));
  EXPECT_EQ(later_inbox.messages(), (std::vector<std::string>{"2(\"1.2.3.4\")", "3"}));
}

// A peer that speaks the wire format by hand.
class RawPeer : public platform::SocketPipe::Delegate {
 public:
  void OnPipeConnected() override {}
  void OnPipeData(std::string_view bytes) override { received.append(bytes); }
  void OnPipeClosed() override { closed = true; }
  std::string received;
  bool closed = false;
};

TEST(SocketChannelEndTest, ForeignOrBrokenMessagesAreIgnoredAndOversizeOnesRefused) {
  std::string name = UniqueName();
  Inbox inbox;
  SocketChannelEnd end("UIIPCThread", SocketChannelEnd::Mode::kServer, inbox.Receiver());
  end.SetChannelName(name);
  end.Start();

  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  {
    RawPeer peer;
    std::string error;
    auto pipe = platform::SocketPipe::Create(name, platform::SocketPipe::Mode::kClient, &peer, &error);
    ASSERT_TRUE(pipe) << error;
    // Before the hello nothing counts.
    pipe->Send(EncodeChannelMessage({kMsgDownloadStarted, {}}));
    pipe->Send(EncodeHello(1));
    std::string wrong_marker = EncodeChannelMessage({kMsgCheckFailed, {}});
    wrong_marker[24] = 'a';
    pipe->Send(wrong_marker);
    pipe->Send(EncodeChannelMessage({10, {}}));
    pipe->Send(EncodeChannelMessage({kMsgPreparationError, {}}));  // Its flag is missing.
    pipe->Send(EncodeChannelMessage({kMsgUpdateReady, {}}));
    ASSERT_TRUE(inbox.WaitFor(1));
    // An oversized message makes the end drop this peer.
    std::string huge(20, '\0');
    huge[3] = 0x10;
    pipe->Send(huge);
    for (int i = 0; i < 400 && !peer.closed; ++i) {
      g_main_context_iteration(context, FALSE);
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(peer.closed);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  EXPECT_EQ(inbox.messages(), std::vector<std::string>{"8"});
}

}  // namespace
}  // namespace talvo
