#ifndef BASE_CMDLINE_RANDOM_COMMAND_TEXT_FOR_TEST_H_
#define BASE_CMDLINE_RANDOM_COMMAND_TEXT_FOR_TEST_H_

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace base {

// Deterministic random items and command texts for property tests, made of
// the pieces that matter to quoting and splitting: blanks, tabs, double
// quotes, backslash runs, "=", the switch prefixes, "--", empty items,
// non-ASCII text, lone surrogates, and the forms of the single-argument
// switch inside other text.
class RandomCommandText {
 public:
  explicit RandomCommandText(uint64_t seed) : engine_(seed) {}

  // Returns a number in [0, bound).
  uint32_t Below(uint32_t bound);
  // Returns true with the given chance in percent.
  bool Chance(uint32_t percent) { return Below(100) < percent; }

  // Returns one item; it may be empty, look like a switch (with any of the
  // three prefixes), be the terminator or name "single-argument".
  std::u16string Item();
  // Returns a program path: never empty, no double quote, no white space at
  // either end, and at most one form of the single-argument switch (as
  // a folder name).
  std::u16string Program();
  // Returns a command text: a program (sometimes quoted, sometimes after
  // leading blanks) and items written loosely, with quoted runs, unbalanced
  // quotes and escapes, so that it covers what a splitter meets.
  std::u16string CommandText();

 private:
  void AppendFragment(std::u16string& text);
  std::mt19937_64 engine_;
};

}  // namespace base

#endif  // BASE_CMDLINE_RANDOM_COMMAND_TEXT_FOR_TEST_H_
