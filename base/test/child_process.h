#ifndef BASE_TEST_CHILD_PROCESS_H_
#define BASE_TEST_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace base {

// A program started by a test with its standard streams on pipes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // Kills the process if it still runs.
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the next process with its standard input closed, as "<&-" does.
  void set_stdin_closed(bool closed) { stdin_closed_ = closed; }
  // |env| entries ("NAME=value") are added to the test's environment; of
  // two for one name, the later one holds.
  bool Start(const std::vector<std::string>& argv,
             const std::vector<std::string>& env = {});
  bool WriteStdin(const std::string& text);
  void CloseStdin();
  // Reads output until |text| appears on standard output or the time is up.
  bool WaitForOutput(const std::string& text,
                     std::chrono::milliseconds timeout);
  // The exit code, or nothing when it did not end in time or was killed.
  // A process that ends while a child of its own holds its streams counts
  // as ended.
  std::optional<int> Wait(std::chrono::milliseconds timeout);

  const std::string& stdout_text() const { return out_; }
  const std::string& stderr_text() const { return err_; }
  pid_t pid() const { return pid_; }
  // The ended process's peak resident memory (its own, not its children's).
  long peak_rss_kib() const { return peak_rss_kib_; }

 private:
  // Reads what is available, waiting at most |timeout|; false at end of both.
  bool Pump(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
  std::optional<int> exit_code_;
  bool stdin_closed_ = false;
  long peak_rss_kib_ = 0;
};

}  // namespace base

#endif  // BASE_TEST_CHILD_PROCESS_H_
