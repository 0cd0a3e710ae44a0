// A program that does not export GetHandleVerifier. It loads the test DLL
// named on its command line and exits with 0 when the DLL's verifier is
// disabled, 1 when it is enabled, and 2 or 3 when something else went wrong.
#include "base/windows_support.h"

#include <cstdint>

#include "base/handle/handle_verifier.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  if (::GetProcAddress(::GetModuleHandleW(nullptr), "GetHandleVerifier")) {
    return 3;
  }
  HMODULE dll = ::LoadLibraryW(argv[1]);
  if (!dll) return 2;
  using VerifierFunction = base::HandleVerifier* (*)();
  auto seen = reinterpret_cast<VerifierFunction>(
      reinterpret_cast<void*>(::GetProcAddress(dll, "VerifierSeenByDll")));
  if (!seen) return 2;
  base::HandleVerifier* verifier = seen();
  if (!verifier || seen() != verifier) return 2;
  if (verifier->enabled()) return 1;
  // Disabled, it lets a handle be tracked twice (enabled, that is fatal).
  const HANDLE any = reinterpret_cast<HANDLE>(uintptr_t{0x1234});
  verifier->TrackHandle(any, nullptr, nullptr, nullptr);
  verifier->TrackHandle(any, nullptr, nullptr, nullptr);
  return 0;
}
