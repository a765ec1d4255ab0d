/*
 * Runs server and client pipes against each other in one thread. The fixture makes a private GLib
 * main context the thread default, so every pipe made during a test attaches its watches there.
 * RunUntil then drives that context one non-blocking iteration at a time until a condition holds.
 * Each test also uses its own temporary directory for the socket files.
 */
#include "platform/os/socket_pipe.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "base/test/scoped_temp_dir.h"
#include "base/test/wait_until.h"

namespace platform {
namespace {

// Counts connects and closes, and appends every byte received; data keeps growing across
// successive peers of the same pipe.
class Recorder : public SocketPipe::Delegate {
 public:
  void OnPipeConnected() override { ++connected; }
  void OnPipeData(std::string_view bytes) override { data.append(bytes); }
  void OnPipeClosed() override { ++closed; }
  int connected = 0;
  int closed = 0;
  std::string data;
};

class SocketPipeTest : public ::testing::Test {
 protected:
  // Pushed before any pipe exists, so the pipes' watches land on this context rather than the
  // global default one.
  SocketPipeTest() : context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_);
  }
  // Pipes are locals of the test body, so they are gone before the context they watched is popped
  // and released.
  ~SocketPipeTest() override {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  // Runs the loop until |done|.
  bool RunUntil(const std::function<bool()>& done) {
    // FALSE means an iteration that finds nothing ready returns at once instead of blocking, so
    // |done| is checked again between iterations until the deadline.
    return base::WaitUntil(done, base::kGenerousDeadline, [this] {
      g_main_context_iteration(context_, FALSE);
    });
  }

  // The fixture's own reference, taken by g_main_context_new and dropped in the destructor.
  GMainContext* context_;
  base::ScopedTempDir dir_;
  Recorder server_side_, client_side_;
  std::string error_;
};

// A socket address holds about 107 bytes; the pipe's directory may be much
// longer ($XDG_RUNTIME_DIR or $TMPDIR), and the pipe must work all the same.
TEST_F(SocketPipeTest, WorksInADirectoryWhosePathIsLongerThanAnAddress) {
  // The socket path here is well over 200 bytes. The pipe's address then becomes
  // "/proc/self/fd/N/" plus the 51-byte "vazedu." + name, or 55 bytes with ".new" while it is
  // made, which stays under the address size.
  auto deep = dir_.path() / std::string(100, 'd') / std::string(100, 'e');
  std::filesystem::create_directories(deep);
  std::string name = "netinstaller" + std::string(32, 'f');
  auto server = SocketPipe::Create(name, SocketPipe::Mode::kServer,
                                   &server_side_, &error_, deep);
  ASSERT_TRUE(server) << error_;
  struct stat info {};
  ASSERT_EQ(lstat((deep / ("vazedu." + name)).c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // 0600 comes from the chmod on the side name before the rename, so it holds under the final
  // name.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto client = SocketPipe::Create(name, SocketPipe::Mode::kClient,
                                   &client_side_, &error_, deep);
  ASSERT_TRUE(client) << error_;
  // Sent before the loop runs: the client's connect has already finished, so its peer is up and
  // the bytes go out at once.
  client->Send("through a long path");
  ASSERT_TRUE(
      RunUntil([&] { return server_side_.data == "through a long path"; }));
  // Closing removes the name, whatever its length.
  server->Close();
  // The name is unlinked by its full path, not through the /proc address used to bind it.
  EXPECT_NE(lstat((deep / ("vazedu." + name)).c_str(), &info), 0);
}

TEST_F(SocketPipeTest, PeersExchangeBytesInOrder) {
  auto server = SocketPipe::Create("chan", SocketPipe::Mode::kServer,
                                   &server_side_, &error_, dir_.path());
  ASSERT_TRUE(server) << error_;
  struct stat info {};
  ASSERT_EQ(stat((dir_.path() / "vazedu.chan").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Queued before any peer: sent once one is there.
  server->Send("hello from the server");
  auto client = SocketPipe::Create("chan", SocketPipe::Mode::kClient,
                                   &client_side_, &error_, dir_.path());
  ASSERT_TRUE(client) << error_;
  // Three MiB is more than the socket buffer takes at once, so sending must stop on EAGAIN and
  // resume when writable. The repeating a-z pattern exposes any reordering or lost chunk.
  std::string big(3 * 1024 * 1024, 'x');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>('a' + i % 26);
  client->Send(big);
  ASSERT_TRUE(RunUntil([&] { return server_side_.data.size() == big.size(); }));
  EXPECT_EQ(server_side_.data, big);
  ASSERT_TRUE(
      RunUntil([&] { return client_side_.data == "hello from the server"; }));
  EXPECT_EQ(server_side_.connected, 1);
  EXPECT_EQ(client_side_.connected, 1);

  // The peer goes; the server hears it and takes the next one.
  client.reset();
  ASSERT_TRUE(RunUntil([&] { return server_side_.closed == 1; }));
  Recorder again;
  auto second = SocketPipe::Create("chan", SocketPipe::Mode::kClient, &again,
                                   &error_, dir_.path());
  ASSERT_TRUE(second);
  second->Send("again");
  // The server's data keeps the first client's bytes, so it ends as big plus the 5 bytes of
  // "again".
  ASSERT_TRUE(
      RunUntil([&] { return server_side_.data.size() == big.size() + 5; }));
  // A second connect shows the server freed its single peer slot when the first peer went.
  EXPECT_EQ(server_side_.connected, 2);
}

// A peer that says its last word and goes: a send that fails because it has
// gone must not lose that word.
TEST_F(SocketPipeTest, ThePeersLastMessageOutlivesAFailedSend) {
  auto server = SocketPipe::Create("last", SocketPipe::Mode::kServer,
                                   &server_side_, &error_, dir_.path());
  ASSERT_TRUE(server) << error_;
  auto client = SocketPipe::Create("last", SocketPipe::Mode::kClient,
                                   &client_side_, &error_, dir_.path());
  ASSERT_TRUE(client) << error_;
  // The wait ensures the server has accepted, so the client's "bye" reaches a live connection
  // before the client goes.
  ASSERT_TRUE(RunUntil([&] { return server_side_.connected == 1; }));
  client->Send("bye");
  client.reset();
  // This send fails because the peer has gone; the queue is dropped, but the peer is not, so the
  // read side still delivers "bye" and then reports the end.
  server->Send("too late");
  ASSERT_TRUE(RunUntil([&] { return server_side_.closed == 1; }));
  EXPECT_EQ(server_side_.data, "bye");
}

TEST_F(SocketPipeTest, NoServerNoClient) {
  // No socket file exists, so connect fails with ENOENT, and the error is its strerror text.
  EXPECT_FALSE(SocketPipe::Create("none", SocketPipe::Mode::kClient,
                                  &client_side_, &error_, dir_.path()));
  EXPECT_EQ(error_, "No such file or directory");
  // A name with '/' is refused before any socket is made.
  EXPECT_FALSE(SocketPipe::Create("a/b", SocketPipe::Mode::kServer,
                                  &server_side_, &error_, dir_.path()));
}

TEST_F(SocketPipeTest, PeerOfAnotherUserIsRefused) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to act as another user";
  auto server = SocketPipe::Create("chan", SocketPipe::Mode::kServer,
                                   &server_side_, &error_, dir_.path());
  ASSERT_TRUE(server);
  // Opened up here only so that the other user can reach the socket at all.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  std::string path = (dir_.path() / "vazedu.chan").string();
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  // The child's exit code tells where it stopped: 2 it could not change user, 3 connect failed, 4
  // read gave something other than end of file, 0 refused as expected.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0)
      _exit(2);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed, so copying at most size - 1 bytes keeps a terminating NUL.
    strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) !=
        0)
      _exit(3);
    char byte;
    // Refused: the server closes the connection without a word.
    _exit(read(fd, &byte, 1) == 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_TRUE(
      RunUntil([&] { return waitpid(child, &status, WNOHANG) == child; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The refused connection never reaches the delegate.
  EXPECT_EQ(server_side_.connected, 0);
}

}  // namespace
}  // namespace platform
