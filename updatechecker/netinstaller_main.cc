#include "updatechecker/netinstaller_main.h"

#include <stdio.h>

#include <filesystem>

#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/switches.h"
#include "platform/os/file_system.h"
#include "updatechecker/autoupdatechecker.h"
#include "updatechecker/log_location.h"
#include "updatechecker/run_helpers.h"
#include "updatechecker/usage.h"
#include "updatechecker/work_directory.h"

namespace talvo {

void AppendNetInstallerSwitches(base::CommandLine* command_line,
                                const std::filesystem::path& work_dir) {
  command_line->AppendSwitchASCII(
      switches::kPipeId, MakePipeId(work_dir, kNetInstallerPipePrefix));
  command_line->AppendSwitchPath(switches::kProfile, work_dir);
  command_line->AppendSwitchPath(switches::kDownloadDir, work_dir);
  command_line->AppendSwitch(switches::kNoMetrics);
  command_line->AppendSwitchASCII(switches::kVersion, "0.0.0.0");
  command_line->AppendSwitchASCII(switches::kProductType,
                                  ProductTypeToString(GetProductType()));
}

int NetInstallerMain(int argc, const char* const* argv) {
  platform::OpenMissingStandardDescriptors();
  base::AtExitManager exit_manager;
  platform::TreatFileSizeLimitAsWriteError();
  // The switches come first: they decide which front end the checker gets.
  base::CommandLine::Init(argc, argv);
  base::CommandLine* command_line = base::CommandLine::ForCurrentProcess();
  LogLocation log = ChooseLogLocation();
  if (WantsUsage(*command_line)) {
    printf("%s", UsageText(log.file).c_str());
    return 0;
  }
  auto checker = std::make_unique<TalvoAutoupdateChecker>();

  // What killed runs left goes first; then this run's own directory. A
  // failure leaves the path empty; the switches then carry it empty.
  WorkDirectory::SweepAbandoned(platform::GetTempDir());
  std::unique_ptr<WorkDirectory> work =
      WorkDirectory::Create(platform::GetTempDir());
  std::filesystem::path work_dir =
      work ? work->path() : std::filesystem::path();

  AppendNetInstallerSwitches(command_line, work_dir);
  if (!log.file.empty())
    checker->SetLogFile(log.file, log.note);

  checker->Run();
  // Scripted installs learn the outcome; runs with a window end with 0.
  int exit_code =
      command_line->HasSwitch(switches::kUnattended) ? checker->outcome() : 0;

  work.reset();
  checker.reset();
  return exit_code;
}

}  // namespace talvo
