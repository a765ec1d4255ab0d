/*
 * Checks UpdateResponse against the shapes of answer it must handle: a full answer fed in pieces,
 * numeric conversions, repeated or incomplete elements, empty and malformed bodies, documents
 * built to exhaust the parser or reach outside the body, over-long and control-character texts,
 * bounded parser messages, non-http mirrors and an oversized body. Most tests fill a response
 * through Fill, which resets it first, so one object can be reused across bodies. The getters
 * parse on demand, so Parse need not be called before them. LogCapture checks the labelled lines
 * that each failing getter writes.
 */
#include "updatechecker/protocol/update_response.h"

#include <gtest/gtest.h>

#include "base/test/log_capture.h"
#include "updatechecker/net/result_codes.h"

namespace talvo {
namespace {

// The padded uid, name, checksum, primary URL and check_frequency value show that texts and
// attributes come back trimmed. The bare <setting/> and the setting without <type> show what the
// settings reader drops and what it keeps.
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

// Resetting before appending drops any earlier body, document and per-answer caches of a reused
// response, so only what Reset keeps carries over between bodies.
UpdateResponse* Fill(UpdateResponse* response, const std::string& body) {
  response->Reset();
  response->AppendBody(std::vector<uint8_t>(body.begin(), body.end()));
  return response;
}

// The body arrives in 100-byte pieces, so it only parses if AppendBody joins the pieces in order.
TEST(UpdateResponseTest, ReadsARealisticAnswer) {
  UpdateResponse response;
  // Arriving in pieces.
  std::string body = kRealisticAnswer;
  // std::min cuts the last piece at body.size(), so no piece reads past the end.
  for (size_t i = 0; i < body.size(); i += 100)
    response.AppendBody(std::vector<uint8_t>(
        body.begin() + i, body.begin() + std::min(body.size(), i + 100)));
  std::string error = "untouched";
  ASSERT_EQ(response.Parse(&error), AU_OK);
  EXPECT_EQ(response.GetUid(), "0f1e2d3c");
  EXPECT_EQ(response.GetLut(), "lut-77");
  // The answer has no <retry> element, so the retry reads as 0.
  EXPECT_EQ(response.GetRetry(), 0u);
  EXPECT_EQ(response.GetFailureNotificationUrl().spec(),
            "https://metrics.example/fail?x=1");

  PackageDescription package = response.GetMainPackage();
  EXPECT_FALSE(package.IsEmpty());
  EXPECT_EQ(package.name, "Talvo Zeph");
  EXPECT_EQ(package.version, "1.2.3.4");
  // The fields run file name, URL, checksum, size. The checksum loses its spaces, and the URL
  // loses the newlines and indentation around it.
  EXPECT_EQ(package.primary,
            (MirrorDescription{
                "zeph_setup.exe",
                base::Url("https://dl.example/zeph/1.2.3.4/zeph_setup.exe"),
                "ab12cd", 48213504}));
  EXPECT_TRUE(package.primary.url.is_valid());
  EXPECT_EQ(package.fallback.url.spec(),
            "https://mirror.example/zeph_setup.exe");
  // Each manifest child is keyed by its element name and maps its attributes by name.
  EXPECT_EQ(package.manifest.size(), 2u);
  EXPECT_EQ(
      package.manifest["installer"],
      (PackageDescription::Attributes{{"args", "--silent"}, {"run", "true"}}));
  EXPECT_EQ(package.manifest["browser"]["exe"], "zeph.exe");

  // Settings come back in document order. The bare <setting/> yields nothing, the setting without
  // <type> keeps an empty type, and " 3600 " is trimmed to 3600.
  EXPECT_EQ(
      response.GetInstallerSettings(),
      (std::vector<InstallerSetting>{
          {"string", "update.server_url", "https://au.example/", "str"},
          {"", "update.main_application.check_frequency", "3600", "int"}}));
}

// The same text goes into both the primary's size attribute and the retry element, and the two
// conversions differ. For "3000ms" the size reads the leading 3000, while the retry refuses the
// unit and gives 0. "99999999999" clamps to 4294967295 as a size but is 0 as a retry.
TEST(UpdateResponseTest, NumberConversions) {
  struct Case {
    const char* text;
    uint32_t size;
    uint32_t retry;
  } cases[] = {
      {"12a", 12, 0},      {"99999999999", 4294967295u, 0},
      {"-5", 0, 0},        {" 7", 7, 7},  // The retry text is trimmed first.
      {"", 0, 0},          {" 3000 ", 3000, 3000},
      {"3000ms", 3000, 0}, {"-1", 0, 0},
      {"0", 0, 0},         {"+25", 25, 25},
  };
  for (const auto& c : cases) {
    UpdateResponse response;
    Fill(&response, std::string("<a><retry>") + c.text +
                        "</retry><product><files><download><primary size=\"" +
                        c.text + "\"/></download></files></product></a>");
    EXPECT_EQ(response.GetMainPackage().primary.size, c.size)
        << "'" << c.text << "'";
    EXPECT_EQ(response.GetRetry(), c.retry) << "'" << c.text << "'";
  }
}

// Each later <primary> overwrites only the fields it carries as attributes, while its text always
// replaces the URL. The size stays 10 from the first, the checksum comes from the second and the
// file name from the third.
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

// IsEmpty is true although the primary's file name was read, so emptiness is judged by more than
// the mirror's fields.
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

// Only the first of two same-named manifest entries is kept. For <data>, only the first two
// attributes are examined, so value, standing third after other and type, is never read. The
// setting's own element name, here <s>, does not stop it being read.
TEST(UpdateResponseTest,
     SettingDataExaminesOnlyTwoAttributesAndManifestKeepsFirst) {
  UpdateResponse response;
  Fill(&response, R"(<product><files><manifest>
      <entry a="1"/><entry a="2" b="3"/>
    </manifest></files><settings>
      <s><data other="x" type="t" value="v"/></s>
    </settings></product>)");
  EXPECT_EQ(response.GetMainPackage().manifest,
            (std::map<std::string, PackageDescription::Attributes>{
                {"entry", {{"a", "1"}}}}));
  EXPECT_EQ(response.GetInstallerSettings(),
            (std::vector<InstallerSetting>{{"", "", "", "t"}}));
}

// Parse refuses an empty body without writing |error|. The getter's log line then has nothing
// between "[AU]" and its label, since no parser message exists.
TEST(UpdateResponseTest, EmptyBody) {
  UpdateResponse response;
  std::string error = "untouched";
  EXPECT_EQ(response.Parse(&error), AU_INVALID_ARGUMENT);
  EXPECT_EQ(error, "untouched");
  base::LogCapture capture;
  EXPECT_EQ(response.GetUid(), "");
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{
                "[AU] got while trying to retrieve UUID from the response"});
}

// Each getter logs one line, with the parser's message between "[AU]" and its own label. The
// labels are matched exactly as written.
TEST(UpdateResponseTest, NotXmlGivesTheParserTextAndLabelledLogLines) {
  UpdateResponse response;
  Fill(&response, "<html><body>Bad gateway</html>");
  std::string error;
  EXPECT_EQ(response.Parse(&error), AU_ERROR);
  EXPECT_NE(error.find("Opening and ending tag mismatch"), std::string::npos)
      << error;

  base::LogCapture capture;
  EXPECT_EQ(response.GetUid(), "");
  EXPECT_EQ(response.GetLut(), "");
  EXPECT_EQ(response.GetRetry(), 0u);
  EXPECT_FALSE(response.GetFailureNotificationUrl().is_valid());
  EXPECT_TRUE(response.GetMainPackage().IsEmpty());
  EXPECT_TRUE(response.GetInstallerSettings().empty());
  const char* labels[] = {"UUID",
                          "LUT",
                          "retry time",
                          "Failure Notifiaction URL",
                          "the main resource",
                          "installer setting resources"};
  auto messages = capture.messages();
  ASSERT_EQ(messages.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(messages[i], "[AU]" + error + " got while trying to retrieve " +
                               labels[i] + " from the response");
  }
}

// After a new body, the uid, package and retry follow that body. The settings and failure URL read
// from the first answer are still returned, although the second answer has neither.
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
  EXPECT_EQ(response.GetFailureNotificationUrl().spec(),
            "https://metrics.example/fail?x=1");
}

// The cases are 5000 unclosed nested elements, nine levels of entities each naming the previous
// one ten times (about 10^9 copies of "lol" if fully expanded), an external entity naming a local
// file, an external DTD on a local port, bytes that are not UTF-8, and 10 MB of junk.
TEST(UpdateResponseTest, HostileDocumentsGiveEmptyAnswers) {
  std::string deep;
  for (int i = 0; i < 5000; ++i)
    deep += "<a>";
  deep += "<uid>deep</uid>";
  std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  std::string previous = "lol";
  for (int i = 1; i <= 9; ++i) {
    std::string name = "lol" + std::to_string(i);
    laughs += "<!ENTITY " + name + " \"";
    for (int j = 0; j < 10; ++j)
      laughs += "&" + previous + ";";
    laughs += "\">";
    previous = name;
  }
  laughs += "]><autoupdate><uid>&lol9;</uid></autoupdate>";
  // Each byte falls between 1 and 251, so the junk holds no zero byte that would end it early.
  std::string junk(10 * 1024 * 1024, '\0');
  for (size_t i = 0; i < junk.size(); ++i)
    junk[i] = static_cast<char>((i * 7919) % 251 + 1);
  const std::string cases[] = {
      deep,
      laughs,
      "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM "
      "\"file:///etc/passwd\">]>"
      "<autoupdate><uid>&x;</uid></autoupdate>",
      "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM "
      "\"http://127.0.0.1:9/evil.dtd\">"
      "<autoupdate><uid>&ext;</uid></autoupdate>",
      "<autoupdate><uid>\xff\xfe bad</uid></autoupdate>",
      junk,
  };
  // Parse may accept or refuse each body. Only the outcomes are checked: a bounded uid, an empty
  // uid plus a message on refusal, and never a package.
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

TEST(UpdateResponseTest, EntityDeclarationsAreRefusedBeforeAnyExpansion) {
  // 16 KB that would read as a 5 MB package name if the reference were
  // expanded when the text is read.
  std::string body = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"" +
                     std::string(1000, 'x') +
                     "\">]><autoupdate><product><files><name>";
  for (int i = 0; i < 5000; ++i)
    body += "&e;";
  body += "</name><version>1</version></files></product></autoupdate>";
  UpdateResponse response;
  Fill(&response, body);
  std::string error;
  // The declaration refuses the whole answer, so GetMainPackage finds no document and the name is
  // never built from the references.
  EXPECT_EQ(response.Parse(&error), AU_ERROR);
  EXPECT_EQ(error, "Entity declarations are not accepted in an answer ");
  EXPECT_TRUE(response.GetMainPackage().IsEmpty());

  // The predefined and character references are plain text.
  Fill(&response,
       "<autoupdate><product><files><name>A &amp; B &#x5A;</name>"
       "</files></product></autoupdate>");
  EXPECT_EQ(response.GetMainPackage().name, "A & B Z");
}

// A uid one byte over kMaxXmlTextSize is dropped with one log line, while a lut of exactly
// kMaxXmlTextSize bytes is kept whole, so the bound is inclusive.
TEST(UpdateResponseTest, TextsAreBoundedAndFreeOfControlAndBidiCharacters) {
  UpdateResponse response;
  base::LogCapture capture;
  Fill(&response, "<autoupdate><uid>" + std::string(kMaxXmlTextSize + 1, 'u') +
                      "</uid><lut>" + std::string(kMaxXmlTextSize, 'l') +
                      "</lut></autoupdate>");
  EXPECT_EQ(response.GetUid(), "");
  EXPECT_EQ(response.GetLut().size(), kMaxXmlTextSize);
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{
                "[AU] A text of the response is longer than 16384 bytes; "
                "it is ignored"});

  // A version that would print a forged line on the console, and a name
  // that would reverse its end on screen.
  Fill(&response,
       "<autoupdate><product><files><name>Zeph\xe2\x80\xae"
       "exe.txt</name>"
       "<version>1.0&#13;Talvo Zeph has been installed.&#10;&#x85;</version>"
       "<download><primary size=\"5\" checksum=\"c&#x9b;s\" "
       "filename=\"f&#x202e;.exe\">"
       "https://dl.example/f.exe</primary></download></files></product></"
       "autoupdate>");
  // The bidi override in the name and the file name, and the C1 control in the checksum, are
  // removed without a replacement. In the version, the carriage return gives way to one space, and
  // the trailing line feed and U+0085 leave nothing at the end.
  PackageDescription package = response.GetMainPackage();
  EXPECT_EQ(package.name, "Zephexe.txt");
  EXPECT_EQ(package.version, "1.0 Talvo Zeph has been installed.");
  EXPECT_EQ(package.primary.checksum, "cs");
  EXPECT_EQ(package.primary.file_name, "f.exe");
}

// The messages are kept as they come up to what the log shows, and a
// longer text says it was cut; a flood of them is never collected whole.
TEST(UpdateResponseTest, ParserMessagesAreKeptUpToWhatTheLogShows) {
  // A 3000-character element name makes one message far longer than kMaxErrorText. 100000 elements
  // each holding a character XML does not allow give a flood of messages.
  const std::string name(3000, 'n');
  std::string flood = "<autoupdate>";
  for (int i = 0; i < 100000; ++i)
    flood += "<a>\x01</a>\n";
  const struct {
    const char* what;
    std::string body;
    std::string starts;
  } kCases[] = {
      {"one long message", "<" + name + "></other>",
       "Entity: line 1: parser error : Opening and ending tag mismatch: " +
           name.substr(0, 300)},
      {"a flood", flood, "Entity: line 1: parser error : "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    UpdateResponse response;
    Fill(&response, c.body);
    std::string error;
    EXPECT_EQ(response.Parse(&error), AU_ERROR);
    EXPECT_TRUE(error.starts_with(c.starts)) << error;
    // The newlines between the parser's messages are not kept, so the error stays on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(error.size(), UpdateResponse::kMaxErrorText);
    EXPECT_TRUE(error.ends_with("... output too large")) << error;
    // A second question gets the same answer.
    std::string again;
    EXPECT_EQ(response.Parse(&again), AU_ERROR);
    EXPECT_EQ(again, error);
  }
}

TEST(UpdateResponseTest, MirrorsOtherThanHttpOrHttpsAreIncomplete) {
  UpdateResponse response;
  base::LogCapture capture;
  Fill(
      &response,
      R"(<autoupdate><product><files><name>Talvo Zeph</name><version>1</version>
      <download>
        <primary size="5" checksum="c" filename="f.exe">file:///etc/passwd</primary>
        <fallback size="5" checksum="c" filename="f.exe">ftp://mirror.example/f.exe</fallback>
      </download></files></product></autoupdate>)");
  PackageDescription package = response.GetMainPackage();
  EXPECT_FALSE(package.primary.IsComplete());
  EXPECT_FALSE(package.fallback.IsComplete());
  EXPECT_EQ(
      capture.messages(),
      (std::vector<std::string>{
          "[AU] Refusing the primary mirror: its URL is not http or https: "
          "file:///etc/passwd",
          "[AU] Refusing the fallback mirror: its URL is not http or https: "
          "ftp://mirror.example/f.exe"}));
  Fill(
      &response,
      R"(<autoupdate><product><files><name>Z</name><version>1</version><download>
      <primary size="5" checksum="c" filename="f.exe">HTTP://dl.example/f.exe</primary>
      </download></files></product></autoupdate>)");
  EXPECT_TRUE(response.GetMainPackage().primary.IsComplete());
}

// Seventeen 1 MB chunks pass the 16 MB kMaxBodySize on the seventeenth. The body is then dropped
// rather than kept, and Parse reports it as larger than allowed. Reset clears that state, so the
// next body parses normally.
TEST(UpdateResponseTest, OversizedBodyIsRefusedNotKept) {
  UpdateResponse response;
  std::vector<uint8_t> chunk(1024 * 1024, 'x');
  for (int i = 0; i < 17; ++i)
    response.AppendBody(chunk);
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
