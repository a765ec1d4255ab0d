#include "updatechecker/netinstaller_main.h"

#include <stdio.h>

#include <filesystem>

#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/switches.h"
#include "platform/os/file_system.h"
#include "updatechecker/autoupdatechecker.h"
#include "updatechecker/run_helpers.h"
#include "updatechecker/usage.h"

namespace talvo {

void AppendNetInstallerSwitches(base::CommandLine* command_line,
                                const std::filesystem::path& work_dir) {
  command_line->AppendSwitchASCII(switches::kPipeId,
                                  MakePipeId(work_dir, "netinstaller"));
  command_line->AppendSwitchPath(switches::kProfile, work_dir);
  command_line->AppendSwitchPath(switches::kDownloadDir, work_dir);
  command_line->AppendSwitch(switches::kNoMetrics);
  command_line->AppendSwitchASCII(switches::kVersion, "0.0.0.0");
  command_line->AppendSwitchASCII(switches::kProductType,
                                  ProductTypeToString(GetProductType()));
}

namespace {

// The log outlives the working directory, for the user who wants to know
// what happened; empty when its folder cannot be made.
std::filesystem::path PrepareLogFile() {
  std::filesystem::path state = platform::GetUserStateDir();
  if (state.empty())
    return {};
  std::error_code error;
  std::filesystem::create_directories(state / "talvo", error);
  std::filesystem::permissions(state / "talvo",
                               std::filesystem::perms::owner_all, error);
  if (error)
    return {};
  return state / "talvo" / kLogFileName;
}

}  // namespace

int NetInstallerMain(int argc, const char* const* argv) {
  platform::OpenMissingStandardDescriptors();
  base::AtExitManager exit_manager;
  platform::TreatFileSizeLimitAsWriteError();
  // The switches come first: they decide which front end the checker gets.
  base::CommandLine::Init(argc, argv);
  base::CommandLine* command_line = base::CommandLine::ForCurrentProcess();
  std::filesystem::path log_file = PrepareLogFile();
  if (WantsUsage(*command_line)) {
    printf("%s", UsageText(log_file).c_str());
    return 0;
  }
  auto checker = std::make_unique<TalvoAutoupdateChecker>();

  // A failure leaves the path empty; the switches then carry it empty.
  std::filesystem::path work_dir;
  if (!platform::CreateUniqueDirectory(platform::GetTempDir(), "scoped_dir",
                                       &work_dir)) {
    work_dir.clear();
  }

  AppendNetInstallerSwitches(command_line, work_dir);
  if (!log_file.empty())
    checker->SetLogFile(log_file);

  checker->Run();
  // Scripted installs learn the outcome; runs with a window end with 0.
  int exit_code =
      command_line->HasSwitch(switches::kUnattended) ? checker->outcome() : 0;

  if (!work_dir.empty())
    platform::DeletePathRecursively(work_dir);
  checker.reset();
  return exit_code;
}

}  // namespace talvo
