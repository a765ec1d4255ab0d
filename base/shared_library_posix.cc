#include "base/shared_library.h"

#include <dlfcn.h>

namespace base {
namespace {

std::string LastLoaderError(const std::string& fallback) {
  const char* text = dlerror();
  return text ? text : fallback;
}

}  // namespace

std::unique_ptr<SharedLibrary> SharedLibrary::Open(const std::string& name,
                                                   std::string* error) {
  // Each library's own link decides when its imports are bound, as for a
  // program linked to it: forcing every import of libcurl's two dozen
  // dependencies at once costs the start half a millisecond. A library that
  // must fail here rather than mid-run, like the window's module, is linked
  // to bind at once. Never unloaded, as the class says.
  void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    *error = LastLoaderError(name + ": cannot be loaded");
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle, name));
}

SharedLibrary::SharedLibrary(void* handle, std::string name)
    : handle_(handle), name_(std::move(name)) {}

SharedLibrary::~SharedLibrary() {
  // RTLD_NODELETE keeps the code mapped; this only drops the reference.
  dlclose(handle_);
}

void* SharedLibrary::Resolve(const char* symbol, std::string* error) const {
  dlerror();
  void* address = dlsym(handle_, symbol);
  if (!address)
    *error = LastLoaderError(name_ + ": no symbol " + symbol);
  return address;
}

}  // namespace base
