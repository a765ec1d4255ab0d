#ifndef PLATFORM_GTK_TOOLKIT_LOADER_H_
#define PLATFORM_GTK_TOOLKIT_LOADER_H_

#include <string>

#include "platform/gtk/toolkit.h"

namespace platform {

// The window's module, loaded on first use from the copy built into the
// program, so the program stays one file. Null with the loader's reason in
// |error| when it cannot be loaded (the toolkit's libraries are missing);
// the answer holds for the rest of the run.
Toolkit* LoadToolkit(std::string* error);

// The module once loaded, else null; never loads it.
Toolkit* LoadedToolkit();

}  // namespace platform

#endif  // PLATFORM_GTK_TOOLKIT_LOADER_H_
