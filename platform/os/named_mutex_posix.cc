#include "platform/os/named_mutex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/private_dir.h"

namespace platform {
namespace {

// One entry per lock file in this process: flock is held per open file, so
// every handle of the process shares the entry's descriptor, and which
// thread owns it is counted here.
struct Entry {
  std::string path;
  pid_t pid = 0;  // The process that opened |fd|.
  int fd = -1;
  std::thread::id owner;
  int depth = 0;
};

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}

// Entries are never removed, so indexes stay valid.
std::deque<Entry>& Table() {
  static std::deque<Entry> table;
  return table;
}

// A forked child shares its parent's open file, and with it the parent's
// flock: it must lock a file of its own.
bool EnsureOwnFile(Entry& entry) {
  if (entry.pid == getpid())
    return true;
  // Closing the inherited descriptor leaves the parent's lock alone; only an
  // explicit unlock would release it.
  if (entry.fd >= 0)
    close(entry.fd);
  entry.fd =
      open(entry.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  entry.pid = getpid();
  entry.owner = std::thread::id();
  entry.depth = 0;
  return entry.fd >= 0;
}

// Releases whatever the exiting thread still owns, as the system's named
// mutex hands an abandoned mutex to the next taker instead of staying busy.
struct AbandonOnThreadExit {
  std::vector<size_t> held;  // Table indexes this thread has taken.
  ~AbandonOnThreadExit() {
    std::lock_guard<std::mutex> guard(TableLock());
    std::thread::id self = std::this_thread::get_id();
    for (size_t index : held) {
      Entry& entry = Table()[index];
      if (entry.depth == 0 || entry.owner != self || entry.pid != getpid())
        continue;
      entry.depth = 0;
      entry.owner = std::thread::id();
      flock(entry.fd, LOCK_UN);
    }
  }
};

void NoteHeldByThisThread(size_t index) {
  thread_local AbandonOnThreadExit exit_hook;
  auto& held = exit_hook.held;
  if (std::find(held.begin(), held.end(), index) == held.end())
    held.push_back(index);
}

}  // namespace

NamedMutex::NamedMutex(std::string name, std::filesystem::path dir)
    : name_(std::move(name)), dir_(std::move(dir)) {}

NamedMutex::~NamedMutex() = default;

bool NamedMutex::Create() {
  if (id_ >= 0)
    return true;
  if (name_.empty() || name_.find('/') != std::string::npos)
    return false;
  std::filesystem::path dir = dir_.empty() ? GetPrivateRuntimeDir() : dir_;
  if (dir.empty())
    return false;
  std::string path = (dir / (name_ + ".lock")).string();

  std::lock_guard<std::mutex> guard(TableLock());
  auto& table = Table();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].path == path) {
      id_ = static_cast<int>(i);
      return true;
    }
  }
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  table.push_back(Entry{path, getpid(), fd, {}, 0});
  id_ = static_cast<int>(table.size() - 1);
  return true;
}

NamedMutex::Result NamedMutex::TryAcquire() {
  if (id_ < 0)
    return Result::kError;
  std::lock_guard<std::mutex> guard(TableLock());
  Entry& entry = Table()[static_cast<size_t>(id_)];
  if (!EnsureOwnFile(entry))
    return Result::kError;
  std::thread::id self = std::this_thread::get_id();
  if (entry.depth > 0) {
    if (entry.owner != self)
      return Result::kBusy;
    ++entry.depth;
    return Result::kAcquired;
  }
  if (flock(entry.fd, LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK ? Result::kBusy : Result::kError;
  entry.owner = self;
  entry.depth = 1;
  NoteHeldByThisThread(static_cast<size_t>(id_));
  return Result::kAcquired;
}

void NamedMutex::Release() {
  if (id_ < 0)
    return;
  std::lock_guard<std::mutex> guard(TableLock());
  Entry& entry = Table()[static_cast<size_t>(id_)];
  if (entry.pid != getpid() || entry.depth == 0 ||
      entry.owner != std::this_thread::get_id())
    return;
  if (--entry.depth == 0) {
    entry.owner = std::thread::id();
    flock(entry.fd, LOCK_UN);
  }
}

}  // namespace platform
