/*
 * Routes the closing of owned kernel handles to the process's verifier.
 */
#include "base/handle/handle_verifier.h"
#include "base/handle/owned_handle.h"

namespace base {

void KernelHandleTraits::Close(HANDLE handle) {
  GetHandleVerifier()->CloseHandleChecked(handle);
}

}  // namespace base
