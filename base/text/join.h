#ifndef BASE_TEXT_JOIN_H_
#define BASE_TEXT_JOIN_H_

#include <initializer_list>
#include <string>
#include <string_view>

namespace base {

// Returns the pieces one after another. Room is made once.
std::u16string JoinTexts(std::initializer_list<std::u16string_view> pieces);

// Appends the pieces to `text` in order, making room once. A piece must not
// lie inside `text`'s own storage.
void AppendTexts(std::u16string& text,
                 std::initializer_list<std::u16string_view> pieces);

}  // namespace base

#endif  // BASE_TEXT_JOIN_H_
