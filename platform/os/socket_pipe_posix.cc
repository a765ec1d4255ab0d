#include "platform/os/socket_pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/at_exit.h"
#include "platform/os/file_system.h"
#include "platform/os/glib_source.h"
#include "platform/os/private_dir.h"

namespace platform {
namespace {

using ScopedSource = ScopedGSource;

class PosixSocketPipe : public SocketPipe {
 public:
  PosixSocketPipe(Mode mode, Delegate* delegate)
      : mode_(mode), delegate_(delegate) {}
  ~PosixSocketPipe() override { Close(); }

  bool Open(const std::filesystem::path& path, std::string* error);
  void Send(std::string_view bytes) override;
  void Close() override;

 private:
  using Handler = bool (PosixSocketPipe::*)(GIOCondition);
  ScopedSource Watch(int fd, GIOCondition condition, Handler handler);
  // Binds |fd| to the pipe's name and listens.
  bool Listen(int fd, std::string* error);
  bool OnAcceptable(GIOCondition);
  bool OnReadable(GIOCondition);
  bool OnWritable(GIOCondition);
  void StartPeer(int fd);
  void DropPeer(bool tell);
  void Flush();

  Mode mode_;
  Delegate* delegate_;
  std::filesystem::path path_;
  int listen_fd_ = -1;
  int peer_fd_ = -1;
  ScopedSource accept_watch_;
  ScopedSource read_watch_;
  ScopedSource write_watch_;
  std::string outgoing_;
};

struct WatchData {
  PosixSocketPipe* pipe;
  bool (PosixSocketPipe::*handler)(GIOCondition);
};

ScopedSource PosixSocketPipe::Watch(int fd,
                                    GIOCondition condition,
                                    Handler handler) {
  GSource* source = g_unix_fd_source_new(fd, condition);
  GUnixFDSourceFunc callback = [](gint, GIOCondition ready,
                                  gpointer data) -> gboolean {
    auto* watch = static_cast<WatchData*>(data);
    return (watch->pipe->*(watch->handler))(ready) ? G_SOURCE_CONTINUE
                                                   : G_SOURCE_REMOVE;
  };
  g_source_set_callback(
      source,
      reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(callback)),
      new WatchData{this, handler},
      [](gpointer data) { delete static_cast<WatchData*>(data); });
  return AttachToThreadLoop(source);
}

// Closes a descriptor when it goes.
struct ScopedFd {
  explicit ScopedFd(int value = -1) : fd(value) {}
  ~ScopedFd() {
    if (fd >= 0)
      close(fd);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int fd;
};

// The socket address of |path|. A path too long for the address (a long
// runtime or temporary directory) is reached through a descriptor of its
// directory, "/proc/self/fd/N/NAME", whose length does not depend on the
// directory's; |dir| holds that descriptor while the address is used.
bool MakeAddress(const std::filesystem::path& path,
                 sockaddr_un* address,
                 ScopedFd* dir,
                 std::string* error) {
  *address = {};
  address->sun_family = AF_UNIX;
  std::string name = path.string();
  if (name.size() >= sizeof(address->sun_path)) {
    dir->fd =
        open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir->fd < 0) {
      *error = strerror(errno);
      return false;
    }
    name = "/proc/self/fd/" + std::to_string(dir->fd) + "/" +
           path.filename().string();
    if (name.size() >= sizeof(address->sun_path)) {
      *error = "name too long";
      return false;
    }
  }
  memcpy(address->sun_path, name.c_str(), name.size() + 1);
  return true;
}

bool PosixSocketPipe::Open(const std::filesystem::path& path,
                           std::string* error) {
  path_ = path;
  ScopedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.fd < 0) {
    *error = strerror(errno);
    return false;
  }
  if (mode_ == Mode::kServer) {
    if (!Listen(fd.fd, error))
      return false;
    listen_fd_ = fd.fd;
    fd.fd = -1;
    accept_watch_ = Watch(listen_fd_, G_IO_IN, &PosixSocketPipe::OnAcceptable);
    return true;
  }
  sockaddr_un address;
  ScopedFd dir;
  if (!MakeAddress(path, &address, &dir, error))
    return false;
  if (connect(fd.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) !=
      0) {
    *error = strerror(errno);
    return false;
  }
  StartPeer(fd.fd);
  fd.fd = -1;
  return true;
}

bool PosixSocketPipe::Listen(int fd, std::string* error) {
  // Only a socket of ours, left by an earlier run, may be replaced. The
  // socket is made under a side name and appears under its own name only
  // once it listens, so a client never finds it half made.
  struct stat info {};
  if (lstat(path_.c_str(), &info) == 0 &&
      (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid())) {
    *error = "the name is taken by something else";
    return false;
  }
  std::filesystem::path side = path_.string() + ".new";
  sockaddr_un side_address;
  ScopedFd dir;
  if (!MakeAddress(side, &side_address, &dir, error))
    return false;
  unlink(side.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&side_address),
           sizeof(side_address)) != 0 ||
      chmod(side.c_str(), 0600) != 0 || listen(fd, 1) != 0 ||
      rename(side.c_str(), path_.c_str()) != 0) {
    *error = strerror(errno);
    unlink(side.c_str());
    return false;
  }
  return true;
}

bool PosixSocketPipe::OnAcceptable(GIOCondition) {
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0)
    return true;
  // One peer, and only one of this user.
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (peer_fd_ >= 0 ||
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      credentials.uid != geteuid()) {
    close(fd);
    return true;
  }
  StartPeer(fd);
  return true;
}

void PosixSocketPipe::StartPeer(int fd) {
  peer_fd_ = fd;
  read_watch_ =
      Watch(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
            &PosixSocketPipe::OnReadable);
  delegate_->OnPipeConnected();
  Flush();
}

bool PosixSocketPipe::OnReadable(GIOCondition) {
  char buffer[4096];
  ssize_t got = recv(peer_fd_, buffer, sizeof(buffer), 0);
  if (got > 0) {
    delegate_->OnPipeData(std::string_view(buffer, static_cast<size_t>(got)));
    return true;
  }
  if (got < 0 && (errno == EAGAIN || errno == EINTR))
    return true;
  // Returning false removes the source; only our reference is left to drop.
  GSource* source = read_watch_.release();
  DropPeer(/*tell=*/true);
  g_source_unref(source);
  return false;
}

void PosixSocketPipe::Send(std::string_view bytes) {
  outgoing_.append(bytes);
  Flush();
}

void PosixSocketPipe::Flush() {
  while (peer_fd_ >= 0 && !outgoing_.empty()) {
    ssize_t sent =
        ::send(peer_fd_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      outgoing_.erase(0, static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent < 0 && errno == EAGAIN) {
      if (!write_watch_)
        write_watch_ = Watch(peer_fd_, G_IO_OUT, &PosixSocketPipe::OnWritable);
      return;
    }
    // The peer has gone. What it sent before going may still wait to be
    // read (its last message, say): the read side delivers it and then
    // reports the end.
    outgoing_.clear();
    write_watch_.reset();
    return;
  }
}

bool PosixSocketPipe::OnWritable(GIOCondition) {
  GSource* source = write_watch_.release();
  Flush();
  g_source_unref(source);
  return false;
}

void PosixSocketPipe::DropPeer(bool tell) {
  read_watch_.reset();
  write_watch_.reset();
  if (peer_fd_ >= 0)
    close(peer_fd_);
  bool had_peer = peer_fd_ >= 0;
  peer_fd_ = -1;
  if (tell && had_peer)
    delegate_->OnPipeClosed();
}

void PosixSocketPipe::Close() {
  // The name goes before the peer hears the end, so a peer that then serves
  // the pipe itself keeps its new socket.
  accept_watch_.reset();
  if (listen_fd_ >= 0) {
    unlink(path_.c_str());
    close(listen_fd_);
  }
  listen_fd_ = -1;
  DropPeer(/*tell=*/false);
  outgoing_.clear();
}

// Every channel's socket is named so.
constexpr char kSocketPrefix[] = "vazedu.";

// The per-user private directory; when another user has taken its name, a
// new private directory for this process, so the channel still works.
std::filesystem::path PipeDirectory() {
  std::filesystem::path dir = GetPrivateRuntimeDir();
  if (!dir.empty())
    return dir;
  static const std::filesystem::path fallback = [] {
    std::filesystem::path made;
    if (!CreateUniqueDirectory(GetTempDir(), "talvo-pipe-", &made))
      return made;
    // Made for this run alone: it goes when the run ends.
    base::AtExitManager::RegisterCallback(
        [made] { DeletePathRecursively(made); });
    return made;
  }();
  return fallback;
}

}  // namespace

std::filesystem::path SocketPipe::PathFor(const std::string& name) {
  std::filesystem::path dir = GetPrivateRuntimeDir();
  if (dir.empty() || name.empty() || name.find('/') != std::string::npos)
    return {};
  return dir / (kSocketPrefix + name);
}

std::unique_ptr<SocketPipe> SocketPipe::Create(
    const std::string& name,
    Mode mode,
    Delegate* delegate,
    std::string* error,
    const std::filesystem::path& dir) {
  std::filesystem::path base = dir.empty() ? PipeDirectory() : dir;
  if (base.empty() || name.empty() || name.find('/') != std::string::npos) {
    *error = "no private directory for the pipe";
    return nullptr;
  }
  auto pipe = std::make_unique<PosixSocketPipe>(mode, delegate);
  if (!pipe->Open(base / (kSocketPrefix + name), error))
    return nullptr;
  return pipe;
}

}  // namespace platform
