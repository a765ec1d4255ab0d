/*
 * Test helpers that inspect and drive the toolkit's windows from inside the process. They walk
 * mapped top-level windows and their drawn widgets to read texts, geometry, theme colours and
 * accessibility objects, and they answer message boxes from a timer on the toolkit's loop. All of
 * them touch GTK objects, so they belong on the thread running the toolkit's loop.
 */
#include "platform/gtk/test/screen_capture.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

namespace platform {
namespace {

// Each mapped top-level window of the toolkit.
void ForEachMappedWindow(const std::function<void(GtkWidget*)>& visit) {
  // The list is new but its windows are not referenced, so only the list is freed.
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next)
    if (gtk_widget_get_mapped(GTK_WIDGET(item->data)))
      visit(GTK_WIDGET(item->data));
  g_list_free(windows);
}

// |widget| and every widget below it that is drawn, parents first.
void ForEachDrawnWidget(GtkWidget* widget,
                        const std::function<void(GtkWidget*)>& visit) {
  // A widget that is not drawable prunes its whole subtree, so children of a hidden box are never
  // visited even when they are shown themselves.
  if (!gtk_widget_is_drawable(widget))
    return;
  visit(widget);
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next)
      ForEachDrawnWidget(GTK_WIDGET(child->data), visit);
    g_list_free(children);
  }
}

// Each widget drawn in a mapped top-level window.
void ForEachShownWidget(const std::function<void(GtkWidget*)>& visit) {
  ForEachMappedWindow(
      [&](GtkWidget* window) { ForEachDrawnWidget(window, visit); });
}

void AppendTexts(GtkWidget* widget, std::vector<std::string>* texts) {
  if (GTK_IS_LABEL(widget)) {
    const char* text = gtk_label_get_text(GTK_LABEL(widget));
    if (text && *text)
      texts->push_back(text);
  }
  // A bar's text counts only while it is drawn; gtk_progress_bar_get_text may still return a text
  // that is not on screen.
  if (GTK_IS_PROGRESS_BAR(widget) &&
      gtk_progress_bar_get_show_text(GTK_PROGRESS_BAR(widget))) {
    const char* text = gtk_progress_bar_get_text(GTK_PROGRESS_BAR(widget));
    if (text && *text)
      texts->push_back(text);
  }
}

void AppendLinkNames(GtkWidget* widget, std::vector<std::string>* names) {
  if (!GTK_IS_LABEL(widget))
    return;
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  // Link children of the label's accessible. A link without a name is recorded as an empty string,
  // so positions still follow the link order.
  int count = accessible ? atk_object_get_n_accessible_children(accessible) : 0;
  for (int i = 0; i < count; ++i) {
    AtkObject* child = atk_object_ref_accessible_child(accessible, i);
    if (!child)
      continue;
    if (atk_object_get_role(child) == ATK_ROLE_LINK) {
      const char* name = atk_object_get_name(child);
      names->push_back(name ? name : "");
    }
    g_object_unref(child);
  }
}

}  // namespace

void PumpToolkit(int ms) {
  // Keeps draining events until the deadline even after the queue empties, so a call always lasts
  // about |ms| and timers and redraws that fire later get to run. The 5 ms sleep keeps the loop
  // from spinning.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    while (gtk_events_pending())
      gtk_main_iteration_do(FALSE);
    g_usleep(5000);
  }
}

bool CaptureWindows(const std::filesystem::path& png) {
  // Bounding box of all normal top-level windows in root coordinates; popups and menus are
  // skipped. Windows at (10,20) sized 100x50 and at (200,0) sized 50x50 give left 10, top 0, right
  // 250 and bottom 70, a 240x70 capture. With no such window, left stays at INT32_MAX and the box
  // is empty.
  int left = INT32_MAX, top = INT32_MAX, right = 0, bottom = 0;
  ForEachMappedWindow([&](GtkWidget* window) {
    if (!GTK_IS_WINDOW(window) ||
        gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_TOPLEVEL)
      return;
    GdkWindow* gdk = gtk_widget_get_window(window);
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x + gdk_window_get_width(gdk));
    bottom = std::max(bottom, y + gdk_window_get_height(gdk));
  });
  if (right <= left || bottom <= top)
    return false;
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(
      gdk_get_default_root_window(), left, top, right - left, bottom - top);
  if (!pixbuf)
    return false;
  bool saved = gdk_pixbuf_save(pixbuf, png.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved;
}

void AnswerNextMessageBox(const std::string& button,
                          std::function<void()> while_shown) {
  struct Pending {
    std::string button;
    std::function<void()> while_shown;
  };
  // Polls every 50 ms from the toolkit's loop instead of waiting here, because a shown message box
  // runs its own nested loop. The source owns Pending and deletes it only once a box has been
  // answered.
  g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        GList* windows = gtk_window_list_toplevels();
        GtkWidget* box = nullptr;
        // When several message boxes are mapped, the last one in the toplevel list is answered.
        for (GList* item = windows; item; item = item->next)
          if (GTK_IS_MESSAGE_DIALOG(item->data) &&
              gtk_widget_get_mapped(GTK_WIDGET(item->data)))
            box = GTK_WIDGET(item->data);
        g_list_free(windows);
        if (!box)
          return G_SOURCE_CONTINUE;
        if (pending->while_shown)
          pending->while_shown();
        // Any button string other than "yes" or "no" answers with OK.
        int response = pending->button == "yes"  ? GTK_RESPONSE_YES
                       : pending->button == "no" ? GTK_RESPONSE_NO
                                                 : GTK_RESPONSE_OK;
        gtk_dialog_response(GTK_DIALOG(box), response);
        delete pending;
        return G_SOURCE_REMOVE;
      },
      new Pending{button, std::move(while_shown)});
}

bool ScreenPositionOfText(const std::string& text, int* x, int* y) {
  // The first shown label that holds |text|.
  GtkWidget* label = nullptr;
  // Every shown widget is still visited after a match; the !label test keeps the first one.
  ForEachShownWidget([&](GtkWidget* widget) {
    const char* shown =
        GTK_IS_LABEL(widget) ? gtk_label_get_text(GTK_LABEL(widget)) : nullptr;
    if (!label && shown && std::string(shown).find(text) != std::string::npos)
      label = widget;
  });
  if (!label)
    return false;
  PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
  // Searches the layout's own text, because pango_layout_index_to_pos takes a byte index into
  // exactly that string.
  std::string shown = pango_layout_get_text(layout);
  size_t index = shown.find(text);
  if (index == std::string::npos)
    return false;
  // The middle of the text's first character: a text that wraps onto a
  // second line has no middle of its own.
  PangoRectangle start;
  pango_layout_index_to_pos(layout, static_cast<int>(index), &start);
  int offset_x = 0, offset_y = 0;
  gtk_label_get_layout_offsets(GTK_LABEL(label), &offset_x, &offset_y);
  // Layout offsets are in the label's window; translate from its allocation.
  GtkAllocation allocation;
  gtk_widget_get_allocation(label, &allocation);
  // Example: a windowless label allocated at x=40 with layout offset x=52 starts its text 12
  // pixels inside itself. A first character at x=0 that is 8 pixels (8192 Pango units) wide adds
  // PANGO_PIXELS(4096) = 4, so local_x is 16.
  int local_x = offset_x -
                (gtk_widget_get_has_window(label) ? 0 : allocation.x) +
                PANGO_PIXELS(start.x + start.width / 2);
  int local_y = offset_y -
                (gtk_widget_get_has_window(label) ? 0 : allocation.y) +
                PANGO_PIXELS(start.y + start.height / 2);
  GtkWidget* toplevel = gtk_widget_get_toplevel(label);
  int top_x = 0, top_y = 0;
  // Fails when the label or its top-level window is not realized.
  if (!gtk_widget_translate_coordinates(label, toplevel, local_x, local_y,
                                        &top_x, &top_y))
    return false;
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(toplevel), &origin_x, &origin_y);
  *x = origin_x + top_x;
  *y = origin_y + top_y;
  return true;
}

std::vector<std::string> VisibleTexts() {
  std::vector<std::string> texts;
  ForEachMappedWindow([&](GtkWidget* window) {
    // For each window, its title comes first, then its widgets' texts in tree order.
    if (const char* title = gtk_window_get_title(GTK_WINDOW(window)))
      texts.push_back(title);
    ForEachDrawnWidget(window,
                       [&](GtkWidget* widget) { AppendTexts(widget, &texts); });
  });
  return texts;
}

bool WindowSize(const std::string& title, int* width, int* height) {
  bool found = false;
  ForEachMappedWindow([&](GtkWidget* window) {
    const char* shown = gtk_window_get_title(GTK_WINDOW(window));
    if (found || !shown || title != shown)
      return;
    GdkWindow* gdk = gtk_widget_get_window(window);
    *width = gdk_window_get_width(gdk);
    *height = gdk_window_get_height(gdk);
    found = true;
  });
  return found;
}

void UseTheme(const char* name, bool dark) {
  g_object_set(gtk_settings_get_default(), "gtk-theme-name", name,
               "gtk-application-prefer-dark-theme", dark, nullptr);
}

namespace {

double Luminance(const GdkRGBA& color) {
  // Relative luminance as WCAG defines it: each sRGB channel in 0..1 is linearised, then weighted,
  // so white gives 1 and black gives 0.
  auto linear = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) +
         0.0722 * linear(color.blue);
}

// The contrast of the colour of |widget|'s child node |node| in |state| to
// the window's background; 0 when the theme names no background.
double NodeContrast(GtkWidget* widget, const char* node, GtkStateFlags state) {
  GtkStyleContext* parent = gtk_widget_get_style_context(widget);
  // Builds a throwaway style context for a child node named |node| under the widget's own path.
  // The theme's rules for that node, such as a progress bar's text, then apply without such a
  // widget existing.
  GtkWidgetPath* path =
      gtk_widget_path_copy(gtk_style_context_get_path(parent));
  gtk_widget_path_append_type(path, G_TYPE_NONE);
  gtk_widget_path_iter_set_object_name(path, -1, node);
  GtkStyleContext* context = gtk_style_context_new();
  gtk_style_context_set_path(context, path);
  gtk_style_context_set_parent(context, parent);
  gtk_widget_path_unref(path);
  GdkRGBA fg{}, bg{};
  gtk_style_context_set_state(context, state);
  gtk_style_context_get_color(context, state, &fg);
  g_object_unref(context);
  // theme_bg_color is a named colour of the theme; without it the result is 0, the same value
  // callers read as nothing found.
  if (!gtk_style_context_lookup_color(parent, "theme_bg_color", &bg))
    return 0;
  // Text drawn with some transparency shows the background through.
  GdkRGBA shown = {fg.red * fg.alpha + bg.red * (1 - fg.alpha),
                   fg.green * fg.alpha + bg.green * (1 - fg.alpha),
                   fg.blue * fg.alpha + bg.blue * (1 - fg.alpha), 1};
  double a = Luminance(shown), b = Luminance(bg);
  // Example: black on white gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace

double ProgressTextContrast() {
  double ratio = 0;
  // With several bars, the last one visited decides the ratio.
  ForEachShownWidget([&](GtkWidget* widget) {
    if (GTK_IS_PROGRESS_BAR(widget))
      ratio = NodeContrast(widget, "text", GTK_STATE_FLAG_NORMAL);
  });
  return ratio;
}

int FocusRingWidth() {
  int width = 0;
  ForEachShownWidget([&](GtkWidget* widget) {
    if (!GTK_IS_BUTTON(widget) || !gtk_widget_has_default(widget))
      return;
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    // Save and restore leave the button's own style context as it was after the focused style has
    // been read.
    gtk_style_context_save(context);
    gtk_style_context_set_state(context, GTK_STATE_FLAG_FOCUSED);
    int outline = 0;
    GtkBorderStyle style = GTK_BORDER_STYLE_NONE;
    gtk_style_context_get(context, GTK_STATE_FLAG_FOCUSED, "outline-width",
                          &outline, "outline-style", &style, nullptr);
    gtk_style_context_restore(context);
    // An outline whose style is none draws nothing and counts as 0; the last default button
    // visited decides.
    width = style == GTK_BORDER_STYLE_NONE ? 0 : outline;
  });
  return width;
}

double LinkTextContrast() {
  double ratio = 0;
  ForEachShownWidget([&](GtkWidget* widget) {
    // Labels whose markup holds a link.
    if (!GTK_IS_LABEL(widget) ||
        !strstr(gtk_label_get_label(GTK_LABEL(widget)), "<a "))
      return;
    double link = NodeContrast(widget, "link", GTK_STATE_FLAG_LINK);
    // Keeps the lowest ratio; 0 marks that no label with a link has been seen yet.
    ratio = ratio == 0 ? link : std::min(ratio, link);
  });
  return ratio;
}

namespace {

// Calls |visit| with each shown label's accessible that offers actions.
void ForEachLabelAction(const std::function<void(AtkAction*)>& visit) {
  ForEachShownWidget([&](GtkWidget* widget) {
    AtkObject* accessible =
        GTK_IS_LABEL(widget) ? gtk_widget_get_accessible(widget) : nullptr;
    // Only labels whose accessible implements AtkAction qualify.
    if (accessible && ATK_IS_ACTION(accessible))
      visit(ATK_ACTION(accessible));
  });
}

}  // namespace

std::vector<std::string> LinkActionDescriptions() {
  std::vector<std::string> descriptions;
  ForEachLabelAction([&](AtkAction* action) {
    // Descriptions from all qualifying labels are joined in tree order, the same order
    // DoLinkAction counts in.
    for (int i = 0; i < atk_action_get_n_actions(action); ++i) {
      const char* text = atk_action_get_description(action, i);
      descriptions.push_back(text ? text : "");
    }
  });
  return descriptions;
}

bool DoLinkAction(int index) {
  bool done = false;
  ForEachLabelAction([&](AtkAction* action) {
    // |index| runs across labels. With labels offering 2 and 3 actions, index 3 skips the first
    // label (3 is not below 2, so index becomes 1) and does action 1 of the second. Once an action
    // is done, later labels only lower |index| further.
    if (!done && index < atk_action_get_n_actions(action))
      done = atk_action_do_action(action, index);
    else
      index -= atk_action_get_n_actions(action);
  });
  return done;
}

std::vector<std::string> AccessibleProgressBarNames() {
  std::vector<std::string> names;
  ForEachShownWidget([&](GtkWidget* widget) {
    if (!GTK_IS_PROGRESS_BAR(widget))
      return;
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
    names.push_back(name ? name : "");
  });
  return names;
}

std::vector<std::string> AccessibleLinkNames() {
  std::vector<std::string> names;
  ForEachShownWidget(
      [&](GtkWidget* widget) { AppendLinkNames(widget, &names); });
  return names;
}

}  // namespace platform
