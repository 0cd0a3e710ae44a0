#ifndef BASE_IMMEDIATE_CRASH_H_
#define BASE_IMMEDIATE_CRASH_H_

namespace base {

// Ends the process at once: a breakpoint trap immediately followed by an
// invalid-instruction trap. Writes nothing and runs no destructors, exit
// handlers or other cleanup. Never returns.
[[noreturn]] inline __attribute__((always_inline)) void ImmediateCrash() {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("int3; ud2");
#elif defined(__aarch64__)
  asm volatile("brk #0; hlt #0");
#endif
  __builtin_trap();
}

}  // namespace base

// A bare fatal check: ends the process through ImmediateCrash, without a
// message, when the condition does not hold.
#define CHECK(condition)           \
  do {                             \
    if (!(condition)) [[unlikely]] \
      ::base::ImmediateCrash();    \
  } while (false)

#endif  // BASE_IMMEDIATE_CRASH_H_
