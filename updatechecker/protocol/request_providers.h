#ifndef UPDATECHECKER_PROTOCOL_REQUEST_PROVIDERS_H_
#define UPDATECHECKER_PROTOCOL_REQUEST_PROVIDERS_H_

#include <cstdint>
#include <string>

namespace talvo {

// How much the update request tells about the installation.
enum class MetricsMode {
  kNone = 0,        // No metrics element.
  kWithoutIds = 1,  // Metrics without "uid" and "lut".
  kFull = 2,
};

// Where the update request's values come from.
class SystemInfoProvider {
 public:
  virtual ~SystemInfoProvider() = default;
  virtual std::string GetOsName() = 0;
  virtual std::string GetOsVersion() = 0;
  virtual std::string GetArchitecture() = 0;
  virtual std::string GetPackageKind() = 0;
};

class MetricsProvider {
 public:
  virtual ~MetricsProvider() = default;
  virtual MetricsMode GetMetricsMode() = 0;
  virtual std::string GetInstallationId() = 0;
  virtual std::string GetMachineId() = 0;
  virtual std::string GetLastUpdateToken() = 0;
  // False when the stored count is unknown.
  virtual bool GetGlobalAttemptCount(int64_t* count) = 0;
  virtual int64_t GetSessionAttemptCount() = 0;
  virtual std::string GetFirstRunVersion() = 0;
  virtual std::string GetFirstRunTimestamp() = 0;
};

class ProductInfoProvider {
 public:
  virtual ~ProductInfoProvider() = default;
  virtual bool IsSettingsReadOnly() = 0;
  virtual std::string GetProductName() = 0;
  virtual std::string GetLanguage() = 0;
  virtual std::string GetVersion() = 0;
  virtual std::string GetEdition() = 0;
  virtual std::string GetTracking() = 0;
};

// The name the request gives a Windows major and minor version.
std::string OsVersionName(int major, int minor);

}  // namespace talvo

#endif  // UPDATECHECKER_PROTOCOL_REQUEST_PROVIDERS_H_
