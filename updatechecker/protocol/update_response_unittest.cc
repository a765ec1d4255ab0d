#include "updatechecker/protocol/update_response.h"

#include <gtest/gtest.h>

#include "base/test/log_capture.h"
#include "updatechecker/net/result_codes.h"

namespace talvo {
namespace {

const char kRealisticAnswer[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<autoupdate schema-version="2.1">
  <uid> 0f1e2d3c </uid>
  <lut>lut-77</lut>
  <metricsfailurenotificationurl>https://metrics.example/fail?x=1</metricsfailurenotificationurl>
  <product>
    <files>
      <name> Talvo Zeph </name>
      <version>1.2.3.4</version>
      <download>
        <primary size="48213504" checksum=" ab12cd " filename="zeph_setup.exe">
          https://dl.example/zeph/1.2.3.4/zeph_setup.exe
        </primary>
        <fallback size="48213504" checksum="ab12cd" filename="zeph_setup.exe">https://mirror.example/zeph_setup.exe</fallback>
      </download>
      <manifest>
        <installer args="--silent" run="true"/>
        <browser exe="zeph.exe"/>
      </manifest>
    </files>
    <settings>
      <setting><key>update.server_url</key><type>string</type><data type="str" value="https://au.example/"/></setting>
      <setting><key>update.main_application.check_frequency</key><data type="int" value=" 3600 "/></setting>
      <setting/>
    </settings>
  </product>
</autoupdate>)";

UpdateResponse* Fill(UpdateResponse* response, const std::string& body) {
  response->Reset();
  response->AppendBody(std::vector<uint8_t>(body.begin(), body.end()));
  return response;
}

TEST(UpdateResponseTest, ReadsARealisticAnswer) {
  UpdateResponse response;
  // Arriving in pieces.
  std::string body = kRealisticAnswer;
  for (size_t i = 0; i < body.size(); i += 100)
    response.AppendBody(std::vector<uint8_t>(body.begin() + i,
                                             body.begin() + std::min(body.size(), i + 100)));
  std::string error = "untouched";
  ASSERT_EQ(response.Parse(&error), AU_OK);
  EXPECT_EQ(response.GetUid(), "0f1e2d3c");
  EXPECT_EQ(response.GetLut(), "lut-77");
  EXPECT_EQ(response.GetRetry(), 0u);
  EXPECT_EQ(response.GetFailureNotificationUrl().spec(), "https://metrics.example/fail?x=1");

  PackageDescription package = response.GetMainPackage();
  EXPECT_FALSE(package.IsEmpty());
  EXPECT_EQ(package.name, "Talvo Zeph");
  EXPECT_EQ(package.version, "1.2.3.4");
  EXPECT_EQ(package.primary, (MirrorDescription{
                                 "zeph_setup.exe",
                                 base::Url("https://dl.example/zeph/1.2.3.4/zeph_setup.exe"),
                                 "ab12cd", 48213504}));
  EXPECT_TRUE(package.primary.url.is_valid());
  EXPECT_EQ(package.fallback.url.spec(), "https://mirror.example/zeph_setup.exe");
  EXPECT_EQ(package.manifest.size(), 2u);
  EXPECT_EQ(package.manifest["installer"],
            (PackageDescription::Attributes{{"args", "--silent"}, {"run", "true"}}));
  EXPECT_EQ(package.manifest["browser"]["exe"], "zeph.exe");

  EXPECT_EQ(response.GetInstallerSettings(),
            (std::vector<InstallerSetting>{
                {"string", "update.server_url", "https://au.example/", "str"},
                {"", "update.main_application.check_frequency", "3600", "int"}}));
}

TEST(UpdateResponseTest, NumberConversions) {
  struct Case {
    const char* text;
    uint32_t size;
    uint32_t retry;
  } cases[] = {
      {"12a", 12, 0},
      {"99999999999", 4294967295u, 0},
      {"-5", 0, 0},
      {" 7", 7, 7},  // The retry text is trimmed first.
      {"", 0, 0},
      {" 3000 ", 3000, 3000},
      {"3000ms", 3000, 0},
      {"-1", 0, 0},
      {"0", 0, 0},
      {"+25", 25, 25},
  };
  for (const auto& c : cases) {
    UpdateResponse response;
    Fill(&response, std::string("<a><retry>") + c.text +
                        "</retry><product><files><download><primary size=\"" + c.text +
                        "\"/></download></files></product></a>");
    EXPECT_EQ(response.GetMainPackage().primary.size, c.size) << "'" << c.text << "'";
    EXPECT_EQ(response.GetRetry(), c.retry) << "'" << c.text << "'";
  }
}

TEST(UpdateResponseTest, SecondPrimaryOverwritesWhatItCarries) {
  UpdateResponse response;
  Fill(&response, R"(<product><files><download>
      <primary size="10" checksum="c1" filename="f1">https://one.example/a</primary>
      <primary checksum="c2">https://two.example/b</primary>
      <primary filename="f3"></primary>
    </download></files></product>)");
  MirrorDescription primary = response.GetMainPackage().primary;
  EXPECT_EQ(primary.size, 10u);
  EXPECT_EQ(primary.checksum, "c2");
  EXPECT_EQ(primary.file_name, "f3");
  // The URL is always the last one's text, here empty and invalid.
  EXPECT_EQ(primary.url.spec(), "");
  EXPECT_FALSE(primary.url.is_valid());
}

TEST(UpdateResponseTest, IncompletePrimaryWithoutNameIsAnEmptyDescription) {
  UpdateResponse response;
  Fill(&response, R"(<product><files><download>
      <primary size="10" filename="f">https://one.example/a</primary>
    </download></files></product>)");
  PackageDescription package = response.GetMainPackage();
  EXPECT_TRUE(package.IsEmpty());
  EXPECT_EQ(package.primary.file_name, "f");
  // No "files" at all gives an empty description as well.
  Fill(&response, "<autoupdate/>");
  EXPECT_TRUE(response.GetMainPackage().IsEmpty());
}

TEST(UpdateResponseTest, SettingDataExaminesOnlyTwoAttributesAndManifestKeepsFirst) {
  UpdateResponse response;
  Fill(&response, R"(<product><files><manifest>
      <entry a="1"/><entry a="2" b="3"/>
    </manifest></files><settings>
      <s><data other="x" type="t" value="v"/></s>
    </settings></product>)");
  EXPECT_EQ(response.GetMainPackage().manifest,
            (std::map<std::string, PackageDescription::Attributes>{{"entry", {{"a", "1"}}}}));
  EXPECT_EQ(response.GetInstallerSettings(),
            (std::vector<InstallerSetting>{{"", "", "", "t"}}));
}

TEST(UpdateResponseTest, EmptyBody) {
  UpdateResponse response;
  std::string error = "untouched";
  EXPECT_EQ(response.Parse(&error), AU_INVALID_ARGUMENT);
  EXPECT_EQ(error, "untouched");
  base::LogCapture capture;
  EXPECT_EQ(response.GetUid(), "");
  EXPECT_EQ(capture.messages(), std::vector<std::string>{
                                    "[AU] got while trying to retrieve UUID from the response"});
}

TEST(UpdateResponseTest, NotXmlGivesTheParserTextAndLabelledLogLines) {
  UpdateResponse response;
  Fill(&response, "<html><body>Bad gateway</html>");
  std::string error;
  EXPECT_EQ(response.Parse(&error), AU_ERROR);
  EXPECT_NE(error.find("Opening and ending tag mismatch"), std::string::npos) << error;

  base::LogCapture capture;
  EXPECT_EQ(response.GetUid(), "");
  EXPECT_EQ(response.GetLut(), "");
  EXPECT_EQ(response.GetRetry(), 0u);
  EXPECT_FALSE(response.GetFailureNotificationUrl().is_valid());
  EXPECT_TRUE(response.GetMainPackage().IsEmpty());
  EXPECT_TRUE(response.GetInstallerSettings().empty());
  const char* labels[] = {"UUID", "LUT", "retry time", "Failure Notifiaction URL",
                          "the main resource", "installer setting resources"};
  auto messages = capture.messages();
  ASSERT_EQ(messages.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(messages[i], "[AU]" + error + " got while trying to retrieve " + labels[i] +
                               " from the response");
  }
}

TEST(UpdateResponseTest, ResetKeepsSettingsAndFailureUrlOnly) {
  UpdateResponse response;
  Fill(&response, kRealisticAnswer);
  ASSERT_EQ(response.GetInstallerSettings().size(), 2u);
  ASSERT_TRUE(response.GetFailureNotificationUrl().is_valid());
  ASSERT_FALSE(response.GetMainPackage().IsEmpty());
  Fill(&response, "<autoupdate><retry>500</retry></autoupdate>");
  EXPECT_EQ(response.GetUid(), "");
  EXPECT_TRUE(response.GetMainPackage().IsEmpty());
  EXPECT_EQ(response.GetRetry(), 500u);
  EXPECT_EQ(response.GetInstallerSettings().size(), 2u);
  EXPECT_EQ(response.GetFailureNotificationUrl().spec(), "https://metrics.example/fail?x=1");
}

TEST(UpdateResponseTest, HostileDocumentsGiveEmptyAnswers) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  deep += "<uid>deep</uid>";
  std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  std::string previous = "lol";
  for (int i = 1; i <= 9; ++i) {
    std::string name = "lol" + std::to_string(i);
    laughs += "<!ENTITY " + name + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&" + previous + ";";
    laughs += "\">";
    previous = name;
  }
  laughs += "]><autoupdate><uid>&lol9;</uid></autoupdate>";
  std::string junk(10 * 1024 * 1024, '\0');
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919) % 251 + 1);
  const std::string cases[] = {
      deep,
      laughs,
      "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<autoupdate><uid>&x;</uid></autoupdate>",
      "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"http://127.0.0.1:9/evil.dtd\">"
      "<autoupdate><uid>&ext;</uid></autoupdate>",
      "<autoupdate><uid>\xff\xfe bad</uid></autoupdate>",
      junk,
  };
  for (const auto& body : cases) {
    UpdateResponse response;
    Fill(&response, body);
    std::string error;
    int result = response.Parse(&error);
    std::string uid = response.GetUid();
    // Whatever the parser made of it, nothing outside the body came in.
    EXPECT_EQ(uid.find("root:"), std::string::npos);
    EXPECT_LT(uid.size(), 1000u);
    if (result != AU_OK) {
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(uid, "");
    }
    EXPECT_TRUE(response.GetMainPackage().IsEmpty());
  }
}

TEST(UpdateResponseTest, OversizedBodyIsRefusedNotKept) {
  UpdateResponse response;
  std::vector<uint8_t> chunk(1024 * 1024, 'x');
  for (int i = 0; i < 17; ++i) response.AppendBody(chunk);
  EXPECT_EQ(response.body_size(), 0u);
  std::string error;
  EXPECT_EQ(response.Parse(&error), AU_ERROR);
  EXPECT_NE(error.find("larger than"), std::string::npos);
  response.Reset();
  Fill(&response, "<uid>ok</uid>");
  EXPECT_EQ(response.GetUid(), "ok");
}

}  // namespace
}  // namespace talvo
