/*
 * Forks a child that creates and takes a named mutex and keeps it until told to let go. Two pipes
 * carry the handshake: the child reports success or failure with one byte, then blocks until the
 * parent writes or closes its end.
 */
#include "platform/os/test/mutex_holder.h"

#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/named_mutex.h"

namespace platform {

MutexHolderProcess::~MutexHolderProcess() {
  Release();
}

bool MutexHolderProcess::Hold(const std::string& name,
                              const std::filesystem::path& dir) {
  // ready carries the child's answer to the parent; release carries the parent's signal to the
  // child.
  int ready[2], release[2];
  if (pipe(ready) != 0)
    return false;
  if (pipe(release) != 0) {
    close(ready[0]);
    close(ready[1]);
    return false;
  }
  child_ = fork();
  if (child_ == 0) {
    NamedMutex mutex(name, dir);
    char byte =
        mutex.Create() && mutex.TryAcquire() == NamedMutex::Result::kAcquired
            ? 'y'
            : 'n';
    (void)!write(ready[1], &byte, 1);
    (void)!read(release[0], &byte, 1);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  release_fd_ = release[1];
  char byte = 0;
  // A failed fork leaves child_ negative, and the result is false without a read.
  bool held = child_ > 0 && read(ready[0], &byte, 1) == 1 && byte == 'y';
  close(ready[0]);
  return held;
}

void MutexHolderProcess::Release() {
  if (release_fd_ >= 0) {
    (void)!write(release_fd_, "x", 1);
    close(release_fd_);
    release_fd_ = -1;
  }
  if (child_ > 0)
    waitpid(child_, nullptr, 0);
  child_ = -1;
}

}  // namespace platform
