#ifndef PLATFORM_GTK_DIALOG_AREA_GTK_H_
#define PLATFORM_GTK_DIALOG_AREA_GTK_H_

#include <gtk/gtk.h>

namespace platform {

// A container that places its children at fixed positions and asks for
// exactly |width| x |height|, whatever they ask: a dialog laid out in
// dialog units keeps its size on every page and in every language, and a
// label taller than its rectangle cannot stretch the window.
GtkWidget* NewDialogArea(int width, int height);

}  // namespace platform

#endif  // PLATFORM_GTK_DIALOG_AREA_GTK_H_
