#include "platform/socket_pipe.h"

#include <errno.h>
#include <glib-unix.h>
#include <glib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "platform/glib_source.h"
#include "platform/private_dir.h"

namespace platform {
namespace {

using ScopedSource = ScopedGSource;

class PosixSocketPipe : public SocketPipe {
 public:
  PosixSocketPipe(Mode mode, Delegate* delegate) : mode_(mode), delegate_(delegate) {}
  ~PosixSocketPipe() override { Close(); }

  bool Open(const std::filesystem::path& path, std::string* error);
  void Send(std::string_view bytes) override;
  void Close() override;

 private:
  using Handler = bool (PosixSocketPipe::*)(GIOCondition);
  ScopedSource Watch(int fd, GIOCondition condition, Handler handler);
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

ScopedSource PosixSocketPipe::Watch(int fd, GIOCondition condition, Handler handler) {
  GSource* source = g_unix_fd_source_new(fd, condition);
  GUnixFDSourceFunc callback = [](gint, GIOCondition ready, gpointer data) -> gboolean {
    auto* watch = static_cast<WatchData*>(data);
    return (watch->pipe->*(watch->handler))(ready) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  };
  g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(callback)),
                        new WatchData{this, handler},
                        [](gpointer data) { delete static_cast<WatchData*>(data); });
  return AttachToThreadLoop(source);
}

bool PosixSocketPipe::Open(const std::filesystem::path& path, std::string* error) {
  path_ = path;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.string().size() >= sizeof(address.sun_path)) {
    *error = "name too long";
    return false;
  }
  strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = strerror(errno);
    return false;
  }
  if (mode_ == Mode::kServer) {
    // Only a socket of ours, left by an earlier run, may be replaced. The
    // socket is made under a side name and appears under its own name only
    // once it listens, so a client never finds it half made.
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid())) {
      *error = "the name is taken by something else";
      close(fd);
      return false;
    }
    std::string side = path.string() + ".new";
    sockaddr_un side_address = address;
    if (side.size() >= sizeof(side_address.sun_path)) {
      *error = "name too long";
      close(fd);
      return false;
    }
    strncpy(side_address.sun_path, side.c_str(), sizeof(side_address.sun_path) - 1);
    unlink(side.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&side_address), sizeof(side_address)) != 0 ||
        chmod(side.c_str(), 0600) != 0 || listen(fd, 1) != 0 ||
        rename(side.c_str(), path.c_str()) != 0) {
      *error = strerror(errno);
      unlink(side.c_str());
      close(fd);
      return false;
    }
    listen_fd_ = fd;
    accept_watch_ = Watch(fd, G_IO_IN, &PosixSocketPipe::OnAcceptable);
    return true;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    *error = strerror(errno);
    close(fd);
    return false;
  }
  StartPeer(fd);
  return true;
}

bool PosixSocketPipe::OnAcceptable(GIOCondition) {
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return true;
  // One peer, and only one of this user.
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (peer_fd_ >= 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      credentials.uid != geteuid()) {
    close(fd);
    return true;
  }
  StartPeer(fd);
  return true;
}

void PosixSocketPipe::StartPeer(int fd) {
  peer_fd_ = fd;
  read_watch_ = Watch(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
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
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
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
    ssize_t sent = ::send(peer_fd_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      outgoing_.erase(0, static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno == EAGAIN) {
      if (!write_watch_) write_watch_ = Watch(peer_fd_, G_IO_OUT, &PosixSocketPipe::OnWritable);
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
  if (peer_fd_ >= 0) close(peer_fd_);
  bool had_peer = peer_fd_ >= 0;
  peer_fd_ = -1;
  if (tell && had_peer) delegate_->OnPipeClosed();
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

// The per-user private directory; when another user has taken its name, a
// new private directory for this process, so the channel still works.
std::filesystem::path PipeDirectory() {
  std::filesystem::path dir = GetPrivateRuntimeDir();
  if (!dir.empty()) return dir;
  static const std::filesystem::path fallback = [] {
    std::string pattern = (GetTempDir() / "talvo-pipe-XXXXXX").string();
    return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
  }();
  return fallback;
}

}  // namespace

std::unique_ptr<SocketPipe> SocketPipe::Create(const std::string& name, Mode mode,
                                               Delegate* delegate, std::string* error,
                                               const std::filesystem::path& dir) {
  std::filesystem::path base = dir.empty() ? PipeDirectory() : dir;
  if (base.empty() || name.empty() || name.find('/') != std::string::npos) {
    *error = "no private directory for the pipe";
    return nullptr;
  }
  auto pipe = std::make_unique<PosixSocketPipe>(mode, delegate);
  if (!pipe->Open(base / ("vazedu." + name), error)) return nullptr;
  return pipe;
}

}  // namespace platform
