// Starts one of the programs the way the shell would, for the demo: as if
// from a shortcut (STARTF_TITLEISLINKNAME with the shortcut's path as the
// title) or under an application identifier (STARTF_TITLEISAPPID), then
// prints its exit code, what the stand-in browser received, and the
// launcher's registry value.
//
//   demo_starter shortcut|app-id TITLE PROGRAM [ARGUMENTS...]

#include "base/windows_support.h"

#include <cstdio>
#include <optional>
#include <string>

#include "tests/e2e_support_win.h"
#include "tests/stand_in_record.h"

namespace {

// Writes straight to the handle, past the C runtime, so the UTF-8 bytes arrive without newline
// translation.
void Print(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(),
            static_cast<DWORD>(text.size()), &written, nullptr);
}

// Uses the same escaping as the received fields, so texts given and texts received print in one
// form.
std::string Utf8(const std::wstring& text) {
  return stand_in::EscapeField(e2e::ToUtf16(text));
}

// Eight digits show crash codes in their usual form, such as 0xC0000005; 2 becomes 0x00000002. The
// ten characters and the NUL fit the buffer.
std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX",
                static_cast<unsigned long>(value));
  return text;
}

std::string ResultValueText() {
  const std::optional<e2e::RegistryValue> value = e2e::ReadResultValue();
  if (!value) return "(not there)";
  return std::to_string(value->data) +
         (value->type == REG_DWORD ? " (REG_DWORD)" : " (another type)");
}

}  // namespace

// Returns 2 for wrong usage and 1 when the program cannot be started. Otherwise it returns 0,
// whatever the program's own exit code, which is just printed.
int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    Print("usage: demo_starter shortcut|app-id TITLE PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  SetConsoleOutputCP(CP_UTF8);
  const std::wstring mode = argv[1];
  e2e::Start start;
  // Any mode other than "shortcut" counts as an application identifier.
  start.startup_flags =
      mode == L"shortcut" ? STARTF_TITLEISLINKNAME : STARTF_TITLEISAPPID;
  start.title = argv[2];
  start.program = argv[3];
  start.command_text = L"\"" + start.program + L"\"";
  for (int i = 4; i < argc; ++i) {
    // The quotes keep an argument with spaces together as one item: a b is passed as "a b".
    start.command_text += L" \"" + std::wstring(argv[i]) + L"\"";
  }
  // Without a backslash npos + 1 wraps to 0 and the name is the whole text.
  const std::wstring name =
      start.program.substr(start.program.find_last_of(L'\\') + 1);
  // Wherever the browser is, it writes its record here.
  wchar_t temp[MAX_PATH + 1];
  // GetTempPathW fills the buffer before the string is built from it, and its result ends in a
  // backslash, so the file name can follow directly.
  const std::wstring record =
      std::wstring(temp, GetTempPathW(MAX_PATH + 1, temp)) +
      L"orvex_demo.received";
  // Must be set before the program starts, since a new process gets a copy of its parent's
  // environment.
  SetEnvironmentVariableW(stand_in::kRecordPathVariable, record.c_str());

  Print("== " + Utf8(name) +
        (mode == L"shortcut" ? ", as if from the shortcut "
                             : ", under the app id ") +
        Utf8(*start.title) + "\n");
  Print("command text given: " + Utf8(start.command_text) + "\n");
  const bool launcher = name == L"orvex_pwa_launcher.exe";
  // Read before the run, because the launcher changes the value.
  if (launcher) Print("PWALauncherResult before: " + ResultValueText() + "\n");

  const e2e::Outcome outcome = e2e::RunProgram(start, record);
  if (!outcome.created) {
    Print("could not start it: error " + std::to_string(outcome.create_error) +
          "\n");
    return 1;
  }
  Print("exit code: " + Hex(outcome.exit_code) + "\n");
  // The count includes the program itself, so a total of 2 means that it started one process.
  Print("processes it started: " + std::to_string(outcome.processes - 1) +
        "\n");
  if (outcome.record) {
    Print("the stand-in browser received:\n");
    Print("  command text:      " +
          stand_in::EscapeField(outcome.record->command_text) + "\n");
    for (size_t i = 0; i < outcome.record->arguments.size(); ++i) {
      Print("  item " + std::to_string(i) + ":            " +
            stand_in::EscapeField(outcome.record->arguments[i]) + "\n");
    }
    Print("  current directory: " +
          stand_in::EscapeField(outcome.record->current_directory) + "\n");
  } else {
    Print("the stand-in browser was not started\n");
  }
  if (launcher) Print("PWALauncherResult after:  " + ResultValueText() + "\n");
  if (!outcome.standard_error.empty()) {
    Print("standard error: " + outcome.standard_error + "\n");
  }
  Print("\n");
  return 0;
}
