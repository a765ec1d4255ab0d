#include "platform/os/process_launch.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(const char* program,
                           char* const* argv,
                           char* const* shell_argv,
                           int report_fd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (report_fd > 3)
    close_range(3, static_cast<unsigned>(report_fd) - 1, 0);
  close_range(static_cast<unsigned>(report_fd) + 1, ~0U, 0);
  execv(program, argv);
  if (errno == ENOEXEC)
    execv("/bin/sh", shell_argv);
  int error = errno;
  ssize_t ignored = write(report_fd, &error, sizeof(error));
  (void)ignored;
  _exit(127);
}

// How often a wait that may be given up looks at its caller's wish.
constexpr int kStopPollMs = 100;

// Waits for |pid| to end and reaps it; false when |stop_waiting| said so
// first, or when there is nothing to wait for.
bool WaitForExit(pid_t pid,
                 const std::function<bool()>& stop_waiting,
                 int* status) {
  if (!stop_waiting) {
    pid_t waited;
    do {
      waited = waitpid(pid, status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == pid;
  }
  // Readable once the process ends, so each nap ends at once then; without
  // it (an old kernel) the naps run their length.
  int pid_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  while (true) {
    pid_t waited = waitpid(pid, status, WNOHANG);
    if (waited < 0 && errno == EINTR)
      continue;
    ended = waited == pid;
    if (waited != 0 || stop_waiting())
      break;
    pollfd watched{pid_fd, POLLIN, 0};
    poll(&watched, 1, kStopPollMs);
  }
  if (pid_fd >= 0)
    close(pid_fd);
  return ended;
}

}  // namespace

LaunchResult LaunchAndWait(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::function<bool()>& stop_waiting) {
  LaunchResult result;
  struct stat info {};
  if (stat(program.c_str(), &info) != 0 ||
      chmod(program.c_str(), (info.st_mode & 07777) | S_IXUSR) != 0) {
    result.error = strerror(errno);
    return result;
  }

  std::string path = program.string();
  std::vector<std::string> shell_args = {"/bin/sh", path};
  shell_args.insert(shell_args.end(), args.begin(), args.end());
  std::vector<char*> argv = {path.data()};
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> shell_argv;
  for (std::string& arg : shell_args)
    shell_argv.push_back(arg.data());
  shell_argv.push_back(nullptr);

  // The child reports a failed exec through this pipe; a successful exec
  // closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.error = strerror(errno);
    return result;
  }
  pid_t pid = fork();
  if (pid < 0) {
    result.error = strerror(errno);
    close(report[0]);
    close(report[1]);
    return result;
  }
  if (pid == 0) {
    close(report[0]);
    RunChild(path.c_str(), argv.data(), shell_argv.data(), report[1]);
  }
  close(report[1]);
  int exec_error = 0;
  ssize_t got;
  do {
    got = read(report[0], &exec_error, sizeof(exec_error));
  } while (got < 0 && errno == EINTR);
  close(report[0]);

  int status = 0;
  if (got == static_cast<ssize_t>(sizeof(exec_error))) {
    // The child has ended already: it reported the failed exec and exits.
    WaitForExit(pid, {}, &status);
    result.error = strerror(exec_error);
    return result;
  }
  result.started = true;
  bool waited = WaitForExit(pid, stop_waiting, &status);
  if (!waited && stop_waiting && stop_waiting()) {
    result.abandoned = true;
    return result;
  }
  if (waited && WIFEXITED(status)) {
    result.exit_code_known = true;
    result.exit_code = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace platform
