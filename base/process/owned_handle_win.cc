#include "base/process/handle_verifier.h"
#include "base/process/owned_handle.h"

namespace base {

void KernelHandleTraits::Close(HANDLE handle) {
  GetHandleVerifier()->CloseHandleChecked(handle);
}

}  // namespace base
