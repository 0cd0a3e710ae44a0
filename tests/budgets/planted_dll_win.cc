// A DLL that stands beside a test program and must never be loaded by the
// delay-load hook, which takes DLLs from the system directory only.

extern "C" __declspec(dllexport) int BudgetsPlanted() { return 1; }
