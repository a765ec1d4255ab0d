/*
 * Checks that the locale functions follow the variables' order and the LANGUAGE list, and that a
 * login name can be read.
 */
#include "platform/os/locale.h"

#include <gtest/gtest.h>

#include "base/test/scoped_env.h"

namespace platform {
namespace {

TEST(LocaleTest, TagsComeFromTheLocaleVariablesInTheirOrder) {
  struct Case {
    const char* language;
    const char* all;
    const char* messages;
    const char* lang;
    const char* locale;  // Empty: none.
    std::vector<std::string> preferred;
  } cases[] = {
      {nullptr, nullptr, nullptr, "de_AT.UTF-8", "de-AT", {"de-AT", "de"}},
      {nullptr,
       "fr_FR.UTF-8@euro",
       "ru_RU.UTF-8",
       "de_AT.UTF-8",
       "fr-FR",
       {"fr-FR", "fr"}},
      {nullptr,
       nullptr,
       "pl_PL.UTF-8",
       "de_DE.UTF-8",
       "pl-PL",
       {"pl-PL", "pl"}},
      {"zh_TW:en", nullptr, nullptr, "de", "de", {"zh-TW", "en", "de"}},
      {"::", "C", nullptr, nullptr, "", {}},
      {nullptr, nullptr, nullptr, "POSIX", "", {}},
      {nullptr, nullptr, nullptr, nullptr, "", {}},
  };
  // In the second case LC_ALL wins over LC_MESSAGES and LANG. In the "::" case every LANGUAGE
  // piece is empty and "C" names no language, so the list is empty.
  for (const Case& c : cases) {
    base::ScopedEnv language("LANGUAGE", c.language), all("LC_ALL", c.all),
        messages("LC_MESSAGES", c.messages), lang("LANG", c.lang);
    std::string tag;
    // An empty expected locale means false is expected, and the tag is then not compared.
    EXPECT_EQ(GetUserDefaultLocaleName(&tag), *c.locale != '\0') << c.locale;
    if (*c.locale) {
      EXPECT_EQ(tag, c.locale);
    }
    // With "zh_TW:en" and LANG "de", the LANGUAGE list comes first. "de" appears once, because its
    // language alone is "de" again.
    EXPECT_EQ(GetPreferredUILanguages(), c.preferred) << c.locale;
  }
  std::string name;
  EXPECT_TRUE(GetUserName(&name));
  EXPECT_FALSE(name.empty());
}

}  // namespace
}  // namespace platform
