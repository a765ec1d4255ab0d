#include "updatechecker/run_helpers.h"

#include <stdlib.h>

#include <sstream>
#include <system_error>

#include "base/command_line.h"
#include "base/hex_digest.h"
#include "base/path_util.h"
#include "installer/util/install_location.h"
#include "installer/util/product_distribution.h"
#include "platform/file_system.h"
#include "platform/program_location.h"
#include "base/switches.h"

namespace talvo {

const char kProductName[] = "Talvo Zeph";
const char kProgramVersion[] = "1.0.2459.0";
const char kVersionPrefix[] = "1.2";
const char kLogFileName[] = "zeph_autoupdate.log";
const char kLoggingMarkerFile[] = "talvo_au_logging.enable";
const char kLoggingEnvVar[] = "TALVO_AU_ENABLE_LOGGING";

int ProductTypeForChannel(const std::string& channel) {
  if (channel.empty()) return 4;
  if (channel == "beta") return 3;
  if (channel == "dev") return 2;
  if (channel == "canary") return 1;
  return 0;
}

int GetProductType() {
  std::string channel = "unknown";
  std::filesystem::path program = platform::GetProgramPath();
  if (!program.empty()) {
    bool system_level = !IsPerUserInstall(program);
    std::string answer;
    GetUpdateChannel(system_level, /*add_modifier=*/false, &answer);
    channel = answer;
  }
  return ProductTypeForChannel(channel);
}

std::string ProductTypeToString(int product_type) {
  switch (product_type) {
    case 1:
    case 2:
      return "Developer";
    case 3:
      return "beta";
    default:
      return std::string();
  }
}

std::string MakePipeId(const std::filesystem::path& directory,
                       const std::string& prefix) {
  return prefix + base::Md5Hex(directory.string());
}

std::filesystem::path InstanceLockPath(const std::filesystem::path& program_path,
                                       const std::string& kind) {
  std::filesystem::path lock =
      platform::GetTempDir() / base::FlattenPath(program_path.string());
  lock.replace_extension();
  lock += "." + kind + ".lock";
  return lock;
}

bool AcquireInstanceLock(const std::filesystem::path& program_path,
                         const std::string& kind,
                         platform::ExclusiveFile* lock) {
  return lock->Open(InstanceLockPath(program_path, kind)) !=
         platform::ExclusiveFile::Result::kSharingViolation;
}

std::string GetVersionString() {
  std::string version = kVersionPrefix;
  std::istringstream components(kProgramVersion);
  std::string component;
  for (int index = 0; std::getline(components, component, '.'); ++index) {
    if (index >= 2) version += "." + std::to_string(std::stoul(component));
  }
  return version;
}

bool IsLoggingEnabled() {
  auto* command_line = base::CommandLine::ForCurrentProcess();
  if (command_line) {
    if (command_line->HasSwitch(switches::kEnableLogging)) return true;
    std::filesystem::path profile =
        command_line->GetSwitchValuePath(switches::kProfile);
    std::error_code error;
    if (!profile.empty() && std::filesystem::exists(base::JoinPath(profile, kLoggingMarkerFile),
                                error)) {
      return true;
    }
  }
  return getenv(kLoggingEnvVar) != nullptr;
}

std::string BuildUserAgent(const std::string& product_type,
                           const std::string& edition) {
  std::string agent = std::string(" NI/") + kProductName + " " + kProgramVersion;
  if (!product_type.empty()) agent += " (" + product_type + ")";
  if (!edition.empty()) agent += "; Edition: " + edition;
  return agent;
}

}  // namespace talvo
