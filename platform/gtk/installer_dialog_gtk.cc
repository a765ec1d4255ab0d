
#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gtk/dialog_area_gtk.h"
#include "platform/gtk/font_warmer_gtk.h"
#include "platform/gtk/message_box_labels.h"
#include "platform/gtk/modal_dialogs_gtk.h"
#include "platform/gtk/notice_label_gtk.h"
#include "platform/gtk/toolkit_gtk.h"
#include "platform/os/resources.h"

namespace platform {
namespace {

// Room left when fitting the window for its title bar: the window
// manager's, or on Wayland the toolkit's own with its shadow.
constexpr int kFrameAllowance = 96;
// The heading's size in points, shrunk with the rest when the window is
// fitted to the screen.
constexpr int kHeadingPoints = 14;
constexpr PangoWeight kHeadingWeight = PANGO_WEIGHT_MEDIUM;
// Measured for the dialog units.
constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The first page's fonts, readied from the toolkit's start on while the
// first window reads its theme.
std::unique_ptr<gtk::FontWarmer> g_font_warmer;

// Each label's mnemonic moves the focus to the control beside it.
constexpr std::pair<int, int> kMnemonicTargets[] = {{1030, 1014},
                                                    {1031, 1015},
                                                    {1032, 1016}};

using Kind = DialogLayout::Kind;
using ControlSpec = DialogLayout::Control;

// "&Options" becomes "_Options"; a literal "_" is doubled.
std::string ToMnemonic(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out += "__";
    } else if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (text[i] == '&') {
      out += '_';
    } else {
      out += text[i];
    }
  }
  return out;
}

// A label wraps inside the width its rectangle requests: without a cap its
// natural width is that of its text on one line, and a long translation
// would widen the whole window.
void WrapWithinRectangle(GtkWidget* label) {
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
}

// Every picture we carry is a PNG: naming the type spares the loader from
// guessing it through the system's MIME database.
GdkPixbuf* LoadPng(int id, ResourceType type = ResourceType::kPng) {
  auto bytes = gtk::Host().find_resource(type, id, 0);
  if (!bytes)
    return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader)
    return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader,
                              reinterpret_cast<const guchar*>(bytes->data()),
                              bytes->size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf)
      g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

void SetWidgetText(GtkWidget* widget, const std::string& text) {
  if (GTK_IS_TEXT_VIEW(widget)) {
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)),
                             text.c_str(), -1);
  } else if (GTK_IS_BUTTON(widget)) {
    gtk_button_set_label(GTK_BUTTON(widget), ToMnemonic(text).c_str());
    gtk_button_set_use_underline(GTK_BUTTON(widget), TRUE);
  } else if (GTK_IS_LABEL(widget)) {
    gtk_label_set_text_with_mnemonic(GTK_LABEL(widget),
                                     ToMnemonic(text).c_str());
  }
}

void SetWidgetShield(GtkWidget* widget, bool shield) {
  if (!GTK_IS_BUTTON(widget))
    return;
  if (shield) {
    gtk_button_set_image(
        GTK_BUTTON(widget),
        gtk_image_new_from_icon_name("security-high", GTK_ICON_SIZE_BUTTON));
    gtk_button_set_always_show_image(GTK_BUTTON(widget), TRUE);
  } else {
    gtk_button_set_image(GTK_BUTTON(widget), nullptr);
  }
}

void SetNoticeParts(GtkWidget* widget,
                    const std::vector<Dialog::NoticePart>& parts) {
  if (!GTK_IS_LABEL(widget))
    return;
  std::string markup;
  for (const Dialog::NoticePart& part : parts) {
    gchar* text = g_markup_escape_text(part.text.c_str(), -1);
    if (part.target.empty()) {
      markup += text;
    } else {
      gchar* target = g_markup_escape_text(part.target.c_str(), -1);
      markup += std::string("<a href=\"") + target + "\">" + text + "</a>";
      g_free(target);
    }
    g_free(text);
  }
  gtk_label_set_markup(GTK_LABEL(widget), markup.c_str());
  std::vector<NoticeLink> links;
  for (const Dialog::NoticePart& part : parts) {
    if (!part.target.empty())
      links.push_back({part.text, part.target});
  }
  SetNoticeLinks(widget, std::move(links));
}

class GtkInstallerDialog : public Dialog {
 public:
  GtkInstallerDialog(const DialogLayout& layout, DialogDelegate* delegate)
      : layout_(layout), delegate_(delegate) {}
  ~GtkInstallerDialog() override {
    if (marquee_)
      g_source_remove(marquee_);
    if (window_)
      gtk_widget_destroy(window_);
    for (const Picture* picture : {&logo_, &logo_2x_, &badge_})
      if (picture->pixbuf)
        g_object_unref(picture->pixbuf);
  }

  bool Build();

  bool HasControl(int id) const override { return controls_.count(id) != 0; }
  void ShowControl(int id, bool show) override {
    // Hiding a control that waits only decides how it will be built.
    if (Entry* entry = Find(id); !show && entry && entry->waiting) {
      entry->shown = false;
      return;
    }
    if (Entry* entry = Built(id))
      gtk_widget_set_visible(entry->outer, show);
  }
  void SetControlText(int id, const std::string& text) override;
  void EnableControl(int id, bool enable) override {
    Change(id, [enable](const Entry& entry) {
      gtk_widget_set_sensitive(entry.outer, enable);
    });
  }
  void SetChecked(int id, bool checked) override {
    Change(id, [this, checked](const Entry& entry) {
      if (!GTK_IS_TOGGLE_BUTTON(entry.control))
        return;
      Updating updating(this);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(entry.control), checked);
    });
  }
  bool IsChecked(int id) override {
    GtkWidget* widget = Control(id);
    return widget && GTK_IS_TOGGLE_BUTTON(widget) &&
           gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
  }
  void SetListEntries(int id,
                      const std::vector<std::string>& entries) override {
    Change(id, [this, entries](const Entry& entry) {
      if (!GTK_IS_COMBO_BOX_TEXT(entry.control))
        return;
      Updating updating(this);
      gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(entry.control));
      for (const std::string& text : entries)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(entry.control),
                                       text.c_str());
    });
  }
  void SelectListEntry(int id, int index) override {
    Change(id, [this, index](const Entry& entry) {
      if (!GTK_IS_COMBO_BOX(entry.control))
        return;
      Updating updating(this);
      gtk_combo_box_set_active(GTK_COMBO_BOX(entry.control), index);
    });
  }
  int GetListSelection(int id) override {
    GtkWidget* widget = Control(id);
    return widget && GTK_IS_COMBO_BOX(widget)
               ? gtk_combo_box_get_active(GTK_COMBO_BOX(widget))
               : -1;
  }
  void SetFocus(int id) override {
    if (id == 0) {
      gtk_window_set_focus(GTK_WINDOW(window_), nullptr);
    } else if (GtkWidget* widget = Control(id)) {
      gtk_widget_grab_focus(widget);
    }
  }
  void Invalidate(int id) override {
    // A control that waits has nothing on the screen yet.
    const Entry* entry = Find(id);
    if (GtkWidget* widget = id == 0 ? window_ : entry ? entry->outer : nullptr)
      gtk_widget_queue_draw(widget);
  }
  void SetTooltip(int id, const std::string& text) override {
    Change(id, [text](const Entry& entry) {
      gtk_widget_set_tooltip_text(entry.control, text.c_str());
    });
  }
  void SetAccessibleName(int id, const std::string& name) override {
    Change(id, [name](const Entry& entry) {
      atk_object_set_name(gtk_widget_get_accessible(entry.control),
                          name.c_str());
    });
  }
  void SetShield(int id, bool shield) override;
  void SetNotice(int id, const std::vector<NoticePart>& parts) override;
  void StartMarquee(int id) override;
  void SetProgress(int id, int percent) override;
  void SetTitle(const std::string& title) override {
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  }
  void ShowOptionsPage(bool show) override {
    if (show)
      BuildShownControls(options_);
    gtk_widget_set_visible(options_, show);
  }
  void SetFailureBadge(bool show) override {
    badge_shown_ = show;
    // The badge is drawn on the logo.
    for (const ControlSpec& spec : layout_.main_page)
      if (spec.kind == Kind::kLogo)
        Invalidate(spec.id);
  }
  void Show(bool show) override {
    if (show) {
      BuildShownControls(main_area_);
      if (gtk_widget_get_visible(options_))
        BuildShownControls(options_);
      gtk_window_present(GTK_WINDOW(window_));
    } else {
      gtk_widget_hide(window_);
    }
  }
  MessageBoxResult ShowMessageBox(const std::string& text,
                                  const std::string& caption,
                                  MessageBoxKind kind) override;

 private:
  // Programmatic changes are not the user's: no notification while one runs.
  struct Updating {
    explicit Updating(GtkInstallerDialog* dialog) : dialog(dialog) {
      ++dialog->updating_;
    }
    ~Updating() { --dialog->updating_; }
    GtkInstallerDialog* dialog;
  };
  struct Entry {
    GtkWidget* outer = nullptr;    // What is placed and shown.
    GtkWidget* control = nullptr;  // What takes text, focus and input.
    // Until the control is built: its template, where it goes, whether it
    // is to be shown once built, and the changes made to it meanwhile.
    const ControlSpec* waiting = nullptr;
    GtkWidget* area = nullptr;
    bool shown = true;
    std::vector<std::function<void(const Entry&)>> changes;
  };

  // Anything that needs the widget itself builds a control that waits.
  GtkWidget* Control(int id) {
    Entry* entry = Built(id);
    return entry ? entry->control : nullptr;
  }
  // The entry as it stands, built or waiting.
  Entry* Find(int id) {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
  }
  // Applies |change| to the control now, or as it is built if it waits: a
  // control never shown is then never built.
  void Change(int id, std::function<void(const Entry&)> change);
  Entry* Built(int id);
  void BuildShownControls(GtkWidget* area);
  void LinkMnemonic(int label, int target);
  int X(int units) const { return units * base_x_ / 4; }
  int Y(int units) const { return units * base_y_ / 8; }
  void ComputeBaseUnits();
  void FitToWorkArea();
  // A picture is decoded when first drawn: the logo only once the window
  // is on the screen, the badge and the large logo in few runs at all.
  struct Picture {
    int id = 0;
    bool tried = false;
    GdkPixbuf* pixbuf = nullptr;
  };
  static GdkPixbuf* Decoded(Picture* picture) {
    if (!std::exchange(picture->tried, true))
      picture->pixbuf = LoadPng(picture->id);
    return picture->pixbuf;
  }
  // The large logo when |widget| is drawn at twice the scale or more.
  GdkPixbuf* LargeLogoFor(GtkWidget* widget) {
    return gtk_widget_get_scale_factor(widget) < 2 ? nullptr
                                                   : Decoded(&logo_2x_);
  }
  void AddControls(GtkWidget* area, const ControlSpec* specs, size_t count);
  GtkWidget* MakeControl(const ControlSpec& spec, GtkWidget** control);
  void Notify(int id, DialogDelegate::Notification notification) {
    if (updating_ == 0)
      delegate_->OnCommand(id, notification);
  }
  static gboolean DrawLogo(GtkWidget* widget, cairo_t* cairo, gpointer self);

  const DialogLayout& layout_;
  DialogDelegate* delegate_;
  GtkWidget* window_ = nullptr;
  GtkWidget* main_area_ = nullptr;
  GtkWidget* options_ = nullptr;
  std::map<int, Entry> controls_;
  Picture logo_{layout_.logo_image};
  Picture logo_2x_{layout_.logo_image_2x};
  Picture badge_{layout_.badge_image};
  bool badge_shown_ = false;
  guint marquee_ = 0;
  int updating_ = 0;
  int base_x_ = 6;
  int base_y_ = 13;
  // Below 1 when the window was shrunk to fit the screen's work area.
  double fit_ = 1.0;
};

void GtkInstallerDialog::ComputeBaseUnits() {
  // As the system does for dialogs: the average width of the alphabet and
  // the line height of the dialog's font.
  PangoLayout* layout = gtk_widget_create_pango_layout(window_, kAlphabet);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  if (width > 0)
    base_x_ = (width / 26 + 1) / 2;
  if (height > 0)
    base_y_ = height;
}

void GtkInstallerDialog::FitToWorkArea() {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor)
    return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = std::max(X(layout_.main_width), X(layout_.options_width));
  int height = std::max(Y(layout_.main_height), Y(layout_.options_height));
  double fit =
      std::min({1.0, static_cast<double>(area.width) / std::max(width, 1),
                static_cast<double>(area.height - kFrameAllowance) /
                    std::max(height, 1)});
  if (fit >= 1.0 || fit <= 0.0)
    return;
  // The fonts and the dialog units shrink together, so the layout keeps
  // its proportions: large text reads a little smaller, but every control,
  // Accept among them, stays on the screen.
  fit_ = fit;
  base_x_ = std::max(1, static_cast<int>(base_x_ * fit));
  base_y_ = std::max(1, static_cast<int>(base_y_ * fit));
  char rules[160];
  snprintf(rules, sizeof(rules),
           ".talvo-fit { font-size: %d%%; }"
           ".talvo-fit .talvo-heading { font-size: %.1fpt; }",
           static_cast<int>(fit * 100), kHeadingPoints * fit);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, rules, -1, nullptr);
  gtk_style_context_add_provider_for_screen(
      gtk_widget_get_screen(window_), GTK_STYLE_PROVIDER(css),
      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  g_object_unref(css);
  gtk_style_context_add_class(gtk_widget_get_style_context(window_),
                              "talvo-fit");
}

GtkWidget* GtkInstallerDialog::MakeControl(const ControlSpec& spec,
                                           GtkWidget** control) {
  GtkWidget* widget = nullptr;
  switch (spec.kind) {
    case Kind::kLogo:
      widget = gtk_drawing_area_new();
      g_signal_connect(widget, "draw",
                       G_CALLBACK(&GtkInstallerDialog::DrawLogo), this);
      break;
    case Kind::kButton:
    case Kind::kDefaultButton:
      widget = gtk_button_new_with_mnemonic(ToMnemonic(spec.text).c_str());
      g_object_set_data(G_OBJECT(widget), "talvo-id", GINT_TO_POINTER(spec.id));
      g_signal_connect(widget, "clicked",
                       G_CALLBACK(+[](GtkWidget* button, gpointer self) {
                         static_cast<GtkInstallerDialog*>(self)->Notify(
                             GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button),
                                                               "talvo-id")),
                             DialogDelegate::Notification::kClicked);
                       }),
                       this);
      if (spec.kind == Kind::kDefaultButton) {
        gtk_widget_set_can_default(widget, TRUE);
        gtk_style_context_add_class(gtk_widget_get_style_context(widget),
                                    "suggested-action");
      }
      break;
    case Kind::kCheckBox:
      widget =
          gtk_check_button_new_with_mnemonic(ToMnemonic(spec.text).c_str());
      g_object_set_data(G_OBJECT(widget), "talvo-id", GINT_TO_POINTER(spec.id));
      g_signal_connect(
          widget, "toggled", G_CALLBACK(+[](GtkWidget* box, gpointer self) {
            static_cast<GtkInstallerDialog*>(self)->Notify(
                GPOINTER_TO_INT(g_object_get_data(G_OBJECT(box), "talvo-id")),
                DialogDelegate::Notification::kClicked);
          }),
          this);
      break;
    case Kind::kList:
    case Kind::kComboEntry:
      widget = spec.kind == Kind::kList ? gtk_combo_box_text_new()
                                        : gtk_combo_box_text_new_with_entry();
      g_object_set_data(G_OBJECT(widget), "talvo-id", GINT_TO_POINTER(spec.id));
      g_signal_connect(
          widget, "changed", G_CALLBACK(+[](GtkWidget* list, gpointer self) {
            static_cast<GtkInstallerDialog*>(self)->Notify(
                GPOINTER_TO_INT(g_object_get_data(G_OBJECT(list), "talvo-id")),
                DialogDelegate::Notification::kSelectionChanged);
          }),
          this);
      break;
    case Kind::kNotice:
      widget = NewNoticeLabel();
      WrapWithinRectangle(widget);
      gtk_label_set_justify(GTK_LABEL(widget), GTK_JUSTIFY_CENTER);
      gtk_label_set_track_visited_links(GTK_LABEL(widget), FALSE);
      g_signal_connect(
          widget, "activate-link",
          G_CALLBACK(+[](GtkLabel*, const gchar* uri,
                         gpointer self) -> gboolean {
            static_cast<GtkInstallerDialog*>(self)->delegate_->OnLink(uri ? uri
                                                                          : "");
            return TRUE;
          }),
          this);
      break;
    case Kind::kTermsText: {
      GtkWidget* view = gtk_text_view_new();
      gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
      gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 6);
      gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 6);
      widget = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(widget),
                                     GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(widget),
                                          GTK_SHADOW_IN);
      gtk_container_add(GTK_CONTAINER(widget), view);
      gtk_widget_show(view);
      *control = view;
      break;
    }
    case Kind::kProgress:
      widget = gtk_progress_bar_new();
      gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
      break;
    default: {
      widget = gtk_label_new_with_mnemonic(ToMnemonic(spec.text).c_str());
      bool centred =
          spec.kind == Kind::kCentredLabel || spec.kind == Kind::kHeading;
      WrapWithinRectangle(widget);
      gtk_label_set_justify(GTK_LABEL(widget),
                            centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
      gtk_label_set_xalign(GTK_LABEL(widget), centred ? 0.5f : 0.0f);
      gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
      const char* style = spec.kind == Kind::kHeading     ? "talvo-heading"
                          : spec.kind == Kind::kBoldLabel ? "talvo-bold"
                          : spec.kind == Kind::kWarning   ? "talvo-warning"
                                                          : nullptr;
      if (style)
        gtk_style_context_add_class(gtk_widget_get_style_context(widget),
                                    style);
      break;
    }
  }
  if (!*control)
    *control = widget;
  return widget;
}

void GtkInstallerDialog::AddControls(GtkWidget* area,
                                     const ControlSpec* specs,
                                     size_t count) {
  // Most controls belong to pages the window may never reach, and each one
  // built costs the window's start a fraction of a millisecond. They wait,
  // and are built when shown or first needed.
  for (size_t i = 0; i < count; ++i) {
    Entry& entry = controls_[specs[i].id];
    entry.waiting = &specs[i];
    entry.area = area;
  }
}

void GtkInstallerDialog::Change(int id,
                                std::function<void(const Entry&)> change) {
  Entry* entry = Find(id);
  if (!entry)
    return;
  if (entry->waiting)
    entry->changes.push_back(std::move(change));
  else
    change(*entry);
}

GtkInstallerDialog::Entry* GtkInstallerDialog::Built(int id) {
  Entry* found = Find(id);
  if (!found || !found->waiting)
    return found;
  Entry& entry = *found;
  const ControlSpec& spec = *std::exchange(entry.waiting, nullptr);
  GtkWidget* control = nullptr;
  GtkWidget* widget = MakeControl(spec, &control);
  gtk_widget_set_size_request(widget, X(spec.width), Y(spec.height));
  gtk_fixed_put(GTK_FIXED(entry.area), widget, X(spec.x), Y(spec.y));
  gtk_widget_set_visible(widget, entry.shown);
  entry.outer = widget;
  entry.control = control;
  for (const auto& change : std::exchange(entry.changes, {}))
    change(entry);
  for (auto [label, target] : kMnemonicTargets) {
    if (label == id || target == id)
      LinkMnemonic(label, target);
  }
  // The window learns of a new mnemonic only on an idle of its own, and a
  // key pressed before then would miss the control: its table of keys is
  // made anew at the next key instead.
  g_signal_emit_by_name(window_, "keys-changed");
  return &entry;
}

void GtkInstallerDialog::BuildShownControls(GtkWidget* area) {
  for (auto& [id, entry] : controls_) {
    if (entry.waiting && entry.area == area && entry.shown)
      Built(id);
  }
}

void GtkInstallerDialog::LinkMnemonic(int label, int target) {
  // Null until built: linking waits for both.
  auto built = [this](int id) {
    const Entry* entry = Find(id);
    return entry ? entry->control : nullptr;
  };
  GtkWidget* label_widget = built(label);
  GtkWidget* target_widget = built(target);
  if (label_widget && target_widget && GTK_IS_LABEL(label_widget))
    gtk_label_set_mnemonic_widget(GTK_LABEL(label_widget), target_widget);
}

bool GtkInstallerDialog::Build() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_)
    return false;
  // Made with the theme, which the fonts were readied beside. They become
  // the toolkit's own, so that the list's pop-up, tooltips and message
  // boxes find them too instead of loading each font again.
  if (PangoFontMap* fonts = g_font_warmer ? g_font_warmer->Take() : nullptr) {
    pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(fonts));
    gtk_widget_set_font_map(window_, fonts);
    g_object_unref(fonts);
  }
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
  g_signal_connect(
      window_, "delete-event",
      G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
        static_cast<GtkInstallerDialog*>(self)->delegate_->OnClose();
        return TRUE;  // The window stays; the run decides.
      }),
      this);
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string heading =
      ".talvo-heading { font-size: " + std::to_string(kHeadingPoints) +
      "pt; font-weight: " + std::to_string(kHeadingWeight) + "; }";
  gtk_css_provider_load_from_data(
      css,
      (heading +
       ".talvo-bold { font-weight: 700; }"
       ".talvo-warning { color: #ff0000; }"
       // The percentage is text to read: the theme's own text colour, not
       // its faded one.
       "progressbar text { color: @theme_fg_color; }"
       // A link is text to read too: the theme's accent drawn most of the
       // way to its text colour keeps the hue and reaches 4.5:1 in dark
       // themes too, where the theme's own link colour does not.
       "label link:link, label link:visited {"
       " color: mix(@theme_selected_bg_color, @theme_fg_color, 0.6); }"
       // Where the keyboard is must show at a glance.
       "button:focus { outline-style: solid; outline-width: 2px;"
       " outline-color: @theme_selected_bg_color; }")
          .c_str(),
      -1, nullptr);
  gtk_style_context_add_provider_for_screen(
      gtk_widget_get_screen(window_), GTK_STYLE_PROVIDER(css),
      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  ComputeBaseUnits();
  FitToWorkArea();

  if (GdkPixbuf* icon = LoadPng(1, ResourceType::kIcon)) {
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
  }

  main_area_ = NewDialogArea(X(layout_.main_width), Y(layout_.main_height));
  gtk_container_add(GTK_CONTAINER(window_), main_area_);
  options_ = NewDialogArea(X(layout_.options_width), Y(layout_.options_height));
  AddControls(main_area_, layout_.main_page.data(), layout_.main_page.size());
  AddControls(options_, layout_.options_page.data(),
              layout_.options_page.size());
  gtk_fixed_put(GTK_FIXED(main_area_), options_, 0, 0);
  gtk_widget_show(main_area_);
  gtk_widget_hide(options_);
  if (GtkWidget* accept = Control(1003)) {
    gtk_widget_grab_default(accept);
    gtk_window_set_default(GTK_WINDOW(window_), accept);
  }
  // The progress bar is announced as the stage line's status.
  Change(1011, [](const Entry& stage) {
    if (AtkObject* accessible = gtk_widget_get_accessible(stage.control))
      atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
  });
  return true;
}

void GtkInstallerDialog::SetControlText(int id, const std::string& text) {
  Change(id,
         [text](const Entry& entry) { SetWidgetText(entry.control, text); });
}

void GtkInstallerDialog::SetShield(int id, bool shield) {
  Change(id, [shield](const Entry& entry) {
    SetWidgetShield(entry.control, shield);
  });
}

void GtkInstallerDialog::SetNotice(int id,
                                   const std::vector<NoticePart>& parts) {
  Change(id,
         [parts](const Entry& entry) { SetNoticeParts(entry.control, parts); });
}

void GtkInstallerDialog::StartMarquee(int id) {
  GtkWidget* widget = Control(id);
  if (!widget || !GTK_IS_PROGRESS_BAR(widget) || marquee_)
    return;
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(widget), FALSE);
  gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(widget), 0.05);
  marquee_ = g_timeout_add(
      60,
      [](gpointer bar) -> gboolean {
        gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
        return G_SOURCE_CONTINUE;
      },
      widget);
}

void GtkInstallerDialog::SetProgress(int id, int percent) {
  GtkWidget* widget = Control(id);
  if (!widget || !GTK_IS_PROGRESS_BAR(widget))
    return;
  if (marquee_)
    g_source_remove(marquee_);
  marquee_ = 0;
  percent = std::clamp(percent, 0, 100);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget), percent / 100.0);
  std::string text = std::to_string(percent) + " %";
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(widget), text.c_str());
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(widget), TRUE);
}

// A message box over |parent| (none: a box of its own), labelled as
// ScopedMessageBoxLabels says on this thread; waits until it is dismissed.
Dialog::MessageBoxResult RunMessageBox(GtkWindow* parent,
                                       const std::string& text,
                                       const std::string& caption,
                                       Dialog::MessageBoxKind kind) {
  ScopedMessageBoxLabels::Labels labels = gtk::Host().message_box_labels();
  bool question = kind == Dialog::MessageBoxKind::kQuestion;
  GtkWidget* box = gtk_message_dialog_new(
      parent, GTK_DIALOG_MODAL,
      question                                       ? GTK_MESSAGE_QUESTION
      : kind == Dialog::MessageBoxKind::kInformation ? GTK_MESSAGE_INFO
                                                     : GTK_MESSAGE_ERROR,
      GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  auto label = [](const std::string& wanted, const char* fallback) {
    return wanted.empty() ? std::string(fallback) : ToMnemonic(wanted);
  };
  if (question) {
    gtk_dialog_add_button(GTK_DIALOG(box), label(labels.no, "_No").c_str(),
                          GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(box), label(labels.yes, "_Yes").c_str(),
                          GTK_RESPONSE_YES);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(box), label(labels.ok, "_OK").c_str(),
                          GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  }
  if (!parent)
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  int response = gtk::RunModalDialog(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  if (!question)
    return Dialog::MessageBoxResult::kOk;
  return response == GTK_RESPONSE_YES ? Dialog::MessageBoxResult::kYes
                                      : Dialog::MessageBoxResult::kNo;
}

Dialog::MessageBoxResult GtkInstallerDialog::ShowMessageBox(
    const std::string& text,
    const std::string& caption,
    MessageBoxKind kind) {
  return RunMessageBox(GTK_WINDOW(window_), text, caption, kind);
}

gboolean GtkInstallerDialog::DrawLogo(GtkWidget* widget,
                                      cairo_t* cairo,
                                      gpointer data) {
  auto* self = static_cast<GtkInstallerDialog*>(data);
  // Centred, and as much smaller as the window was made to fit.
  const double scale = self->fit_;
  cairo_save(cairo);
  if (GdkPixbuf* logo = Decoded(&self->logo_)) {
    cairo_translate(cairo,
                    gtk_widget_get_allocated_width(widget) / 2.0 -
                        gdk_pixbuf_get_width(logo) * scale / 2,
                    gtk_widget_get_allocated_height(widget) / 2.0 -
                        gdk_pixbuf_get_height(logo) * scale / 2);
    cairo_scale(cairo, scale, scale);
    // At twice the scale the large picture fills the device pixels that a
    // stretched small one would blur.
    if (GdkPixbuf* large = self->LargeLogoFor(widget)) {
      cairo_save(cairo);
      cairo_scale(cairo, 0.5, 0.5);
      gdk_cairo_set_source_pixbuf(cairo, large, 0, 0);
      cairo_paint(cairo);
      cairo_restore(cairo);
    } else {
      gdk_cairo_set_source_pixbuf(cairo, logo, 0, 0);
      cairo_paint(cairo);
    }
  }
  GdkPixbuf* badge = self->badge_shown_ ? Decoded(&self->badge_) : nullptr;
  if (badge) {
    gdk_cairo_set_source_pixbuf(cairo, badge, self->layout_.badge_x,
                                self->layout_.badge_y);
    cairo_paint(cairo);
  }
  cairo_restore(cairo);
  return TRUE;
}

}  // namespace

namespace gtk {
namespace {
std::atomic<bool> g_toolkit_initialized{false};

// The desktop's font, and the heading's made from it.
std::vector<std::string> FirstPageFonts(GdkScreen* screen) {
  std::string body = ScreenTextFont(screen);
  PangoFontDescription* heading =
      pango_font_description_from_string(body.c_str());
  pango_font_description_set_size(heading, kHeadingPoints * PANGO_SCALE);
  pango_font_description_set_weight(heading, kHeadingWeight);
  char* text = pango_font_description_to_string(heading);
  std::vector<std::string> fonts = {body, text};
  g_free(text);
  pango_font_description_free(heading);
  return fonts;
}
}  // namespace

bool Initialize() {
  // The font configuration takes milliseconds to read, and nothing needs it
  // until the first text is measured, after the toolkit and its theme have
  // started: it is read beside them. Should text be measured sooner, the
  // library reads its own and keeps one.
  std::thread([] { FcInit(); }).detach();
  bool initialized = gtk_init_check(nullptr, nullptr);
  if (initialized) {
    GdkScreen* screen = gdk_screen_get_default();
    g_font_warmer =
        std::make_unique<FontWarmer>(screen, FirstPageFonts(screen), kAlphabet);
    g_toolkit_initialized = true;
  }
  return initialized;
}

bool IsInitialized() {
  return g_toolkit_initialized;
}

std::unique_ptr<Dialog> CreateInstallerDialog(const DialogLayout& layout,
                                              DialogDelegate* delegate) {
  auto dialog = std::make_unique<GtkInstallerDialog>(layout, delegate);
  if (!dialog->Build())
    return nullptr;
  return dialog;
}

void ShowErrorBox(const std::string& text, const std::string& caption) {
  RunMessageBox(nullptr, text, caption, Dialog::MessageBoxKind::kError);
  // Gone from the screen now, even when no loop runs here afterwards.
  gdk_display_flush(gdk_display_get_default());
}

}  // namespace gtk
}  // namespace platform
