#include "platform/gtk/font_warmer_gtk.h"

#include <pango/pangocairo.h>

#include <utility>

namespace platform::gtk {
namespace {

// The toolkit's resolution when the screen names none.
constexpr double kDefaultResolution = 96.0;
// The toolkit's own font when the desktop names none.
constexpr char kDefaultFontName[] = "Sans 10";

constexpr std::pair<const char*, cairo_hint_style_t> kHintStyles[] = {
    {"hintnone", CAIRO_HINT_STYLE_NONE},
    {"hintslight", CAIRO_HINT_STYLE_SLIGHT},
    {"hintmedium", CAIRO_HINT_STYLE_MEDIUM},
    {"hintfull", CAIRO_HINT_STYLE_FULL}};
constexpr std::pair<const char*, cairo_subpixel_order_t> kSubpixelOrders[] = {
    {"rgb", CAIRO_SUBPIXEL_ORDER_RGB},
    {"bgr", CAIRO_SUBPIXEL_ORDER_BGR},
    {"vrgb", CAIRO_SUBPIXEL_ORDER_VRGB},
    {"vbgr", CAIRO_SUBPIXEL_ORDER_VBGR}};

// -1, as the toolkit has it, when the desktop does not say.
int IntSetting(GdkScreen* screen, const char* name) {
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_INT);
  int result = gdk_screen_get_setting(screen, name, &value)
                   ? g_value_get_int(&value)
                   : -1;
  g_value_unset(&value);
  return result;
}

std::string StringSetting(GdkScreen* screen, const char* name) {
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  std::string result;
  if (gdk_screen_get_setting(screen, name, &value) &&
      g_value_get_string(&value))
    result = g_value_get_string(&value);
  g_value_unset(&value);
  return result;
}

template <typename T, size_t N>
T Lookup(const std::pair<const char*, T> (&table)[N],
         const std::string& name,
         T fallback) {
  for (const auto& [key, value] : table)
    if (name == key)
      return value;
  return fallback;
}

void Warm(PangoFontMap* font_map,
          ScopedFontOptions options,
          double resolution,
          const std::vector<std::string>& fonts,
          const std::string& sample) {
  PangoContext* context = pango_font_map_create_context(font_map);
  pango_cairo_context_set_font_options(context, options.get());
  pango_cairo_context_set_resolution(context, resolution);
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_text(layout, sample.c_str(), -1);
  for (const std::string& font : fonts) {
    PangoFontDescription* description =
        pango_font_description_from_string(font.c_str());
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
  }
  g_object_unref(layout);
  g_object_unref(context);
}

}  // namespace

ScopedFontOptions ScreenFontOptions(GdkScreen* screen) {
  ScopedFontOptions options(cairo_font_options_create());
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
  int hinting = IntSetting(screen, "gtk-xft-hinting");
  cairo_hint_style_t hint_style = CAIRO_HINT_STYLE_DEFAULT;
  if (hinting == 0)
    hint_style = CAIRO_HINT_STYLE_NONE;
  else if (hinting == 1)
    hint_style = Lookup(kHintStyles, StringSetting(screen, "gtk-xft-hintstyle"),
                        CAIRO_HINT_STYLE_DEFAULT);
  cairo_font_options_set_hint_style(options.get(), hint_style);
  cairo_subpixel_order_t order =
      Lookup(kSubpixelOrders, StringSetting(screen, "gtk-xft-rgba"),
             CAIRO_SUBPIXEL_ORDER_DEFAULT);
  cairo_font_options_set_subpixel_order(options.get(), order);
  int antialias = IntSetting(screen, "gtk-xft-antialias");
  cairo_antialias_t mode = CAIRO_ANTIALIAS_DEFAULT;
  if (antialias == 0)
    mode = CAIRO_ANTIALIAS_NONE;
  else if (antialias == 1)
    mode = order == CAIRO_SUBPIXEL_ORDER_DEFAULT ? CAIRO_ANTIALIAS_GRAY
                                                 : CAIRO_ANTIALIAS_SUBPIXEL;
  cairo_font_options_set_antialias(options.get(), mode);
  return options;
}

double ScreenResolution(GdkScreen* screen) {
  double resolution = gdk_screen_get_resolution(screen);
  return resolution > 0 ? resolution : kDefaultResolution;
}

std::string ScreenFontName(GdkScreen* screen) {
  std::string name = StringSetting(screen, "gtk-font-name");
  return name.empty() ? kDefaultFontName : name;
}

FontWarmer::FontWarmer(GdkScreen* screen,
                       std::vector<std::string> fonts,
                       std::string sample)
    : font_map_(pango_cairo_font_map_new()),
      thread_(&Warm,
              font_map_,
              ScreenFontOptions(screen),
              ScreenResolution(screen),
              std::move(fonts),
              std::move(sample)) {}

FontWarmer::~FontWarmer() {
  if (PangoFontMap* font_map = Take())
    g_object_unref(font_map);
}

PangoFontMap* FontWarmer::Take() {
  if (thread_.joinable())
    thread_.join();
  return std::exchange(font_map_, nullptr);
}

}  // namespace platform::gtk
