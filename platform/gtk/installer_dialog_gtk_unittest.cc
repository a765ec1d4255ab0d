#include "platform/gtk/installer_dialog.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/test/scoped_env.h"
#include "platform/gtk/test/virtual_display.h"
#include "platform/os/test/glib_object.h"

namespace platform {
namespace {

using Kind = DialogLayout::Kind;

const char kTitle[] = "Deferred controls";
constexpr int kPathLabel = 1032;
constexpr int kPath = 1016;
constexpr int kTerms = 1012;
constexpr int kMakeDefault = 1022;
constexpr int kNotice = 1008;
constexpr int kBack = 1013;

const DialogLayout::Control kPage[] = {
    {kPathLabel, Kind::kLabel, 24, 67, 68, 8, "Install &path"},
    {kPath, Kind::kComboEntry, 95, 64, 211, 14, ""},
    {kTerms, Kind::kTermsText, 7, 7, 361, 155, ""},
    {kMakeDefault, Kind::kCheckBox, 24, 92, 344, 8, "Make default"},
    {kNotice, Kind::kNotice, 88, 182, 203, 40, ""},
    {kBack, Kind::kButton, 7, 224, 85, 17, "&Back"},
};

class NoDelegate : public DialogDelegate {
 public:
  void OnCommand(int, Notification) override {}
  void OnClose() override {}
  void OnLink(const std::string&) override {}
};

GtkWidget* FindWindow(const char* title) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    const char* shown = gtk_window_get_title(GTK_WINDOW(item->data));
    if (shown && std::string(shown) == title)
      found = GTK_WIDGET(item->data);
  }
  g_list_free(windows);
  return found;
}

// Every widget under |widget|, its own parts included.
void Collect(GtkWidget* widget, std::vector<GtkWidget*>* all) {
  all->push_back(widget);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer all) {
          Collect(child, static_cast<std::vector<GtkWidget*>*>(all));
        },
        all);
}

// The editable lists under |window|: combo boxes with an entry.
std::vector<GtkWidget*> EditableLists(GtkWidget* window) {
  std::vector<GtkWidget*> all, lists;
  Collect(window, &all);
  for (GtkWidget* widget : all)
    if (GTK_IS_COMBO_BOX(widget) &&
        gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget)) &&
        std::find(lists.begin(), lists.end(), widget) == lists.end())
      lists.push_back(widget);
  return lists;
}

bool HasA(GtkWidget* window, GType type) {
  std::vector<GtkWidget*> all;
  Collect(window, &all);
  return std::any_of(all.begin(), all.end(), [type](GtkWidget* widget) {
    return G_TYPE_CHECK_INSTANCE_TYPE(widget, type);
  });
}

bool HasAnEntry(GtkWidget* window) {
  return HasA(window, GTK_TYPE_ENTRY);
}

// The label under |window| whose text, mnemonic included, is |text|.
GtkWidget* Label(GtkWidget* window, const std::string& text) {
  std::vector<GtkWidget*> all;
  Collect(window, &all);
  for (GtkWidget* widget : all)
    if (GTK_IS_LABEL(widget) && gtk_label_get_label(GTK_LABEL(widget)) == text)
      return widget;
  return nullptr;
}

// The names assistive technologies read for the links of every label under
// |window|.
std::vector<std::string> LinkNames(GtkWidget* window) {
  std::vector<GtkWidget*> all;
  Collect(window, &all);
  std::vector<std::string> names;
  for (GtkWidget* widget : all) {
    if (!GTK_IS_LABEL(widget))
      continue;
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    for (int i = 0; i < atk_object_get_n_accessible_children(accessible); ++i) {
      AtkObject* child = atk_object_ref_accessible_child(accessible, i);
      if (atk_object_get_role(child) == ATK_ROLE_LINK) {
        const char* name = atk_object_get_name(child);
        names.push_back(name ? name : "");
      }
      g_object_unref(child);
    }
  }
  return names;
}

// Alt and |keyval| as the window takes a key press; whether a mnemonic
// answered it.
bool PressMnemonic(GtkWidget* window, guint keyval) {
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  GdkKeymap* keymap =
      gdk_keymap_get_for_display(gtk_widget_get_display(window));
  if (!gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count))
    return false;
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  event->key.keyval = keyval;
  event->key.state = GDK_MOD1_MASK;
  event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  event->key.group = static_cast<guint8>(keys[0].group);
  g_free(keys);
  bool answered = gtk_window_activate_key(GTK_WINDOW(window), &event->key);
  gdk_event_free(event);
  return answered;
}

class InstallerDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok());
    ASSERT_TRUE(InitializeToolkit());
    toolkit_fonts_before_.reset(
        PANGO_FONT_MAP(g_object_ref(pango_cairo_font_map_get_default())));
    layout_.main_page = kPage;
    layout_.main_width = 378;
    layout_.main_height = 248;
    dialog_ = CreateInstallerDialog(layout_, &delegate_);
    ASSERT_TRUE(dialog_);
    dialog_->SetTitle(kTitle);
    window_ = FindWindow(kTitle);
    ASSERT_TRUE(window_);
  }

  base::ScopedEnv locale_{"LC_ALL", "C"};
  VirtualDisplay display_;
  DialogLayout layout_;
  NoDelegate delegate_;
  std::unique_ptr<Dialog> dialog_;
  GtkWidget* window_ = nullptr;
  // The toolkit's font map before the first window.
  GObjectPtr<PangoFontMap> toolkit_fonts_before_;
};

// The fonts readied while the first window read its theme replace the
// toolkit's font map, which would start from nothing: the window measures
// its text in them, and so does every other window of the toolkit's.
TEST_F(InstallerDialogTest, MeasuresInTheFontsReadiedBesideItsTheme) {
  PangoFontMap* fonts =
      pango_context_get_font_map(gtk_widget_get_pango_context(window_));
  ASSERT_TRUE(fonts);
  EXPECT_NE(fonts, toolkit_fonts_before_.get());
  EXPECT_EQ(fonts, pango_cairo_font_map_get_default());
}

// A control is built when it is shown or something needs the widget
// itself; a control hidden before the window first shows is never built.
TEST_F(InstallerDialogTest, OnlyControlsThatShowAreBuilt) {
  dialog_->ShowControl(kPath, false);
  dialog_->ShowControl(kTerms, false);
  dialog_->SetControlText(kTerms, "Terms of Service");
  dialog_->Show(true);
  EXPECT_FALSE(HasAnEntry(window_));
  EXPECT_FALSE(HasA(window_, GTK_TYPE_TEXT_VIEW));
  EXPECT_TRUE(Label(window_, "Install _path"));

  dialog_->ShowControl(kPath, true);
  std::vector<GtkWidget*> lists = EditableLists(window_);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_TRUE(gtk_widget_get_visible(lists[0]));
  // Its label's mnemonic reaches it, as it does a control built at once.
  EXPECT_EQ(
      gtk_label_get_mnemonic_widget(GTK_LABEL(Label(window_, "Install _path"))),
      lists[0]);
}

// What is done to a control before it is built reaches it, in order, as it
// is built; reading its state builds it, and it stays hidden.
TEST_F(InstallerDialogTest, ChangesWaitForTheControl) {
  dialog_->ShowControl(kPath, false);
  dialog_->ShowControl(kMakeDefault, false);
  dialog_->SetListEntries(kPath, {"/opt/zeph"});
  dialog_->SetListEntries(kPath, {"/opt/zeph", "/usr/local/zeph"});
  dialog_->SelectListEntry(kPath, 1);
  dialog_->SetChecked(kMakeDefault, true);
  dialog_->SetControlText(kMakeDefault, "Make &default");
  dialog_->EnableControl(kMakeDefault, false);
  EXPECT_TRUE(EditableLists(window_).empty());

  EXPECT_EQ(dialog_->GetListSelection(kPath), 1);
  std::vector<GtkWidget*> lists = EditableLists(window_);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_FALSE(gtk_widget_get_visible(lists[0]));
  gchar* chosen =
      gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(lists[0]));
  EXPECT_STREQ(chosen, "/usr/local/zeph");
  g_free(chosen);

  EXPECT_TRUE(dialog_->IsChecked(kMakeDefault));
  dialog_->ShowControl(kMakeDefault, true);
  GtkWidget* box = Label(window_, "Make _default");
  ASSERT_TRUE(box);
  box = gtk_widget_get_ancestor(box, GTK_TYPE_CHECK_BUTTON);
  ASSERT_TRUE(box);
  EXPECT_TRUE(gtk_widget_get_visible(box));
  EXPECT_FALSE(gtk_widget_get_sensitive(box));
  // A change to a built control is made at once.
  dialog_->SetChecked(kMakeDefault, false);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box)));
}

// A link is named by its text, also after the label lays its text out anew
// and makes new accessibles for its links, as showing or hiding the
// mnemonics makes it do.
TEST_F(InstallerDialogTest, NoticeLinksKeepTheirNames) {
  dialog_->SetNotice(kNotice, {{"Read the ", ""}, {"Terms of Service", "t"}});
  dialog_->Show(true);
  const std::vector<std::string> expected = {"Terms of Service"};
  EXPECT_EQ(LinkNames(window_), expected);
  for (bool visible : {true, false}) {
    gtk_window_set_mnemonics_visible(GTK_WINDOW(window_), visible);
    EXPECT_EQ(LinkNames(window_), expected) << visible;
  }
}

// A control built as it shows answers its mnemonic at once, before the
// window's loop has run again: a user may well press it that quickly.
TEST_F(InstallerDialogTest, AControlBuiltLateAnswersItsMnemonicAtOnce) {
  dialog_->ShowControl(kBack, false);
  dialog_->SetControlText(kBack, "&Zur\u00fcck");
  dialog_->Show(true);
  // The window's table of keys is made now, without the hidden button.
  EXPECT_FALSE(PressMnemonic(window_, GDK_KEY_z));
  dialog_->ShowControl(kBack, true);
  EXPECT_TRUE(PressMnemonic(window_, GDK_KEY_z));
}

}  // namespace
}  // namespace platform
