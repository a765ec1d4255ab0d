#ifndef BASE_IDN_LIBRARY_H_
#define BASE_IDN_LIBRARY_H_

#include <idn2.h>

#include <memory>
#include <string>

#include "base/shared_library.h"

namespace base {

// libidn2's entry points, loaded when a URL first names a host outside
// ASCII. Kept out of the program's own list of libraries, with the large
// Unicode library it brings: every start would otherwise load both, and
// every symbol the window's toolkit binds would be looked for in them.
struct IdnLibrary {
  bool Load(std::string* error);

  std::unique_ptr<SharedLibrary> library;
  decltype(&idn2_to_ascii_8z) to_ascii_8z = nullptr;
  decltype(&idn2_free) free = nullptr;
};

// libidn2, loaded on the first call from any thread; null when it cannot
// be loaded, which the log says once with the loader's reason. A host
// outside ASCII is then invalid.
const IdnLibrary* Idn();

}  // namespace base

#endif  // BASE_IDN_LIBRARY_H_
