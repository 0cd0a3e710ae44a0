#ifndef BASE_PROCESS_LAUNCH_SYSTEM_CALLS_H_
#define BASE_PROCESS_LAUNCH_SYSTEM_CALLS_H_

#if !defined(_WIN32)
#error "base/process/launch_system_calls.h is for Windows code only"
#endif

#include "base/windows_support.h"

#include <string_view>

#include "base/process/launch.h"

struct _SHELLEXECUTEINFOW;

namespace base {

class CommandLine;

// The system calls of a launch that can fail, as pointers, so that tests
// can make each of them fail. The launch code is a template over its calls:
// the functions of launch.h instantiate it with direct calls, which cost the
// programs nothing, and the functions below with this table.
struct LaunchSystemCalls {
  wchar_t* (*get_environment_strings)();
  BOOL (*free_environment_strings)(wchar_t* block);
  BOOL (*create_environment_block)(void** block, HANDLE token, BOOL inherit);
  BOOL(*initialize_attribute_list)
  (LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD count, DWORD flags, SIZE_T* size);
  BOOL(*update_attribute)
  (LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD flags, DWORD_PTR attribute,
   void* value, SIZE_T size, void* previous_value, SIZE_T* return_size);
  BOOL(*create_process)
  (const wchar_t* application, wchar_t* command,
   SECURITY_ATTRIBUTES* process_attributes,
   SECURITY_ATTRIBUTES* thread_attributes, BOOL inherit_handles, DWORD flags,
   void* environment, const wchar_t* current_directory,
   STARTUPINFOW* startup_info, PROCESS_INFORMATION* created);
  BOOL(*create_process_as_user)
  (HANDLE token, const wchar_t* application, wchar_t* command,
   SECURITY_ATTRIBUTES* process_attributes,
   SECURITY_ATTRIBUTES* thread_attributes, BOOL inherit_handles, DWORD flags,
   void* environment, const wchar_t* current_directory,
   STARTUPINFOW* startup_info, PROCESS_INFORMATION* created);
  BOOL (*assign_process_to_job)(HANDLE job, HANDLE process);
  BOOL (*shell_execute)(_SHELLEXECUTEINFOW* execute);
  BOOL (*allow_set_foreground_window)(DWORD process_id);
};

// The real calls, through pointers; the launches of launch.h make them
// directly.
extern const LaunchSystemCalls kLaunchSystemCalls;

namespace internal {

// LaunchProcess and LaunchElevatedProcess of launch.h, making their system
// calls through `calls`. For tests, one call at a time.
Process LaunchProcessWith(const CommandLine& command_line,
                          const LaunchOptions& options,
                          const LaunchSystemCalls& calls);
Process LaunchProcessWith(std::u16string_view command_text,
                          const LaunchOptions& options,
                          const LaunchSystemCalls& calls);
Process LaunchElevatedProcessWith(const CommandLine& command_line,
                                  bool hide_window, bool wait_for_exit,
                                  const LaunchSystemCalls& calls);

}  // namespace internal
}  // namespace base

#endif  // BASE_PROCESS_LAUNCH_SYSTEM_CALLS_H_
