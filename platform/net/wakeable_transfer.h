#ifndef PLATFORM_NET_WAKEABLE_TRANSFER_H_
#define PLATFORM_NET_WAKEABLE_TRANSFER_H_

#include <curl/curl.h>

#include <atomic>

namespace platform {

// Runs libcurl transfers so that another thread can end one at once: the
// wait for the network is woken rather than left to run out its second, as
// curl_easy_perform's is.
class WakeableTransfer {
 public:
  WakeableTransfer();
  ~WakeableTransfer();
  WakeableTransfer(const WakeableTransfer&) = delete;
  WakeableTransfer& operator=(const WakeableTransfer&) = delete;

  // Performs |handle| as curl_easy_perform() would; CURLE_ABORTED_BY_CALLBACK
  // once |stop| is set and Wake() has been called (or the next wait ends).
  CURLcode Perform(CURL* handle, const std::atomic<bool>& stop);

  // From any thread: the transfer under way looks at its stop flag now.
  void Wake();

 private:
  int wake_fd_;  // An eventfd the transfer's wait also watches.
};

}  // namespace platform

#endif  // PLATFORM_NET_WAKEABLE_TRANSFER_H_
