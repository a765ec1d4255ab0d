#include "platform/net/proxy_config.h"

#include <gio/gio.h>
#include <stdlib.h>

#include <memory>
#include <string_view>

#include "base/string_util.h"
#include "platform/os/glib_object.h"

namespace platform {
namespace {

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
  value = value.substr(0, value.find_first_of("/?#"));
  if (size_t at = value.rfind('@'); at != std::string_view::npos)
    value = value.substr(at + 1);
  if (value.empty())
    return std::string();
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

std::string GetString(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

void ReadDesktopSettings(ProxyConfig* config) {
  // Only desktops that keep their settings in dconf have them; elsewhere
  // the schema may exist but nothing sets it.
  if (!IsGnomeLikeDesktop())
    return;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source)
    return;
  GSettingsSchema* schema =
      g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE);
  if (!schema)
    return;
  g_settings_schema_unref(schema);
  GObjectPtr<GSettings> settings(g_settings_new("org.gnome.system.proxy"));
  std::string mode = GetString(settings.get(), "mode");
  if (mode == "auto") {
    config->auto_config_url = GetString(settings.get(), "autoconfig-url");
    config->auto_detect = config->auto_config_url.empty();
  } else if (mode != "manual") {
    return;
  }
  // In automatic mode the manual proxies are what a failed lookup falls
  // back to, as on systems where both are set at once.
  std::string proxy;
  for (const char* scheme : {"http", "https", "ftp", "socks"}) {
    GObjectPtr<GSettings> child(g_settings_get_child(settings.get(), scheme));
    std::string host = GetString(child.get(), "host");
    int port = g_settings_get_int(child.get(), "port");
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
  gchar** hosts = g_settings_get_strv(settings.get(), "ignore-hosts");
  std::string bypass;
  for (gchar** host = hosts; host && *host; ++host) {
    if (!bypass.empty())
      bypass += ";";
    bypass += *host;
  }
  g_strfreev(hosts);
  config->bypass = bypass;
}

}  // namespace

bool GetProxyConfigForCurrentUser(ProxyConfig* config) {
  if (!config)
    return false;
  *config = ProxyConfig();
  if (!ReadEnvironment(config))
    ReadDesktopSettings(config);
  return true;
}

}  // namespace platform
