#ifndef BASE_COMMAND_LINE_H_
#define BASE_COMMAND_LINE_H_

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace base {

// The process's run switches: "--name" or "--name=value". Appending a switch
// that is present replaces its value; a missing switch reads as empty.
class CommandLine {
 public:
  CommandLine() = default;
  CommandLine(int argc, const char* const* argv);

  // The process-wide object; Init() must have run. Returns null before.
  static CommandLine* ForCurrentProcess();
  // Creates the process-wide object once; later calls keep the first.
  static bool Init(int argc, const char* const* argv);
  // Drops the process-wide object, so a test can start from a fresh one.
  static void ResetForTesting();

  bool HasSwitch(const std::string& name) const;
  std::string GetSwitchValueASCII(const std::string& name) const;
  std::filesystem::path GetSwitchValuePath(const std::string& name) const;

  void AppendSwitch(const std::string& name);
  void AppendSwitchASCII(const std::string& name, const std::string& value);
  void AppendSwitchPath(const std::string& name,
                        const std::filesystem::path& value);

  const std::filesystem::path& program() const { return program_; }
  const std::vector<std::string>& args() const { return args_; }
  const std::map<std::string, std::string>& switches() const {
    return switches_;
  }

 private:
  std::filesystem::path program_;
  std::map<std::string, std::string> switches_;
  std::vector<std::string> args_;
};

}  // namespace base

#endif  // BASE_COMMAND_LINE_H_
