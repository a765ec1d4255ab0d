#include "platform/net/wakeable_transfer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "base/curl_library.h"

namespace platform {
namespace {

// The longest a wait lasts without a wake; only a bound, never a delay.
constexpr int kLongestWaitMs = 1000;

struct MultiDeleter {
  void operator()(CURLM* multi) const { base::Curl()->multi_cleanup(multi); }
};

}  // namespace

WakeableTransfer::WakeableTransfer()
    : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeableTransfer::~WakeableTransfer() {
  if (wake_fd_ >= 0)
    close(wake_fd_);
}

CURLcode WakeableTransfer::Perform(CURL* handle,
                                   const std::atomic<bool>& stop) {
  // A multi handle of its own for each transfer: its connections go with
  // it, as they do with curl_easy_perform's.
  const base::CurlLibrary* curl = base::Curl();
  if (!curl || wake_fd_ < 0)
    return CURLE_FAILED_INIT;
  std::unique_ptr<CURLM, MultiDeleter> multi(curl->multi_init());
  if (!multi || curl->multi_add_handle(multi.get(), handle) != CURLM_OK)
    return CURLE_FAILED_INIT;
  CURLcode result = CURLE_FAILED_INIT;
  bool done = false;
  while (!done) {
    if (stop) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    if (curl->multi_perform(multi.get(), &running) != CURLM_OK)
      break;
    int left = 0;
    while (CURLMsg* message = curl->multi_info_read(multi.get(), &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
        result = message->data.result;
        done = true;
      }
    }
    if (done || running == 0)
      break;
    curl_waitfd wake = {wake_fd_, CURL_WAIT_POLLIN, 0};
    if (curl->multi_poll(multi.get(), &wake, 1, kLongestWaitMs, nullptr) !=
        CURLM_OK)
      break;
    uint64_t count = 0;
    if (wake.revents && read(wake_fd_, &count, sizeof(count)) < 0)
      count = 0;  // Already drained: the flag is what counts.
  }
  curl->multi_remove_handle(multi.get(), handle);
  return result;
}

void WakeableTransfer::Wake() {
  uint64_t one = 1;
  if (wake_fd_ >= 0 && write(wake_fd_, &one, sizeof(one)) < 0)
    return;  // The counter is full: a wake is pending anyway.
}

}  // namespace platform
