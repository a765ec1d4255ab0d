#ifndef UPDATECHECKER_NET_TRANSFER_PACE_H_
#define UPDATECHECKER_NET_TRANSFER_PACE_H_

#include <chrono>
#include <cstdint>
#include <deque>

namespace talvo {

// Whether a transfer has stalled: less than kLeastBytesPerSecond arrived,
// on average, over the last |window|. A server that sends a byte now and
// then cannot hold a download for days this way, as it could if any byte
// counted as progress.
class TransferPace {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int64_t kLeastBytesPerSecond = 1024;

  explicit TransferPace(std::chrono::milliseconds window) : window_(window) {}

  // A transfer begins: nothing has arrived yet.
  void Start(Clock::time_point now);
  // |received| bytes have arrived in all by |now|; true once the transfer
  // counts as stalled.
  bool Stalled(Clock::time_point now, int64_t received);

 private:
  struct Sample {
    Clock::time_point at;
    int64_t received;
  };
  std::chrono::milliseconds window_;
  // Enough of the transfer's history to look one window back.
  std::deque<Sample> samples_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_TRANSFER_PACE_H_
