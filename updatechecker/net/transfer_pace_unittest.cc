#include "updatechecker/net/transfer_pace.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A transfer of |bytes_per_step| every |step| for |steps|: whether, and
// after how long, it counts as stalled with a ten-second window.
struct Case {
  const char* name;
  int64_t bytes_per_step;
  milliseconds step;
  int steps;
  bool stalls;
  milliseconds stalled_after;  // When |stalls|: at the latest.
};

TEST(TransferPaceTest, StallsBelowAKibibyteASecondOverTheWindow) {
  const Case cases[] = {
      {"nothing at all", 0, milliseconds(100), 300, true, seconds(10)},
      {"a byte a second", 1, seconds(1), 300, true, seconds(10)},
      {"just under the pace", 1000, seconds(1), 300, true, seconds(10)},
      {"just over the pace", 1100, seconds(1), 300, false, {}},
      {"fast", 1 << 20, milliseconds(10), 3000, false, {}},
      {"bursts a window apart", 20 * 1024, seconds(9), 30, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferPace pace(seconds(10));
    TransferPace::Clock::time_point start{};
    pace.Start(start);
    int64_t received = 0;
    std::optional<TransferPace::Clock::duration> stalled;
    for (int i = 1; i <= c.steps && !stalled; ++i) {
      received += c.bytes_per_step;
      if (pace.Stalled(start + c.step * i, received))
        stalled = c.step * i;
    }
    EXPECT_EQ(stalled.has_value(), c.stalls);
    if (c.stalls && stalled) {
      EXPECT_GE(*stalled, seconds(10));
      EXPECT_LE(*stalled, c.stalled_after + c.step);
    }
  }
}

// A pause after a fast start is judged on the window, not on the average
// since the start: the transfer stalls a window after the bytes stop.
TEST(TransferPaceTest, AFastStartDoesNotHideALaterStall) {
  TransferPace pace(seconds(10));
  TransferPace::Clock::time_point start{};
  pace.Start(start);
  EXPECT_FALSE(pace.Stalled(start + seconds(1), 100 << 20));
  bool stalled = false;
  int at = 1;
  while (!stalled && at < 100)
    stalled = pace.Stalled(start + seconds(++at), 100 << 20);
  EXPECT_TRUE(stalled);
  EXPECT_LE(at, 12);
  // A new transfer starts with a fresh window.
  pace.Start(start + seconds(at));
  EXPECT_FALSE(pace.Stalled(start + seconds(at + 5), 0));
}

}  // namespace
}  // namespace talvo
