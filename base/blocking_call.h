#ifndef BASE_BLOCKING_CALL_H_
#define BASE_BLOCKING_CALL_H_

#include "base/source_location.h"

namespace base {

// Marks an operation that may block (a file-system call, a wait for a
// process). A scope would report itself to an installed observer; these
// programs install none, so it only names the operation and its place.
class ScopedBlockingCall {
 public:
  explicit ScopedBlockingCall(const SourceLocation& location)
      : location_(location) {}
  ScopedBlockingCall(const ScopedBlockingCall&) = delete;
  ScopedBlockingCall& operator=(const ScopedBlockingCall&) = delete;

  const SourceLocation& location() const { return location_; }

 private:
  SourceLocation location_;
};

}  // namespace base

#endif  // BASE_BLOCKING_CALL_H_
