#include <mutex>
#include <new>

#include "base/log/throttle_lock.h"

namespace base::internal {

static_assert(sizeof(std::mutex) <= sizeof(void*) * 8);

namespace {
std::mutex& AsMutex(unsigned char* storage) {
  return *std::launder(reinterpret_cast<std::mutex*>(storage));
}
}  // namespace

// Never destroyed: the lock lives as long as the process.
ThrottleLock::ThrottleLock() { new (storage_) std::mutex; }

void ThrottleLock::Acquire() {
  std::mutex& mutex = AsMutex(storage_);
  if (mutex.try_lock()) return;
  mutex.lock();
}

void ThrottleLock::Release() { AsMutex(storage_).unlock(); }

}  // namespace base::internal
