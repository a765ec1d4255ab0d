#include "platform/gtk/font_warmer_gtk.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"
#include "platform/gtk/test/headless_compositor.h"
#include "platform/gtk/test/virtual_display.h"

namespace platform::gtk {
namespace {

struct Screen {
  const char* name;
  bool wayland;
  const char* dpi_scale;  // null: unset
  // The font the user's settings file names; null: no file.
  const char* settings_file_font = nullptr;
};

void PrintTo(const Screen& screen, std::ostream* out) {
  *out << screen.name;
}

const Screen kScreens[] = {
    {"X", false, nullptr},
    {"XScaled", false, "1.5"},
    {"Wayland", true, nullptr},
    {"WaylandScaled", true, "1.5"},
    // As on a desktop without a settings daemon, where the toolkit takes
    // its font from its settings files.
    {"XSettingsFile", false, nullptr, "Serif Italic 12"},
    {"WaylandSettingsFile", true, nullptr, "Serif Italic 12"},
};

class ScreenFontsTest : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    if (const char* font = GetParam().settings_file_font) {
      std::filesystem::create_directories(config_.path() / "gtk-3.0");
      std::ofstream(config_.path() / "gtk-3.0" / "settings.ini")
          << "[Settings]\ngtk-font-name = " << font << "\n";
    }
    if (GetParam().wayland) {
      compositor_ = std::make_unique<HeadlessCompositor>(1280, 1024);
      ASSERT_TRUE(compositor_->ok()) << "weston did not start";
    } else {
      display_ = std::make_unique<VirtualDisplay>();
      ASSERT_TRUE(display_->ok()) << "Xvfb did not start";
    }
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }

  base::ScopedEnv locale_{"LC_ALL", "C"};
  base::ScopedEnv dpi_scale_{"GDK_DPI_SCALE", GetParam().dpi_scale};
  base::ScopedTempDir config_;
  base::ScopedEnv config_home_{"XDG_CONFIG_HOME", config_.path().c_str()};
  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<HeadlessCompositor> compositor_;
};

// What is read before the toolkit's settings exist must be what a window
// measures its text with once they do; otherwise the fonts readied from it
// are fonts nobody asks for.
TEST_P(ScreenFontsTest, MatchWhatAWindowMeasuresWith) {
  GdkScreen* screen = gdk_screen_get_default();
  ScopedFontOptions options = ScreenFontOptions(screen);
  double resolution = ScreenResolution(screen);
  std::string font = ScreenTextFont(screen);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  PangoContext* context = gtk_widget_get_pango_context(window);
  EXPECT_TRUE(cairo_font_options_equal(
      options.get(), pango_cairo_context_get_font_options(context)));
  EXPECT_DOUBLE_EQ(resolution, pango_cairo_context_get_resolution(context));
  // The warmer's context takes the default language.
  EXPECT_EQ(pango_context_get_language(context), pango_language_get_default());
  // Equal as the font map finds them: the family's case aside.
  PangoFontDescription* predicted =
      pango_font_description_from_string(font.c_str());
  const PangoFontDescription* measured =
      pango_context_get_font_description(context);
  char* measured_text = pango_font_description_to_string(measured);
  EXPECT_TRUE(pango_font_description_equal(predicted, measured))
      << font << " against " << measured_text;
  g_free(measured_text);
  pango_font_description_free(predicted);
  gtk_widget_destroy(window);
}

INSTANTIATE_TEST_SUITE_P(Screens,
                         ScreenFontsTest,
                         ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return info.param.name; });

class FontWarmerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok()) << "Xvfb did not start";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }

  VirtualDisplay display_;
};

TEST_F(FontWarmerTest, HandsItsFontMapOverOnce) {
  FontWarmer warmer(gdk_screen_get_default(), {"Sans 10", "Sans Bold 14"},
                    "Sample");
  PangoFontMap* font_map = warmer.Take();
  ASSERT_TRUE(font_map);
  EXPECT_TRUE(PANGO_IS_CAIRO_FONT_MAP(font_map));
  EXPECT_NE(font_map, pango_cairo_font_map_get_default());
  EXPECT_FALSE(warmer.Take());
  g_object_unref(font_map);
}

// A warmer nobody takes from, as when no window follows, waits for its
// thread and lets its fonts go.
TEST_F(FontWarmerTest, EndsWithoutBeingTaken) {
  auto warmer = std::make_unique<FontWarmer>(gdk_screen_get_default(),
                                             std::vector<std::string>{""}, "");
  warmer.reset();
}

}  // namespace
}  // namespace platform::gtk
