/*
 * Builds the current user's proxy configuration from the proxy environment variables, and from the
 * desktop's GSettings proxy schema only when none of them is set. ReadEnvironment turns each
 * variable's URL into a scheme-qualified server and joins them into the per-scheme proxy string,
 * and no_proxy becomes the bypass list. ReadDesktopSettings runs only on the desktops
 * IsGnomeLikeDesktop names, gets GIO at run time through Gio(), and reads mode, hosts, ports and
 * ignore-hosts through the Settings wrapper.
 */
#include "platform/net/proxy_config.h"

#include <gio/gio.h>
#include <stdlib.h>

#include <memory>
#include <string_view>

#include "base/shared_library.h"
#include "base/string_util.h"

namespace platform {
namespace {

// An empty lower-case value counts as unset, so the upper-case one is tried; null rather than an
// empty string comes back, so callers test presence with one check.
const char* GetEnvEitherCase(const char* lower, const char* upper) {
  const char* value = getenv(lower);
  if (!value || !*value)
    value = getenv(upper);
  return value && *value ? value : nullptr;
}

// "http://user:pw@host:3128/" as a proxy-string server: "http://host:3128".
// The user name and password are not kept: the proxy asks for them.
std::string ServerFromVariable(std::string_view value) {
  value = base::TrimString(value, " \t\r\n");
  std::string scheme = "http";
  if (size_t separator = value.find("://");
      separator != std::string_view::npos) {
    scheme = base::ToLowerASCII(value.substr(0, separator));
    value = value.substr(separator + 3);
  }
  // The path is cut before the '@' search so an '@' in it is not taken for credentials; rfind
  // drops a user part that itself contains '@'.
  value = value.substr(0, value.find_first_of("/?#"));
  if (size_t at = value.rfind('@'); at != std::string_view::npos)
    value = value.substr(at + 1);
  if (value.empty())
    return std::string();
  // Only the four schemes tested below survive; any other, such as ftp, drops the whole entry.
  if (scheme == "socks4a")
    scheme = "socks4";
  if (scheme == "socks5h" || scheme == "socks")
    scheme = "socks5";
  if (scheme != "http" && scheme != "https" && scheme != "socks4" &&
      scheme != "socks5")
    return std::string();
  return scheme + "://" + std::string(value);
}

// no_proxy names a domain and everything below it; "*" bypasses all.
std::string BypassFromVariable(std::string_view value) {
  std::string bypass;
  // Runs of separators give empty pieces, which are skipped.
  for (std::string_view piece : base::SplitStringPieces(value, ", \t")) {
    if (piece.empty())
      continue;
    std::string entry(piece);
    bool plain_name =
        entry.front() != '.' &&
        entry.find_first_of("*/:") == std::string::npos &&
        entry.find_first_not_of("0123456789.") != std::string::npos;
    if (!bypass.empty())
      bypass += ";";
    bypass += entry;
    if (plain_name)
      bypass += ";." + entry;
  }
  return bypass;
}

// False only when none of the four proxy variables is set; no_proxy alone does not count. A set
// variable that yields no server still returns true, so the desktop is not read.
bool ReadEnvironment(ProxyConfig* config) {
  const char* http = GetEnvEitherCase("http_proxy", "HTTP_PROXY");
  const char* https = GetEnvEitherCase("https_proxy", "HTTPS_PROXY");
  const char* ftp = GetEnvEitherCase("ftp_proxy", "FTP_PROXY");
  const char* all = GetEnvEitherCase("all_proxy", "ALL_PROXY");
  if (!http && !https && !ftp && !all)
    return false;
  std::string proxy;
  auto add = [&proxy](const char* name, const char* value) {
    if (!value)
      return;
    std::string server = ServerFromVariable(value);
    if (server.empty())
      return;
    if (!proxy.empty())
      proxy += ";";
    proxy += std::string(name) + "=" + server;
  };
  if (all && !http && !https && !ftp) {
    proxy = ServerFromVariable(all);
  } else {
    add("http", http);
    add("https", https);
    add("ftp", ftp);
    add("socks", all);
  }
  config->proxy = proxy;
  if (const char* no_proxy = GetEnvEitherCase("no_proxy", "NO_PROXY"))
    config->bypass = BypassFromVariable(no_proxy);
  return true;
}

bool IsGnomeLikeDesktop() {
  const char* desktop = getenv("XDG_CURRENT_DESKTOP");
  if (!desktop)
    return false;
  for (std::string_view name : base::SplitStringPieces(desktop, ":")) {
    if (name == "GNOME" || name == "Unity" || name == "X-Cinnamon" ||
        name == "Budgie" || name == "Pantheon" || name == "MATE")
      return true;
  }
  return false;
}

// GIO, loaded only on desktops that keep their proxy settings in dconf:
// elsewhere its library and those it pulls in would be loaded for nothing
// at every start.
struct GioLibrary {
  // The && chain stops at the first failure; the pointers after it stay null, so a false result
  // means the struct must not be used.
  bool Load(std::string* error) {
    library = base::SharedLibrary::Open("libgio-2.0.so.0", error);
    return library &&
           library->Bind("g_settings_schema_source_get_default",
                         &default_source, error) &&
           library->Bind("g_settings_schema_source_lookup", &lookup, error) &&
           library->Bind("g_settings_schema_unref", &schema_unref, error) &&
           library->Bind("g_settings_new", &settings_new, error) &&
           library->Bind("g_settings_get_child", &get_child, error) &&
           library->Bind("g_settings_get_string", &get_string, error) &&
           library->Bind("g_settings_get_int", &get_int, error) &&
           library->Bind("g_settings_get_strv", &get_strv, error) &&
           library->Bind("g_object_unref", &object_unref, error);
  }

  std::unique_ptr<base::SharedLibrary> library;
  decltype(&g_settings_schema_source_get_default) default_source = nullptr;
  decltype(&g_settings_schema_source_lookup) lookup = nullptr;
  decltype(&g_settings_schema_unref) schema_unref = nullptr;
  decltype(&g_settings_new) settings_new = nullptr;
  decltype(&g_settings_get_child) get_child = nullptr;
  decltype(&g_settings_get_string) get_string = nullptr;
  decltype(&g_settings_get_int) get_int = nullptr;
  decltype(&g_settings_get_strv) get_strv = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
};

// A null result makes ReadDesktopSettings leave the config as it is.
const GioLibrary* Gio() {
  return base::LoadOnce<GioLibrary>(
      "[AU] The desktop's proxy settings cannot be read: ");
}

// One reference to a settings object, given back through the loaded GIO.
class Settings {
 public:
  // Owns one reference to |settings|, which may be null; with copying deleted it is released
  // exactly once.
  Settings(const GioLibrary& gio, GSettings* settings)
      : gio_(gio), settings_(settings) {}
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;
  ~Settings() {
    if (settings_)
      gio_.object_unref(settings_);
  }

  // Returned as a prvalue, which needs no copy or move constructor.
  Settings Child(const char* name) const {
    return Settings(gio_, gio_.get_child(settings_, name));
  }
  std::string String(const char* key) const {
    gchar* value = gio_.get_string(settings_, key);
    std::string text = value ? value : "";
    g_free(value);
    return text;
  }
  int Int(const char* key) const { return gio_.get_int(settings_, key); }
  std::string JoinedStrings(const char* key) const {
    gchar** values = gio_.get_strv(settings_, key);
    std::string joined;
    for (gchar** value = values; value && *value; ++value) {
      if (!joined.empty())
        joined += ";";
      joined += *value;
    }
    g_strfreev(values);
    return joined;
  }

 private:
  const GioLibrary& gio_;
  GSettings* settings_;
};

constexpr char kProxySchema[] = "org.gnome.system.proxy";

// GIO aborts when settings are made for a schema that is not installed, so the lookup must come
// before settings_new.
bool HasProxySchema(const GioLibrary& gio) {
  GSettingsSchemaSource* source = gio.default_source();
  if (!source)
    return false;
  GSettingsSchema* schema = gio.lookup(source, kProxySchema, TRUE);
  if (!schema)
    return false;
  gio.schema_unref(schema);
  return true;
}

void ReadDesktopSettings(ProxyConfig* config) {
  // Only desktops that keep their settings in dconf have them; elsewhere
  // the schema may exist but nothing sets it.
  if (!IsGnomeLikeDesktop())
    return;
  const GioLibrary* gio = Gio();
  if (!gio || !HasProxySchema(*gio))
    return;
  Settings settings(*gio, gio->settings_new(kProxySchema));
  std::string mode = settings.String("mode");
  if (mode == "auto") {
    config->auto_config_url = settings.String("autoconfig-url");
    // An automatic mode with no URL means auto-detection.
    config->auto_detect = config->auto_config_url.empty();
  } else if (mode != "manual") {
    return;
  }
  // In automatic mode the manual proxies are what a failed lookup falls
  // back to, as on systems where both are set at once.
  std::string proxy;
  for (const char* scheme : {"http", "https", "ftp", "socks"}) {
    Settings child = settings.Child(scheme);
    std::string host = child.String("host");
    int port = child.Int("port");
    // A scheme without a host, or with a port of 0 or less, is left out.
    if (host.empty() || port <= 0)
      continue;
    if (host.find(':') != std::string::npos && host.front() != '[')
      host = "[" + host + "]";
    if (!proxy.empty())
      proxy += ";";
    proxy += std::string(scheme) + "=" +
             (std::string(scheme) == "socks" ? "socks5://" : "") + host + ":" +
             std::to_string(port);
  }
  config->proxy = proxy;
  config->bypass = settings.JoinedStrings("ignore-hosts");
}

}  // namespace

// Null |config| is the only false result: unreadable settings still return true with the reset
// config.
bool GetProxyConfigForCurrentUser(ProxyConfig* config) {
  if (!config)
    return false;
  *config = ProxyConfig();
  if (!ReadEnvironment(config))
    ReadDesktopSettings(config);
  return true;
}

}  // namespace platform
