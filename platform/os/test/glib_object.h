#ifndef PLATFORM_OS_TEST_GLIB_OBJECT_H_
#define PLATFORM_OS_TEST_GLIB_OBJECT_H_

#include <glib-object.h>

#include <memory>

namespace platform {

// Owns one reference to a GObject.
struct GObjectDeleter {
  void operator()(gpointer object) const {
    if (object)
      g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

}  // namespace platform

#endif  // PLATFORM_OS_TEST_GLIB_OBJECT_H_
