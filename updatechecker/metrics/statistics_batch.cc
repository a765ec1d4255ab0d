/*
 * Builds and uploads a batch of usage events in the tracking service's import format. BuildText
 * puts the installation's mandatory and extra statistics into one event object, adds each pending
 * event's feature statistics in turn, and wraps each in a hand-laid entry stamped with that
 * event's time. Send posts the text with Basic authorization and, only on status 200, deletes the
 * files the events were read from.
 */
#include "updatechecker/metrics/statistics_batch.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <system_error>

#include "base/base64.h"
#include "base/logging.h"
#include "updatechecker/net/string_listener.h"

namespace talvo {
namespace {

// Laid out by hand, spaces included, so the bytes stay exactly as the tests expect; only the
// timestamp and the event vary, each written with WriteJson.
std::string Entry(const std::string& time_text, const std::string& event_json) {
  std::string entry = " {";
  entry += "   \"timestamp\": " + base::WriteJson(time_text) + ",";
  entry += "   \"userId\": \"track\",";
  entry += "   \"integrations\": {},";
  entry += "   \"properties\": {},";
  entry += "   \"anonymousId\": null,";
  entry += "   \"context\": {";
  entry += "       \"library\": {";
  entry += "           \"version\": \"1.0\",";
  entry += "           \"name\": \"curl\"";
  entry += "       }";
  entry += "   },";
  entry +=
      std::string("   \"messageId\": \"") + StatisticsBatch::kMessageId + "\",";
  entry += "   \"type\": \"track\",";
  entry += "   \"event\": " + event_json;
  entry += " }";
  return entry;
}

}  // namespace

int64_t StatisticsBatch::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string StatisticsBatch::TimeText(int64_t ms_since_epoch) {
  // Integer division splits the count: 1500 ms gives second 1, and the remainder 500 is printed as
  // ".500".
  time_t seconds = static_cast<time_t>(ms_since_epoch / 1000);
  struct tm utc {};
  gmtime_r(&seconds, &utc);
  char text[64];
  snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
           utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
           utc.tm_min, utc.tm_sec, static_cast<int>(ms_since_epoch % 1000));
  return text;
}

std::string StatisticsBatch::AuthorizationValue() {
  // HTTP Basic credentials with the write key as user name and an empty password, hence the
  // trailing ":".
  return "Basic " + base::Base64Encode(std::string(kWriteKey) + ":");
}

std::string StatisticsBatch::BuildText(const MandatoryStats& mandatory,
                                       const base::Value& extra,
                                       const std::vector<PendingEvent>& events,
                                       int64_t now_ms,
                                       int64_t sent_ms) {
  base::Value event = base::Value::object();
  event["MandatoryStats"] = {
      {"uuid", mandatory.uuid},
      {"client",
       {{"name", mandatory.product_name},
        {"version", mandatory.version},
        {"edition", mandatory.edition}}},
      {"os", {{"name", mandatory.os_name}, {"version", mandatory.os_version}}}};
  event["ExtraStats"] = extra;
  std::string text = "{\"batch\":[";
  // Without events one entry still carries the mandatory and extra statistics, stamped now_ms and
  // with no FeatureStats key.
  if (events.empty()) {
    text += Entry(TimeText(now_ms), base::WriteJson(event));
  } else {
    bool first = true;
    for (const PendingEvent& pending : events) {
      // The one event object is reused: each entry replaces only FeatureStats and keeps the shared
      // mandatory and extra parts.
      event["FeatureStats"] = pending.value;
      if (!first)
        text += ",";
      first = false;
      text += Entry(TimeText(pending.time_ms), base::WriteJson(event));
    }
  }
  text += "],\"sentAt\": \"" + TimeText(sent_ms) + "\"}";
  return text;
}

bool StatisticsBatch::Send(Network* network,
                           const base::Url& endpoint,
                           const std::string& text,
                           const std::vector<PendingEvent>& events,
                           const std::filesystem::path& current_stats) {
  NetworkRequest request;
  request.body.assign(text.begin(), text.end());
  request.headers = {{"Authorization", AuthorizationValue()},
                     {"content-type", "application/json"},
                     {"Content-Length", std::to_string(text.size())}};
  StringListener listener;
  // Starts at 0, so a request that sets no status counts as a failure.
  uint16_t status = 0;
  network->SendRequest(endpoint, Network::kPost, request, &listener, &status);
  if (status != 200)
    return false;
  // Only what was sent: a file written since the batch was built stays.
  for (const PendingEvent& event : events) {
    std::error_code error;
    // Skips the file still being written even under another spelling of its path; when equivalent
    // fails, as for a missing current_stats, it gives false and the file is deleted.
    if (!current_stats.empty() &&
        std::filesystem::equivalent(event.path, current_stats, error))
      continue;
    unlink(event.path.c_str());
  }
  return true;
}

}  // namespace talvo
