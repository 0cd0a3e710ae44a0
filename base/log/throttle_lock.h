#ifndef BASE_LOG_THROTTLE_LOCK_H_
#define BASE_LOG_THROTTLE_LOCK_H_

namespace base::internal {

// An exclusive, non-recursive lock: a slim reader/writer lock on Windows.
class ThrottleLock {
 public:
  ThrottleLock();
  ThrottleLock(const ThrottleLock&) = delete;
  ThrottleLock& operator=(const ThrottleLock&) = delete;

  void Acquire();
  void Release();

 private:
  alignas(void*) unsigned char storage_[sizeof(void*) * 8];
};

}  // namespace base::internal

#endif  // BASE_LOG_THROTTLE_LOCK_H_
