/*
 * Copies the system's command text unsplit and unchanged; a null result trips the CHECK.
 */
#include "base/windows_support.h"

#include <string>

#include "base/cmdline/process_command_text.h"
#include "base/immediate_crash.h"

namespace base {

std::u16string ProcessCommandText() {
  const wchar_t* text = ::GetCommandLineW();
  CHECK(text != nullptr);
  return std::u16string(AsUtf16View(text));
}

}  // namespace base
