// clang-format off
#include "base/windows_support.h"  // First: the other system headers need it.
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "base/blocking_call.h"
#include "base/cmdline/command_line.h"
#include "base/compiler_specific.h"
#include "base/immediate_crash.h"
#include "base/log/check.h"
#include "base/process/launch.h"
#include "base/process/launch_system_calls.h"
#include "base/system_call_seam.h"
#include "base/win/windows_version.h"

namespace base {

// The real calls. Each is a lambda, whose pointer is a constant the
// compiler sees through, as a dllimport function's address is not.
constexpr LaunchSystemCalls kLaunchSystemCalls = {
    .get_environment_strings = [] { return ::GetEnvironmentStringsW(); },
    .free_environment_strings =
        [](wchar_t* block) { return ::FreeEnvironmentStringsW(block); },
    .create_environment_block =
        [](auto... a) { return ::CreateEnvironmentBlock(a...); },
    .initialize_attribute_list =
        [](auto... a) { return ::InitializeProcThreadAttributeList(a...); },
    .update_attribute =
        [](auto... a) { return ::UpdateProcThreadAttribute(a...); },
    .create_process = [](auto... a) { return ::CreateProcessW(a...); },
    .create_process_as_user =
        [](auto... a) { return ::CreateProcessAsUserW(a...); },
    .assign_process_to_job =
        [](auto... a) { return ::AssignProcessToJobObject(a...); },
    .shell_execute = [](auto... a) { return ::ShellExecuteExW(a...); },
    .allow_set_foreground_window =
        [](auto... a) { return ::AllowSetForegroundWindow(a...); },
};

namespace {

// What the programs launch with, and what the tests do.
using DirectCalls = RealCalls<kLaunchSystemCalls>;
using TableCalls = GivenCalls<LaunchSystemCalls>;

static_assert(PROC_THREAD_ATTRIBUTE_HANDLE_LIST == 0x20002);
static_assert(PROC_THREAD_ATTRIBUTE_MITIGATION_POLICY == 0x20007);
static_assert(
    PROCESS_CREATION_MITIGATION_POLICY2_CET_USER_SHADOW_STACKS_ALWAYS_OFF ==
    (uint64_t{1} << 29));

// The start of the command text, kept in the launching frame until the launch
// returns, so that a crash dump taken meanwhile shows what was launched.
class CommandTextForCrashDump {
 public:
  static constexpr size_t kSize = 200;

  explicit CommandTextForCrashDump(std::u16string_view command_text) {
    const size_t length = std::min(command_text.size(), kSize - 1);
    std::copy_n(command_text.data(), length, text_);
    KeepInMemory(text_);
  }
  CommandTextForCrashDump(const CommandTextForCrashDump&) = delete;
  CommandTextForCrashDump& operator=(const CommandTextForCrashDump&) = delete;
  ~CommandTextForCrashDump() { KeepInMemory(text_); }

 private:
  char16_t text_[kSize] = {};
};

// Start-up information with an optional process-thread attribute list, for
// one creation call. It also holds what the attributes and the start-up
// information point to, so that all of it stays alive until that call.
template <typename Calls>
class ExtendedStartupInfo {
 public:
  ExtendedStartupInfo() { info_.StartupInfo.cb = sizeof(info_); }
  ExtendedStartupInfo(const ExtendedStartupInfo&) = delete;
  ExtendedStartupInfo& operator=(const ExtendedStartupInfo&) = delete;
  ~ExtendedStartupInfo() {
    if (info_.lpAttributeList) {
      ::DeleteProcThreadAttributeList(info_.lpAttributeList);
    }
  }

  // Makes an attribute list with room for `count` attributes. Returns false
  // when the system refuses.
  bool InitializeAttributeList(DWORD count) {
    SIZE_T size = 0;
    Calls::table().initialize_attribute_list(nullptr, count, 0, &size);
    if (size == 0) return false;
    auto buffer = std::make_unique_for_overwrite<char[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.get());
    if (!Calls::table().initialize_attribute_list(list, count, 0, &size)) {
      return false;
    }
    buffer_ = std::move(buffer);
    info_.lpAttributeList = list;
    return true;
  }

  // Adds one attribute. `value` must stay alive until the creation call.
  // Not const: it changes the attribute list this object owns.
  // NOLINTNEXTLINE(readability-make-member-function-const)
  bool UpdateAttribute(DWORD_PTR attribute, void* value, size_t size) {
    return Calls::table().update_attribute(info_.lpAttributeList, 0, attribute,
                                           value, size, nullptr, nullptr);
  }

  // Adds the mitigation policy that turns user-mode shadow stacks off.
  bool TurnShadowStacksOff() {
    return UpdateAttribute(PROC_THREAD_ATTRIBUTE_MITIGATION_POLICY,
                           mitigation_policy_, sizeof(mitigation_policy_));
  }

  // Returns true when the creation call must be told about the attributes.
  bool has_attribute_list() const { return info_.lpAttributeList != nullptr; }

  STARTUPINFOW* startup_info() { return &info_.StartupInfo; }
  // The empty desktop name that asks for a blank desktop.
  wchar_t* empty_desktop() { return empty_desktop_; }

 private:
  STARTUPINFOEXW info_ = {};
  std::unique_ptr<char[]> buffer_;
  DWORD64 mitigation_policy_[2] = {
      0, PROCESS_CREATION_MITIGATION_POLICY2_CET_USER_SHADOW_STACKS_ALWAYS_OFF};
  wchar_t empty_desktop_[1] = {};
};

bool ShadowStackPolicyAvailable() {
  return GetOsRelease() >= OsRelease::kWin10_19041;
}

// Returns the length of an environment block up to and including the empty
// text that ends it.
size_t EnvironmentBlockLength(const wchar_t* block) {
  size_t length = 0;
  while (block[length] != L'\0') {
    while (block[length] != L'\0') ++length;
    ++length;
  }
  return length + 1;
}

// Makes the attribute list that `options` needs, if any, with the shadow
// stack policy in it. Returns false when the system refuses.
template <typename Calls>
bool MakeAttributeList(const LaunchOptions& options,
                       ExtendedStartupInfo<Calls>& startup) {
  const bool shadow_stacks_off =
      options.shadow_stacks_off && ShadowStackPolicyAvailable();
  const DWORD attribute_count =
      (options.inherited_handles.empty() ? 0 : 1) + (shadow_stacks_off ? 1 : 0);
  if (attribute_count == 0) return true;
  if (!startup.InitializeAttributeList(attribute_count)) return false;
  return !shadow_stacks_off || startup.TurnShadowStacksOff();
}

// Chooses which handles the child inherits: every inheritable one, none, or
// exactly the listed ones, which it makes inheritable and puts in the
// attribute list. Stores the creation call's inheritance switch in
// `inherit_handles`. Returns false when the list cannot be passed on.
template <typename Calls>
bool ChooseInheritedHandles(const LaunchOptions& options,
                            ExtendedStartupInfo<Calls>& startup,
                            BOOL& inherit_handles) {
  inherit_handles =
      options.handle_inheritance == HandleInheritance::kAllInheritable;
  if (options.inherited_handles.empty()) return true;
  const uint64_t list_size =
      uint64_t{options.inherited_handles.size()} * sizeof(HANDLE);
  if (list_size > std::numeric_limits<uint32_t>::max()) return false;
  for (const HANDLE handle : options.inherited_handles) {
    // A handle that cannot be passed on is a broken precondition.
    if (!::SetHandleInformation(handle, HANDLE_FLAG_INHERIT,
                                HANDLE_FLAG_INHERIT)) {
      SYSTEM_ERROR_CHECK_FAILED();
    }
  }
  if (!startup.UpdateAttribute(
          PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
          const_cast<HANDLE*>(options.inherited_handles.data()),
          static_cast<size_t>(list_size))) {
    return false;
  }
  inherit_handles = TRUE;
  return true;
}

// Fills the start-up information: busy cursor, desktop, show command and
// standard handles.
template <typename Calls>
void FillStartupInfo(const LaunchOptions& options,
                     ExtendedStartupInfo<Calls>& startup) {
  STARTUPINFOW* startup_info = startup.startup_info();
  if (options.suppress_busy_cursor) {
    startup_info->dwFlags |= STARTF_FORCEOFFFEEDBACK;
  }
  if (options.blank_desktop) startup_info->lpDesktop = startup.empty_desktop();
  startup_info->dwFlags |= STARTF_USESHOWWINDOW;
  startup_info->wShowWindow = options.hide_window ? SW_HIDE : SW_SHOWNORMAL;

  if (options.std_input || options.std_output || options.std_error) {
    // Without a handle list the child would otherwise get a mix of given
    // and invalid standard handles.
    if (options.inherited_handles.empty() &&
        !(options.std_input && options.std_output && options.std_error)) {
      ImmediateCrash();
    }
    startup_info->dwFlags |= STARTF_USESTDHANDLES;
    startup_info->hStdInput = options.std_input;
    startup_info->hStdOutput = options.std_output;
    startup_info->hStdError = options.std_error;
  }
}

// Stores in `block` the environment of a child started without a user
// token, or leaves it empty when the child inherits this process's
// environment unchanged (a block is never empty: it ends with an empty
// text). Returns false when this process's environment cannot be read.
template <typename Calls>
bool BuildChildEnvironment(const LaunchOptions& options,
                           std::u16string& block) {
  if (options.start_from_empty_environment) {
    block = BuildEnvironmentBlock({}, options.environment_changes);
  } else if (!options.environment_changes.empty()) {
    // Freed through the same calls that gave it: a test's block is not the
    // system's.
    struct Traits : NullIsEmptyTraits<wchar_t*> {
      static void Close(wchar_t* strings) {
        Calls::table().free_environment_strings(strings);
      }
    };
    const UniqueHandle<Traits> own(Calls::table().get_environment_strings());
    if (!own.IsValid()) return false;
    block = BuildEnvironmentBlock(
        AsUtf16View(own.Get(), EnvironmentBlockLength(own.Get())),
        options.environment_changes);
  }
  return true;
}

// Creates the process, as the user of `options.user_token` with that
// user's environment when a token is given, else with the environment that
// `options` asks for. `command` is the writable copy of the command text
// that the creation call needs. Returns false when the creation fails.
template <typename Calls>
bool CreateWithEnvironment(const wchar_t* application, std::u16string& command,
                           const LaunchOptions& options, BOOL inherit_handles,
                           DWORD flags, ExtendedStartupInfo<Calls>& startup,
                           PROCESS_INFORMATION& created) {
  const wchar_t* current_directory =
      options.working_directory.empty()
          ? nullptr
          : AsWide(options.working_directory.value());
  if (options.user_token) {
    void* block = nullptr;
    if (!Calls::table().create_environment_block(&block, options.user_token,
                                                 FALSE)) {
      return false;
    }
    const UniqueUserEnvironmentBlock environment(block);
    return Calls::table().create_process_as_user(
        options.user_token, application, AsWide(command.data()), nullptr,
        nullptr, inherit_handles, flags | CREATE_UNICODE_ENVIRONMENT,
        environment.Get(), current_directory, startup.startup_info(), &created);
  }
  std::u16string environment;
  if (!BuildChildEnvironment<Calls>(options, environment)) return false;
  if (!environment.empty()) flags |= CREATE_UNICODE_ENVIRONMENT;
  return Calls::table().create_process(
      application, AsWide(command.data()), nullptr, nullptr, inherit_handles,
      flags, environment.empty() ? nullptr : environment.data(),
      current_directory, startup.startup_info(), &created);
}

// Puts the new process into the job of `options`, if one is given. Returns
// false, with the process ended, when it cannot be put there: no child may
// run outside the job it was meant for.
template <typename Calls>
bool AssignToJob(const LaunchOptions& options, ProcessInfoHolder& process) {
  if (!options.job_object ||
      Calls::table().assign_process_to_job(options.job_object,
                                           process.process_handle())) {
    return true;
  }
  Process unassigned(process.TakeProcessHandle());
  // The launch fails either way; a process that outlives this is the
  // system's to end.
  (void)unassigned.Terminate(1, true);
  return false;
}

// Passes this process's permission to bring windows to the foreground on to
// the new process; the system ignores it when this process has none.
template <typename Calls>
void AllowForeground(const ProcessInfoHolder& process) {
  Calls::table().allow_set_foreground_window(
      ProcessIdFromHandle(process.process_handle()));
}

// LaunchElevatedProcess with the calls of `Calls`.
template <typename Calls>
Process LaunchElevated(const CommandLine& command_line, bool hide_window,
                       bool wait_for_exit);

// Starts `command_text`; `application` is the file to run, or null to let
// the system take it from the command text.

template <typename Calls>
Process LaunchWithApplication(const wchar_t* application,
                              std::u16string_view command_text,
                              const LaunchOptions& options) {
  const CommandTextForCrashDump command_for_crash_dump(command_text);

  if (options.run_elevated) {
    return LaunchElevated<Calls>(FromText(command_text), options.hide_window,
                                 options.wait_for_exit);
  }

  ExtendedStartupInfo<Calls> startup;
  BOOL inherit_handles = FALSE;
  if (!MakeAttributeList(options, startup) ||
      !ChooseInheritedHandles(options, startup, inherit_handles)) {
    return Process();
  }
  FillStartupInfo(options, startup);

  DWORD flags = 0;
  if (startup.has_attribute_list()) flags |= EXTENDED_STARTUPINFO_PRESENT;
  if (options.breakaway_from_job) flags |= CREATE_BREAKAWAY_FROM_JOB;

  std::u16string writable_command(command_text);
  PROCESS_INFORMATION created = {};
  if (!CreateWithEnvironment(application, writable_command, options,
                             inherit_handles, flags, startup, created)) {
    return Process();
  }
  ProcessInfoHolder process_info;
  process_info.Set(created);

  if (!AssignToJob<Calls>(options, process_info)) return Process();
  if (options.allow_foreground) AllowForeground<Calls>(process_info);

  if (options.wait_for_exit) {
    ScopedBlockingCall blocking(FROM_HERE);
    ::WaitForSingleObject(process_info.process_handle(), INFINITE);
  }

  return Process(process_info.TakeProcessHandle());
}

template <typename Calls>
Process LaunchCommandLine(const CommandLine& command_line,
                          const LaunchOptions& options) {
  if (options.run_elevated) {
    return LaunchElevated<Calls>(command_line, options.hide_window,
                                 options.wait_for_exit);
  }
  // Named as the application, the program is taken as it is: no search of
  // this program's folder or the path, and no ".exe" added, so the file that
  // starts is the one a caller checked under that name.
  const std::u16string program = command_line.ProgramPath().value();
  return LaunchWithApplication<Calls>(
      program.empty() ? nullptr : AsWide(program), command_line.ToCommandText(),
      options);
}

template <typename Calls>
Process LaunchElevated(const CommandLine& command_line, bool hide_window,
                       bool wait_for_exit) {
  const std::u16string program = command_line.ProgramPath().value();
  const std::u16string parameters = command_line.ArgumentsText();

  SHELLEXECUTEINFOW execute = {};
  execute.cbSize = sizeof(execute);
  execute.fMask = SEE_MASK_NOCLOSEPROCESS;
  execute.hwnd = ::GetActiveWindow();
  execute.lpVerb = L"runas";
  execute.lpFile = AsWide(program);
  execute.lpParameters = AsWide(parameters);
  execute.lpDirectory = nullptr;
  execute.nShow = hide_window ? SW_HIDE : SW_SHOWNORMAL;
  if (!Calls::table().shell_execute(&execute)) return Process();

  if (wait_for_exit && execute.hProcess) {
    ScopedBlockingCall blocking(FROM_HERE);
    ::WaitForSingleObject(execute.hProcess, INFINITE);
  }
  return Process(execute.hProcess);
}

}  // namespace

namespace internal {

Process LaunchProcessWith(const CommandLine& command_line,
                          const LaunchOptions& options,
                          const LaunchSystemCalls& calls) {
  TableCalls::Use(calls);
  return LaunchCommandLine<TableCalls>(command_line, options);
}

Process LaunchProcessWith(std::u16string_view command_text,
                          const LaunchOptions& options,
                          const LaunchSystemCalls& calls) {
  TableCalls::Use(calls);
  return LaunchWithApplication<TableCalls>(nullptr, command_text, options);
}

Process LaunchElevatedProcessWith(const CommandLine& command_line,
                                  bool hide_window, bool wait_for_exit,
                                  const LaunchSystemCalls& calls) {
  TableCalls::Use(calls);
  return LaunchElevated<TableCalls>(command_line, hide_window, wait_for_exit);
}

bool AddsShadowStackPolicy() { return ShadowStackPolicyAvailable(); }

}  // namespace internal

Process LaunchProcess(const CommandLine& command_line,
                      const LaunchOptions& options) {
  return LaunchCommandLine<DirectCalls>(command_line, options);
}

Process LaunchProcess(std::u16string_view command_text,
                      const LaunchOptions& options) {
  return LaunchWithApplication<DirectCalls>(nullptr, command_text, options);
}

Process LaunchElevatedProcess(const CommandLine& command_line, bool hide_window,
                              bool wait_for_exit) {
  return LaunchElevated<DirectCalls>(command_line, hide_window, wait_for_exit);
}

}  // namespace base
