/*
 * Sets or unsets one environment variable and records whether it existed and its old value. The
 * destructor restores exactly that state, unsetting the variable if it was absent before.
 */
#include "base/test/scoped_env.h"

#include <stdlib.h>

namespace base {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = getenv(name);
  had_value_ = old != nullptr;
  // The value is copied before setenv runs, which may invalidate getenv's pointer.
  if (old)
    old_value_ = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_value_)
    setenv(name_.c_str(), old_value_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace base
