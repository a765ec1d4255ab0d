/*
 * Checks BypassRules through its public calls. It covers a table of rule lists and URLs with the
 * expected outcome, a list of pieces that AddRule must reject without adding a rule, and a pattern
 * built to make backtracking expensive.
 */
#include "updatechecker/net/bypass_rules.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(BypassRulesTest, MatchesAsTheRulesSay) {
  struct Case {
    const char* rules;
    const char* url;
    bool bypass;
  } cases[] = {
      {"<local>", "https://intranet/", true},
      {"<LOCAL>", "http://127.0.0.1:8080/", true},
      {"<local>", "http://[::1]/", true},
      {"<local>", "https://au.example/", false},
      {".corp.lan", "https://www1.corp.lan/", true},
      {".corp.lan", "https://corp.lan/", false},
      {"*corp.lan", "https://corp.lan/", true},
      {"*corp.lan", "https://www1.corp.lan/", true},
      {"*corp.lan", "https://corp.lan.evil.example/", false},
      {"WWW?.Corp.Lan", "https://www1.corp.lan/", true},
      {"www?.corp.lan", "https://www12.corp.lan/", false},
      {"10.0.0.0/8", "https://10.1.2.3/", true},
      {"10.0.0.0/8", "https://11.1.2.3/", false},
      {"10.0.0.0/8", "https://ten.corp.lan/", false},
      {"fe80::/10", "https://[fe80::1]/", true},
      {"fe80::/10", "https://10.0.0.1/", false},
      {"https://*.corp.lan", "https://a.corp.lan/", true},
      {"https://*.corp.lan", "http://a.corp.lan/", false},
      {"*.corp.lan:8443", "https://a.corp.lan:8443/", true},
      {"*.corp.lan:8443", "https://a.corp.lan/", false},
      {"*.corp.lan:443", "https://a.corp.lan/", true},
      {"127.0.0.1", "http://127.0.0.1:9/", true},
      {"127.0.0.1:9", "http://127.0.0.1:10/", false},
      {"[::1]:80", "http://[::1]/", true},
      {"http://10.0.0.0/8", "https://10.0.0.1/", false},
      {"a.example;b.example, c.example\td.example\ne.example\r",
       "https://d.example/", true},
      {"*", "https://anything.example/", true},
  };
  // Each case gets a fresh BypassRules, so no rule carries over into the next case.
  for (const Case& c : cases) {
    BypassRules rules;
    rules.AddRulesFromString(c.rules);
    EXPECT_EQ(rules.Matches(base::Url(c.url)), c.bypass)
        << c.rules << " for " << c.url;
  }
}

TEST(BypassRulesTest, PiecesThatDoNotParseAreDropped) {
  for (const char* piece : {"://x", "https://", "10.0.0.0/33", "10.0.0.0/",
                            "host/8", "a:99999", "a:x", ":80", "10.0.0.0/8x"}) {
    BypassRules rules;
    EXPECT_FALSE(rules.AddRule(piece)) << piece;
    EXPECT_EQ(rules.size(), 0u) << piece;
  }
  BypassRules rules;
  // Only "a.example" survives: the empty pieces are skipped, and "/99" exceeds the 32 bits of
  // IPv4.
  rules.AddRulesFromString(";;,, a.example ;; 10.0.0.0/99 ,");
  EXPECT_EQ(rules.size(), 1u);
}

TEST(BypassRulesTest, HostilePatternsStayCheap) {
  // Many stars against a long host that almost matches.
  BypassRules rules;
  std::string pattern;
  // The pattern is 200 repetitions of "*a" followed by "b". The host holds no "b", so the match
  // can only fail, after the stars have been retried along the host.
  for (int i = 0; i < 200; ++i)
    pattern += "*a";
  pattern += "b";
  ASSERT_TRUE(rules.AddRule(pattern));
  EXPECT_FALSE(rules.Matches(
      base::Url("https://" + std::string(250, 'a') + ".example/")));
}

}  // namespace
}  // namespace talvo
