#ifndef BASE_LOG_CRASH_KEY_H_
#define BASE_LOG_CRASH_KEY_H_

// Crash keys: named text slots of bounded size that annotate a crash report.
// A crash reporter installs a CrashKeySink; without one (the case in both
// programs) every key operation does nothing.

#include <atomic>
#include <cstddef>
#include <string_view>

namespace base {

// A slot allocated by the sink; null when the sink refused or none exists.
using CrashKeyHandle = void*;

// The crash reporter's side of the keys.
class CrashKeySink {
 public:
  virtual ~CrashKeySink() = default;
  // Returns a new slot for `name` that holds at most `max_size` bytes, or
  // null to refuse.
  virtual CrashKeyHandle Allocate(const char* name, size_t max_size) = 0;
  // Stores `length` bytes of `text` in the slot.
  virtual void Set(CrashKeyHandle handle, const char* text, size_t length) = 0;
  // Empties the slot.
  virtual void Clear(CrashKeyHandle handle) = 0;
};

// Installs the process-wide sink (null removes it). A key allocates its slot
// on first use, so install the sink before any key is used.
void SetCrashKeySink(CrashKeySink* sink);
// Returns the installed sink, or null.
CrashKeySink* GetCrashKeySink();

// A named key. Declare each key once with static storage duration; its slot
// is allocated on first use under a thread-safe one-time initialisation and
// kept for the life of the process.
class CrashKey {
 public:
  constexpr CrashKey(const char* name, size_t max_size)
      : name_(name), max_size_(max_size) {}
  CrashKey(const CrashKey&) = delete;
  CrashKey& operator=(const CrashKey&) = delete;

  // Stores `value` in the key's slot.
  void Set(std::string_view value);
  // Empties the key's slot.
  void Clear();

  const char* name() const { return name_; }
  size_t max_size() const { return max_size_; }

 private:
  // Returns the slot, allocating it on the first call.
  CrashKeyHandle Handle();
  // Allocates the slot unless another thread did so first.
  void Allocate();

  const char* name_;
  size_t max_size_;
  std::atomic<bool> allocated_{false};
  CrashKeyHandle handle_ = nullptr;
};

// Sets a key for the life of the scope and clears it at the end.
class ScopedCrashKeyValue {
 public:
  ScopedCrashKeyValue(CrashKey& key, std::string_view value) : key_(key) {
    key_.Set(value);
  }
  ScopedCrashKeyValue(const ScopedCrashKeyValue&) = delete;
  ScopedCrashKeyValue& operator=(const ScopedCrashKeyValue&) = delete;
  ~ScopedCrashKeyValue() { key_.Clear(); }

 private:
  CrashKey& key_;
};

// The keys of logging and checks.
// "LOG_FATAL" (1024): "file:line: text" of a FATAL message, before it is
// written.
CrashKey& LogFatalCrashKey();
// "Logging-DUMP_WILL_BE_CHECK_MESSAGE" (1024): a non-fatal plain check.
CrashKey& DumpWillBeCheckMessageCrashKey();
// "Logging-NOTREACHED_MESSAGE" (1024): a non-fatal not-reached message.
CrashKey& NotReachedMessageCrashKey();
// "Logging-FATAL_MILESTONE" (32): the milestone of a check message.
CrashKey& FatalMilestoneCrashKey();
// "DumpWithoutCrashing-file" (256) and "DumpWithoutCrashing-line" (32).
CrashKey& DumpFileCrashKey();
CrashKey& DumpLineCrashKey();

}  // namespace base

#endif  // BASE_LOG_CRASH_KEY_H_
