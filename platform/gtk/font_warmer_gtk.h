#ifndef PLATFORM_GTK_FONT_WARMER_GTK_H_
#define PLATFORM_GTK_FONT_WARMER_GTK_H_

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform::gtk {

struct FontOptionsDeleter {
  void operator()(cairo_font_options_t* options) const {
    cairo_font_options_destroy(options);
  }
};
using ScopedFontOptions =
    std::unique_ptr<cairo_font_options_t, FontOptionsDeleter>;

// What the toolkit gives a screen's text, read from the settings it reads
// them from, before its own settings object exists: that object is made
// with the theme, which is what the fonts are readied beside.
ScopedFontOptions ScreenFontOptions(GdkScreen* screen);
double ScreenResolution(GdkScreen* screen);
// The family and size of the desktop's font, as a Pango font description.
std::string ScreenTextFont(GdkScreen* screen);

// Readies fonts on a second thread while the toolkit reads its theme on the
// first: matching a font, opening its file and measuring its letters take
// milliseconds that a window would otherwise spend before it can lay itself
// out. The fonts live in a font map of their own, which the thread alone
// uses until Take() hands it over.
class FontWarmer {
 public:
  // Measures |sample| in each of |fonts| (Pango font descriptions) with the
  // resolution and font options |screen| gives its text, so that a window
  // on it measuring with those finds them ready.
  FontWarmer(GdkScreen* screen,
             std::vector<std::string> fonts,
             std::string sample);
  FontWarmer(const FontWarmer&) = delete;
  FontWarmer& operator=(const FontWarmer&) = delete;
  ~FontWarmer();

  // Waits for the thread; then a new reference to the font map, null after
  // the first call.
  PangoFontMap* Take();

 private:
  PangoFontMap* font_map_;
  std::thread thread_;
};

}  // namespace platform::gtk

#endif  // PLATFORM_GTK_FONT_WARMER_GTK_H_
