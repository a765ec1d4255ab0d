#include "updatechecker/channel/socket_channel_end.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "base/test/wait_until.h"
#include "platform/os/private_dir.h"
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
    return base::WaitUntil(
        [this, count] { return messages().size() >= count; });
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
  SocketChannelEnd server("UIIPCThread", SocketChannelEnd::Mode::kServer,
                          server_inbox.Receiver());
  SocketChannelEnd client("IPCThread", SocketChannelEnd::Mode::kClient,
                          client_inbox.Receiver());
  server.SetChannelName(name);
  client.SetChannelName(name);
  server.Start();
  server.PostMessage(kMsgChecking, std::string());
  server.PostMessage(kMsgDownloadProgress, int32_t{42});
  client.Start();
  client.PostMessage(kMsgDownloadError, true, false);
  ASSERT_TRUE(client_inbox.WaitFor(2));
  EXPECT_EQ(client_inbox.messages(),
            (std::vector<std::string>{"2(\"\")", "4(42)"}));
  ASSERT_TRUE(server_inbox.WaitFor(1));
  EXPECT_EQ(server_inbox.messages(), std::vector<std::string>{"5(true,false)"});
}

TEST(SocketChannelEndTest, AfterThePeerFinalisesTheEndServesItsHistoryAgain) {
  std::string name = UniqueName();
  Inbox ui_inbox, checker_inbox, later_inbox;
  bool quit = false;
  auto ui = std::make_unique<SocketChannelEnd>(
      "UIIPCThread", SocketChannelEnd::Mode::kServer, ui_inbox.Receiver());
  std::atomic<bool> connected{false};
  SocketChannelEnd checker("IPCThread", SocketChannelEnd::Mode::kClient,
                           checker_inbox.Receiver(),
                           [&connected] { connected = true; });
  ui->SetChannelName(name);
  ui->SetQuitCallback([&quit] { quit = true; });
  checker.SetChannelName(name);
  ui->Start();
  checker.Start();
  // Sent once connected, so it is kept in the history.
  ASSERT_TRUE(base::WaitUntil([&connected] { return connected.load(); }));
  checker.PostMessage(kMsgChecking, std::string("1.2.3.4"));
  ASSERT_TRUE(ui_inbox.WaitFor(1));
  ui->Finalize();
  ui->Stop();
  EXPECT_TRUE(quit);
  ui.reset();

  // The checker's end notices and serves the pipe itself.
  auto socket = platform::GetPrivateRuntimeDir() / ("vazedu." + name);
  ASSERT_TRUE(
      base::WaitUntil([&socket] { return std::filesystem::exists(socket); }));
  checker.PostMessage(kMsgDownloadStarted);
  SocketChannelEnd later("UIIPCThread", SocketChannelEnd::Mode::kClient,
                         later_inbox.Receiver());
  later.SetChannelName(name);
  later.Start();
  ASSERT_TRUE(later_inbox.WaitFor(2));
  EXPECT_EQ(later_inbox.messages(),
            (std::vector<std::string>{"2(\"1.2.3.4\")", "3"}));
}

// Both ends of one run, connected: the window's server end and the
// checker's client end.
struct ConnectedEnds {
  explicit ConnectedEnds(const std::string& name) {
    ui = std::make_unique<SocketChannelEnd>(
        "UIIPCThread", SocketChannelEnd::Mode::kServer, ui_inbox.Receiver());
    checker = std::make_unique<SocketChannelEnd>(
        "IPCThread", SocketChannelEnd::Mode::kClient, checker_inbox.Receiver(),
        [this] { ++connections; });
    ui->SetChannelName(name);
    checker->SetChannelName(name);
    checker->SetQuitCallback([this] { quit = true; });
  }
  bool Start() {
    ui->Start();
    checker->Start();
    return base::WaitUntil([this] { return connections > 0; });
  }
  Inbox ui_inbox, checker_inbox;
  std::atomic<int> connections{0};
  std::atomic<bool> quit{false};
  std::unique_ptr<SocketChannelEnd> ui;
  std::unique_ptr<SocketChannelEnd> checker;
};

// Both ends would serve after a break and never meet again; the client end
// joins its server again instead and the conversation goes on.
TEST(SocketChannelEndTest, AClientEndRejoinsItsServerAfterABreak) {
  ConnectedEnds ends(UniqueName());
  ends.checker->BreakAfterSendingForTesting(kMsgChecking);
  ASSERT_TRUE(ends.Start());
  ends.checker->PostMessage(kMsgChecking, std::string("1.2.3.4"));
  ends.checker->PostMessage(kMsgDownloadStarted);
  EXPECT_TRUE(base::WaitUntil([&ends] { return ends.connections >= 2; }));
  EXPECT_EQ(ends.connections, 2);
  ASSERT_TRUE(ends.ui_inbox.WaitFor(2));
  base::WaitUntil([&ends] { return ends.ui_inbox.messages().back() == "3"; });
  // The message cut off by the break comes again with the history.
  std::vector<std::string> received = ends.ui_inbox.messages();
  EXPECT_EQ(received.back(), "3");
  EXPECT_EQ(received[received.size() - 2], "2(\"1.2.3.4\")");
  ends.ui->PostMessage(kMsgEndOfTransmission);
  ASSERT_TRUE(ends.checker_inbox.WaitFor(1));
  EXPECT_EQ(ends.checker_inbox.messages(), std::vector<std::string>{"9"});
}

// The window's end went away for good before the checker said its last
// word: the checker's end waits a moment for it, then ends the run instead
// of waiting for an answer that cannot come.
TEST(SocketChannelEndTest,
     AClientEndWhosePeerLeftEndsAfterItsEndOfTransmission) {
  std::string name = UniqueName();
  ConnectedEnds ends(name);
  ends.checker->SetPeerReturnGraceForTesting(50);
  ASSERT_TRUE(ends.Start());
  ends.ui->Stop();
  ends.ui.reset();
  // The checker's end has given up rejoining and serves the pipe itself.
  auto socket = platform::GetPrivateRuntimeDir() / ("vazedu." + name);
  ASSERT_TRUE(
      base::WaitUntil([&socket] { return std::filesystem::exists(socket); }));
  ends.checker->PostMessage(kMsgUpdateReady);
  EXPECT_FALSE(ends.quit);
  ends.checker->PostMessage(kMsgEndOfTransmission);
  EXPECT_TRUE(base::WaitUntil([&ends] { return ends.quit.load(); }));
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

TEST(SocketChannelEndTest,
     ForeignOrBrokenMessagesAreIgnoredAndOversizeOnesRefused) {
  std::string name = UniqueName();
  Inbox inbox;
  SocketChannelEnd end("UIIPCThread", SocketChannelEnd::Mode::kServer,
                       inbox.Receiver());
  end.SetChannelName(name);
  end.Start();

  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  {
    RawPeer peer;
    std::string error;
    auto pipe = platform::SocketPipe::Create(
        name, platform::SocketPipe::Mode::kClient, &peer, &error);
    ASSERT_TRUE(pipe) << error;
    // Before the hello nothing counts.
    pipe->Send(EncodeChannelMessage({kMsgDownloadStarted, {}}));
    pipe->Send(EncodeHello(1));
    std::string wrong_marker = EncodeChannelMessage({kMsgCheckFailed, {}});
    wrong_marker[24] = 'a';
    pipe->Send(wrong_marker);
    pipe->Send(EncodeChannelMessage({static_cast<ChannelMessageCode>(10), {}}));
    pipe->Send(EncodeChannelMessage(
        {kMsgPreparationError, {}}));  // Its flag is missing.
    pipe->Send(EncodeChannelMessage({kMsgUpdateReady, {}}));
    ASSERT_TRUE(inbox.WaitFor(1));
    // An oversized message makes the end drop this peer.
    std::string huge(20, '\0');
    huge[3] = 0x10;
    pipe->Send(huge);
    // The loop turns while it waits: the pipe's watches live on it.
    EXPECT_TRUE(base::WaitUntil(
        [&peer] { return peer.closed; }, base::kGenerousDeadline,
        [context] { g_main_context_iteration(context, FALSE); }));
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  EXPECT_EQ(inbox.messages(), std::vector<std::string>{"8"});
}

}  // namespace
}  // namespace talvo
