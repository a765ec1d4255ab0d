#include "updatechecker/ui/download_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

class DownloadFiguresTest : public ::testing::Test {
 protected:
  void SetUp() override { Speak(u"en"); }
  void Speak(std::u16string tag) {
    RcL10nHandler::GetInstance()->ResetForTesting();
    RcL10nHandler::GetInstance()->SetLanguage(&tag);
  }

  DownloadFigures::Clock::time_point start_{};
};

TEST_F(DownloadFiguresTest, AmountsInTheUnitOfTheTotal) {
  using Unit = DownloadFigures::Unit;
  const struct {
    int64_t kib;
    Unit unit;
    const char* text;
  } kCases[] = {
      {0, Unit::kKilobytes, "0"},
      {3, Unit::kKilobytes, "3"},  // 3072 bytes.
      {976, Unit::kKilobytes, "999"},
      {977, Unit::kMegabytes, "1.0"},
      {12109, Unit::kMegabytes, "12.3"},  // 12.399 MB: a part never rounds up.
      {83008, Unit::kMegabytes, "85.0"},
      {976562, Unit::kMegabytes, "999.9"},
      {976563, Unit::kGigabytes, "1.00"},
      {1048576, Unit::kGigabytes, "1.07"},
      {12345678, Unit::kGigabytes, "12.64"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DownloadFigures::UnitFor(c.kib), c.unit) << c.kib;
    EXPECT_EQ(DownloadFigures::AmountText(c.kib, c.unit), c.text) << c.kib;
  }
  Speak(u"de");
  EXPECT_EQ(DownloadFigures::AmountText(12109, Unit::kMegabytes), "12,3");
  // A small package in kB.
  DownloadFigures figures;
  figures.Update(1, 5, start_);
  EXPECT_EQ(figures.Text(), "Wird heruntergeladen... 1 von 5 kB");
}

TEST_F(DownloadFiguresTest, TimeLeftReadsAsAnEstimate) {
  const struct {
    int64_t seconds;
    const char* text;
  } kCases[] = {
      {0, "1 s"},        {3, "3 s"},    {9, "9 s"},          {10, "10 s"},
      {12, "10 s"},      {13, "15 s"},  {59, "60 s"},        {60, "1 min"},
      {89, "1 min"},     {90, "2 min"}, {89 * 60, "89 min"}, {90 * 60, "2 h"},
      {5 * 3600, "5 h"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(DownloadFigures::TimeLeftText(c.seconds), c.text) << c.seconds;
  Speak(u"ru");
  EXPECT_EQ(DownloadFigures::TimeLeftText(18), "20 \xd1\x81");
}

TEST_F(DownloadFiguresTest, TheTimeLeftFollowsTheRateOfTheLastSeconds) {
  DownloadFigures figures;
  EXPECT_EQ(figures.Text(), "");
  // 1 MB a second of 85 MB.
  const int64_t total = 83008, per_second = 977;
  EXPECT_TRUE(figures.Update(0, total, start_));
  EXPECT_EQ(figures.Text(), "Downloading... 0.0 of 85.0 MB");
  EXPECT_FALSE(figures.SecondsLeft());
  for (int second = 1; second <= 20; ++second)
    figures.Update(second * per_second, total, start_ + second * 1s);
  EXPECT_EQ(figures.SecondsLeft(), 65);
  EXPECT_EQ(figures.Text(), "Downloading... 20.0 of 85.0 MB, about 1 min left");
  // The link slows to a tenth: within the window of seconds the estimate
  // follows it.
  int64_t at = 20 * per_second;
  for (int second = 21; second <= 40; ++second) {
    at += per_second / 10;
    figures.Update(at, total, start_ + second * 1s);
  }
  EXPECT_GT(*figures.SecondsLeft(), 500);
  // Then nothing comes, and the same figures are told each second: the
  // estimate grows with the silence, and is no longer given once a whole
  // window has passed without a byte.
  int64_t before = *figures.SecondsLeft();
  for (int second = 41; second <= 45; ++second)
    figures.Update(at, total, start_ + second * 1s);
  EXPECT_GT(*figures.SecondsLeft(), before);
  for (int second = 46; second <= 52; ++second)
    figures.Update(at, total, start_ + second * 1s);
  EXPECT_FALSE(figures.SecondsLeft());
  EXPECT_EQ(figures.Text(), "Downloading... 21.9 of 85.0 MB");
  // The whole has no time left to tell.
  figures.Update(total, total, start_ + 53s);
  EXPECT_EQ(figures.Text(), "Downloading... 85.0 of 85.0 MB");
}

// A short download at a steady rate: the time left counts down with it to
// the last second, and never reads longer than what is really left.
TEST_F(DownloadFiguresTest, AShortDownloadCountsDownToTheLastSecond) {
  DownloadFigures figures;
  const int64_t total = 6000;  // 1000 KiB a second: six seconds.
  std::vector<int64_t> shown;
  for (int tick = 0; tick < 24; ++tick) {
    auto now = start_ + tick * 250ms;
    figures.Update(tick * 250, total, now);
    std::optional<int64_t> left = figures.SecondsLeft();
    if (!left)
      continue;
    const int64_t really_left_ms = total - tick * 250;
    EXPECT_LE(*left * 1000, really_left_ms + 500) << tick;
    shown.push_back(*left);
  }
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend()));
  EXPECT_EQ(DownloadFigures::TimeLeftText(shown.back()), "1 s");
}

TEST_F(DownloadFiguresTest, RedrawsAFewTimesASecondAndAtTheEnd) {
  DownloadFigures figures;
  const int64_t total = 1000;
  EXPECT_TRUE(figures.Update(1, total, start_));
  EXPECT_FALSE(figures.Update(2, total, start_ + 100ms));
  EXPECT_FALSE(figures.Update(3, total, start_ + 249ms));
  EXPECT_TRUE(figures.Update(4, total, start_ + 250ms));
  EXPECT_FALSE(figures.Update(5, total, start_ + 300ms));
  EXPECT_TRUE(figures.Update(total, total, start_ + 301ms));
}

TEST_F(DownloadFiguresTest, ARestartForgetsTheRateAndHostileFiguresAreBounded) {
  DownloadFigures figures;
  figures.Update(0, 10000, start_);
  figures.Update(5000, 10000, start_ + 2s);
  ASSERT_TRUE(figures.SecondsLeft());
  // Fewer bytes than before: a new start.
  figures.Update(100, 10000, start_ + 3s);
  EXPECT_FALSE(figures.SecondsLeft());
  // More than the whole, or less than nothing, reads as the whole or none.
  figures.Reset();
  figures.Update(20000, 10000, start_);
  EXPECT_EQ(figures.Text(), "Downloading... 10.2 of 10.2 MB");
  figures.Reset();
  figures.Update(-5, 10000, start_);
  EXPECT_EQ(figures.Text(), "Downloading... 0.0 of 10.2 MB");
}

}  // namespace
}  // namespace talvo
