// JSON files another program could write: preferences and global values.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<base::Value> value = base::ParseJson(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value)
    return 0;
  // What was read can be written back and read again.
  std::string text = base::WriteJson(*value);
  if (!base::ParseJson(text))
    abort();
  return 0;
}
