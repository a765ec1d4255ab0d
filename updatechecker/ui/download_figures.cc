#include "updatechecker/ui/download_figures.h"

#include <algorithm>

#include "base/utf_string_conversions.h"
#include "resources/string_ids.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

namespace talvo {
namespace {

// The rate is that of the samples of this last stretch of time...
constexpr std::chrono::seconds kRateWindow{10};
// ...and is known once they span at least this much.
constexpr std::chrono::seconds kLeastRateSpan{1};
// However often figures come, the window holds no more than these.
constexpr size_t kMostSamples = 256;

std::u16string Number(int64_t value) {
  return base::UTF8ToUTF16(std::to_string(value));
}

std::string Localized(int id, const std::vector<std::u16string>& values) {
  return RcL10nHandler::GetInstance()->GetUtf8String(id, values);
}

}  // namespace

void DownloadFigures::Reset() {
  samples_.clear();
  total_kib_ = 0;
  last_redraw_.reset();
  undrawn_ = false;
}

bool DownloadFigures::Update(int64_t received_kib,
                             int64_t total_kib,
                             Clock::time_point now) {
  // The figures come from the checker; a wrong one must not break the line.
  total_kib = std::max<int64_t>(total_kib, 0);
  received_kib = std::clamp<int64_t>(received_kib, 0, total_kib);
  // Fewer bytes than before: the download started over.
  if (!samples_.empty() && received_kib < samples_.back().kib)
    samples_.clear();
  total_kib_ = total_kib;
  samples_.push_back({now, received_kib});
  while (samples_.size() > 2 && (now - samples_[1].at >= kRateWindow ||
                                 samples_.size() > kMostSamples))
    samples_.pop_front();
  bool due = !last_redraw_ || now - *last_redraw_ >= kRedrawInterval ||
             received_kib == total_kib;
  if (due)
    last_redraw_ = now;
  undrawn_ = !due;
  return due;
}

bool DownloadFigures::TakeUndrawn(Clock::time_point now) {
  if (!undrawn_)
    return false;
  undrawn_ = false;
  last_redraw_ = now;
  return true;
}

std::optional<int64_t> DownloadFigures::SecondsLeft() const {
  if (samples_.size() < 2)
    return std::nullopt;
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  auto span = last.at - first.at;
  int64_t gained = last.kib - first.kib;
  if (span < kLeastRateSpan || gained <= 0)
    return std::nullopt;
  double seconds = std::chrono::duration<double>(span).count();
  double rate = static_cast<double>(gained) / seconds;
  return static_cast<int64_t>(
      static_cast<double>(total_kib_ - last.kib) / rate + 0.5);
}

std::string DownloadFigures::Text() const {
  if (samples_.empty())
    return std::string();
  Unit unit = UnitFor(total_kib_);
  std::vector<std::u16string> values = {
      base::UTF8ToUTF16(AmountText(samples_.back().kib, unit)),
      base::UTF8ToUTF16(AmountText(total_kib_, unit)),
      RcL10nHandler::GetInstance()->GetString(UnitStringId(unit))};
  std::optional<int64_t> left = SecondsLeft();
  if (!left || samples_.back().kib == total_kib_)
    return Localized(kStringDownloadFigures, values);
  values.push_back(base::UTF8ToUTF16(TimeLeftText(*left)));
  return Localized(kStringDownloadFiguresTimeLeft, values);
}

std::string DownloadFigures::TimeLeftText(int64_t seconds) {
  // The last seconds count one by one, never "0 s" while bytes are
  // missing; up to a minute in steps of five, to the nearest, so an
  // estimate never reads longer than the figures allow.
  if (seconds < 10)
    return Localized(kStringSecondsLeft,
                     {Number(std::max<int64_t>(1, seconds))});
  if (seconds < 60)
    return Localized(kStringSecondsLeft, {Number((seconds + 2) / 5 * 5)});
  if (seconds < 90 * 60)
    return Localized(kStringMinutesLeft, {Number((seconds + 30) / 60)});
  return Localized(kStringHoursLeft, {Number((seconds + 1800) / 3600)});
}

DownloadFigures::Unit DownloadFigures::UnitFor(int64_t total_kib) {
  int64_t bytes = total_kib * 1024;
  if (bytes < 1000LL * 1000)
    return Unit::kKilobytes;
  return bytes < 1000LL * 1000 * 1000 ? Unit::kMegabytes : Unit::kGigabytes;
}

int DownloadFigures::UnitStringId(Unit unit) {
  return unit == Unit::kKilobytes   ? kStringKilobytes
         : unit == Unit::kMegabytes ? kStringMegabytes
                                    : kStringGigabytes;
}

std::string DownloadFigures::AmountText(int64_t kib, Unit unit) {
  struct Format {
    int64_t unit_bytes;
    int decimals;
  };
  const Format format = unit == Unit::kKilobytes ? Format{1000, 0}
                        : unit == Unit::kMegabytes
                            ? Format{1000 * 1000, 1}
                            : Format{1000 * 1000 * 1000, 2};
  int64_t scale = format.decimals == 0 ? 1 : format.decimals == 1 ? 10 : 100;
  // Rounded down, so a part never reads as the whole.
  int64_t scaled = kib * 1024 * scale / format.unit_bytes;
  std::string whole = std::to_string(scaled / scale);
  if (format.decimals == 0)
    return whole;
  std::string fraction = std::to_string(scaled % scale);
  fraction.insert(0, static_cast<size_t>(format.decimals) - fraction.size(),
                  '0');
  return whole +
         RcL10nHandler::GetInstance()->GetUtf8String(kStringDecimalSeparator) +
         fraction;
}

}  // namespace talvo
