#ifndef UPDATECHECKER_METRICS_STATISTICS_FINGERPRINT_H_
#define UPDATECHECKER_METRICS_STATISTICS_FINGERPRINT_H_

#include <string>
#include <string_view>

namespace talvo {

// The fingerprints that prove a statistics file was written on this
// computer: keyed from the product-key text (empty on this platform).
class StatisticsFingerprint {
 public:
  explicit StatisticsFingerprint(std::string_view product_key);
  ~StatisticsFingerprint();

  // HMAC-SHA256 of |data|, Base64.
  std::string Current(std::string_view data) const;
  // AES-128-CBC of |data| (PKCS#7 padding), Base64; what older writers used.
  std::string Legacy(std::string_view data) const;
  // Whether |stored| is either fingerprint of |data|, compared in constant
  // time.
  bool Verifies(std::string_view data, std::string_view stored) const;

 private:
  unsigned char key_[16] = {};
};

}  // namespace talvo

#endif  // UPDATECHECKER_METRICS_STATISTICS_FINGERPRINT_H_
