#ifndef PLATFORM_NET_CREDENTIAL_STORE_H_
#define PLATFORM_NET_CREDENTIAL_STORE_H_

#include <memory>
#include <string>

namespace platform {

// The current user's saved user names and passwords, one per target name,
// kept encrypted by the system.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Whether entries can be kept on this machine at all.
  virtual bool CanSave() = 0;
  // False when there is no entry or no store can be reached.
  virtual bool Read(const std::string& target,
                    std::string* user,
                    std::string* password) = 0;
  // Creates or replaces the entry; false when nothing was saved.
  virtual bool Write(const std::string& target,
                     const std::string& user,
                     const std::string& password) = 0;
};

// The desktop's Secret Service.
std::unique_ptr<CredentialStore> CreateCredentialStore();

}  // namespace platform

#endif  // PLATFORM_NET_CREDENTIAL_STORE_H_
