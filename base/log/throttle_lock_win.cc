#include "base/windows_support.h"

#include <new>

#include "base/log/throttle_lock.h"

namespace base::internal {

static_assert(sizeof(SRWLOCK) <= sizeof(void*) * 8);

ThrottleLock::ThrottleLock() { ::InitializeSRWLock(new (storage_) SRWLOCK); }

void ThrottleLock::Acquire() {
  auto* lock = reinterpret_cast<SRWLOCK*>(storage_);
  // The uncontended case, which is every case in a one-thread program.
  if (::TryAcquireSRWLockExclusive(lock)) return;
  ::AcquireSRWLockExclusive(lock);
}

void ThrottleLock::Release() {
  ::ReleaseSRWLockExclusive(reinterpret_cast<SRWLOCK*>(storage_));
}

}  // namespace base::internal
