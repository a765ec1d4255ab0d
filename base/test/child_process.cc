/*
 * Spawns a test's program in a new process group, with stdin, stdout and stderr on pipes, then
 * collects its output and reaps it. WaitForOutput and Wait both drive Pump, which polls the two
 * read ends and appends to out_ and err_; each end is closed once it reaches its end. Wait reaps
 * at most once and records the exit code and peak memory. The destructor kills the group and reaps
 * the process unless Wait already recorded an exit.
 */
#include "base/test/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

extern char** environ;

namespace base {
namespace {

// Setting -1 makes a later close of the same member a no-op.
void CloseFd(int* fd) {
  if (*fd >= 0)
    close(*fd);
  *fd = -1;
}

}  // namespace

ChildProcess::~ChildProcess() {
  // The whole group: helpers the program started go too, also those left
  // running after it ended.
  if (pid_ > 0)
    kill(-pid_, SIGKILL);
  // A process Wait has reaped must not be waited for again.
  if (pid_ > 0 && !exit_code_)
    waitpid(pid_, nullptr, 0);
  CloseFd(&in_fd_);
  CloseFd(&out_fd_);
  CloseFd(&err_fd_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env) {
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps the parent's ends out of the child; the dup2 actions give the child plain
  // copies on 0, 1 and 2.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_closed_)
    posix_spawn_file_actions_addclose(&actions, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::vector<std::string> environment;
  // Copies the test's environment, leaving out every name that |env| sets. For example, with
  // HOME=/h inherited and HOME=/x in env, HOME=/h is skipped here and HOME=/x is added below.
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& extra : env)
      replaced |= extra.substr(0, extra.find('=')) == name;
    if (!replaced)
      environment.push_back(entry);
  }
  // A later entry for the same name replaces an earlier one.
  for (const auto& extra : env) {
    // The prefix keeps the '=', so "PATH=" does not match "PATHX=...".
    std::string prefix = extra.substr(0, extra.find('=') + 1);
    // Removes any earlier extra with the same name; {"A=1","A=2"} leaves only A=2.
    std::erase_if(environment, [&](const std::string& entry) {
      return entry.compare(0, prefix.size(), prefix) == 0;
    });
    environment.push_back(extra);
  }
  std::vector<char*> envp;
  for (auto& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  // The copy supplies the mutable char* that the posix_spawn argument arrays take.
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& arg : args)
    argp.push_back(arg.data());
  argp.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A process group id of 0 makes the child lead a new group numbered by its own pid, which is
  // what kill(-pid_) in the destructor targets.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  // posix_spawn does not search PATH, so argv[0] must be a path.
  int rc = posix_spawn(&pid_, argp[0], &actions, &attributes, argp.data(),
                       envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends. If it kept a write end, the read ends would never report
  // end of stream.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_fd_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
  // With pid_ at -1, the destructor neither kills nor waits.
  if (rc != 0)
    pid_ = -1;
  return rc == 0;
}

bool ChildProcess::WriteStdin(const std::string& text) {
  if (in_fd_ < 0)
    return false;
  // A partial write counts as failure; nothing is retried.
  return write(in_fd_, text.data(), text.size()) ==
         static_cast<ssize_t>(text.size());
}

void ChildProcess::CloseStdin() {
  CloseFd(&in_fd_);
}

bool ChildProcess::Pump(std::chrono::milliseconds timeout) {
  // poll ignores negative descriptors, so a stream that is already closed is skipped.
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (out_fd_ < 0 && err_fd_ < 0)
    return false;
  int ready = poll(fds, 2, static_cast<int>(timeout.count()));
  // A timeout or poll error still returns true, so callers recheck their own deadline.
  if (ready <= 0)
    return true;
  int* fd_of[2] = {&out_fd_, &err_fd_};
  std::string* text_of[2] = {&out_, &err_};
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
      continue;
    char buffer[4096];
    ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
    // Both end of stream (0) and an error close that end; once both ends are closed, Pump returns
    // false.
    if (n <= 0)
      CloseFd(fd_of[i]);
    else
      text_of[i]->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool ChildProcess::WaitForOutput(const std::string& text,
                                 std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (out_.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Checks once more after pumping stops, since the last read may have brought the text.
    if (left.count() <= 0 || !Pump(left))
      return out_.find(text) != std::string::npos;
  }
  return true;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (exit_code_)
    return exit_code_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  pid_t ended = 0;
  // Drains the pipes while the process runs, looking for its end between
  // reads: a program it started may hold the pipes open past its end.
  while (ended == 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return std::nullopt;
    if (out_fd_ >= 0 || err_fd_ >= 0) {
      // Slices of at most 50 ms mean wait4 is checked regularly even while a grandchild keeps the
      // pipes open.
      Pump(std::min(left, std::chrono::milliseconds(50)));
    } else {
      // With no live descriptors, this poll is a bounded sleep.
      pollfd none{-1, 0, 0};
      poll(&none, 1, static_cast<int>(std::min<long>(left.count(), 50)));
    }
    rusage usage{};
    // WNOHANG returns 0 while the process runs; on Linux, ru_maxrss is in KiB.
    ended = wait4(pid_, &status, WNOHANG, &usage);
    if (ended > 0)
      peak_rss_kib_ = usage.ru_maxrss;
    if (ended < 0)
      return std::nullopt;
  }
  // What it wrote last is there to read now.
  while ((out_fd_ >= 0 || err_fd_ >= 0) && Pump(std::chrono::milliseconds(0))) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (poll(fds, 2, 0) <= 0)
      break;
  }
  // A death by signal is stored as -1 and reported as nothing.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!WIFEXITED(status))
    return std::nullopt;
  return exit_code_;
}

}  // namespace base
