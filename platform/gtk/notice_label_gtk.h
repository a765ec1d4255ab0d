#ifndef PLATFORM_GTK_NOTICE_LABEL_GTK_H_
#define PLATFORM_GTK_NOTICE_LABEL_GTK_H_

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace platform {

// A label whose links assistive technologies can read and follow: the
// toolkit's own label leaves a link's accessible name empty and offers no
// action to activate it. Each link is named by its visible text and is one
// action, "activate", described by that text, which does what a click
// does (the label's "activate-link").
GtkWidget* NewNoticeLabel();

// The links' visible texts and targets in order, as the label's markup
// has them (set it first); the names and actions follow them.
struct NoticeLink {
  std::string text;
  std::string target;
};
void SetNoticeLinks(GtkWidget* label, std::vector<NoticeLink> links);

}  // namespace platform

#endif  // PLATFORM_GTK_NOTICE_LABEL_GTK_H_
