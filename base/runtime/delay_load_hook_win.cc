// Delay-loaded system libraries (orvex_program DELAY_LOAD) are loaded from
// the system directory only. The delay-load helper of the C run time's
// support library calls this hook before it loads a DLL.
//
// Nothing names the hook, so the base_runtime target names it as undefined
// for the linker to take this unit in.

// clang-format off
#include "base/windows_support.h"  // First: delayimp.h needs its types.
#include <delayimp.h>
// clang-format on

#include "base/immediate_crash.h"

namespace {

// Loads the DLLs of delay-loaded imports from the system directory only.
// They are system DLLs that are always there; failing to load one is a
// broken installation, which ends the process as an eager import would
// have kept it from starting.
FARPROC WINAPI LoadFromSystemDirectory(unsigned notification,
                                       PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary) return nullptr;
  HMODULE library =
      ::LoadLibraryExA(info->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library) base::ImmediateCrash();
  return reinterpret_cast<FARPROC>(library);
}

}  // namespace

extern "C" {
PfnDliHook __pfnDliNotifyHook2 = &LoadFromSystemDirectory;
}  // extern "C"
