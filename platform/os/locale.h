#ifndef PLATFORM_OS_LOCALE_H_
#define PLATFORM_OS_LOCALE_H_

#include <string>
#include <vector>

namespace platform {

// The user's default locale as a language tag ("de_AT.UTF-8" is "de-AT"),
// from LC_ALL, LC_MESSAGES or LANG, the first that is set. False when none
// names a language (unset, "C" or "POSIX").
bool GetUserDefaultLocaleName(std::string* tag);

// The user's preferred interface languages as tags, most preferred first:
// the LANGUAGE list, then the default locale, then its language alone;
// each once.
std::vector<std::string> GetPreferredUILanguages();

// The login name of the current user; false when it cannot be read.
bool GetUserName(std::string* name);

}  // namespace platform

#endif  // PLATFORM_OS_LOCALE_H_
