#ifndef BASE_RAND_UTIL_H_
#define BASE_RAND_UTIL_H_

#include <cstdint>

namespace base {

// A uniformly random integer in [min, max], both inclusive.
int64_t RandInt(int64_t min, int64_t max);

}  // namespace base

#endif  // BASE_RAND_UTIL_H_
