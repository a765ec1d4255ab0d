/*
 * Keeps the scheduled update task's error count, check interval and server URL in one JSON
 * preference file. The file is opened under the installation directory of the first call that
 * passes a non-empty one. Every getter and setter goes through GetStore, which starts pool_ and
 * reads the file once; later calls reuse that store whatever directory they pass. The store is
 * handed pool_'s task runner, and FlushForTesting waits on that runner.
 */
#include "updatechecker/protocol/scheduled_task_preferences.h"

#include <algorithm>
#include <cstdint>

#include <future>

namespace talvo {

const char ScheduledTaskPreferences::kFileName[] = "ScheduledTaskPreferences";

namespace {

const char kTaskErrors[] = "TaskErrors";
const char kCheckInterval[] = "CheckInterval";
const char kServerUrl[] = "ServerUrl";

}  // namespace

// A function-local static, so the one object lives until program exit and is destroyed then.
ScheduledTaskPreferences* ScheduledTaskPreferences::GetInstance() {
  // Concurrent first calls wait for the one object being made.
  static ScheduledTaskPreferences instance;
  return &instance;
}

ScheduledTaskPreferences::ScheduledTaskPreferences()
    : pool_("ScheduledTaskPreferencesTask") {}

ScheduledTaskPreferences::~ScheduledTaskPreferences() {
  pool_.Stop();
  store_.reset();
}

base::JsonPrefStore* ScheduledTaskPreferences::GetStore(
    const std::filesystem::path& install_dir) {
  // Once a store exists it is returned whatever |install_dir| says, so the first non-empty
  // directory is the only one ever used.
  if (store_)
    return store_.get();
  // Without an installation directory there is no file to keep, rather than
  // one in whatever the working directory happens to be.
  if (install_dir.empty())
    return nullptr;
  dir_ = install_dir;
  pool_.Start(base::MessageLoopType::kDefault);
  store_ = std::make_unique<base::JsonPrefStore>(dir_ / kFileName,
                                                 pool_.task_runner());
  // The file is read only here, once per object; a file Set cannot write to (the tests use one
  // holding a JSON array) is left as it is.
  store_->ReadPrefs();
  return store_.get();
}

int64_t ScheduledTaskPreferences::GetTaskErrors(
    const std::filesystem::path& install_dir) {
  base::JsonPrefStore* store = GetStore(install_dir);
  const base::Value* value = store ? store->GetValue(kTaskErrors) : nullptr;
  if (!value || !value->is_number_integer())
    return 0;
  // An unsigned value above INT64_MAX, such as 18446744073709551615, is clamped to INT64_MAX
  // rather than wrapping to a negative count.
  if (value->is_number_unsigned()) {
    uint64_t count = value->get<uint64_t>();
    return count > static_cast<uint64_t>(INT64_MAX)
               ? INT64_MAX
               : static_cast<int64_t>(count);
  }
  // A negative count reads back as 0, e.g. -3 gives 0.
  return std::max<int64_t>(value->get<int64_t>(), 0);
}

bool ScheduledTaskPreferences::Set(const std::filesystem::path& install_dir,
                                   const std::string& key,
                                   base::Value value) {
  base::JsonPrefStore* store = GetStore(install_dir);
  // A missing store (empty directory) or a read-only one stores nothing, so the caller learns the
  // value was not kept.
  if (!store || store->ReadOnly())
    return false;
  store->SetValue(key, std::move(value));
  // Committed on every call rather than left pending until destruction.
  store->CommitPendingWrite();
  return true;
}

bool ScheduledTaskPreferences::SetTaskErrors(
    const std::filesystem::path& install_dir,
    int64_t count) {
  return Set(install_dir, kTaskErrors, count);
}

bool ScheduledTaskPreferences::SetCheckInterval(
    const std::filesystem::path& install_dir,
    const std::string& value) {
  return Set(install_dir, kCheckInterval, value);
}

bool ScheduledTaskPreferences::SetServerUrl(
    const std::filesystem::path& install_dir,
    const std::string& value) {
  return Set(install_dir, kServerUrl, value);
}

void ScheduledTaskPreferences::FlushForTesting() {
  // Without a running thread no store was ever made, so no write can be pending.
  if (!pool_.IsRunning())
    return;
  std::promise<void> done;
  // The marker runs only after each task posted before it on the same runner, so once it sets the
  // promise the writes asked for so far have run.
  pool_.task_runner()->PostTask([&done] { done.set_value(); });
  done.get_future().wait();
}

}  // namespace talvo
