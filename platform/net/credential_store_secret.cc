/*
 * Keeps proxy credentials in the desktop's Secret Service through libsecret, which is loaded at
 * run time on first use rather than linked. Each entry carries target and user attributes, with
 * the password as the secret. Write clears every entry for the target before storing, so a target
 * keeps one entry. Read and Write return false early when the library is unavailable or no session
 * bus is evident.
 */
#include "platform/net/credential_store.h"

#include <libsecret/secret.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "base/logging.h"
#include "base/shared_library.h"

namespace platform {
namespace {

// The attribute list ends with a null name. The static gives libsecret a schema that stays valid
// for the whole run.
const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "com.talvo.Autoupdate.Credential",
      SECRET_SCHEMA_NONE,
      {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

// Without a session bus there is no service, and looking for one could
// start programs of its own.
bool SessionBusReachable() {
  // A set bus address is accepted as given. Otherwise the per-user socket XDG_RUNTIME_DIR/bus must
  // exist.
  const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address)
    return true;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime &&
         access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

// The Secret Service's client library, loaded when credentials are first
// read or written: a machine without it signs in without "Remember".
struct SecretLibrary {
  // Binds the symbols in order and stops at the first one missing, returning false with that
  // reason in |error|.
  bool Load(std::string* error) {
    library = base::SharedLibrary::Open("libsecret-1.so.0", error);
    return library &&
           library->Bind("secret_password_search_sync", &search, error) &&
           library->Bind("secret_password_clear_sync", &clear, error) &&
           library->Bind("secret_password_store_sync", &store, error) &&
           library->Bind("secret_retrievable_get_attributes", &attributes,
                         error) &&
           library->Bind("secret_retrievable_retrieve_secret_sync", &retrieve,
                         error) &&
           library->Bind("secret_value_get_text", &text, error) &&
           library->Bind("secret_value_unref", &unref, error) &&
           library->Bind("g_object_unref", &object_unref, error);
  }

  std::unique_ptr<base::SharedLibrary> library;
  decltype(&secret_password_search_sync) search = nullptr;
  decltype(&secret_password_clear_sync) clear = nullptr;
  decltype(&secret_password_store_sync) store = nullptr;
  decltype(&secret_retrievable_get_attributes) attributes = nullptr;
  decltype(&secret_retrievable_retrieve_secret_sync) retrieve = nullptr;
  decltype(&secret_value_get_text) text = nullptr;
  decltype(&secret_value_unref) unref = nullptr;
  // GObject comes with the library; the program itself does not link it.
  decltype(&g_object_unref) object_unref = nullptr;
};

// CanSave, Read and Write all treat null here as having no store.
const SecretLibrary* Secret() {
  return base::LoadOnce<SecretLibrary>(
      "[AU] Proxy credentials are neither read nor saved, and the sign-in "
      "offers no \"Remember\": ");
}

// Logs and frees a set GError and does nothing on null, so it can follow any libsecret call.
void LogError(const char* what, GError* error) {
  if (!error)
    return;
  LOG(ERROR) << "[AU] " << what << ": " << error->message;
  g_error_free(error);
}

class SecretServiceStore : public CredentialStore {
 public:
  bool CanSave() override { return Secret() != nullptr; }

  bool Read(const std::string& target,
            std::string* user,
            std::string* password) override {
    const SecretLibrary* secret = Secret();
    if (!secret || !SessionBusReachable())
      return false;
    GError* error = nullptr;
    // Secrets are loaded with the search. Without SECRET_SEARCH_ALL, at most one item comes back,
    // and only the first item is read.
    GList* items = secret->search(Schema(), SECRET_SEARCH_LOAD_SECRETS, nullptr,
                                  &error, "target", target.c_str(), nullptr);
    // An empty list means no entry or a failure. Only a failure sets |error|.
    if (!items) {
      LogError("Reading saved proxy credentials failed", error);
      return false;
    }
    bool found = false;
    auto* item = static_cast<SecretRetrievable*>(items->data);
    GHashTable* attributes = secret->attributes(item);
    // The user name is kept in the item's attributes, not in the secret.
    const char* name =
        attributes
            ? static_cast<const char*>(g_hash_table_lookup(attributes, "user"))
            : nullptr;
    SecretValue* value = secret->retrieve(item, nullptr, &error);
    if (name && value) {
      const char* text = secret->text(value);
      if (text) {
        *user = name;
        *password = text;
        found = true;
      }
    }
    LogError("Reading saved proxy credentials failed", error);
    // The value, the attribute table and the list with its items are released on every path past a
    // non-empty search.
    if (value)
      secret->unref(value);
    if (attributes)
      g_hash_table_unref(attributes);
    g_list_free_full(items, secret->object_unref);
    return found;
  }

  bool Write(const std::string& target,
             const std::string& user,
             const std::string& password) override {
    const SecretLibrary* secret = Secret();
    if (!secret || !SessionBusReachable())
      return false;
    GError* error = nullptr;
    // One entry per target, whatever user name it had.
    secret->clear(Schema(), nullptr, &error, "target", target.c_str(), nullptr);
    // A failed clear is only logged; storing still goes ahead. |error| is reset because the store
    // call needs an empty GError slot.
    LogError("Replacing saved proxy credentials failed", error);
    error = nullptr;
    // Stored in the default collection, with the target as the item's label.
    bool stored =
        secret->store(Schema(), SECRET_COLLECTION_DEFAULT, target.c_str(),
                      password.c_str(), nullptr, &error, "target",
                      target.c_str(), "user", user.c_str(), nullptr);
    LogError("Saving proxy credentials failed", error);
    return stored;
  }
};

}  // namespace

// The store holds no state of its own; libsecret is loaded on first use.
std::unique_ptr<CredentialStore> CreateCredentialStore() {
  return std::make_unique<SecretServiceStore>();
}

}  // namespace platform
