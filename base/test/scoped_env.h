#ifndef BASE_TEST_SCOPED_ENV_H_
#define BASE_TEST_SCOPED_ENV_H_

#include <string>

namespace base {

// Sets (or, with null, unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_value_ = false;
  std::string old_value_;
};

}  // namespace base

#endif  // BASE_TEST_SCOPED_ENV_H_
