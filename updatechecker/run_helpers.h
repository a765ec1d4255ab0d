#ifndef UPDATECHECKER_RUN_HELPERS_H_
#define UPDATECHECKER_RUN_HELPERS_H_

#include <filesystem>
#include <string>

#include "platform/os/exclusive_file.h"

namespace talvo {

extern const char kProductName[];        // "Talvo Zeph"
extern const char kProgramVersion[];     // "1.0.2459.0"
extern const char kVersionPrefix[];      // "1.2"
extern const char kLogFileName[];        // "zeph_autoupdate.log"
extern const char kLoggingMarkerFile[];  // "talvo_au_logging.enable"
extern const char kLoggingEnvVar[];      // "TALVO_AU_ENABLE_LOGGING"

// The update channel the installed product follows.
enum class ProductType {
  kUnknown = 0,
  kCanary = 1,
  kDev = 2,
  kBeta = 3,
  kStable = 4
};
ProductType GetProductType();
ProductType ProductTypeForChannel(const std::string& channel);
std::string ProductTypeToString(ProductType product_type);

// What the net installer's channel names start with.
inline constexpr char kNetInstallerPipePrefix[] = "netinstaller";

// |prefix| followed by the MD5 of |directory|'s UTF-8 path in lower-case hex.
std::string MakePipeId(const std::filesystem::path& directory,
                       const std::string& prefix);

// Where the lock of |kind| for the program at |program_path| lives: the
// per-user private directory; empty when there is none.
std::filesystem::path InstanceLockPath(
    const std::filesystem::path& program_path,
    const std::string& kind);
// False only when another instance holds the lock; |lock| keeps the file.
bool AcquireInstanceLock(const std::filesystem::path& program_path,
                         const std::string& kind,
                         platform::ExclusiveFile* lock);

// "1.2" followed by the program version's components from the third on.
std::string GetVersionString();

bool IsLoggingEnabled();

// The HTTP user agent for the "producttype" and "edition" values.
std::string BuildUserAgent(const std::string& product_type,
                           const std::string& edition);

}  // namespace talvo

#endif  // UPDATECHECKER_RUN_HELPERS_H_
