/*
 * Looks up resources in the resources table by type, id and language in one linear pass, returning
 * views of the entries' bytes.
 */
#include "platform/os/resources.h"

#include "resources/resource_table.h"

namespace platform {
namespace {

constexpr uint16_t kEnglishUnitedStates = 1033;

std::string_view Bytes(const resources::Entry& entry) {
  return std::string_view(reinterpret_cast<const char*>(entry.data),
                          entry.size);
}

}  // namespace

std::optional<std::string_view> FindResource(ResourceType type,
                                             int id,
                                             uint16_t language) {
  const resources::Entry* fallback = nullptr;
  for (size_t i = 0; i < resources::EntryCount(); ++i) {
    const resources::Entry& entry = resources::Entries()[i];
    if (entry.type != static_cast<int>(type) || entry.id != id)
      continue;
    if (entry.language == language)
      return Bytes(entry);
    // This applies only when asking for language 0, whose exact match returns above. The first
    // matching entry is kept, and a later en-US entry replaces it. Entries in 1031 then 1033 yield
    // 1033.
    if (language == 0 &&
        (!fallback ||
         (entry.language == kEnglishUnitedStates && fallback->language != 0)))
      fallback = &entry;
  }
  if (fallback)
    return Bytes(*fallback);
  // A nonzero language with no exact entry gets none, even when other languages exist.
  return std::nullopt;
}

}  // namespace platform
