// The program's global allocation functions. A request that cannot be met
// ends the process through TerminateBecauseOutOfMemory instead of throwing:
// the code never handles exceptions, and the exception code tells a crash
// report what happened. The nothrow forms keep their promise to return null.

#include <malloc.h>

#include <cstdlib>
#include <new>

#include "base/runtime/out_of_memory.h"

namespace {

// Serves the unaligned throwing forms of new and new[]. The size handed on at failure is the
// caller's own, so a failed zero-byte request is recorded as 0 although one byte was asked of
// malloc.
void* AllocateOrTerminate(size_t size) {
  // A zero-byte request still yields a distinct object.
  void* memory = std::malloc(size ? size : 1);
  if (!memory) base::TerminateBecauseOutOfMemory(size);
  return memory;
}

// Blocks from here must go back through _aligned_free, so the aligned forms of delete below pair
// with the aligned forms of new and cannot share free with the others.
void* AllocateAlignedOrTerminate(size_t size, std::align_val_t alignment) {
  void* memory =
      ::_aligned_malloc(size ? size : 1, static_cast<size_t>(alignment));
  if (!memory) base::TerminateBecauseOutOfMemory(size);
  return memory;
}

}  // namespace

void* operator new(size_t size) { return AllocateOrTerminate(size); }
void* operator new[](size_t size) { return AllocateOrTerminate(size); }

// Calls malloc itself because the library's default nothrow form forwards to the throwing operator
// new, which here ends the process instead of giving null.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}

// A null pointer is accepted, as free ignores it.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
// The size is ignored: the heap knows the extent of its own blocks.
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
// A new expression calls this placement form only when a constructor throws after a nothrow
// allocation.
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

// The compiler chooses the align_val_t forms for types aligned more strictly than plain new
// guarantees.
void* operator new(size_t size, std::align_val_t alignment) {
  return AllocateAlignedOrTerminate(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return AllocateAlignedOrTerminate(size, alignment);
}
void* operator new(size_t size, std::align_val_t alignment,
                   const std::nothrow_t&) noexcept {
  return ::_aligned_malloc(size ? size : 1, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return ::_aligned_malloc(size ? size : 1, static_cast<size_t>(alignment));
}

// _aligned_malloc may return an address inside a larger heap block, which free would not
// recognise.
void operator delete(void* memory, std::align_val_t) noexcept {
  ::_aligned_free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
  ::_aligned_free(memory);
}
void operator delete(void* memory, size_t, std::align_val_t) noexcept {
  ::_aligned_free(memory);
}
void operator delete[](void* memory, size_t, std::align_val_t) noexcept {
  ::_aligned_free(memory);
}
void operator delete(void* memory, std::align_val_t,
                     const std::nothrow_t&) noexcept {
  ::_aligned_free(memory);
}
void operator delete[](void* memory, std::align_val_t,
                       const std::nothrow_t&) noexcept {
  ::_aligned_free(memory);
}
