/*
 * Collects the facts of the running system from Win32 and the registry and passes them through the
 * portable mappings. The first use of the record runs CreateOsVersionInfo, and its result serves
 * the rest of the process. GetCpuArchitecture needs only the native system information and does
 * not create the record. The cached values are function-local statics, which C++ initialises once
 * even when threads race; the test override has no such protection and must be set beforehand.
 */
#include "base/windows_support.h"

#include <optional>
#include <utility>

#include "base/win/registry_key.h"
#include "base/win/windows_version.h"

namespace base {
namespace {

// GetVersionExW tells the extended structure from the plain one by its size: five DWORDs (20), 128
// wide characters (256), three WORDs (6) and two bytes make 284.
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);

// Shared by the record and GetCpuArchitecture; read once per process.
const SYSTEM_INFO& NativeSystemInfo() {
  static const SYSTEM_INFO info = [] {
    SYSTEM_INFO result = {};
    ::GetNativeSystemInfo(&result);
    return result;
  }();
  return info;
}

// IsWow64Process2 exists from Windows 10 1709 on; the lookup is kept also
// when it finds nothing.
IsWow64Process2Function IsWow64Process2Pointer() {
  static const IsWow64Process2Function function = [] {
    // Takes no reference on the module, so there is nothing to free.
    HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    if (!kernel32) return IsWow64Process2Function{nullptr};
    FARPROC address = ::GetProcAddress(kernel32, "IsWow64Process2");
    return reinterpret_cast<IsWow64Process2Function>(
        reinterpret_cast<void (*)()>(address));
  }();
  return function;
}

// Adapts an open key to the portable reader. It only refers to the key, which must outlive it and
// stay open while values are read.
class RegistryValueReader : public CurrentVersionValueReader {
 public:
  explicit RegistryValueReader(const RegistryKey& key) : key_(key) {}

  uint32_t ReadDword(std::u16string_view name, uint32_t& value) override {
    // DWORD and uint32_t are distinct types, so the caller's reference cannot be passed on
    // directly.
    DWORD read = 0;
    const LONG code = key_.ReadDword(name, read);
    if (code == ERROR_SUCCESS) value = read;
    return static_cast<uint32_t>(code);
  }
  uint32_t ReadText(std::u16string_view name, std::u16string& text) override {
    return static_cast<uint32_t>(key_.ReadText(name, text));
  }

 private:
  const RegistryKey& key_;
};

// Set only by tests, before the code under test asks.
constinit std::optional<OsRelease> g_release_for_testing;

OsVersionInfo CreateOsVersionInfo() {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  // A failure leaves the numbers 0, which map to the oldest release.
  ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
  DWORD product_type = 0;
  if (!::GetProductInfo(version.dwMajorVersion, version.dwMinorVersion, 0, 0,
                        &product_type)) {
    product_type = 0;
  }
  const SYSTEM_INFO& system_info = NativeSystemInfo();

  OsVersionInfo info;
  info.major = version.dwMajorVersion;
  info.minor = version.dwMinorVersion;
  info.build = version.dwBuildNumber;
  info.product_type = product_type;

  RegistryKey key;
  // If the key cannot be opened, the patch stays 0 and the release name empty.
  if (key.Open(HKEY_LOCAL_MACHINE,
               u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
               KEY_QUERY_VALUE) == ERROR_SUCCESS) {
    RegistryValueReader reader(key);
    CurrentVersionValues values = ReadCurrentVersionValues(reader);
    key.Close();
    info.patch = values.patch;
    info.release_id = std::move(values.release_id);
  }

  // An unknown major version calls the reporter from here, while the record is still being
  // created, so a reporter must not ask for the record itself.
  info.release = MajorMinorBuildToVersion(info.major, info.minor, info.build);
  const internal::Wow64State wow64 =
      internal::QueryWow64State(::GetCurrentProcess(), true);
  info.wow64_mode = wow64.mode;
  info.native_machine = wow64.native_machine;
  info.processors = system_info.dwNumberOfProcessors;
  info.allocation_granularity = system_info.dwAllocationGranularity;
  info.edition = EditionFromFacts({
      .major = info.major,
      .minor = info.minor,
      .product_type = info.product_type,
      .suite_mask = version.wSuiteMask,
      .version_product_type = version.wProductType,
      .processor_architecture = system_info.wProcessorArchitecture,
  });
  return info;
}

}  // namespace

namespace internal {

// The older call is used only when the newer one is absent or declined; a failure of the newer one
// is not retried.
Wow64State QueryWow64State(void* process, bool use_is_wow64_process2) {
  Wow64State state;
  const IsWow64Process2Function is_wow64_process2 =
      use_is_wow64_process2 ? IsWow64Process2Pointer() : nullptr;
  if (is_wow64_process2) {
    USHORT process_machine = 0;
    USHORT native_machine = 0;
    if (is_wow64_process2(process, &process_machine, &native_machine)) {
      state.mode = Wow64ModeFromProcessMachine(process_machine);
      state.native_machine = NativeMachineFromMachine(native_machine);
    }
    return state;
  }
  BOOL wow64 = FALSE;
  if (!::IsWow64Process(process, &wow64)) return state;
  // This call only says yes or no, so yes is taken to mean x86 on x64.
  if (wow64) {
    state.mode = Wow64Mode::kX86;
    state.native_machine = NativeMachine::kX64;
  } else {
    state.mode = Wow64Mode::kDisabled;
  }
  return state;
}

void SetOsReleaseForTesting(std::optional<OsRelease> release) {
  g_release_for_testing = release;
}

}  // namespace internal

const OsVersionInfo& GetOsVersionInfo() {
  // Never destroyed: callers may ask during process exit.
  static const OsVersionInfo* const info =
      new OsVersionInfo(CreateOsVersionInfo());
  return *info;
}

OsRelease GetOsRelease() {
  // With an override set, the record is neither read nor created.
  if (g_release_for_testing) return *g_release_for_testing;
  return GetOsVersionInfo().release;
}

CpuArchitecture GetCpuArchitecture() {
  return CpuArchitectureFromProcessorArchitecture(
      NativeSystemInfo().wProcessorArchitecture);
}

}  // namespace base
