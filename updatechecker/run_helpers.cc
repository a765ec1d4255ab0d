/*
 * Helpers a run of the update checker needs. They read the product channel from the installation,
 * derive a pipe id and a per-user instance lock path from the program's location, build the
 * version and user-agent strings, and decide whether logging is on. None of them keeps state
 * between calls. The lock path depends on the platform's private runtime directory, and both the
 * lock and the channel depend on where the program file lies.
 */
#include "updatechecker/run_helpers.h"

#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <system_error>

#include "base/command_line.h"
#include "base/hex_digest.h"
#include "base/logging.h"
#include "base/path_util.h"
#include "base/switches.h"
#include "installer/util/install_location.h"
#include "installer/util/product_distribution.h"
#include "platform/os/file_system.h"
#include "platform/os/private_dir.h"
#include "platform/os/program_location.h"

namespace talvo {

const char kProductName[] = "Talvo Zeph";
const char kProgramVersion[] = "1.0.2459.0";
const char kVersionPrefix[] = "1.2";
const char kLogFileName[] = "zeph_autoupdate.log";
const char kLoggingMarkerFile[] = "talvo_au_logging.enable";
const char kLoggingEnvVar[] = "TALVO_AU_ENABLE_LOGGING";

// An empty channel is stable, and any name not listed maps to kUnknown.
ProductType ProductTypeForChannel(const std::string& channel) {
  if (channel.empty())
    return ProductType::kStable;
  if (channel == "beta")
    return ProductType::kBeta;
  if (channel == "dev")
    return ProductType::kDev;
  if (channel == "canary")
    return ProductType::kCanary;
  return ProductType::kUnknown;
}

ProductType GetProductType() {
  // When the program path cannot be found, "unknown" stays the channel and maps to kUnknown.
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

// Canary and dev share one label. Stable and unknown give an empty string, so BuildUserAgent
// leaves out the parenthesis.
std::string ProductTypeToString(ProductType product_type) {
  switch (product_type) {
    case ProductType::kCanary:
    case ProductType::kDev:
      return "Developer";
    case ProductType::kBeta:
      return "beta";
    case ProductType::kUnknown:
    case ProductType::kStable:
      return std::string();
  }
  return std::string();
}

std::string MakePipeId(const std::filesystem::path& directory,
                       const std::string& prefix) {
  // The id is the prefix followed by the MD5 hex of the directory's path string, so equal paths
  // give equal ids.
  return prefix + base::Md5Hex(directory.string());
}

namespace {

// The last component of a path written with either separator.
std::filesystem::path FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return std::filesystem::path(
      slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::filesystem::path InstanceLockPath(
    const std::filesystem::path& program_path,
    const std::string& kind) {
  // Only the program file's own extension goes ("setup.exe" keeps its old
  // lock name); a dot in a directory name must not merge two paths' locks.
  std::string name = base::FlattenPath(program_path.string());
  // The extension is taken from the last component only. Its length in bytes is cut from the end
  // of the flattened name: ".exe" removes 4 bytes. std::min keeps the cut from going below zero.
  std::string extension =
      FileNameOf(program_path.string()).extension().string();
  name.resize(name.size() - std::min(name.size(), extension.size()));
  // The per-user private directory: in a shared temporary directory another
  // user could create and hold the lock and stop every run.
  std::filesystem::path dir = platform::GetPrivateRuntimeDir();
  // Without a private directory there is no lock path, and AcquireInstanceLock then lets the run
  // go on without a lock.
  if (dir.empty())
    return {};
  return dir / (name + "." + kind + ".lock");
}

bool AcquireInstanceLock(const std::filesystem::path& program_path,
                         const std::string& kind,
                         platform::ExclusiveFile* lock) {
  std::filesystem::path path = InstanceLockPath(program_path, kind);
  if (path.empty()) {
    LOG(ERROR) << "[AU] No private directory for the " << kind
               << " lock; running without it";
    return true;
  }
  // Only a sharing violation means another run holds the lock. Any other result of Open lets this
  // run continue.
  return lock->Open(path) != platform::ExclusiveFile::Result::kSharingViolation;
}

std::string GetVersionString() {
  std::string version = kVersionPrefix;
  std::istringstream components(kProgramVersion);
  std::string component;
  // Only the third component and later are appended after kVersionPrefix, each passed through
  // stoul to drop leading zeros. For 1.0.2459.0 this gives 1.2.2459.0.
  for (int index = 0; std::getline(components, component, '.'); ++index) {
    if (index >= 2)
      version += "." + std::to_string(std::stoul(component));
  }
  return version;
}

// Logging is on when the switch is given, when the marker file exists in the profile directory
// named on the command line, or when the environment variable is set to any value, even an empty
// one.
bool IsLoggingEnabled() {
  auto* command_line = base::CommandLine::ForCurrentProcess();
  if (command_line) {
    if (command_line->HasSwitch(switches::kEnableLogging))
      return true;
    std::filesystem::path profile =
        command_line->GetSwitchValuePath(switches::kProfile);
    // The error_code overload keeps an unreadable profile from throwing; such a profile counts as
    // having no marker.
    std::error_code error;
    if (!profile.empty() &&
        std::filesystem::exists(base::JoinPath(profile, kLoggingMarkerFile),
                                error)) {
      return true;
    }
  }
  return getenv(kLoggingEnvVar) != nullptr;
}

std::string BuildUserAgent(const std::string& product_type,
                           const std::string& edition) {
  // With product type Developer and edition X, the agent reads " NI/" followed by kProductName, a
  // space and kProgramVersion, then " (Developer); Edition: X". It always starts with a space.
  std::string agent =
      std::string(" NI/") + kProductName + " " + kProgramVersion;
  if (!product_type.empty())
    agent += " (" + product_type + ")";
  if (!edition.empty())
    agent += "; Edition: " + edition;
  return agent;
}

}  // namespace talvo
