#include "installer/util/product_distribution.h"

#include <atomic>

namespace talvo {
namespace {

std::atomic<ProductDistribution*> g_distribution{nullptr};

}  // namespace

bool ProductDistribution::GetChannel(std::string* channel) const {
  channel->clear();
  return true;
}

ProductDistribution* GetDistribution() {
  ProductDistribution* current = g_distribution.load(std::memory_order_acquire);
  if (current)
    return current;
  auto* created = new ProductDistribution();
  ProductDistribution* expected = nullptr;
  if (g_distribution.compare_exchange_strong(expected, created,
                                             std::memory_order_acq_rel)) {
    return created;
  }
  // Another thread won the race: use its object.
  delete created;
  return expected;
}

bool GetUpdateChannel(bool /*system_level*/,
                      bool /*add_modifier*/,
                      std::string* channel) {
  // The distribution always knows its channel; nothing else is consulted.
  return GetDistribution()->GetChannel(channel);
}

}  // namespace talvo
