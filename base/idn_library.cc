/*
 * Loads libidn2 at run time and binds its two entry points by name; Load fails when the open or
 * either bind fails, stopping at the first failure.
 */
#include "base/idn_library.h"

namespace base {
namespace {

// The soname of libidn2's current ABI.
constexpr char kLibraryName[] = "libidn2.so.0";

}  // namespace

bool IdnLibrary::Load(std::string* error) {
  library = SharedLibrary::Open(kLibraryName, error);
  return library && library->Bind("idn2_to_ascii_8z", &to_ascii_8z, error) &&
         library->Bind("idn2_free", &free, error);
}

const IdnLibrary* Idn() {
  return LoadOnce<IdnLibrary>("[AU] No host name outside ASCII can be read: ");
}

}  // namespace base
