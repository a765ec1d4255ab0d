/*
 * Parses argv into a program path, a name-to-value map of switches and a list of plain arguments.
 * One process-wide parsed copy lives in a function-local static, which Init fills once,
 * ForCurrentProcess reads and ResetForTesting empties. Reads look names up in the map, and appends
 * overwrite entries.
 */
#include "base/command_line.h"

#include <memory>

#include "base/string_util.h"

namespace base {
namespace {

// A function-local static, so the slot is built on first call whatever the order of static
// initialisation.
std::unique_ptr<CommandLine>& CurrentProcessCommandLine() {
  static std::unique_ptr<CommandLine> command_line;
  return command_line;
}

}  // namespace

CommandLine::CommandLine(int argc, const char* const* argv) {
  if (argc > 0 && argv[0])
    program_ = argv[0];
  bool switches_ended = false;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i])
      continue;
    std::string arg = argv[i];
    // A plain argument is anything shorter than three characters, anything without a leading "--",
    // or anything after a lone "--"; so "-x" is an argument and a lone "--" never becomes a
    // switch.
    if (switches_ended || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
      // A lone "--" ends the switches; everything after it is an argument.
      if (!switches_ended && arg == "--") {
        switches_ended = true;
        continue;
      }
      args_.push_back(arg);
      continue;
    }
    std::string body = arg.substr(2);
    size_t equals = body.find('=');
    // A body starting with "=", as in "--=v", has no name and is kept as a plain argument.
    if (equals == 0) {
      args_.push_back(arg);
      continue;
    }
    // For duplicate switches the last on the line wins, since each assignment overwrites the
    // entry.
    if (equals == std::string::npos) {
      switches_[body] = std::string();
    } else {
      // Splits at the first "=": "--host=a=1" gives name "host" and value "a=1".
      switches_[body.substr(0, equals)] = body.substr(equals + 1);
    }
  }
}

CommandLine* CommandLine::ForCurrentProcess() {
  return CurrentProcessCommandLine().get();
}

bool CommandLine::Init(int argc, const char* const* argv) {
  auto& current = CurrentProcessCommandLine();
  if (current)
    return false;
  current = std::make_unique<CommandLine>(argc, argv);
  return true;
}

void CommandLine::ResetForTesting() {
  CurrentProcessCommandLine().reset();
}

bool CommandLine::HasSwitch(const std::string& name) const {
  return switches_.count(name) != 0;
}

std::string CommandLine::GetSwitchValueASCII(const std::string& name) const {
  auto it = switches_.find(name);
  if (it == switches_.end())
    return std::string();
  // Non-ASCII text is not a valid ASCII value; read it as missing.
  if (!IsStringASCII(it->second))
    return std::string();
  return it->second;
}

std::filesystem::path CommandLine::GetSwitchValuePath(
    const std::string& name) const {
  auto it = switches_.find(name);
  if (it == switches_.end())
    return std::filesystem::path();
  return std::filesystem::path(it->second);
}

void CommandLine::AppendSwitch(const std::string& name) {
  switches_[name] = std::string();
}

void CommandLine::AppendSwitchASCII(const std::string& name,
                                    const std::string& value) {
  switches_[name] = value;
}

void CommandLine::AppendSwitchPath(const std::string& name,
                                   const std::filesystem::path& value) {
  // Stored as the path's native string, so GetSwitchValuePath rebuilds it unchanged, while
  // GetSwitchValueASCII reads non-ASCII text as empty.
  switches_[name] = value.string();
}

}  // namespace base
