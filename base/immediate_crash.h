#ifndef BASE_IMMEDIATE_CRASH_H_
#define BASE_IMMEDIATE_CRASH_H_

// ImmediateCrash's traps, written out where they stand, with `site` (a
// constant) telling them from every other trap of the same function.
#if defined(__x86_64__) || defined(__i386__)
#define BASE_IMMEDIATE_CRASH_TRAPS(site) asm volatile("int3; ud2" : : "i"(site))
#elif defined(__aarch64__)
#define BASE_IMMEDIATE_CRASH_TRAPS(site) \
  asm volatile("brk #0; hlt #0" : : "i"(site))
#endif

namespace base {

// Ends the process at once: a breakpoint trap immediately followed by an
// invalid-instruction trap. Writes nothing and runs no destructors, exit
// handlers or other cleanup. Never returns.
[[noreturn]] inline __attribute__((always_inline)) void ImmediateCrash() {
  BASE_IMMEDIATE_CRASH_TRAPS(0);
  __builtin_trap();
}

namespace internal {

// A number for a place in the source (FNV-1a of the file name and line).
consteval unsigned CrashSite(const char* file, unsigned line) {
  unsigned hash = 2166136261u;
  for (; *file != '\0'; ++file) {
    hash = (hash ^ static_cast<unsigned char>(*file)) * 16777619u;
  }
  return (hash ^ line) * 16777619u;
}

}  // namespace internal

}  // namespace base

// A bare fatal check: ends the process the way ImmediateCrash does, without
// a message, when the condition does not hold. The traps stand in the
// check's own line and carry its site, so that a crash address names the
// check: GCC otherwise merges identical traps (every check of the
// launcher's entry jumped to one), and Clang's PDB gives the code of an
// inlined ImmediateCrash the line of the caller's last statement.
#define CHECK(condition)                                    \
  do {                                                      \
    if (!(condition)) [[unlikely]] {                        \
      BASE_IMMEDIATE_CRASH_TRAPS(                           \
          ::base::internal::CrashSite(__FILE__, __LINE__)); \
      __builtin_trap();                                     \
    }                                                       \
  } while (false)

#endif  // BASE_IMMEDIATE_CRASH_H_
