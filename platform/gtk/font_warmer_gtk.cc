/*
 * Works out the font options, resolution and text font that the toolkit gives a screen's text, and
 * readies fonts with them on a second thread. ScreenFontOptions and ScreenResolution read the
 * desktop's settings through the screen, and ScreenTextFont falls back to the settings files and
 * then a fixed default. FontWarmer computes both on the calling thread, then runs Warm on a
 * private cairo font map. Take() joins that thread before handing the map over, and the destructor
 * does the same for a map never taken.
 */
#include "platform/gtk/font_warmer_gtk.h"

#include <pango/pangocairo.h>

#include <cstdint>
#include <filesystem>
#include <utility>

namespace platform::gtk {
namespace {

// The toolkit's resolution when the screen names none.
constexpr double kDefaultResolution = 96.0;
// The toolkit's own font when the desktop names none.
constexpr char kDefaultFontName[] = "Sans 10";
// Any program of the user's can write the settings files; one larger than
// this, or not a plain file, is no settings file and is not read.
constexpr uintmax_t kMaxSettingsFileBytes = 64 * 1024;

// Maps gtk-xft-hintstyle values to cairo's; any other string gets Lookup's fallback.
constexpr std::pair<const char*, cairo_hint_style_t> kHintStyles[] = {
    {"hintnone", CAIRO_HINT_STYLE_NONE},
    {"hintslight", CAIRO_HINT_STYLE_SLIGHT},
    {"hintmedium", CAIRO_HINT_STYLE_MEDIUM},
    {"hintfull", CAIRO_HINT_STYLE_FULL}};
// Maps gtk-xft-rgba values; "none" or any unknown string leaves the order at default, which later
// makes antialiasing grey rather than subpixel.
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
  // A setting that exists but holds a null string also yields "", which callers treat as unset.
  if (gdk_screen_get_setting(screen, name, &value) &&
      g_value_get_string(&value))
    result = g_value_get_string(&value);
  g_value_unset(&value);
  return result;
}

// Linear, case-sensitive scan: "hintslight" gives SLIGHT, but "HintSlight" gives |fallback|.
template <typename T, size_t N>
T Lookup(const std::pair<const char*, T> (&table)[N],
         const std::string& name,
         T fallback) {
  for (const auto& [key, value] : table)
    if (name == key)
      return value;
  return fallback;
}

// The settings files the toolkit reads when the desktop's settings do not
// say, in its order: its own defaults, the system's, the user's; the last
// that names a font wins.
std::vector<std::filesystem::path> SettingsFiles() {
  const std::filesystem::path file =
      std::filesystem::path("gtk-3.0") / "settings.ini";
  std::vector<std::filesystem::path> files = {
      std::filesystem::path("/usr/share") / file,
      std::filesystem::path("/etc") / file};
  // The system directories are appended in reverse, so the first one listed is read last and wins:
  // for {A, B} the order is /usr/share, /etc, B, A, then the user's.
  const gchar* const* system = g_get_system_config_dirs();
  size_t count = 0;
  while (system[count])
    ++count;
  while (count > 0)
    files.push_back(std::filesystem::path(system[--count]) / file);
  files.push_back(std::filesystem::path(g_get_user_config_dir()) / file);
  return files;
}

std::string SettingsFileFontName() {
  std::string name;
  for (const std::filesystem::path& file : SettingsFiles()) {
    std::error_code error;
    // A missing file or a directory sets |error| and is skipped.
    if (std::filesystem::file_size(file, error) > kMaxSettingsFileBytes ||
        error)
      continue;
    GKeyFile* keys = g_key_file_new();
    // A file that fails to parse or has no gtk-font-name keeps the name from an earlier file.
    if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE,
                                  nullptr)) {
      if (gchar* value = g_key_file_get_string(keys, "Settings",
                                               "gtk-font-name", nullptr)) {
        name = value;
        g_free(value);
      }
    }
    g_key_file_free(keys);
  }
  return name;
}

void Warm(PangoFontMap* font_map,
          ScopedFontOptions options,
          double resolution,
          const std::vector<std::string>& fonts,
          const std::string& sample) {
  // Runs on the warmer's thread. |options| is owned here by value and freed when the thread ends.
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
    // The size is discarded; measuring is what makes the font map match, load and shape each font.
    pango_layout_get_pixel_size(layout, &width, &height);
  }
  g_object_unref(layout);
  g_object_unref(context);
}

}  // namespace

ScopedFontOptions ScreenFontOptions(GdkScreen* screen) {
  ScopedFontOptions options(cairo_font_options_create());
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
  // Unset (-1) or any value other than 0 or 1 leaves the hint style at cairo's default.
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
  // For example, gtk-xft-rgba "rgb" with gtk-xft-antialias 1 gives SUBPIXEL; with no known order,
  // 1 gives GRAY.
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
  // A non-positive resolution counts as unset.
  return resolution > 0 ? resolution : kDefaultResolution;
}

// Precedence: the desktop's setting, then the settings files, then kDefaultFontName.
std::string ScreenTextFont(GdkScreen* screen) {
  std::string name = StringSetting(screen, "gtk-font-name");
  if (name.empty())
    name = SettingsFileFontName();
  if (name.empty())
    name = kDefaultFontName;
  // The toolkit takes only the family and the size from the name.
  PangoFontDescription* text = pango_font_description_from_string(name.c_str());
  // Keeps only family and size, so "Serif Italic 12" becomes "Serif 12".
  pango_font_description_unset_fields(
      text, static_cast<PangoFontMask>(
                ~(PANGO_FONT_MASK_FAMILY | PANGO_FONT_MASK_SIZE)));
  char* result = pango_font_description_to_string(text);
  std::string font = result;
  g_free(result);
  pango_font_description_free(text);
  return font;
}

// font_map_ is declared before thread_, so the map exists before the thread starts. The options
// and resolution are computed here, on the calling thread.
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

// Take() also joins the thread; after an earlier Take() it returns null and nothing is released.
FontWarmer::~FontWarmer() {
  if (PangoFontMap* font_map = Take())
    g_object_unref(font_map);
}

PangoFontMap* FontWarmer::Take() {
  if (thread_.joinable())
    thread_.join();
  // The join comes first, so the map is handed over only once the thread has stopped using it.
  return std::exchange(font_map_, nullptr);
}

}  // namespace platform::gtk
