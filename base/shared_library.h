#ifndef BASE_SHARED_LIBRARY_H_
#define BASE_SHARED_LIBRARY_H_

#include <memory>
#include <string>

#include "base/logging.h"

namespace base {

// A library loaded when a run first needs it, so that a machine without it
// still runs everything else. Stays loaded until the process ends: code it
// registered with other libraries (types, handlers) may still be called.
class SharedLibrary {
 public:
  // |name| is a file name searched as the dynamic linker does, or a path.
  // Null with the loader's reason in |error| when it cannot be loaded.
  static std::unique_ptr<SharedLibrary> Open(const std::string& name,
                                             std::string* error);

  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // Sets |*entry| to the library's |symbol|, typed as the caller declared
  // it (decltype(&function) of the header's declaration); false with the
  // reason in |error| when the library has no such symbol.
  template <typename Function>
  bool Bind(const char* symbol, Function** entry, std::string* error) const {
    void* address = Resolve(symbol, error);
    *entry = reinterpret_cast<Function*>(address);
    return address != nullptr;
  }

  const std::string& name() const { return name_; }

 private:
  SharedLibrary(void* handle, std::string name);
  void* Resolve(const char* symbol, std::string* error) const;

  void* handle_;
  std::string name_;
};

// The |Library| (a struct whose Load(std::string* error) opens a library
// and binds its entry points), loaded on the first call. Null when it
// cannot be loaded, which |warning| followed by the loader's reason says
// once in the log; a library that is missing stays missing for the run.
template <typename Library>
const Library* LoadOnce(const char* warning) {
  static const Library* const loaded = [warning]() -> const Library* {
    auto library = std::make_unique<Library>();
    std::string error;
    if (library->Load(&error))
      return library.release();
    LOG(WARNING) << warning << error;
    return nullptr;
  }();
  return loaded;
}

}  // namespace base

#endif  // BASE_SHARED_LIBRARY_H_
