#ifndef BASE_PROCESS_ENVIRONMENT_BLOCK_H_
#define BASE_PROCESS_ENVIRONMENT_BLOCK_H_

#include <map>
#include <string>
#include <string_view>

namespace base {

// Environment variables to set in a new process, by name, ordered by the
// names' UTF-16 code units. An empty value removes the variable.
using EnvironmentMap = std::map<std::u16string, std::u16string>;

// Returns the environment block for a new process: `base_block` (texts
// "name=value", each ending in a NUL, up to an empty text or the end of the
// view) without the texts whose name is a key of `changes`, then every
// change with a non-empty value as "name=value" and a NUL, in key order,
// then one more NUL. A NUL inside a changed name or value ends the process.
std::u16string BuildEnvironmentBlock(std::u16string_view base_block,
                                     const EnvironmentMap& changes);

}  // namespace base

#endif  // BASE_PROCESS_ENVIRONMENT_BLOCK_H_
