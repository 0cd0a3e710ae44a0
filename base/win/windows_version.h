#ifndef BASE_WIN_WINDOWS_VERSION_H_
#define BASE_WIN_WINDOWS_VERSION_H_

// What the running Windows system is: version numbers, the release they map
// to, edition, release name, processors and 32-bit emulation. The mappings
// from raw system values are portable; the process-wide record and the
// machine architecture exist only on Windows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/source_location.h"

namespace base {

// A Windows release. Ordered: a higher value is a later release, so callers
// ask whether the running release is at least a given one.
enum class OsRelease : uint32_t {
  kPreXp = 0,
  kXp = 1,
  kServer2003 = 2,
  kVista = 3,
  kWin7 = 4,
  kWin8 = 5,
  kWin8_1 = 6,
  kWin10 = 7,
  kWin10_10586 = 8,
  kWin10_14393 = 9,
  kWin10_15063 = 10,
  kWin10_16299 = 11,
  kWin10_17134 = 12,
  kWin10_17763 = 13,
  kWin10_18362 = 14,
  kWin10_18363 = 15,
  kWin10_19041 = 16,
  kWin10_19042 = 17,
  kWin10_19043 = 18,
  kWin10_19044 = 19,
  kWin10_19045 = 20,
  kServer2022 = 21,
  kWin11 = 22,
  kWin11_22621 = 23,
  kWin11_22631 = 24,
  kWin11_26100 = 25,
  // A major version this code does not know; later than every known release.
  kNewerRelease = 26,
};

enum class OsEdition : uint32_t {
  kHome = 0,
  kProfessional = 1,
  kServer = 2,
  kEnterprise = 3,
  kEducation = 4,
  kProfessionalForEducation = 5,
};

// The machine's processor architecture.
enum class CpuArchitecture : uint32_t {
  kX86 = 0,
  kX64 = 1,
  kIA64 = 2,
  kArm64 = 3,
  kOther = 4,
};

// Whether, and as what, the process runs under 32-bit emulation.
enum class Wow64Mode : uint32_t {
  kDisabled = 0,
  kX86 = 1,
  kArm32 = 2,
  kOther = 3,
  kUnknown = 4,
};

// The machine under an emulated process.
enum class NativeMachine : uint32_t {
  kArm64 = 0,
  kX64 = 1,
  kOther = 2,
  kUnknown = 3,
};

// A version that MajorMinorBuildToVersion cannot place, and the two fixed
// places in its source by which crash reports group the log line and the
// dump that logging writes for it.
struct UnsupportedVersionReport {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  SourceLocation log_site;
  SourceLocation dump_site;
};

// Told of each unsupported version. Logging installs one when it is
// configured, which writes an "ERROR" line and a throttled dump without
// crashing.
using UnsupportedVersionReporter = void (*)(const UnsupportedVersionReport&);

// Installs the process-wide reporter (null, the start, reports nothing).
void SetUnsupportedVersionReporter(UnsupportedVersionReporter reporter);

// Returns the release that a version of major.minor.build stands for. An
// unknown major version gives kNewerRelease and goes to the reporter.
OsRelease MajorMinorBuildToVersion(uint32_t major, uint32_t minor,
                                   uint32_t build);

// The raw system values that decide the edition.
struct EditionFacts {
  uint32_t major = 0;
  uint32_t minor = 0;
  // The product type that GetProductInfo reports (PRODUCT_*).
  uint32_t product_type = 0;
  // wSuiteMask and wProductType of the version record (used for major 5).
  uint16_t suite_mask = 0;
  uint8_t version_product_type = 0;
  // wProcessorArchitecture of the native system information.
  uint16_t processor_architecture = 0;
};

// Returns the edition for `facts`: from the product type on major 6 and 10,
// from the version record on major 5, home otherwise.
OsEdition EditionFromFacts(const EditionFacts& facts);

// Returns the edition that a GetProductInfo product type stands for.
OsEdition EditionFromProductType(uint32_t product_type);

// Returns the architecture for a wProcessorArchitecture value.
CpuArchitecture CpuArchitectureFromProcessorArchitecture(
    uint16_t processor_architecture);

// Returns the emulation mode for the process machine that IsWow64Process2
// reports (IMAGE_FILE_MACHINE_UNKNOWN, 0, means no emulation).
Wow64Mode Wow64ModeFromProcessMachine(uint16_t process_machine);

// Returns the native machine for the one that IsWow64Process2 reports.
NativeMachine NativeMachineFromMachine(uint16_t native_machine);

// Reads values of the current-version registry key; each read returns a
// Win32 error code and changes its output only on success.
class CurrentVersionValueReader {
 public:
  virtual ~CurrentVersionValueReader() = default;
  [[nodiscard]] virtual uint32_t ReadDword(std::u16string_view name,
                                           uint32_t& value) = 0;
  [[nodiscard]] virtual uint32_t ReadText(std::u16string_view name,
                                          std::u16string& text) = 0;
};

// The record's fields that come from the current-version registry key.
struct CurrentVersionValues {
  // "UBR"; 0 when absent.
  uint32_t patch = 0;
  // "DisplayVersion", or "ReleaseId" when that is empty; empty when neither
  // is there.
  std::string release_id;
};

// Returns the current-version values read through `reader`.
CurrentVersionValues ReadCurrentVersionValues(
    CurrentVersionValueReader& reader);

// The running system, created once per process and never changed.
struct OsVersionInfo {
  OsRelease release = OsRelease::kPreXp;
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t patch = 0;
  OsEdition edition = OsEdition::kHome;
  std::string release_id;
  uint32_t processors = 0;
  uint64_t allocation_granularity = 0;
  Wow64Mode wow64_mode = Wow64Mode::kUnknown;
  NativeMachine native_machine = NativeMachine::kUnknown;
  uint32_t product_type = 0;
};

#if defined(_WIN32)
// Returns the process-wide record, creating it on the first call.
const OsVersionInfo& GetOsVersionInfo();

// Returns the release of the process-wide record.
OsRelease GetOsRelease();

// Returns the machine's processor architecture.
CpuArchitecture GetCpuArchitecture();

namespace internal {

struct Wow64State {
  Wow64Mode mode = Wow64Mode::kUnknown;
  NativeMachine native_machine = NativeMachine::kUnknown;
};

// Returns the emulation state of `process` (a process HANDLE) through
// IsWow64Process2 when `use_is_wow64_process2` holds and the system has it,
// else through IsWow64Process, which cannot tell the native machine of a
// process that is not emulated. A failed query leaves the values unknown.
Wow64State QueryWow64State(void* process, bool use_is_wow64_process2);

// Makes GetOsRelease return `release` instead of the record's, so that a
// test can take the branches of a release that the machine does not run;
// nullopt restores the record's. The record itself is left alone.
void SetOsReleaseForTesting(std::optional<OsRelease> release);

}  // namespace internal
#endif

}  // namespace base

#endif  // BASE_WIN_WINDOWS_VERSION_H_
