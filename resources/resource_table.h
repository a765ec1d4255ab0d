#ifndef RESOURCES_RESOURCE_TABLE_H_
#define RESOURCES_RESOURCE_TABLE_H_

#include <cstddef>
#include <cstdint>

namespace resources {

// One resource compiled into the program. |type| uses the Windows numbers
// where there are any (6 string table, 14 icon) and 256 TXT, 257 PNG;
// |language| is a Windows language id, 0 for neutral.
struct Entry {
  int type;
  int id;
  uint16_t language;
  const unsigned char* data;
  size_t size;
};

const Entry* Entries();
size_t EntryCount();

}  // namespace resources

#endif  // RESOURCES_RESOURCE_TABLE_H_
