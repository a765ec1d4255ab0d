#include "updatechecker/net/transfer_pace.h"

#include <algorithm>

namespace talvo {
namespace {

// A window is looked back on in this many steps; the history holds no more.
constexpr int kSamplesPerWindow = 64;

}  // namespace

void TransferPace::Start(Clock::time_point now) {
  samples_.clear();
  samples_.push_back({now, 0});
}

bool TransferPace::Stalled(Clock::time_point now, int64_t received) {
  if (samples_.empty())
    Start(now);
  auto step = std::max<Clock::duration>(window_ / kSamplesPerWindow,
                                        std::chrono::milliseconds(1));
  if (now - samples_.back().at >= step)
    samples_.push_back({now, received});
  // The oldest sample kept is the newest one at least a window old.
  while (samples_.size() > 1 && now - samples_[1].at >= window_)
    samples_.pop_front();
  const Sample& start = samples_.front();
  auto span = now - start.at;
  if (span < window_)
    return false;
  double seconds = std::chrono::duration<double>(span).count();
  return static_cast<double>(received - start.received) <
         static_cast<double>(kLeastBytesPerSecond) * seconds;
}

}  // namespace talvo
