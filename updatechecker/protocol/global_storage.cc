/*
 * Stores per-user named strings in a registry key, and in a JSON file when the registry refuses
 * read-write access or, once that file exists, in both. The constructor probes the registry once.
 * Initialize then fixes the file path and, when a file exists and the registry is usable, copies
 * the file's string values into the registry through SetValue. Each SetValue and GetValue tries
 * the named mutex once without waiting, picks registry or file from the denial flag, and releases
 * the mutex before returning. The file is opened through a short-lived FallbackStore for each
 * operation, so no file state is kept between calls.
 */
#include "updatechecker/protocol/global_storage.h"

#include <system_error>

#include "base/json_pref_store.h"
#include "base/logging.h"
#include "base/thread.h"
#include "updatechecker/net/result_codes.h"

namespace talvo {

const char GlobalStorage::kRegistryKey[] = "Software\\Talvo Software";
const char GlobalStorage::kMutexName[] = "tauc_registry_mutex";
const char GlobalStorage::kFallbackFileName[] = "au_global_storage";

namespace {

// Top-level key of the file; its object maps each stored name to its string value.
const char kGsKey[] = "GS";
using Access = platform::UserRegistry::Access;
using Status = platform::UserRegistry::Status;

// The fallback file, open for one operation: read now, written on its own
// worker thread, and complete once this object is gone.
class FallbackStore {
 public:
  // The worker starts before the store is made, because the store is bound to that thread's task
  // runner; the file is read at once so callers see its values straight away.
  explicit FallbackStore(const std::filesystem::path& path)
      : pool_("GsTaskPool") {
    pool_.Start(base::MessageLoopType::kDefault);
    store_ = std::make_unique<base::JsonPrefStore>(path, pool_.task_runner());
    store_->ReadPrefs();
  }
  ~FallbackStore() { Close(); }

  base::JsonPrefStore* store() { return store_.get(); }
  // Waits for pending writes.
  void Close() { pool_.Stop(); }

 private:
  base::Thread pool_;
  std::unique_ptr<base::JsonPrefStore> store_;
};

}  // namespace

GlobalStorage* GlobalStorage::GetInstance() {
  // A function-local static is built on the first call, with the language guarding concurrent
  // first calls, and destroyed at process exit; the registry is probed then, not at load.
  static std::unique_ptr<GlobalStorage> instance(
      new GlobalStorage(platform::CreateUserRegistry(),
                        std::make_unique<platform::NamedMutex>(kMutexName)));
  return instance.get();
}

GlobalStorage::GlobalStorage(std::unique_ptr<platform::UserRegistry> registry,
                             std::unique_ptr<platform::NamedMutex> mutex)
    : registry_(std::move(registry)), mutex_(std::move(mutex)) {
  // A missing key is no denial; only a refusal sends values to the file.
  registry_denied_ =
      registry_->OpenKey(kRegistryKey, Access::kReadWrite).status ==
      Status::kAccessDenied;
  probed_ = true;
}

GlobalStorage::~GlobalStorage() = default;

// Creates the OS mutex on first use, then tries it once without waiting: kAcquired gives AU_OK and
// kBusy gives AU_BUSY, while a failed create or kError gives AU_ERROR. GetValue passes false, so
// only writers log.
int GlobalStorage::AcquireMutex(bool log_failures) {
  if (!mutex_->is_valid() && !mutex_->Create()) {
    if (log_failures)
      LOG(ERROR) << "[AU] GS: Couldn't create an access mutex";
    return AU_ERROR;
  }
  switch (mutex_->TryAcquire()) {
    case platform::NamedMutex::Result::kAcquired:
      return AU_OK;
    case platform::NamedMutex::Result::kBusy:
      if (log_failures)
        LOG(ERROR) << "[AU] GS: Couldn't get hold on an access mutex";
      return AU_BUSY;
    case platform::NamedMutex::Result::kError:
      break;
  }
  if (log_failures)
    LOG(ERROR) << "[AU] GS: Couldn't get hold on an access mutex";
  return AU_ERROR;
}

bool GlobalStorage::FallbackFileExists() const {
  std::error_code error;
  // An empty path means Initialize got no directory or was never called, and it counts as no file.
  // The error_code overload reports false on a filesystem failure instead of throwing.
  return !fallback_path_.empty() &&
         std::filesystem::exists(fallback_path_, error);
}

void GlobalStorage::Initialize(const std::filesystem::path& directory) {
  // Without a directory there is no fallback file, rather than one in
  // whatever the working directory happens to be.
  fallback_path_ = directory.empty() ? std::filesystem::path()
                                     : directory / kFallbackFileName;
  // Migration runs only when a file exists, the registry allowed read-write access, and this
  // object has not yet written the registry successfully; a second Initialize after a successful
  // SetValue copies nothing.
  if (!FallbackFileExists() || registry_denied_ || registry_written_)
    return;

  // migrating_ makes the SetValue calls below write only the registry, so the file is not
  // rewritten while its own values are copied out.
  migrating_ = true;
  {
    FallbackStore fallback(fallback_path_);
    const base::Value* gs = fallback.store()->GetValue(kGsKey);
    if (gs && gs->is_object()) {
      base::Value copy = *gs;
      for (auto it = copy.begin(); it != copy.end(); ++it) {
        // Non-string entries are skipped: {"LUT":5,"UUID":"u-1"} copies only UUID. Each copy's
        // result is ignored, so a failed copy leaves that name out of the registry.
        if (it->is_string())
          SetValue(it.key(), it->get<std::string>());
      }
    }
  }
  migrating_ = false;
}

int GlobalStorage::SetValue(const std::string& name, const std::string& value) {
  if (name.empty())
    return AU_INVALID_ARGUMENT;
  int acquired = AcquireMutex(/*log_failures=*/true);
  if (acquired != AU_OK)
    return acquired;

  // With the registry denied, only the file is written and its outcome is returned. With a file
  // present outside migration, the file is written first and the registry after it; only the
  // registry's result is returned, and a failed file write is just logged.
  if (registry_denied_ || (FallbackFileExists() && !migrating_)) {
    bool written = WriteFallback(name, value);
    if (!written)
      LOG(ERROR) << "[AU] GS: Writing to a fallback storage failed";
    if (registry_denied_) {
      mutex_->Release();
      return written ? AU_OK : AU_ERROR;
    }
  }

  int result = WriteRegistry(name, value);
  // Holds only the latest registry write's outcome; a failure resets it to false, which allows
  // migration again on a later Initialize.
  registry_written_ = result == AU_OK;
  mutex_->Release();
  return result;
}

int GlobalStorage::GetValue(const std::string& name, std::string* value) {
  if (!value)
    return AU_INVALID_ARGUMENT;
  // Cleared before the name check, so every return with a non-null pointer leaves either the found
  // text or an empty string.
  value->clear();
  if (name.empty())
    return AU_INVALID_ARGUMENT;
  int acquired = AcquireMutex(/*log_failures=*/false);
  if (acquired != AU_OK)
    return acquired;
  // A usable registry is read even when a file exists, since every write then reaches both stores.
  int result =
      registry_denied_ ? ReadFallback(name, value) : ReadRegistry(name, value);
  mutex_->Release();
  return result;
}

// Loads the file and edits only the GS object, leaving other top-level entries as they were. A
// read-only store or a GS that is not an object fails before anything is set, so the file stays
// unchanged.
bool GlobalStorage::WriteFallback(const std::string& name,
                                  const std::string& value) {
  FallbackStore fallback(fallback_path_);
  base::JsonPrefStore* store = fallback.store();
  if (store->ReadOnly())
    return false;
  const base::Value* existing = store->GetValue(kGsKey);
  if (existing && !existing->is_object())
    return false;
  base::Value gs = existing ? *existing : base::Value::object();
  if (value.empty())
    gs.erase(name);
  else
    gs[name] = value;
  store->SetValue(kGsKey, std::move(gs));
  // The write's own outcome counts: a value that never reached the disk is
  // not stored.
  auto written = std::make_shared<bool>(false);
  // The callback runs on the worker thread. Close stops that thread after its pending writes, so
  // *written read afterwards holds the callback's result, or false if it never ran.
  store->CommitPendingWrite([written](bool ok) { *written = ok; });
  fallback.Close();
  return *written;
}

// A missing file or missing GS gives AU_OK with an empty value. A GS that is not an object, or a
// name that is absent or not a string, gives AU_ERROR; {"GS":{}} therefore fails for any name.
int GlobalStorage::ReadFallback(const std::string& name, std::string* value) {
  FallbackStore fallback(fallback_path_);
  const base::Value* gs = fallback.store()->GetValue(kGsKey);
  if (!gs)
    return AU_OK;
  if (!gs->is_object())
    return AU_ERROR;
  auto it = gs->find(name);
  if (it == gs->end() || !it->is_string())
    return AU_ERROR;
  *value = it->get<std::string>();
  return AU_OK;
}

int GlobalStorage::WriteRegistry(const std::string& name,
                                 const std::string& value) {
  // Deleting never creates the key: a missing key already means the value is gone, so the call
  // succeeds at once.
  if (value.empty()) {
    auto opened = registry_->OpenKey(kRegistryKey, Access::kWrite);
    if (opened.status == Status::kNotFound)
      return AU_OK;
    if (!opened.ok()) {
      LOG(ERROR) << "[AU] GS: Deleting reg value failed with: " << opened.code;
      return AU_ERROR;
    }
    registry_->DeleteValue(kRegistryKey, name);
    return AU_OK;
  }
  // CreateKey comes before every non-empty write, so the first write also makes the key.
  auto created = registry_->CreateKey(kRegistryKey);
  if (!created.ok()) {
    LOG(ERROR) << "[AU] GS: Creating reg key failed with: " << created.code;
    return AU_ERROR;
  }
  auto set = registry_->SetStringValue(kRegistryKey, name, value);
  if (!set.ok()) {
    LOG(ERROR) << "[AU] GS: Setting reg value failed with: " << set.code;
    return AU_ERROR;
  }
  return AU_OK;
}

int GlobalStorage::ReadRegistry(const std::string& name, std::string* value) {
  auto opened = registry_->OpenKey(kRegistryKey, Access::kRead);
  if (opened.status == Status::kError) {
    // A damaged store is not an absent value: say so rather than hand the
    // caller an empty text it would take for the truth.
    LOG(ERROR) << "[AU] GS: Reading reg value failed with: " << opened.code;
    return AU_ERROR;
  }
  // Any other failed open, such as a missing key or a denial, reads as an absent value: AU_OK and
  // empty.
  if (!opened.ok())
    return AU_OK;
  // The bytes are cut at the first NUL, so "abc\0" reads as "abc"; with no NUL, find gives npos
  // and substr keeps every byte.
  std::string bytes;
  auto queried = registry_->QueryValue(kRegistryKey, name, &bytes);
  if (queried.status == Status::kNotFound)
    return AU_OK;
  if (!queried.ok())
    return AU_ERROR;
  *value = bytes.substr(0, bytes.find('\0'));
  return AU_OK;
}

}  // namespace talvo
