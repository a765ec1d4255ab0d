#ifndef UPDATECHECKER_METRICS_MACHINE_ID_H_
#define UPDATECHECKER_METRICS_MACHINE_ID_H_

#include <memory>
#include <optional>
#include <string>

#include "platform/os/hardware_info.h"

namespace talvo {

// Ties reports to one computer without sending its hardware data: the
// SHA-256 of its hardware descriptions, "/", and the mask of those that gave
// nothing meaningful; or, without them, of its root volume ("/F") or its
// machine identifier ("/LASTRESORT").
class MachineId {
 public:
  explicit MachineId(std::unique_ptr<platform::HardwareReader> reader);
  ~MachineId();

  // Computed once; the same text on every later call.
  const std::string& Get();

  // Whether a value says something about the machine: not empty, and not
  // one repeated character once dashes are gone (unless it is a number).
  static bool IsMeaningful(const platform::HardwareValue& value);
  // The process-wide identifier, over the system's hardware reader.
  static const std::string& ForThisMachine();

 private:
  std::optional<std::string> FromHardware();
  std::string BaseIdentifier();

  std::unique_ptr<platform::HardwareReader> reader_;
  std::optional<std::string> id_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_METRICS_MACHINE_ID_H_
