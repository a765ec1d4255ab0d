/*
 * Draws uniform integers from a 64-bit Mersenne engine kept per thread and seeded once per thread
 * from std::random_device.
 */
#include "base/rand_util.h"

#include <random>

namespace base {

int64_t RandInt(int64_t min, int64_t max) {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<int64_t> distribution(min, max);
  return distribution(engine);
}

}  // namespace base
