#ifndef PLATFORM_NET_PAC_ENGINE_H_
#define PLATFORM_NET_PAC_ENGINE_H_

#include <string>

namespace platform {

// The JavaScript engine that evaluates proxy auto-config scripts, loaded
// when a script is first to be evaluated: most machines never use one, and
// many do not have the library.
class PacEngine {
 public:
  // The engine, or null with the loader's reason in |error|.
  static const PacEngine* Get(std::string* error);

  // The script's answer for |url| on |host|; false when the script does not
  // parse, throws, outgrows its memory or gives no text. Nothing bounds its
  // time: call this in a child process made for one evaluation, which the
  // caller ends when it takes too long.
  virtual bool FindProxy(const std::string& script,
                         const std::string& url,
                         const std::string& host,
                         std::string* answer) const = 0;

 protected:
  ~PacEngine() = default;
};

}  // namespace platform

#endif  // PLATFORM_NET_PAC_ENGINE_H_
