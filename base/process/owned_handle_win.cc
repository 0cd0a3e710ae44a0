/*
 * Passes every handle that an OwnedHandle closes to the handle verifier.
 */
#include "base/owned_handle.h"
#include "base/process/handle_verifier.h"

namespace base {

void KernelHandleTraits::Close(HANDLE handle) {
  GetHandleVerifier()->CloseHandleChecked(handle);
}

}  // namespace base
