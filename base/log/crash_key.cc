#include "base/log/crash_key.h"

#include <atomic>

namespace base {
namespace {

std::atomic<CrashKeySink*> g_crash_key_sink{nullptr};

}  // namespace

void SetCrashKeySink(CrashKeySink* sink) {
  g_crash_key_sink.store(sink, std::memory_order_release);
}

CrashKeySink* GetCrashKeySink() {
  return g_crash_key_sink.load(std::memory_order_acquire);
}

CrashKeyHandle CrashKey::Handle() {
  std::call_once(allocated_, [this] {
    if (CrashKeySink* sink = GetCrashKeySink()) {
      handle_ = sink->Allocate(name_, max_size_);
    }
  });
  return handle_;
}

void CrashKey::Set(std::string_view value) {
  CrashKeyHandle handle = Handle();
  CrashKeySink* sink = GetCrashKeySink();
  if (handle && sink) sink->Set(handle, value.data(), value.size());
}

void CrashKey::Clear() {
  CrashKeyHandle handle = Handle();
  CrashKeySink* sink = GetCrashKeySink();
  if (handle && sink) sink->Clear(handle);
}

// Function-local statics: each key exists from its first use on and is
// never destroyed, so a late message during exit still finds it.
#define BASE_DEFINE_CRASH_KEY(function, name, size)  \
  CrashKey& function() {                             \
    static CrashKey* key = new CrashKey(name, size); \
    return *key;                                     \
  }

BASE_DEFINE_CRASH_KEY(LogFatalCrashKey, "LOG_FATAL", 1024)
BASE_DEFINE_CRASH_KEY(DumpWillBeCheckMessageCrashKey,
                      "Logging-DUMP_WILL_BE_CHECK_MESSAGE", 1024)
BASE_DEFINE_CRASH_KEY(NotReachedMessageCrashKey, "Logging-NOTREACHED_MESSAGE",
                      1024)
BASE_DEFINE_CRASH_KEY(FatalMilestoneCrashKey, "Logging-FATAL_MILESTONE", 32)
BASE_DEFINE_CRASH_KEY(DumpFileCrashKey, "DumpWithoutCrashing-file", 256)
BASE_DEFINE_CRASH_KEY(DumpLineCrashKey, "DumpWithoutCrashing-line", 32)

#undef BASE_DEFINE_CRASH_KEY

}  // namespace base
