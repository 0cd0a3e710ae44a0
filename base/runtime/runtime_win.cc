// The parts of the C++ run time that the programs replace.
//
// No code here throws or catches, so the run time's error paths (the
// std::__throw_* helpers that the standard containers call, the terminate
// handler, failed casts, calls of pure virtual functions) end the process at
// once like a fatal check. That keeps the exception machinery, its message
// writer and the symbol demangler out of the programs.
//
// Thread-safe static initialisation rests on one slim reader/writer lock
// and a condition variable instead of the POSIX thread layer of the run
// time, which would otherwise be linked in for this alone.
//
// The linker takes this unit in before the C++ run time's archive (the
// base_runtime target names one of its symbols as undefined), so these
// definitions win.

#include "base/windows_support.h"

#include <cstdint>
#include <exception>

#include "base/immediate_crash.h"

namespace std {

void __throw_bad_exception() { base::ImmediateCrash(); }
void __throw_bad_alloc() { base::ImmediateCrash(); }
void __throw_bad_array_new_length() { base::ImmediateCrash(); }
void __throw_bad_cast() { base::ImmediateCrash(); }
void __throw_bad_typeid() { base::ImmediateCrash(); }
void __throw_logic_error(const char*) { base::ImmediateCrash(); }
void __throw_domain_error(const char*) { base::ImmediateCrash(); }
void __throw_invalid_argument(const char*) { base::ImmediateCrash(); }
void __throw_length_error(const char*) { base::ImmediateCrash(); }
void __throw_out_of_range(const char*) { base::ImmediateCrash(); }
void __throw_out_of_range_fmt(const char*, ...) { base::ImmediateCrash(); }
void __throw_runtime_error(const char*) { base::ImmediateCrash(); }
void __throw_range_error(const char*) { base::ImmediateCrash(); }
void __throw_overflow_error(const char*) { base::ImmediateCrash(); }
void __throw_underflow_error(const char*) { base::ImmediateCrash(); }
void __throw_bad_function_call() { base::ImmediateCrash(); }

}  // namespace std

namespace {

[[noreturn]] void EndOnTerminate() { base::ImmediateCrash(); }

// Guards every static initialisation in the process. Waiting is rare (two
// threads reaching the same first use at once), so one lock for all of
// them costs nothing.
SRWLOCK g_guard_lock = SRWLOCK_INIT;
CONDITION_VARIABLE g_guard_done = CONDITION_VARIABLE_INIT;

// The guard variable's layout: the compiler's inline test reads byte 0
// (set once the object is initialised); byte 1 says that a thread is
// initialising it, and bytes 4 to 7 name that thread, so that a recursive
// first use on the same thread is caught instead of waiting forever.
struct GuardState {
  uint8_t* done;
  uint8_t* busy;
  DWORD* owner;
};

GuardState StateOf(int64_t* guard) {
  auto* bytes = reinterpret_cast<uint8_t*>(guard);
  return {bytes, bytes + 1, reinterpret_cast<DWORD*>(bytes + 4)};
}

}  // namespace

namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = &EndOnTerminate;
}  // namespace __cxxabiv1

extern "C" {

void __cxa_throw_bad_array_new_length() { base::ImmediateCrash(); }
// The slots of pure and deleted virtual functions. GCC drops the tables
// that hold them when nothing can reach them; Clang keeps them, and the run
// time's own would bring in its terminate handler and with it the
// exception machinery.
void __cxa_pure_virtual() { base::ImmediateCrash(); }
void __cxa_deleted_virtual() { base::ImmediateCrash(); }
void __cxa_bad_cast() { base::ImmediateCrash(); }
void __cxa_bad_typeid() { base::ImmediateCrash(); }

// Returns 1 when the caller is to initialise the object, 0 when it already
// is.
int __cxa_guard_acquire(int64_t* guard) {
  const GuardState state = StateOf(guard);
  if (__atomic_load_n(state.done, __ATOMIC_ACQUIRE)) return 0;
  const DWORD thread = ::GetCurrentThreadId();
  ::AcquireSRWLockExclusive(&g_guard_lock);
  while (true) {
    if (__atomic_load_n(state.done, __ATOMIC_RELAXED)) {
      ::ReleaseSRWLockExclusive(&g_guard_lock);
      return 0;
    }
    if (!*state.busy) {
      *state.busy = 1;
      *state.owner = thread;
      ::ReleaseSRWLockExclusive(&g_guard_lock);
      return 1;
    }
    if (*state.owner == thread) base::ImmediateCrash();
    ::SleepConditionVariableSRW(&g_guard_done, &g_guard_lock, INFINITE, 0);
  }
}

void __cxa_guard_release(int64_t* guard) {
  const GuardState state = StateOf(guard);
  ::AcquireSRWLockExclusive(&g_guard_lock);
  *state.busy = 0;
  *state.owner = 0;
  __atomic_store_n(state.done, 1, __ATOMIC_RELEASE);
  ::ReleaseSRWLockExclusive(&g_guard_lock);
  ::WakeAllConditionVariable(&g_guard_done);
}

// The initialisation did not finish (it cannot, without exceptions, but the
// interface has it); another thread may try again.
void __cxa_guard_abort(int64_t* guard) {
  const GuardState state = StateOf(guard);
  ::AcquireSRWLockExclusive(&g_guard_lock);
  *state.busy = 0;
  *state.owner = 0;
  ::ReleaseSRWLockExclusive(&g_guard_lock);
  ::WakeAllConditionVariable(&g_guard_done);
}

}  // extern "C"
