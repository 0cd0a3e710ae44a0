#include "tests/e2e_support_win.h"

#include "base/windows_support.h"
#include <aclapi.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/test/child_process_win_for_test.h"
#include "base/test/safety_limit_for_test.h"

namespace e2e {
namespace {

using base::test::SafetyLimitMs;

using base::test::ScopedHandle;

uint32_t MillisecondsSince(uint64_t start) {
  return static_cast<uint32_t>(GetTickCount64() - start);
}

// Ends this test process, and with it every process of the run (their job
// is killed when its last handle goes), with a message that names the wait
// that ran out: a run that cannot finish must fail, not pass slowly.
[[noreturn]] void GiveUp(const char* what, DWORD limit_ms) {
  const std::string message = base::test::GaveUpMessage(limit_ms, what);
  std::fprintf(stderr, "e2e: %s\n", message.c_str());
  std::printf("e2e: %s\n", message.c_str());
  std::fflush(nullptr);
  ExitProcess(3);
}

void WaitOrGiveUp(HANDLE object, DWORD limit_ms, const char* what) {
  if (WaitForSingleObject(object, limit_ms) != WAIT_OBJECT_0) {
    GiveUp(what, limit_ms);
  }
}

// Returns the identifiers and image names of the processes that run in
// `job`, for a message.
std::string ProcessesOf(HANDLE job) {
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    ULONG_PTR more[63];
  } ids = {};
  ids.list.NumberOfAssignedProcesses = 64;
  if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids,
                                 sizeof(ids), nullptr)) {
    return "(the job's process list cannot be read)";
  }
  std::string names;
  for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
    const DWORD id = static_cast<DWORD>(ids.list.ProcessIdList[i]);
    wchar_t image[MAX_PATH] = L"?";
    DWORD size = MAX_PATH;
    if (ScopedHandle process(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        !process.Get() ||
        !QueryFullProcessImageNameW(process.Get(), 0, image, &size)) {
      size = 1;
    }
    names += (names.empty() ? "" : ", ") + std::to_string(id) + " ";
    for (DWORD unit = 0; unit < size; ++unit) {
      names += image[unit] < 0x80 ? static_cast<char>(image[unit]) : '?';
    }
  }
  return names.empty() ? "(none listed)" : names;
}

// Waits until no process of the job runs any more, and returns how many
// ran in it. The job's own count decides: its completion port only wakes
// the wait early, as a message that is late or lost must not cost the run
// anything (the count is read again every few milliseconds).
DWORD AwaitEmptyJob(HANDLE job, HANDLE port) {
  const uint64_t start = GetTickCount64();
  for (;;) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation,
                                   &accounting, sizeof(accounting), nullptr)) {
      GiveUp("the job's accounting (the query failed)", 0);
    }
    if (accounting.ActiveProcesses == 0) return accounting.TotalProcesses;
    if (MillisecondsSince(start) >= SafetyLimitMs()) {
      const std::string what =
          "every process of the program's job to end; still running: " +
          ProcessesOf(job);
      GiveUp(what.c_str(), SafetyLimitMs());
    }
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED overlapped = nullptr;
    GetQueuedCompletionStatus(port, &message, &key, &overlapped, 5);
  }
}

}  // namespace

std::wstring LauncherExecutable() { return BuiltFile(ORVEX_LAUNCHER_PATH); }
std::wstring ProxyExecutable() { return BuiltFile(ORVEX_PROXY_PATH); }
std::wstring StandInExecutable() { return BuiltFile(ORVEX_STAND_IN_PATH); }

// The separator is dropped too, so C:\a\b gives C:\a, C:\a gives C: without its backslash, and a
// bare name gives an empty text.
std::wstring DirectoryOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring()
                                         : path.substr(0, separator);
}

ScratchDirectory::ScratchDirectory(std::wstring_view name_part)
    : folder_(L"orvex_" + std::wstring(name_part) + L"_",
              base::TemporaryFolder::Naming::kShort),
      path_(folder_.path().wstring()) {}

// Climbs to the nearest ancestor that exists and creates the missing levels on the way back. A
// file that already has the name counts as failure.
bool CreateDirectories(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  const std::wstring parent = DirectoryOf(path);
  if (!parent.empty() && parent != path && !CreateDirectories(parent)) {
    // A drive root has no parent to create.
    if (parent.size() > 3) return false;
  }
  // Another process may have created the directory since the check above, which is as good as
  // creating it here.
  return CreateDirectoryW(path.c_str(), nullptr) ||
         GetLastError() == ERROR_ALREADY_EXISTS;
}

// Goes depth first, as RemoveDirectoryW takes only empty directories. Failures are not reported:
// what cannot be deleted stays, and so do the directories above it.
void RemoveTree(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // DeleteFileW refuses read-only files, so the attribute is cleared first.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
    return;
  }
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // These two entries stand for the directory itself and its parent; following them would
      // recurse without end or leave the tree.
      if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
    } while (FindNextFileW(search, &found));
    // Closed before the directory is removed, as an open search keeps it in use.
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

bool CopyTo(const std::wstring& from, const std::wstring& to) {
  // An existing file at `to` is overwritten. `to` needs a directory part, since an empty directory
  // name cannot be created.
  return CreateDirectories(DirectoryOf(to)) &&
         CopyFileW(from.c_str(), to.c_str(), FALSE);
}

bool WriteBytes(const std::wstring& path, std::string_view bytes) {
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return false;
  DWORD written = 0;
  return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                   &written, nullptr) &&
         written == bytes.size();
}

std::optional<std::string> ReadBytes(const std::wstring& path) {
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
  if (!file.IsValid()) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file.Get(), buffer, sizeof(buffer), &got, nullptr) && got) {
    bytes.append(buffer, got);
  }
  return bytes;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Puts the low byte first, so U+20AC becomes AC 20. Neither a byte order mark nor a terminator is
// added.
std::string Utf16LeBytes(std::wstring_view text) {
  std::string bytes;
  for (wchar_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>((unit >> 8) & 0xFF);
  }
  return bytes;
}

// wchar_t is a 16-bit unit on Windows, so the units are taken over unchanged, unpaired surrogates
// included.
std::u16string ToUtf16(std::wstring_view text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.data()),
                        text.size());
}

std::wstring ToWide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()),
                      text.size());
}

bool CreateProcessRetrying(const wchar_t* program, wchar_t* command_text,
                           BOOL inherit_handles, DWORD flags, void* environment,
                           const wchar_t* directory, STARTUPINFOW& startup_info,
                           PROCESS_INFORMATION& process_info, DWORD& error) {
  const std::string what =
      "creating " + base::test::MessageText(program ? program : command_text);
  bool other_error = false;
  std::string trouble;
  const bool created = base::test::RetryUnderLoad(
      what,
      [&](std::string& attempt_trouble) {
        if (CreateProcessW(program, command_text, nullptr, nullptr,
                           inherit_handles, flags, environment, directory,
                           &startup_info, &process_info)) {
          return true;
        }
        error = GetLastError();
        attempt_trouble =
            "CreateProcessW failed with error " + std::to_string(error);
        // Any other error is the caller's to report, not Wine's trouble.
        other_error = error != ERROR_INTERNAL_ERROR;
        return other_error;
      },
      trouble);
  return created && !other_error;
}

namespace {

Outcome RunProgramOnce(const Start& start, const std::wstring& record_path) {
  // A program that crashes makes Wine start its desktop process, which would
  // join the program's job and stay. Started from here, outside any job, it
  // is there already.
  static const HWND desktop = GetDesktopWindow();
  (void)desktop;

  Outcome outcome;
  DeleteFileW(record_path.c_str());

  // Everything the program starts joins its job, so the job tells when
  // all of them have ended and how many there were.
  ScopedHandle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits,
                          sizeof(limits));
  ScopedHandle port(
      CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {job.Get(), port.Get()};
  SetInformationJobObject(job.Get(),
                          JobObjectAssociateCompletionPortInformation,
                          &association, sizeof(association));

  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // Large enough that nothing the program writes can block it.
  CreatePipe(&read_end, &write_end, &inheritable, 1 << 20);
  const ScopedHandle error_read(read_end);
  ScopedHandle error_write(write_end);
  SetHandleInformation(error_read.Get(), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup_info = {};
  startup_info.cb = sizeof(startup_info);
  startup_info.dwFlags = STARTF_USESTDHANDLES | start.startup_flags;
  startup_info.hStdError = error_write.Get();
  std::wstring title;
  if (start.title) {
    title = *start.title;
    startup_info.lpTitle = title.data();
  }
  // The stand-in inherits the name of the event that lets it go through
  // the program's environment, which is copied when the program starts.
  ScopedHandle linger_event;
  std::wstring linger_name;
  if (start.linger) {
    static int runs = 0;
    linger_name = L"orvex-stand-in-linger-" +
                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(++runs);
    linger_event.Set(CreateEventW(nullptr, TRUE, FALSE, linger_name.c_str()));
    SetEnvironmentVariableW(stand_in::kLingerEventVariable,
                            linger_name.c_str());
  }
  std::wstring command_text = start.command_text;
  PROCESS_INFORMATION process_info = {};
  outcome.created = CreateProcessRetrying(
      start.program.c_str(), command_text.data(), TRUE, CREATE_SUSPENDED,
      nullptr,
      start.current_directory.empty() ? nullptr
                                      : start.current_directory.c_str(),
      startup_info, process_info, outcome.create_error);
  if (start.linger)
    SetEnvironmentVariableW(stand_in::kLingerEventVariable, nullptr);
  if (!outcome.created) return outcome;
  error_write.Close();
  ScopedHandle process(process_info.hProcess);
  ScopedHandle thread(process_info.hThread);
  if (!AssignProcessToJobObject(job.Get(), process.Get())) {
    outcome.create_error = GetLastError();
    TerminateProcess(process.Get(), 1);
    outcome.created = false;
    return outcome;
  }
  const uint64_t started = GetTickCount64();
  ResumeThread(thread.Get());

  WaitOrGiveUp(process.Get(), SafetyLimitMs(), "the program to exit");
  outcome.exit_ms = MillisecondsSince(started);
  GetExitCodeProcess(process.Get(), &outcome.exit_code);
  if (start.linger) {
    // The stand-in cannot end before the event is set, so a browser that
    // is found running after the program ended shows that the program did
    // not wait for it.
    if (const std::optional<stand_in::Record> record =
            AwaitRecord(record_path)) {
      ScopedHandle browser(OpenProcess(SYNCHRONIZE, FALSE, record->process_id));
      outcome.exited_while_browser_ran =
          browser.Get() &&
          WaitForSingleObject(browser.Get(), 0) == WAIT_TIMEOUT;
    }
    SetEvent(linger_event.Get());
  }
  outcome.processes = AwaitEmptyJob(job.Get(), port.Get());
  outcome.run_ms = MillisecondsSince(started);

  // Everything is written by now. The write end is not waited for: a
  // crashing program may hand it on to a desktop process that Wine starts
  // and keeps.
  DWORD available = 0;
  while (PeekNamedPipe(error_read.Get(), nullptr, 0, nullptr, &available,
                       nullptr) &&
         available > 0) {
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(error_read.Get(), buffer, sizeof(buffer), &got, nullptr) ||
        got == 0) {
      break;
    }
    outcome.standard_error.append(buffer, got);
  }

  if (const std::optional<std::string> text = ReadBytes(record_path)) {
    outcome.record = stand_in::ParseRecord(*text);
  }
  return outcome;
}

}  // namespace

Outcome RunProgram(const Start& start, const std::wstring& record_path) {
  Outcome outcome;
  std::string trouble;
  // When both runs lost the browser, the last outcome is the caller's to
  // check: its failure shows what the program did.
  static_cast<void>(base::test::RetryUnderLoad(
      "run of " + base::test::MessageText(start.command_text),
      [&](std::string& attempt_trouble) {
        outcome = RunProgramOnce(start, record_path);
        if (!outcome.created || outcome.processes < 2 || outcome.record) {
          return true;
        }
        attempt_trouble = "exit code " + std::to_string(outcome.exit_code) +
                          ", " + std::to_string(outcome.processes) +
                          " processes in its job but no browser record";
        return false;
      },
      trouble));
  return outcome;
}

std::optional<stand_in::Record> AwaitRecord(const std::wstring& path) {
  const uint64_t start = GetTickCount64();
  for (;;) {
    if (const std::optional<std::string> text = ReadBytes(path)) {
      return stand_in::ParseRecord(*text);
    }
    if (MillisecondsSince(start) >= SafetyLimitMs()) return std::nullopt;
    Sleep(5);
  }
}

std::optional<RegistryValue> ReadResultValue() {
  RegistryValue value;
  // On the way in this is the room available, on the way out the size of the value. A value that
  // does not fit makes the call fail and so reads as missing.
  value.size = sizeof(value.data);
  // Accepts any type, so that the caller can see when the value is not a REG_DWORD.
  if (RegGetValueW(HKEY_CURRENT_USER, kResultKeyPath, kResultValueName,
                   RRF_RT_ANY, &value.type, &value.data,
                   &value.size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

void WriteResultValue(uint32_t data) {
  RegSetKeyValueW(HKEY_CURRENT_USER, kResultKeyPath, kResultValueName,
                  REG_DWORD, &data, sizeof(data));
}

namespace {

// Opens the key for changing its access list alone, a right its owner keeps even when the list
// grants no writing. A key that does not exist is left so.
void SetKeyAccess(DWORD access) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kResultKeyPath, 0, WRITE_DAC, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  EXPLICIT_ACCESSW entry = {};
  BuildExplicitAccessWithNameW(&entry, const_cast<wchar_t*>(L"EVERYONE"),
                               access, SET_ACCESS, NO_INHERITANCE);
  PACL acl = nullptr;
  // No old list is passed in, so the new one holds this single entry and takes the place of the
  // key's own entries.
  if (SetEntriesInAclW(1, &entry, nullptr, &acl) == ERROR_SUCCESS) {
    SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr,
                    nullptr, acl, nullptr);
    LocalFree(acl);
  }
  RegCloseKey(key);
}

}  // namespace

void DeleteResultKey() {
  // Access comes back first, because a key made read-only would refuse to be deleted.
  SetKeyAccess(KEY_ALL_ACCESS);
  RegDeleteTreeW(HKEY_CURRENT_USER, kResultKeyPath);
}

// The access list is stored with the key and outlasts this process, until DeleteResultKey lifts it
// and removes the key.
void MakeResultKeyReadOnly() { SetKeyAccess(KEY_READ); }

}  // namespace e2e
