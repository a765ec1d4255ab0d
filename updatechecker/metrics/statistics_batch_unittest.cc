/*
 * Pins the batch text byte for byte, for a batch without events and for one with three, and checks
 * against a scripted test server that a failed upload keeps every file while a 200 deletes only
 * the files sent, never the current one.
 */
#include "updatechecker/metrics/statistics_batch.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"
#include "updatechecker/net/network_impl.h"
#include "updatechecker/net/test/test_servers.h"

namespace talvo {
namespace {

const MandatoryStats kMandatory = {"uid-1", "Talvo Zeph", "1.0.2459.0",
                                   "X",     "Linux",      "6.1"};

base::Value Extra() {
  return {{"AdditionalSystemInfo",
           {{"Architecture", "x86_64"}, {"ServicePack", "0.0"}}}};
}

// The expected event lists its keys in alphabetical order, so |feature|, either empty or the
// FeatureStats member with its trailing comma, falls between ExtraStats and MandatoryStats.
std::string ExpectedEntry(const std::string& time, const std::string& feature) {
  return " {   \"timestamp\": \"" + time +
         "\",   \"userId\": \"track\",   \"integrations\": {},   "
         "\"properties\": {},   "
         "\"anonymousId\": null,   \"context\": {       \"library\": {         "
         "  \"version\": "
         "\"1.0\",           \"name\": \"curl\"       }   },   \"messageId\": "
         "\"c1dee9c2-6424-5392-d96e-c156ec0445d1\",   \"type\": \"track\",   "
         "\"event\": "
         "{\"ExtraStats\":{\"AdditionalSystemInfo\":{\"Architecture\":\"x86_"
         "64\",\"ServicePack\":"
         "\"0.0\"}}," +
         feature +
         "\"MandatoryStats\":{\"client\":{\"edition\":\"X\",\"name\":\"Talvo "
         "Zeph\",\"version\":"
         "\"1.0.2459.0\"},\"os\":{\"name\":\"Linux\",\"version\":\"6.1\"},"
         "\"uuid\":\"uid-1\"}} }";
}

TEST(StatisticsBatchTest, TextIsLaidOutByteForByte) {
  const int64_t now = 1797109200123;  // 2026-12-12T21:00:00.123Z
  EXPECT_EQ(StatisticsBatch::TimeText(now), "2026-12-12T21:00:00.123Z");
  // No events: one entry stamped |now|, and sentAt five milliseconds later, so ".123" becomes
  // ".128".
  EXPECT_EQ(StatisticsBatch::BuildText(kMandatory, Extra(), {}, now, now + 5),
            "{\"batch\":[" + ExpectedEntry("2026-12-12T21:00:00.123Z", "") +
                "],\"sentAt\": \"2026-12-12T21:00:00.128Z\"}");

  // Each PendingEvent holds its feature statistics, its time in milliseconds and the path of its
  // file.
  std::vector<PendingEvent> events = {
      {base::Value({{"a", 1}}), 1000, "1.ssdfp"},
      {base::Value({{"b", 2}}), 2000, "2.ssdfp"},
      {base::Value({{"c", 3}}), 3000, "3.ssdfp"}};
  // Each entry takes its own event's time (1000, 2000 and 3000 ms), while sentAt is the |now|
  // passed in.
  EXPECT_EQ(StatisticsBatch::BuildText(kMandatory, Extra(), events, now, now),
            "{\"batch\":[" +
                ExpectedEntry("1970-01-01T00:00:01.000Z",
                              "\"FeatureStats\":{\"a\":1},") +
                "," +
                ExpectedEntry("1970-01-01T00:00:02.000Z",
                              "\"FeatureStats\":{\"b\":2},") +
                "," +
                ExpectedEntry("1970-01-01T00:00:03.000Z",
                              "\"FeatureStats\":{\"c\":3},") +
                "],\"sentAt\": \"2026-12-12T21:00:00.123Z\"}");
  EXPECT_EQ(StatisticsBatch::AuthorizationValue(),
            "Basic WHI3cFFtMkxiVjl0V2M0blpzOGtIZDN5Rmc2alRhMWU6");
}

TEST(StatisticsBatchTest, OnlyA200DeletesTheFilesThatWereSent) {
  TestHttpServer server;
  ASSERT_TRUE(server.Start());
  // Points certificate checks at the test CA so the request can reach the test server.
  base::ScopedEnv trust("SSL_CERT_FILE",
                        TestCertificates::Get()->ca_cert.c_str());
  // The first request is answered 500 and the second 200, so the same Send can be tried twice.
  server.SetScript("import",
                   base::Value::array({{{"status", 500}, {"body", ""}},
                                       {{"status", 200}, {"body", "{}"}}}));
  base::ScopedTempDir dir;
  auto sent = dir.path() / "sent.ssdfp";
  auto current = dir.path() / "current.ssdfp";
  auto later = dir.path() / "later.ssdfp";
  for (const auto& path : {sent, current, later})
    std::ofstream(path) << "x";
  std::vector<PendingEvent> events = {{base::Value({{"a", 1}}), 1000, sent},
                                      {base::Value({{"b", 2}}), 2000, current}};
  NetworkImpl network;
  base::Url endpoint(server.Url("/script/import"));
  // A 500 returns false and deletes nothing.
  EXPECT_FALSE(StatisticsBatch::Send(&network, endpoint, "{\"batch\":[]}",
                                     events, current));
  EXPECT_TRUE(std::filesystem::exists(sent));
  EXPECT_TRUE(StatisticsBatch::Send(&network, endpoint, "{\"batch\":[]}",
                                    events, current));
  EXPECT_FALSE(std::filesystem::exists(sent));
  EXPECT_TRUE(std::filesystem::exists(current));
  EXPECT_TRUE(std::filesystem::exists(later));  // Not in the batch.

  std::vector<base::Value> requests = server.Requests();
  // Both attempts reached the server, with identical bodies.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["body"], "{\"batch\":[]}");
  EXPECT_EQ(requests[1]["body"], requests[0]["body"]);
  std::map<std::string, std::string> headers;
  for (const auto& pair : requests[0]["headers"])
    headers[pair[0].get<std::string>()] = pair[1].get<std::string>();
  EXPECT_EQ(headers["Authorization"], StatisticsBatch::AuthorizationValue());
  EXPECT_EQ(headers["content-type"], "application/json");
  // The body {"batch":[]} is 12 bytes.
  EXPECT_EQ(headers["Content-Length"], "12");
}

}  // namespace
}  // namespace talvo
