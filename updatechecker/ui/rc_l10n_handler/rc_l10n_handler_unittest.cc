/*
 * Tests RcL10nHandler against the built-in resources: language choice and fallback under
 * controlled environment languages, the window language from the default locale, substitution
 * rules, known strings, the error log for a missing one, language-id lookup, and a check of every
 * translated table against English. All tests share the process-wide handler, so each one resets
 * the language before and after it runs.
 */
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/logging.h"
#include "base/test/log_capture.h"
#include "base/test/scoped_env.h"
#include "base/utf_string_conversions.h"
#include "resources/string_ids.h"

namespace talvo {
namespace {

// The user's languages as the environment gives them.
class ScopedUserLanguages {
 public:
  // Sets LANGUAGE and LC_ALL from the arguments and passes null for LC_MESSAGES and LANG, so only
  // the given values shape the preferred and default languages.
  ScopedUserLanguages(const char* language_list, const char* locale)
      : language_("LANGUAGE", language_list),
        all_("LC_ALL", locale),
        messages_("LC_MESSAGES", nullptr),
        lang_("LANG", nullptr) {}

 private:
  base::ScopedEnv language_, all_, messages_, lang_;
};

class RcL10nHandlerTest : public ::testing::Test {
 protected:
  // The handler is a singleton, so a language left by one test would otherwise carry into the
  // next.
  void SetUp() override { handler_->ResetForTesting(); }
  void TearDown() override { handler_->ResetForTesting(); }
  RcL10nHandler* handler_ = RcL10nHandler::GetInstance();
};

TEST_F(RcL10nHandlerTest, SetLanguageNormalisesChecksAndFallsBack) {
  // Each case gives the requested tag, the LANGUAGE list, the tag SetLanguage leaves and the
  // stored id; for example, "zh" with "zh_TW" is unsupported as given, so the candidate's region
  // "tw" leads to "zh-CN".
  struct Case {
    std::u16string tag;
    const char* preferred;  // LANGUAGE; the locale is unset.
    std::u16string chosen;
    uint16_t lcid;
  } cases[] = {
      {u"en", nullptr, u"en", 1033},
      {u"de", nullptr, u"de", 1031},
      {u"EN", nullptr, u"EN", 1033},
      {u"zh-cn", nullptr, u"zh-cn", 2052},
      {u"pt", nullptr, u"en", 1033},  // "pt-PT" is not supported
      {u"pt", "fr_CA", u"fr", 1036},  // a candidate's language
      {u"zh", "zh_TW", u"zh-CN", 2052},
      {u"zh", "zh_HK", u"en", 1033},     // "zh-TW" is not supported
      {u"zh", "zh_HK:pl", u"pl", 1045},  // so the next candidate decides
      {u"xx", "en_AU", u"en-GB", 2057},
      {u"xx", "en_US:ru", u"ru", 1049},  // "en-US" is no supported tag
      {u"xx", "en_US", u"en", 1033},
      {u"xx", "es_MX", u"en", 1033},
      {u"\u00e9n", nullptr, u"en", 1033},  // not ASCII: never supported
  };
  for (const Case& c : cases) {
    // A fresh environment per case; the locale stays null, so only LANGUAGE supplies candidates.
    ScopedUserLanguages user(c.preferred, nullptr);
    std::u16string tag = c.tag;
    handler_->SetLanguage(&tag);
    EXPECT_EQ(tag, c.chosen) << base::UTF16ToUTF8(c.tag) << " with "
                             << (c.preferred ? c.preferred : "-");
    // The id is checked as well, since even a tag kept as given still has to map through kLcids.
    EXPECT_EQ(handler_->language(), c.lcid) << base::UTF16ToUTF8(c.tag);
  }
}

TEST_F(RcL10nHandlerTest, PickWindowLanguageFromTheDefaultLocale) {
  struct Case {
    const char* locale;
    const char* tag;
  } cases[] = {
      {"pt_BR.UTF-8", "en"}, {"de_AT.UTF-8", "de"}, {"en_GB.UTF-8", "en"},
      {"zh_TW.UTF-8", "zh"}, {"ru_RU.UTF-8", "ru"}, {"fr", "fr"},
      {"C", "en"},           {nullptr, "en"},
  };
  for (const Case& c : cases) {
    // LANGUAGE is null here, so only LC_ALL decides; "C" or no locale gives "en".
    ScopedUserLanguages user(nullptr, c.locale);
    EXPECT_EQ(RcL10nHandler::PickWindowLanguage(), c.tag)
        << (c.locale ? c.locale : "unset");
  }
}

TEST_F(RcL10nHandlerTest, SubstitutionRules) {
  struct Case {
    std::u16string text;
    // The substitutions; the "$1 $2 $3" row with one value shows that missing ones become empty.
    std::vector<std::u16string> with;
    std::u16string result;
  } cases[] = {
      {u"a $1 b", {u"X"}, u"a X b"},  {u"$$1", {u"X"}, u"$1"},
      {u"$$$2", {u"X"}, u"$$2"},      {u"$x$1", {u"X"}, u"X"},
      {u"end $", {u"X"}, u"end "},    {u"$1 $2 $3", {u"A"}, u"A  "},
      {u"$2$1", {u"A", u"B"}, u"BA"}, {u"$0", {u"A"}, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RcL10nHandler::Substitute(c.text, c.with), c.result)
        << base::UTF16ToUTF8(c.text);
}

TEST_F(RcL10nHandlerTest, StringsInTheChosenLanguage) {
  std::u16string tag = u"en";
  handler_->SetLanguage(&tag);
  // 37005 has one placeholder, filled with the button label; 37000 and 37002 show that the tables
  // switch with the language.
  EXPECT_EQ(
      handler_->GetUtf8String(37005, {u"Accept and Install"}),
      "By clicking on \"Accept and Install\" you are agreeing to Talvo Zeph's "
      "<a href=\"tos\">Terms of Service</a>");
  EXPECT_EQ(handler_->GetUtf8String(37000), "Talvo Zeph Installer");
  tag = u"de";
  handler_->SetLanguage(&tag);
  EXPECT_EQ(handler_->GetUtf8String(37002), "Abbrechen");

  // Logs are captured from here on, so only the failed lookup of id 1 is seen, and its message
  // carries the fixed error code rather than the id.
  base::LogCapture capture;
  EXPECT_EQ(handler_->GetString(1), u"");
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Failed to find string: 1814"});
}

TEST_F(RcL10nHandlerTest, LookupLcid) {
  struct Case {
    std::u16string tag;
    // Only exact table tags match: "en-US" is absent and gives 0, like "neutral" and the unknown
    // "xx".
    uint16_t lcid;
  } cases[] = {
      {u"", 0},          {u"en", 1033},    {u"EN-GB", 2057}, {u"es", 3082},
      {u"es-419", 2058}, {u"tl", 1024},    {u"iw", 1037},    {u"neutral", 0},
      {u"pt-BR", 1046},  {u"zh-TW", 1028}, {u"zh-cn", 2052}, {u"ti", 2163},
      {u"xx", 0},        {u"en-US", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RcL10nHandler::LookupLcid(c.tag), c.lcid)
        << base::UTF16ToUTF8(c.tag);
}

// Every table carries all sixty strings, with the English placeholders, the
// "tos" anchor and a mnemonic wherever English has one; 2057 differs from
// 1033 only in its own name.
TEST_F(RcL10nHandlerTest, EveryTableIsComplete) {
  // Each tag with its self-name in UTF-8, which string 37044 must equal in that language.
  const std::pair<std::u16string, const char*> languages[] = {
      {u"en", "English (United States)"},
      {u"en-GB", "English (United Kingdom)"},
      {u"de", "Deutsch"},
      {u"fr",
       "Fran\xc3\xa7"
       "ais (France)"},
      {u"pl", "polski"},
      {u"ru", "\xd1\x80\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9"},
      {u"zh-CN",
       "\xe4\xb8\xad\xe6\x96\x87\xef\xbc\x88\xe4\xb8\xad\xe5\x9b\xbd\xef\xbc"
       "\x89"},
  };
  // Collects every "$" together with the character after it, in order, so placeholders are
  // compared as a sequence, not just as a count.
  auto placeholders = [](const std::string& text) {
    std::string found;
    for (size_t i = 0; i + 1 < text.size(); ++i)
      if (text[i] == '$')
        found += text.substr(i, 2);
    return found;
  };
  // The English texts, indexed from kStringFirst, are the reference for every other table.
  std::vector<std::string> english;
  std::u16string tag = u"en";
  handler_->SetLanguage(&tag);
  for (int id = kStringFirst; id <= kStringLast; ++id)
    english.push_back(handler_->GetUtf8String(id));
  // Capturing starts after the English pass, so any lookup failure in a translated table shows up
  // as a log message.
  base::LogCapture capture;
  for (const auto& [language, name] : languages) {
    std::u16string chosen = language;
    handler_->SetLanguage(&chosen);
    // Stops the language at once if SetLanguage fell back, since the table compared would then be
    // a different one.
    ASSERT_EQ(chosen, language);
    for (int id = kStringFirst; id <= kStringLast; ++id) {
      std::string text = handler_->GetUtf8String(id);
      const std::string& en = english[static_cast<size_t>(id - kStringFirst)];
      SCOPED_TRACE(base::UTF16ToUTF8(language) + " " + std::to_string(id));
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(placeholders(text), placeholders(en));
      // A '&' marks a mnemonic, so its presence must match English.
      EXPECT_EQ(text.find('&') != std::string::npos,
                en.find('&') != std::string::npos);
      if (id == 37005) {
        EXPECT_TRUE(
            std::regex_search(text, std::regex("<a href=\"tos\">[^<]+</a>")));
      }
      // 37044 holds each language's own name, so it is the only string in which en-GB may differ
      // from English.
      if (language == u"en-GB" && id != 37044) {
        EXPECT_EQ(text, en);
      }
    }
    EXPECT_EQ(handler_->GetUtf8String(37044), name);
  }
  EXPECT_TRUE(capture.messages().empty());
}

}  // namespace
}  // namespace talvo
