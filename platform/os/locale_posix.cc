/*
 * Reads the user's locale and interface languages from the environment and the login name from the
 * password database. ToTag cuts off the encoding and modifier and turns underscores into hyphens,
 * and AddOnce keeps a list free of empty and repeated tags. GetPreferredUILanguages calls
 * GetUserDefaultLocaleName, so both follow the same variable order.
 */
#include "platform/os/locale.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

namespace platform {
namespace {

// "de_AT.UTF-8@euro" is "de-AT"; "C" and "POSIX" name no language.
std::string ToTag(std::string locale) {
  // When neither mark is present, find_first_of gives npos and substr keeps the whole string, so
  // "de" stays "de".
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX")
    return std::string();
  std::replace(locale.begin(), locale.end(), '_', '-');
  return locale;
}

void AddOnce(std::vector<std::string>* tags, const std::string& tag) {
  if (!tag.empty() && std::find(tags->begin(), tags->end(), tag) == tags->end())
    tags->push_back(tag);
}

}  // namespace

bool GetUserDefaultLocaleName(std::string* tag) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    // An empty variable counts as unset, so LANG is reached past an empty LC_ALL. The first set
    // variable decides alone: "C" there ends the search with false.
    if (!value || !*value)
      continue;
    *tag = ToTag(value);
    return !tag->empty();
  }
  return false;
}

std::vector<std::string> GetPreferredUILanguages() {
  std::vector<std::string> tags;
  if (const char* list = getenv("LANGUAGE")) {
    std::string rest = list;
    size_t start = 0;
    // The <= lets a trailing colon yield a last empty piece, which AddOnce drops. "zh_TW:en" gives
    // "zh-TW", then "en".
    while (start <= rest.size()) {
      size_t end = rest.find(':', start);
      if (end == std::string::npos)
        end = rest.size();
      AddOnce(&tags, ToTag(rest.substr(start, end - start)));
      start = end + 1;
    }
  }
  std::string locale;
  if (GetUserDefaultLocaleName(&locale)) {
    AddOnce(&tags, locale);
    // For "de-AT" this adds "de". A tag without a hyphen gives npos here, so the whole tag comes
    // back, and AddOnce ignores the repeat.
    AddOnce(&tags, locale.substr(0, locale.find('-')));
  }
  return tags;
}

bool GetUserName(std::string* name) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) != 0 ||
      !found || !found->pw_name || !*found->pw_name) {
    return false;
  }
  *name = found->pw_name;
  return true;
}

}  // namespace platform
