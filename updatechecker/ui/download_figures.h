#ifndef UPDATECHECKER_UI_DOWNLOAD_FIGURES_H_
#define UPDATECHECKER_UI_DOWNLOAD_FIGURES_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace talvo {

// What the progress line says of a download: how much of how much has
// arrived and about how long the rest takes, in the string language. The
// rate is taken over the last few seconds, so a stall or a burst moves the
// estimate without making it jump.
class DownloadFigures {
 public:
  using Clock = std::chrono::steady_clock;
  // The line is redrawn at most this often, and at the end.
  static constexpr std::chrono::milliseconds kRedrawInterval{250};

  // A download begins, or begins again.
  void Reset();
  // |received_kib| of |total_kib| have arrived at |now|; true when the
  // line should be redrawn.
  bool Update(int64_t received_kib, int64_t total_kib, Clock::time_point now);
  // True, counting as a redraw at |now|, when figures came that were not
  // due for one: what the line shows would otherwise stand stale.
  bool TakeUndrawn(Clock::time_point now);
  void ForgetUndrawn() { undrawn_ = false; }

  // "Downloading... 12.4 of 85.0 MB, about 20 s left"; without the time
  // until the rate is known. Empty before the first figures.
  std::string Text() const;
  std::optional<int64_t> SecondsLeft() const;

  // "7 s", "20 s", "3 min", "2 h": below 10 s to the second, then rounded
  // so that it reads as an estimate.
  static std::string TimeLeftText(int64_t seconds);
  // The unit a total is shown in: kB below a megabyte, GB from 1000 MB on,
  // as a file manager shows sizes.
  enum class Unit { kKilobytes, kMegabytes, kGigabytes };
  static Unit UnitFor(int64_t total_kib);
  // |kib| in |unit|: whole kB, MB with one decimal, GB with two, and the
  // language's decimal separator.
  static std::string AmountText(int64_t kib, Unit unit);
  // The id of |unit|'s name ("kB", "MB", "GB").
  static int UnitStringId(Unit unit);

 private:
  struct Sample {
    Clock::time_point at;
    int64_t kib;
  };
  std::deque<Sample> samples_;
  int64_t total_kib_ = 0;
  std::optional<Clock::time_point> last_redraw_;
  bool undrawn_ = false;
};

}  // namespace talvo

#endif  // UPDATECHECKER_UI_DOWNLOAD_FIGURES_H_
