#ifndef BASE_COMPILER_SPECIFIC_H_
#define BASE_COMPILER_SPECIFIC_H_

// The compiler tricks that portable C++ cannot express. Each compiler that
// builds the project gets its form here, and nowhere else.
#if !defined(__GNUC__) && !defined(__clang__)
#error "base/compiler_specific.h knows only GCC and Clang"
#endif

// Inlines the function at every call, also where the compiler judges the
// call cold, as on a path that ends the process: for a seam whose tests'
// instance must cost the programs nothing.
#define BASE_ALWAYS_INLINE [[gnu::always_inline]] inline

namespace base {

// Makes every store into `memory` written so far happen here, even when
// nothing reads the memory afterwards: a copy made for a crash dump stays on
// the stack instead of being dropped as dead.
inline void KeepInMemory(const void* memory) {
  asm volatile("" : : "r"(memory) : "memory");
}

}  // namespace base

#endif  // BASE_COMPILER_SPECIFIC_H_
