#ifndef PLATFORM_OS_SOCKET_PIPE_H_
#define PLATFORM_OS_SOCKET_PIPE_H_

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The named pipe between the checker and its peer: a Unix stream socket
// "vazedu." + name in the per-user private directory. The server end takes
// one peer at a time, and only one of the same user. All work runs on the
// loop of the thread that made the pipe.
class SocketPipe {
 public:
  enum class Mode { kServer, kClient };

  // Called on the pipe's thread; a delegate must not destroy the pipe
  // from inside these calls.
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // A peer is there (server) or the pipe is open (client).
    virtual void OnPipeConnected() = 0;
    virtual void OnPipeData(std::string_view bytes) = 0;
    // The peer went away or the pipe broke; nothing more arrives.
    virtual void OnPipeClosed() = 0;
  };

  // Creates or opens the pipe; null with the system's reason in |error|.
  // |dir| empty: the private runtime directory.
  static std::unique_ptr<SocketPipe> Create(
      const std::string& name,
      Mode mode,
      Delegate* delegate,
      std::string* error,
      const std::filesystem::path& dir = {});
  // Where the pipe |name| lives in the private runtime directory; empty
  // when there is none. For removing the socket of a run that was killed.
  static std::filesystem::path PathFor(const std::string& name);
  virtual ~SocketPipe() = default;

  // Queues |bytes| for the peer, in order; written as soon as possible.
  virtual void Send(std::string_view bytes) = 0;
  virtual void Close() = 0;
};

}  // namespace platform

#endif  // PLATFORM_OS_SOCKET_PIPE_H_
