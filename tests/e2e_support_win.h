#ifndef TESTS_E2E_SUPPORT_WIN_H_
#define TESTS_E2E_SUPPORT_WIN_H_

// Lays out install trees for the real programs, starts them the way the
// shell would, and collects what they left behind: exit code, how many
// processes ran, what the stand-in browser recorded, and standard error.

#include "base/windows_support.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/files/temporary_folder_for_test.h"
#include "base/immediate_crash_for_test.h"
#include "base/test/process_win_for_test.h"
#include "launcher/result_value_win_for_test.h"
#include "tests/stand_in_record.h"

namespace e2e {

// The exit code of a process that a fatal check ended, and the Windows form
// of a build-tree path, from the tests' shared support.
using base::test::BuiltFile;
inline constexpr DWORD kCrashExitCode = base::kImmediateCrashWindowsExitCode;

// Paths of the built programs.
std::wstring LauncherExecutable();
std::wstring ProxyExecutable();
std::wstring StandInExecutable();

// Returns `path` without its last component.
std::wstring DirectoryOf(const std::wstring& path);

// A fresh directory under the temporary folder (base::TemporaryFolder, with
// a short name: the long-path tests need the room), removed with everything
// in it when the object goes, and its path in the Windows form that the
// tests build on. `name_part` is put into its name.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::wstring_view name_part = L"e2e");
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::wstring& path() const { return path_; }

 private:
  base::TemporaryFolder folder_;
  std::wstring path_;
};

// Creates `path` and its missing parents; returns false on failure.
bool CreateDirectories(const std::wstring& path);
// Removes `path` (a file or a whole directory tree).
void RemoveTree(const std::wstring& path);
// Copies a file, creating the target's directory; returns false on failure.
bool CopyTo(const std::wstring& from, const std::wstring& to);
// Writes `bytes` as the whole file `path`; returns false on failure.
bool WriteBytes(const std::wstring& path, std::string_view bytes);
// Returns the file's bytes, or nothing when it cannot be read.
std::optional<std::string> ReadBytes(const std::wstring& path);
// Returns true when `path` exists.
bool Exists(const std::wstring& path);

// Returns `text` as UTF-16LE bytes.
std::string Utf16LeBytes(std::wstring_view text);

// Wide text between the system's wchar_t and the portable char16_t.
std::u16string ToUtf16(std::wstring_view text);
std::wstring ToWide(std::u16string_view text);

// How to start a program.
struct Start {
  std::wstring program;       // The file to run.
  std::wstring command_text;  // The whole command line it receives.
  DWORD startup_flags = 0;    // Added to the STARTUPINFOW flags.
  std::optional<std::wstring> title;
  std::wstring current_directory;  // Empty: this process's own.
  // The stand-in browser stays after writing its record until the program
  // has exited (RunProgram only).
  bool linger = false;
};

// What one start left behind.
struct Outcome {
  bool created = false;    // CreateProcessW succeeded.
  DWORD create_error = 0;  // Its error when it did not.
  DWORD exit_code = 0;
  // Processes that ran in the program's job: the program itself and
  // everything it started.
  DWORD processes = 0;
  // What the stand-in browser recorded, when it ran and wrote its record.
  std::optional<stand_in::Record> record;
  // Everything written to the program's standard error.
  std::string standard_error;
  // With `linger`: the program had exited while the stand-in, its record
  // written, still ran.
  bool exited_while_browser_ran = false;
  // Milliseconds from the program's start until it had exited, and until
  // everything in its job had.
  uint32_t exit_ms = 0;
  uint32_t run_ms = 0;
};

// CreateProcessW, tried again through base::test::RetryUnderLoad when it
// fails with ERROR_INTERNAL_ERROR: under load Wine now and then fails so to
// create a process before any of the program's code has run, which says
// nothing about the program. Returns whether the process was created;
// `error` gets the last failure's code.
bool CreateProcessRetrying(const wchar_t* program, wchar_t* command_text,
                           BOOL inherit_handles, DWORD flags, void* environment,
                           const wchar_t* directory, STARTUPINFOW& startup_info,
                           PROCESS_INFORMATION& process_info, DWORD& error);

// Starts the program in a job of its own with a pipe as its standard error,
// waits until it and everything it started have ended, and returns what
// they left behind. A wait that reaches its safety limit
// (base/test/safety_limit_for_test.h) ends this process with a message that
// names the wait. `record_path` is where the stand-in browser writes (it is
// deleted first).
//
// A run whose job counted a second process but where no browser wrote its
// record is run once more through base::test::RetryUnderLoad: under load
// Wine now and then fails, inside the program, a creation of the browser
// that it has already counted (the launcher then ends with its "launch
// failed" code 2, the proxy with its fatal check), which says nothing
// about the program. A fault of the program's own shows in both runs, as
// both get the same input.
Outcome RunProgram(const Start& start, const std::wstring& record_path);

// The current user's "Software\OrvexBrowser" value "PWALauncherResult".
struct RegistryValue {
  DWORD type = 0;
  DWORD size = 0;
  uint32_t data = 0;
  bool operator==(const RegistryValue&) const = default;
};
inline constexpr auto& kResultKeyPath =
    launcher::result_value_for_test::kKeyPath;
inline constexpr auto& kResultValueName =
    launcher::result_value_for_test::kValueName;

// Waits for the stand-in's record at `path`, at most the safety limit;
// returns it, or nothing.
std::optional<stand_in::Record> AwaitRecord(const std::wstring& path);

// Returns the stored value, or nothing when it (or its key) is missing.
std::optional<RegistryValue> ReadResultValue();
// Stores `data` as a REG_DWORD, creating the key.
void WriteResultValue(uint32_t data);
// Deletes the key with everything in it.
void DeleteResultKey();
// Lets everybody read the key and nobody set its values (the key must
// exist); undone by DeleteResultKey.
void MakeResultKeyReadOnly();

}  // namespace e2e

#endif  // TESTS_E2E_SUPPORT_WIN_H_
