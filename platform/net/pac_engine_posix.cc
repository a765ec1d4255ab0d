/*
 * Loads Duktape from a shared library on first use, binds the entry points it needs by name, and
 * evaluates each proxy auto-config script in a heap of its own. FindProxy builds a heap whose
 * allocator counts bytes against a fixed budget, registers the native lookup functions as globals,
 * runs kPacFunctions and then the script, and calls FindProxyForURLEx or FindProxyForURL. The
 * native functions and the heap deleter reach the bound entry points through g_duktape, which
 * FindProxy sets before anything else. Get loads the library once per process and keeps either the
 * engine or the loader's error for every later call.
 */
#include "platform/net/pac_engine.h"

#include <duktape.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/shared_library.h"
#include "platform/net/pac_functions.h"
#include "platform/net/pac_host_lookups.h"

namespace platform {
namespace {

// Duktape, the JavaScript engine that libproxy evaluates scripts with, so
// desktops have it; the soname of its current ABI.
constexpr char kLibraryName[] = "libduktape.so.207";

// A script that allocates more fails, as one that throws does. Real
// scripts need well under a megabyte.
constexpr size_t kMaxHeapBytes = 64 * 1024 * 1024;

// Compiles global code from a buffer, catching errors (what the header's
// duk_pcompile_lstring expands to; its macros name functions this program
// does not link).
constexpr duk_uint_t kCompileFlags =
    DUK_COMPILE_SAFE | DUK_COMPILE_NOSOURCE | DUK_COMPILE_NOFILENAME;

// Function pointers bound by name; Load must succeed before any of them is called. Because the
// Bind calls are chained with &&, loading stops at the first failure, leaving the later pointers
// null and that failure's text in |error|.
struct Duktape {
  bool Load(std::string* error) {
    library = base::SharedLibrary::Open(kLibraryName, error);
    return library && library->Bind("duk_create_heap", &create_heap, error) &&
           library->Bind("duk_destroy_heap", &destroy_heap, error) &&
           library->Bind("duk_compile_raw", &compile_raw, error) &&
           library->Bind("duk_pcall", &pcall, error) &&
           library->Bind("duk_pop", &pop, error) &&
           library->Bind("duk_get_global_string", &get_global, error) &&
           library->Bind("duk_put_global_string", &put_global, error) &&
           library->Bind("duk_push_c_function", &push_function, error) &&
           library->Bind("duk_push_string", &push_string, error) &&
           library->Bind("duk_push_null", &push_null, error) &&
           library->Bind("duk_push_boolean", &push_boolean, error) &&
           library->Bind("duk_is_function", &is_function, error) &&
           library->Bind("duk_is_string", &is_string, error) &&
           library->Bind("duk_get_lstring", &get_lstring, error) &&
           library->Bind("duk_safe_to_lstring", &to_lstring, error);
  }

  // Keeps the library open for as long as the bound pointers may be called.
  std::unique_ptr<base::SharedLibrary> library;
  decltype(&duk_create_heap) create_heap = nullptr;
  decltype(&duk_destroy_heap) destroy_heap = nullptr;
  decltype(&duk_compile_raw) compile_raw = nullptr;
  decltype(&duk_pcall) pcall = nullptr;
  decltype(&duk_pop) pop = nullptr;
  decltype(&duk_get_global_string) get_global = nullptr;
  decltype(&duk_put_global_string) put_global = nullptr;
  decltype(&duk_push_c_function) push_function = nullptr;
  decltype(&duk_push_string) push_string = nullptr;
  decltype(&duk_push_null) push_null = nullptr;
  decltype(&duk_push_boolean) push_boolean = nullptr;
  decltype(&duk_is_function) is_function = nullptr;
  decltype(&duk_is_string) is_string = nullptr;
  decltype(&duk_get_lstring) get_lstring = nullptr;
  decltype(&duk_safe_to_lstring) to_lstring = nullptr;
};

// Set before a heap is made; the native functions below reach the engine
// through it.
const Duktape* g_duktape = nullptr;

// The heap's allocations, each led by its size, counted against
// kMaxHeapBytes.
struct HeapBudget {
  size_t used = 0;
};
// Each block starts with a header of this many bytes that holds the block's size. Using the
// strictest fundamental alignment keeps the pointer handed to the engine aligned as malloc's own
// is.
constexpr size_t kBlockHeader = alignof(std::max_align_t);

void* Allocate(void* data, duk_size_t size) {
  auto* budget = static_cast<HeapBudget*>(data);
  // Comparing against the room that is left, not used + size, cannot wrap around, because used
  // never exceeds kMaxHeapBytes. With 60 MiB used, a request for 5 MiB finds 4 MiB of room and
  // gets null.
  if (size > kMaxHeapBytes - budget->used)
    return nullptr;
  // size is at most kMaxHeapBytes here, so adding the header cannot overflow.
  auto* block = static_cast<char*>(std::malloc(size + kBlockHeader));
  if (!block)
    return nullptr;
  std::memcpy(block, &size, sizeof(size));
  budget->used += size;
  return block + kBlockHeader;
}

void Free(void* data, void* pointer) {
  // Null is passed through without effect, as free treats it.
  if (!pointer)
    return;
  char* block = static_cast<char*>(pointer) - kBlockHeader;
  size_t size = 0;
  std::memcpy(&size, block, sizeof(size));
  static_cast<HeapBudget*>(data)->used -= size;
  std::free(block);
}

// With a null pointer this acts as Allocate. Only growth is checked against the budget; shrinking
// is always allowed.
void* Reallocate(void* data, void* pointer, duk_size_t size) {
  if (!pointer)
    return Allocate(data, size);
  char* block = static_cast<char*>(pointer) - kBlockHeader;
  size_t old_size = 0;
  std::memcpy(&old_size, block, sizeof(old_size));
  auto* budget = static_cast<HeapBudget*>(data);
  // With 100 bytes old, 300 requested and 150 bytes of room, the growth of 200 exceeds the room
  // and null is returned, leaving the old block and the budget untouched.
  if (size > old_size && size - old_size > kMaxHeapBytes - budget->used)
    return nullptr;
  // realloc leaves the original block intact when it fails, so returning null keeps the engine's
  // existing data valid.
  auto* grown = static_cast<char*>(std::realloc(block, size + kBlockHeader));
  if (!grown)
    return nullptr;
  std::memcpy(grown, &size, sizeof(size));
  // The budget moves by the difference between the new size and the old one.
  budget->used = budget->used - old_size + size;
  return grown + kBlockHeader;
}

// An error outside a protected call: the evaluation has failed, and this
// process exists only for it.
void Fatal(void*, const char*) {
  // _exit ends the process at once, without running destructors or exit handlers.
  _exit(1);
}

// to_lstring turns any value, including a missing argument, into text without throwing. Using the
// returned length keeps any embedded NUL bytes.
std::string Argument(duk_context* context, duk_idx_t index) {
  duk_size_t length = 0;
  const char* text = g_duktape->to_lstring(context, index, &length);
  return std::string(text, length);
}

// Returning 1 tells the engine that one return value is on the stack. The text is pushed through
// c_str, so it ends at its first NUL.
duk_ret_t PushText(duk_context* context, const std::string& text) {
  g_duktape->push_string(context, text.c_str());
  return 1;
}

// Pushes null when the host has no IPv4 address; isResolvable in kPacFunctions tests for exactly
// that.
duk_ret_t DnsResolve(duk_context* context) {
  std::string address = PacHostLookups::ResolveIpv4(Argument(context, 0));
  if (address.empty()) {
    g_duktape->push_null(context);
    return 1;
  }
  return PushText(context, address);
}

// An empty string means no address was found; isResolvableEx compares against ''.
duk_ret_t DnsResolveEx(duk_context* context) {
  return PushText(context, PacHostLookups::ResolveAll(Argument(context, 0)));
}

duk_ret_t MyIpAddress(duk_context* context) {
  return PushText(context, PacHostLookups::MyIpv4());
}

duk_ret_t MyIpAddressEx(duk_context* context) {
  return PushText(context, PacHostLookups::MyAddresses());
}

duk_ret_t IsInNetEx(duk_context* context) {
  g_duktape->push_boolean(
      context,
      PacHostLookups::IsInPrefix(Argument(context, 0), Argument(context, 1)));
  return 1;
}

// |arguments| is the argument count given to push_c_function for each native function.
struct NativeFunction {
  const char* name;
  duk_c_function function;
  duk_idx_t arguments;
};

// Registered before kPacFunctions runs, because the standard functions there (isResolvable,
// isInNet) call these.
constexpr NativeFunction kNativeFunctions[] = {
    {"dnsResolve", &DnsResolve, 1},   {"dnsResolveEx", &DnsResolveEx, 1},
    {"myIpAddress", &MyIpAddress, 0}, {"myIpAddressEx", &MyIpAddressEx, 0},
    {"isInNetEx", &IsInNetEx, 2},
};

// Reads g_duktape, so the pointer must still refer to this engine's bindings when the heap is
// destroyed.
struct HeapDeleter {
  void operator()(duk_context* context) const {
    g_duktape->destroy_heap(context);
  }
};

class DuktapeEngine final : public PacEngine {
 public:
  bool Load(std::string* error) { return duktape_.Load(error); }

  bool FindProxy(const std::string& script,
                 const std::string& url,
                 const std::string& host,
                 std::string* answer) const override {
    // Set first, because the native functions called during evaluation and the heap's deleter read
    // it.
    g_duktape = &duktape_;
    // Declared before |heap|, so it is destroyed after it and Free can still update it while the
    // heap is torn down.
    HeapBudget budget;
    std::unique_ptr<duk_context, HeapDeleter> heap(
        duktape_.create_heap(&Allocate, &Reallocate, &Free, &budget, &Fatal));
    if (!heap)
      return false;
    duk_context* context = heap.get();
    // Each function is pushed and then moved into the global object under its name, which pops it
    // from the stack.
    for (const NativeFunction& native : kNativeFunctions) {
      duktape_.push_function(context, native.function, native.arguments);
      duktape_.put_global(context, native.name);
    }
    // The standard functions run first, so the script may redefine them. && stops at the first
    // failure. The heap is destroyed on return, so nothing from one evaluation reaches the next.
    return Run(context, kPacFunctions) && Run(context, script) &&
           Call(context, url, host, answer);
  }

 private:
  // Compiles and runs |code| as the script's global code.
  bool Run(duk_context* context, std::string_view code) const {
    // With the safe flag, a compile failure leaves an error value on the stack instead of
    // throwing. Either way exactly one value sits on top afterwards, and it is popped.
    bool ran = duktape_.compile_raw(context, code.data(), code.size(),
                                    kCompileFlags) == DUK_EXEC_SUCCESS &&
               duktape_.pcall(context, 0) == DUK_EXEC_SUCCESS;
    duktape_.pop(context);
    return ran;
  }

  // FindProxyForURLEx where the script defines it (it may answer with
  // IPv6 proxies), else FindProxyForURL.
  bool Call(duk_context* context,
            const std::string& url,
            const std::string& host,
            std::string* answer) const {
    // get_global pushes undefined when the name is not defined, so the is_function test covers
    // both absence and a non-function value.
    duktape_.get_global(context, "FindProxyForURLEx");
    if (!duktape_.is_function(context, -1)) {
      duktape_.pop(context);
      duktape_.get_global(context, "FindProxyForURL");
    }
    if (!duktape_.is_function(context, -1))
      return false;
    duktape_.push_string(context, url.c_str());
    duktape_.push_string(context, host.c_str());
    // The call replaces the function and its two arguments with the result or the thrown error. A
    // number such as 7 is not a string, so it fails.
    if (duktape_.pcall(context, 2) != DUK_EXEC_SUCCESS ||
        !duktape_.is_string(context, -1))
      return false;
    duk_size_t length = 0;
    // The text lives in the engine's heap, so it is copied into |answer| before the heap is
    // destroyed.
    const char* text = duktape_.get_lstring(context, -1, &length);
    answer->assign(text, length);
    return true;
  }

  Duktape duktape_;
};

struct LoadResult {
  std::unique_ptr<DuktapeEngine> engine;
  std::string error;
};

}  // namespace

// Function-local static initialisation runs once, even when several threads call Get. The result
// is allocated with new and never freed, so it stays valid until exit.
const PacEngine* PacEngine::Get(std::string* error) {
  // Loaded once; a library that is missing stays missing for this run.
  static const LoadResult* const loaded = [] {
    auto* result = new LoadResult{std::make_unique<DuktapeEngine>(), ""};
    if (!result->engine->Load(&result->error))
      result->engine.reset();
    return result;
  }();
  // |error| is written only when there is no engine.
  if (!loaded->engine)
    *error = loaded->error;
  return loaded->engine.get();
}

}  // namespace platform
