/*
 * Tests UpdateRequest by composing whole documents from one fake that serves as all three
 * providers and comparing the text byte for byte or by substring. The fake's public fields select
 * the metrics mode, whether the global count is known, and the language and edition. Compose runs
 * Reset, SetType, ComposeMain, ComposeProduct and GetText in the order the class needs. Further
 * tests cover dropped characters and their log lines, what Reset keeps and clears, and the OS
 * version table.
 */
#include "updatechecker/protocol/update_request.h"

#include <gtest/gtest.h>

#include "base/test/log_capture.h"
#include "updatechecker/net/result_codes.h"

namespace talvo {
namespace {

// Gives the values of a net-installer run on Windows 10.
class FakeProviders : public SystemInfoProvider,
                      public MetricsProvider,
                      public ProductInfoProvider {
 public:
  std::string GetOsName() override { return "Windows"; }
  // OsVersionName(10, 0) gives "10", which is the opsys-version the expected texts carry.
  std::string GetOsVersion() override { return OsVersionName(10, 0); }
  std::string GetArchitecture() override { return "i386"; }
  std::string GetPackageKind() override { return "EXE"; }

  MetricsMode GetMetricsMode() override { return mode; }
  std::string GetInstallationId() override { return "uid-1"; }
  std::string GetMachineId() override { return "mid-1"; }
  std::string GetLastUpdateToken() override { return "lut-1"; }
  // Always writes 41, so the "NaN" case proves the flag, not the value, decides the attribute.
  bool GetGlobalAttemptCount(int64_t* count) override {
    *count = 41;
    return global_known;
  }
  int64_t GetSessionAttemptCount() override { return 2; }
  // Empty on purpose: the expected text shows an empty value is still written as
  // firstrun-version="".
  std::string GetFirstRunVersion() override { return ""; }
  std::string GetFirstRunTimestamp() override { return "1700000000"; }

  bool IsSettingsReadOnly() override { return true; }
  std::string GetProductName() override { return "Talvo Halcyn Developer"; }
  std::string GetLanguage() override { return language; }
  std::string GetVersion() override { return "0.0.0.0"; }
  std::string GetEdition() override { return edition; }
  std::string GetTracking() override { return ""; }

  MetricsMode mode = MetricsMode::kNone;
  bool global_known = true;
  std::string language = "en";
  std::string edition;
};

std::string Compose(UpdateRequest* request,
                    FakeProviders* providers,
                    const std::string& type) {
  // Reset first so a reused request starts from an empty tree; SetType must come before
  // ComposeMain, which fixes the root's type.
  request->Reset();
  request->SetType(type);
  // Metrics are passed only when a mode is set, so the kNone case covers the null path.
  EXPECT_EQ(request->ComposeMain(
                providers,
                providers->mode != MetricsMode::kNone ? providers : nullptr),
            AU_OK);
  EXPECT_EQ(request->ComposeProduct(providers), AU_OK);
  return request->GetText();
}

TEST(UpdateRequestTest, SerialisedDocumentsByteForByte) {
  // Shared by every case: only language, edition and tracking differ after it.
  const std::string product =
      R"(<product installer-settings-ro="1" name="Talvo Halcyn Developer" version="0.0.0.0" )";
  // The first case has no metrics element; the second, kWithoutIds, has no uid or lut and writes
  // global as "NaN"; the third, kFull, has both ids, global 41, and a language whose quote and
  // ampersand the writer escapes as &quot; and &amp;. Each text ends in the newline the dump
  // writes after the root.
  struct Case {
    MetricsMode mode;
    bool global_known;
    const char* language;
    const char* type;
    std::string expected;
  } cases[] = {
      {MetricsMode::kNone, true, "en", "automatic",
       "<?xml version=\"1.0\"?>\n"
       R"(<autoupdate schema-version="2.1" type="automatic"><system>)"
       R"(<platform opsys="Windows" opsys-version="10" arch="i386" package="EXE"/></system>)" +
           product + R"(language="en" edition="" tracking=""/></autoupdate>)" +
           "\n"},
      {MetricsMode::kWithoutIds, false, "en", "manual",
       "<?xml version=\"1.0\"?>\n"
       R"(<autoupdate schema-version="2.1" type="manual"><system>)"
       R"(<platform opsys="Windows" opsys-version="10" arch="i386" package="EXE"/>)"
       R"(<metrics mid="mid-1" firstrun-version="" firstrun-timestamp="1700000000">)"
       R"(<counters global="NaN" per-session="2"/></metrics></system>)" +
           product + R"(language="en" edition="" tracking=""/></autoupdate>)" +
           "\n"},
      {MetricsMode::kFull, true, "a\"b&c", "automatic",
       "<?xml version=\"1.0\"?>\n"
       R"(<autoupdate schema-version="2.1" type="automatic"><system>)"
       R"(<platform opsys="Windows" opsys-version="10" arch="i386" package="EXE"/>)"
       R"(<metrics uid="uid-1" lut="lut-1" mid="mid-1" firstrun-version="" )"
       R"(firstrun-timestamp="1700000000"><counters global="41" per-session="2"/>)"
       R"(</metrics></system>)" +
           product +
           R"(language="a&quot;b&amp;c" edition="" tracking=""/></autoupdate>)" +
           "\n"},
  };
  // A fresh request and fake per case, so no state carries between cases.
  for (const auto& c : cases) {
    FakeProviders providers;
    providers.mode = c.mode;
    providers.global_known = c.global_known;
    providers.language = c.language;
    UpdateRequest request;
    EXPECT_EQ(Compose(&request, &providers, c.type), c.expected)
        << "mode " << static_cast<int>(c.mode);
  }
}

TEST(UpdateRequestTest, CharactersXmlCannotCarryAreDroppedAndTheProductStays) {
  FakeProviders providers;
  // \x01 and \x1b are control characters and \xff is not UTF-8, so 3 are dropped; \xc3\xa9 is a
  // valid é, which the writer writes as &#xE9;.
  providers.edition = "Pro\x01\x1b Ed\xff\xc3\xa9";
  UpdateRequest request;
  base::LogCapture capture;
  // The \x02 inside the type is dropped, leaving "automatic" and one log line.
  std::string text = Compose(&request, &providers, "auto\x02matic");
  EXPECT_NE(text.find("<autoupdate schema-version=\"2.1\" type=\"automatic\">"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("edition=\"Pro Ed&#xE9;\" tracking=\"\"/></autoupdate>"),
            std::string::npos)
      << text;
  // The type line comes first because the root, and with it the type, is written in ComposeMain,
  // before ComposeProduct writes the edition.
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"[AU] Dropped 1 character(s) XML cannot "
                                      "carry from the value of \"type\"",
                                      "[AU] Dropped 3 character(s) XML cannot "
                                      "carry from the value of \"edition\""}));
}

TEST(UpdateRequestTest, TypeSurvivesResetAndEachResetStartsAfresh) {
  FakeProviders providers;
  UpdateRequest request;
  EXPECT_EQ(request.type(), "automatic");
  // Before any Compose there is no document, so the text is empty.
  EXPECT_EQ(request.GetText(), "");
  std::string first = Compose(&request, &providers, "scheduled");
  providers.language = "de";
  request.Reset();
  // SetType inside the first Compose set "scheduled", and Reset keeps it.
  EXPECT_EQ(request.type(), "scheduled");
  // After Reset both the tree and the cached text are gone.
  EXPECT_EQ(request.GetText(), "");
  ASSERT_EQ(request.ComposeMain(&providers, nullptr), AU_OK);
  ASSERT_EQ(request.ComposeProduct(&providers), AU_OK);
  std::string second = request.GetText();
  EXPECT_NE(second.find("type=\"scheduled\""), std::string::npos);
  EXPECT_NE(second.find("language=\"de\""), std::string::npos);
  // One "system" and one "product" per document, the text kept until Reset.
  EXPECT_EQ(second.find("<system>"), second.rfind("<system>"));
  EXPECT_EQ(second.find("<product"), second.rfind("<product"));
  // Changed after GetText; the equal result proves the text is cached, not rebuilt.
  providers.language = "fr";
  EXPECT_EQ(request.GetText(), second);
}

// Covers each boundary in the table: 10 and 11, 7 to 9, each minor for major 6, both minors for 5,
// and a major below 5.
TEST(UpdateRequestTest, OsVersionNames) {
  struct Case {
    int major, minor;
    const char* name;
  } cases[] = {{10, 0, "10"},   {11, 5, "10"}, {9, 0, "8.1"}, {7, 0, "8.1"},
               {6, 4, "8.1"},   {6, 3, "8.1"}, {6, 2, "8"},   {6, 1, "7"},
               {6, 0, "Vista"}, {5, 2, "XP"},  {5, 1, "XP"},  {5, 0, "2000"},
               {4, 10, "9x"}};
  for (const auto& c : cases)
    EXPECT_EQ(OsVersionName(c.major, c.minor), c.name)
        << c.major << "." << c.minor;
}

}  // namespace
}  // namespace talvo
