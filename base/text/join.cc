#include "base/text/join.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/immediate_crash.h"

namespace base {
namespace {

// Returns the total length of the pieces; a total no text can hold stops the
// process.
size_t TotalLength(size_t start,
                   std::initializer_list<std::u16string_view> pieces) {
  const size_t limit = std::u16string().max_size();
  size_t total = start;
  for (std::u16string_view piece : pieces) {
    CHECK(piece.size() <= limit - total);
    total += piece.size();
  }
  return total;
}

void CopyPieces(std::u16string& text,
                std::initializer_list<std::u16string_view> pieces) {
  for (std::u16string_view piece : pieces) text.append(piece);
}

}  // namespace

std::u16string JoinTexts(std::initializer_list<std::u16string_view> pieces) {
  std::u16string text;
  text.reserve(TotalLength(0, pieces));
  CopyPieces(text, pieces);
  return text;
}

void AppendTexts(std::u16string& text,
                 std::initializer_list<std::u16string_view> pieces) {
  // A piece viewing the text's own storage would dangle once room is made.
  // Pointers into different objects are compared through std::less, which
  // gives a total order.
  const char16_t* storage_begin = text.data();
  const char16_t* storage_end = text.data() + text.capacity();
  std::less<const char16_t*> before;
  for (std::u16string_view piece : pieces) {
    if (piece.empty()) continue;
    const char16_t* piece_begin = piece.data();
    const char16_t* piece_end = piece.data() + piece.size();
    CHECK(!before(piece_begin, storage_end) ||
          !before(storage_begin, piece_end));
  }
  text.reserve(TotalLength(text.size(), pieces));
  CopyPieces(text, pieces);
}

}  // namespace base
