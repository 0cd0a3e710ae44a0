#include "base/log/crash_key.h"

#include <atomic>

#include "base/log/throttle_lock.h"

namespace base {
namespace {

std::atomic<CrashKeySink*> g_crash_key_sink{nullptr};

// Serialises the first uses of keys. A plain lock rather than a one-time
// flag per key: the run time's one-time flag brings a thread library and
// thread-local storage into the programs.
internal::ThrottleLock& AllocationLock() {
  static internal::ThrottleLock* const lock = new internal::ThrottleLock;
  return *lock;
}

}  // namespace

void SetCrashKeySink(CrashKeySink* sink) {
  g_crash_key_sink.store(sink, std::memory_order_release);
}

CrashKeySink* GetCrashKeySink() {
  return g_crash_key_sink.load(std::memory_order_acquire);
}

CrashKeyHandle CrashKey::Handle() {
  if (!allocated_.load(std::memory_order_acquire)) Allocate();
  return handle_;
}

void CrashKey::Allocate() {
  internal::ThrottleLock& lock = AllocationLock();
  lock.Acquire();
  if (!allocated_.load(std::memory_order_relaxed)) {
    if (CrashKeySink* sink = GetCrashKeySink()) {
      handle_ = sink->Allocate(name_, max_size_);
    }
    allocated_.store(true, std::memory_order_release);
  }
  lock.Release();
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
