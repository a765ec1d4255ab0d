/*
 * Keeps the user registry as one JSON file whose top-level members are full key paths, each
 * holding that key's named values with their data hex-encoded. Reads load and parse the whole
 * file. Every change goes through Modify, which takes an exclusive lock on a side file, reloads,
 * applies the change, and rewrites the file atomically only when something changed. Names are
 * matched without regard to ASCII case, but stored with the case they were first written with.
 * Failures are reported with the status and code pairs declared for the registry.
 */
#include "platform/os/user_registry.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_util.h"
#include "base/hex_digest.h"
#include "base/json.h"
#include "base/string_util.h"

namespace platform {
namespace {

using Result = UserRegistry::Result;
using Status = UserRegistry::Status;

// These numbers are the codes the registry's Result promises for log lines.
constexpr int kCodeNotFound = 2;
constexpr int kCodeAccessDenied = 5;
constexpr int kCodeBadDatabase = 1009;
constexpr int kCodeIoFailed = 1016;

Result Ok() {
  return {Status::kOk, 0};
}
Result NotFound() {
  return {Status::kNotFound, kCodeNotFound};
}
Result Denied() {
  return {Status::kAccessDenied, kCodeAccessDenied};
}
Result Corrupt() {
  return {Status::kError, kCodeBadDatabase};
}
// Maps an errno to a Result: EACCES, EPERM and EROFS become access denied, ENOENT becomes not
// found, and anything else an I/O failure.
Result FromErrno(int error) {
  if (error == EACCES || error == EPERM || error == EROFS)
    return Denied();
  if (error == ENOENT)
    return NotFound();
  return {Status::kError, kCodeIoFailed};
}

// The member of |object| named |name| in any case, or end().
base::Value::iterator FindNoCase(base::Value& object, const std::string& name) {
  std::string wanted = base::ToLowerASCII(name);
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (base::ToLowerASCII(it.key()) == wanted)
      return it;
  }
  return object.end();
}

// The key's values in |hive|: kNotFound without the key, corrupt when what
// the key names is not a set of values.
Result FindKey(base::Value& hive,
               const std::string& key,
               base::Value** values = nullptr) {
  // The whole path is one member name; there is no tree, so a key exists without any parent key.
  auto it = FindNoCase(hive, key);
  if (it == hive.end())
    return NotFound();
  if (!it->is_object())
    return Corrupt();
  if (values)
    *values = &*it;
  return Ok();
}

// Takes only lowercase hex digits, two per byte: "6869" gives "hi", while "4A" or an odd length
// fails.
bool HexDecode(const std::string& hex, std::string* bytes) {
  if (hex.size() % 2)
    return false;
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9')
        return c - '0';
      if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
      return -1;
    };
    int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0)
      return false;
    bytes->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

// The hive file: {"KEY PATH": {"NAME": {"type": "REG_SZ", "data": "HEX"}}}.
// Every change rewrites it whole and renames it into place, under a lock
// file so that two processes never lose each other's changes.
class HiveFileRegistry : public UserRegistry {
 public:
  explicit HiveFileRegistry(std::filesystem::path hive)
      : hive_(std::move(hive)) {}

  // A missing hive file yields not found, so no key can be opened before the first write.
  Result OpenKey(const std::string& key, Access access) override {
    base::Value hive;
    Result read = Load(&hive);
    if (!read.ok())
      return read;
    Result found = FindKey(hive, key);
    if (!found.ok())
      return found;
    // For write access, the check is only that the hive's directory allows replacing the file,
    // which is what a write does.
    if (access != Access::kRead && !CanReplaceHive())
      return Denied();
    return Ok();
  }

  Result CreateKey(const std::string& key) override {
    return Modify([&key](base::Value& hive) {
      Result found = FindKey(hive, key);
      // An existing key returns ok unchanged, and a corrupt one stays an error; only a missing key
      // is added, under the case given here.
      if (found.status != Status::kNotFound)
        return found;
      hive[key] = base::Value::object();
      return Ok();
    });
  }

  Result SetStringValue(const std::string& key,
                        const std::string& name,
                        const std::string& bytes) override {
    return Modify([&](base::Value& hive) {
      base::Value* found = nullptr;
      // The key must already exist; otherwise the error is returned and Modify writes nothing.
      Result key_result = FindKey(hive, key, &found);
      if (!key_result.ok())
        return key_result;
      base::Value& values = *found;
      auto value_it = FindNoCase(values, name);
      // An existing value keeps its stored name's case, so writing "version" over "Version"
      // replaces it rather than adding a second member.
      std::string stored_name =
          value_it == values.end() ? name : value_it.key();
      // The whole value object is replaced, so any other fields it held are dropped.
      values[stored_name] = base::Value{
          {"type", "REG_SZ"},
          {"data", base::HexEncodeLower(
                       reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size())}};
      return Ok();
    });
  }

  Result QueryValue(const std::string& key,
                    const std::string& name,
                    std::string* bytes) override {
    // Cleared first, so on any failure the caller sees empty bytes.
    bytes->clear();
    base::Value hive;
    Result read = Load(&hive);
    if (!read.ok())
      return read;
    base::Value* values = nullptr;
    Result found = FindKey(hive, key, &values);
    if (!found.ok())
      return found;
    auto value_it = FindNoCase(*values, name);
    if (value_it == values->end())
      return NotFound();
    const base::Value& value = *value_it;
    // Only "data" is checked; the "type" field is not read.
    if (!value.is_object() || !value.contains("data") ||
        !value["data"].is_string() ||
        !HexDecode(value["data"].get<std::string>(), bytes)) {
      bytes->clear();
      return Corrupt();
    }
    return Ok();
  }

  Result DeleteValue(const std::string& key, const std::string& name) override {
    return Modify([&](base::Value& hive) {
      base::Value* values = nullptr;
      Result found = FindKey(hive, key, &values);
      if (!found.ok())
        return found;
      auto value_it = FindNoCase(*values, name);
      if (value_it == values->end())
        return NotFound();
      // Removing the last value leaves the key in place, empty.
      values->erase(value_it);
      return Ok();
    });
  }

 private:
  Result Load(base::Value* hive) {
    std::string text;
    switch (base::ReadFileToString(hive_, &text)) {
      case base::ReadFileResult::kNotFound:
        *hive = base::Value::object();
        return NotFound();
      case base::ReadFileResult::kAccessDenied:
        return Denied();
      case base::ReadFileResult::kError:
        return {Status::kError, kCodeIoFailed};
      case base::ReadFileResult::kOk:
        break;
    }
    auto parsed = base::ParseJson(text);
    // Unparsable text, or JSON whose top level is not an object, is corrupt; Modify then returns
    // that error and never overwrites the file.
    if (!parsed || !parsed->is_object())
      return Corrupt();
    *hive = std::move(*parsed);
    return Ok();
  }

  bool CanReplaceHive() const {
    std::filesystem::path dir = hive_.parent_path();
    // Replacing the file by rename needs write and search permission on the directory, not on the
    // file itself.
    return access(dir.c_str(), W_OK | X_OK) == 0;
  }

  template <typename Change>
  Result Modify(Change change) {
    std::filesystem::path dir = hive_.parent_path();
    std::error_code ignored;
    // Errors are ignored here; if the directory is still missing, opening the lock file below
    // fails and reports it.
    std::filesystem::create_directories(dir, ignored);
    chmod(dir.c_str(), 0700);
    std::string lock_path = hive_.string() + ".lock";
    // The lock lives on a separate file because each write renames a new hive file into place, and
    // a lock on the old file would not cover the new one.
    int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
      return FromErrno(errno);
    // An interrupted wait for the lock is retried.
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    base::Value hive;
    Result result = Load(&hive);
    // No hive yet counts as empty, so the first change creates the file.
    if (result.status == Status::kNotFound)
      result = Ok();
    if (result.ok()) {
      // Kept to compare after the change, which decides whether anything needs writing.
      base::Value before = hive;
      result = change(hive);
      // A change that changes nothing, such as creating a key that exists,
      // costs no write and wait for the disk; it is still refused where a
      // write would be.
      if (result.ok() && hive != before)
        result = Write(hive);
      else if (result.ok() && !CanReplaceHive())
        result = Denied();
    }
    // Closing the descriptor releases the lock, after the write has finished.
    close(lock);
    return result;
  }

  Result Write(const base::Value& hive) {
    int error = 0;
    // WriteFileAtomically reports an errno through |error|, which is mapped to a Result.
    if (!base::WriteFileAtomically(hive_, base::WriteJson(hive), 0600, &error))
      return FromErrno(error);
    return Ok();
  }

  std::filesystem::path hive_;
};

}  // namespace

std::unique_ptr<UserRegistry> CreateUserRegistryAt(
    const std::filesystem::path& hive) {
  return std::make_unique<HiveFileRegistry>(hive);
}

std::unique_ptr<UserRegistry> CreateUserRegistry() {
  // The hive lies in $XDG_CONFIG_HOME, else $HOME/.config, else "/.config"; with HOME=/home/u that
  // is /home/u/.config/talvo/registry/HKEY_CURRENT_USER.
  std::filesystem::path config;
  const char* xdg = getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) {
    config = xdg;
  } else {
    const char* home = getenv("HOME");
    config = std::filesystem::path(home && *home ? home : "/") / ".config";
  }
  return CreateUserRegistryAt(config / "talvo" / "registry" /
                              "HKEY_CURRENT_USER");
}

}  // namespace platform
