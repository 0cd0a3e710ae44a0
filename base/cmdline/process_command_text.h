#ifndef BASE_CMDLINE_PROCESS_COMMAND_TEXT_H_
#define BASE_CMDLINE_PROCESS_COMMAND_TEXT_H_

#include <string>

namespace base {

// Returns the process's own command text as the system handed it over. On a
// host without one, the process's items quoted into one text.
std::u16string ProcessCommandText();

}  // namespace base

#endif  // BASE_CMDLINE_PROCESS_COMMAND_TEXT_H_
