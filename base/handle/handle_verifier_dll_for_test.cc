// A module with its own copy of the handle verifier, for tests of how a
// process's modules come to share one verifier.
#include "base/handle/handle_verifier.h"

// Returns the verifier that this module's code uses.
extern "C" __declspec(dllexport) base::HandleVerifier* VerifierSeenByDll() {
  return GetHandleVerifier();
}

// Returns this module's own GetHandleVerifier.
extern "C" __declspec(dllexport) void* DllGetHandleVerifierFunction() {
  return reinterpret_cast<void*>(&GetHandleVerifier);
}
