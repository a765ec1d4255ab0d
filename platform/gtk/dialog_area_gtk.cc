/*
 * Defines a GtkFixed subclass whose preferred width and height are exactly its own size request,
 * whatever its children need; NewDialogArea creates one with the given request.
 */
#include "platform/gtk/dialog_area_gtk.h"

#include <algorithm>

namespace {

struct TalvoDialogArea {
  GtkFixed parent;
};
struct TalvoDialogAreaClass {
  GtkFixedClass parent_class;
};

G_DEFINE_TYPE(TalvoDialogArea, talvo_dialog_area, GTK_TYPE_FIXED)

void talvo_dialog_area_init(TalvoDialogArea*) {}

// Minimum and natural both equal the request, clamped to 0 because an unset request reads as -1;
// children placed past the edge therefore neither grow the area nor change its size.
void RequestedWidth(GtkWidget* widget, gint* minimum, gint* natural) {
  int width = 0;
  gtk_widget_get_size_request(widget, &width, nullptr);
  *minimum = *natural = std::max(width, 0);
}

void RequestedHeight(GtkWidget* widget, gint* minimum, gint* natural) {
  int height = 0;
  gtk_widget_get_size_request(widget, nullptr, &height);
  *minimum = *natural = std::max(height, 0);
}

void talvo_dialog_area_class_init(TalvoDialogAreaClass* area_class) {
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(area_class);
  widget_class->get_preferred_width = RequestedWidth;
  widget_class->get_preferred_height = RequestedHeight;
}

}  // namespace

namespace platform {

GtkWidget* NewDialogArea(int width, int height) {
  GtkWidget* area =
      GTK_WIDGET(g_object_new(talvo_dialog_area_get_type(), nullptr));
  gtk_widget_set_size_request(area, width, height);
  return area;
}

}  // namespace platform
