/*
 * Exercises the engine end to end. Each case becomes a script whose FindProxyForURL answers with
 * text, evaluated through FindProxy for a fixed URL and host, and the answer is compared with the
 * expected string. Setup asserts that the library loaded, so a machine without it reports the
 * loader's error instead of passing.
 */
#include "platform/net/pac_engine.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

class PacEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    engine_ = PacEngine::Get(&error);
    // ASSERT in SetUp stops the test before its body when no engine could be loaded.
    ASSERT_TRUE(engine_) << error;
  }

  // What the script answers for a fixed URL, or "(failed)".
  std::string Answer(const std::string& script) {
    std::string answer;
    // The host has two dots, so dnsDomainLevels(host) is 2, and the URL contains "/path/" for the
    // shExpMatch case.
    if (!engine_->FindProxy(script, "http://www.corp.example/path/f.html",
                            "www.corp.example", &answer))
      return "(failed)";
    return answer;
  }

  const PacEngine* engine_ = nullptr;
};

// The standard functions as scripts in the field call them.
TEST_F(PacEngineTest, StandardFunctions) {
  // Today's names and numbers, so that the date and time cases hold on
  // any day at any hour.
  const std::string today =
      "var now = new Date(); var day = ['SUN','MON','TUE','WED','THU','FRI',"
      "'SAT'][now.getDay()]; var month = ['JAN','FEB','MAR','APR','MAY',"
      "'JUN','JUL','AUG','SEP','OCT','NOV','DEC'][now.getMonth()]; "
      "var other = ['MON','TUE','WED','THU','FRI','SAT','SUN'][now.getDay()];";
  // An expression for the script to evaluate, and the text it must produce.
  struct Case {
    const char* expression;
    const char* value;
  } cases[] = {
      {"isPlainHostName('www')", "true"},
      {"isPlainHostName('www.corp.example')", "false"},
      {"dnsDomainIs(host, '.CORP.example')", "true"},
      {"dnsDomainIs('www.corp.example', '.other.example')", "false"},
      {"localHostOrDomainIs('www', 'www.corp.example')", "true"},
      {"localHostOrDomainIs('www.corp.example', 'www.corp.example')", "true"},
      {"localHostOrDomainIs('www.other.example', 'www.corp.example')", "false"},
      {"dnsDomainLevels(host)", "2"},
      {"dnsDomainLevels('www')", "0"},
      {"shExpMatch(url, '*/path/*')", "true"},
      {"shExpMatch('a.b', 'a?b')", "true"},
      {"shExpMatch('aXb', 'a.b')", "false"},
      {"shExpMatch('x(1)+[y]', 'x(1)+[*]')", "true"},
      {"dnsResolve('localhost')", "127.0.0.1"},
      {"dnsResolve('no-such-host.invalid')", "null"},
      {"isResolvable('localhost')", "true"},
      {"isResolvable('no-such-host.invalid')", "false"},
      {"isResolvableEx('localhost')", "true"},
      {"isInNet('127.1.2.3', '127.0.0.0', '255.0.0.0')", "true"},
      {"isInNet('localhost', '127.0.0.0', '255.0.0.0')", "true"},
      {"isInNet('10.1.2.3', '127.0.0.0', '255.0.0.0')", "false"},
      {"isInNet('no-such-host.invalid', '0.0.0.0', '0.0.0.0')", "false"},
      {"isInNetEx('10.1.2.3', '10.0.0.0/8')", "true"},
      {"isInNetEx('11.1.2.3', '10.0.0.0/8')", "false"},
      {"isInNetEx('10.1.2.3', '10.1.2.0/23')", "true"},
      {"isInNetEx('fe80::1', 'fe80::/10')", "true"},
      {"isInNetEx('2001:db8::1', 'fe80::/10')", "false"},
      {"isInNetEx('10.1.2.3', 'fe80::/10')", "false"},
      {"isInNetEx('10.1.2.3', '10.0.0.0/33')", "false"},
      {"isInNetEx('10.1.2.3', '10.0.0.0')", "false"},
      {"/^\\d+\\.\\d+\\.\\d+\\.\\d+$/.test(myIpAddress())", "true"},
      {"typeof myIpAddressEx()", "string"},
      {"weekdayRange(day)", "true"},
      {"weekdayRange(other)", "false"},
      {"weekdayRange(day, other)", "true"},
      {"weekdayRange('SUN', 'SAT', 'GMT')", "true"},
      {"weekdayRange('XYZ')", "false"},
      {"dateRange(month)", "true"},
      {"dateRange(now.getDate())", "true"},
      {"dateRange(now.getFullYear())", "true"},
      {"dateRange(now.getFullYear() - 1)", "false"},
      {"dateRange('JAN', 'DEC')", "true"},
      {"dateRange(1, 'JAN', now.getFullYear(), 31, 'DEC', "
       "now.getFullYear())",
       "true"},
      {"dateRange(1, 'JAN', 1990, 31, 'DEC', 1990)", "false"},
      {"dateRange(1, 2, 3)", "false"},
      {"timeRange(now.getHours())", "true"},
      {"timeRange(0, 23)", "true"},
      {"timeRange(0, 0, 23, 59)", "true"},
      {"timeRange(0, 0, 0, 23, 59, 59, 'GMT')", "true"},
      {"timeRange('x', 2)", "false"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Answer(today +
                     "function FindProxyForURL(url, host) { return "
                     "String(" +
                     c.expression + "); }"),
              c.value)
        << c.expression;
}

// What a script defines and answers; a broken or hostile one fails, in
// bounded memory, instead of taking the process down.
TEST_F(PacEngineTest, ScriptsAnswerOrFail) {
  // A label reported on failure, the whole script, and its expected answer or "(failed)".
  struct Case {
    const char* name;
    const char* script;
    const char* answer;
  } cases[] = {
      {"plain", "function FindProxyForURL(u, h) { return 'PROXY p:1'; }",
       "PROXY p:1"},
      {"Ex wins",
       "function FindProxyForURL(u, h) { return 'DIRECT'; }"
       "function FindProxyForURLEx(u, h) { return 'PROXY [::1]:8080'; }",
       "PROXY [::1]:8080"},
      {"Ex not a function",
       "var FindProxyForURLEx = 1;"
       "function FindProxyForURL(u, h) { return 'DIRECT'; }",
       "DIRECT"},
      {"replaces a standard function",
       "function isPlainHostName(h) { return 'mine'; }"
       "function FindProxyForURL(u, h) { return isPlainHostName(h); }",
       "mine"},
      {"alert is harmless",
       "function FindProxyForURL(u, h) { alert('x'); return 'DIRECT'; }",
       "DIRECT"},
      {"no function", "var x = 1;", "(failed)"},
      {"syntax error", "function (", "(failed)"},
      {"throws", "function FindProxyForURL(u, h) { throw 'no'; }", "(failed)"},
      {"not text", "function FindProxyForURL(u, h) { return 7; }", "(failed)"},
      {"unknown function",
       "function FindProxyForURL(u, h) { return nothing(); }", "(failed)"},
      {"endless allocation",
       "function FindProxyForURL(u, h) { var a = 'x';"
       " while (true) a = a + a; }",
       "(failed)"},
      {"endless array",
       "function FindProxyForURL(u, h) { var a = [];"
       " while (true) a.push({b: [1, 2, 3]}); }",
       "(failed)"},
      {"endless recursion",
       "function f(n) { return f(n + 1) + 1; }"
       "function FindProxyForURL(u, h) { return f(0); }",
       "(failed)"},
  };
  // Each case runs in a fresh heap. The endless allocations fail once the heap budget is spent,
  // which raises an error inside the protected call instead of ending the process. alert is
  // defined as a no-op in the standard functions. A FindProxyForURLEx that is not a function falls
  // back to FindProxyForURL.
  for (const Case& c : cases)
    EXPECT_EQ(Answer(c.script), c.answer) << c.name;
  // A script that failed leaves nothing behind for the next.
  EXPECT_EQ(Answer("function FindProxyForURL(u, h) { return 'DIRECT'; }"),
            "DIRECT");
}

}  // namespace
}  // namespace platform
