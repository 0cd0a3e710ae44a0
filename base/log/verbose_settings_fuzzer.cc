// Fuzzes the "vmodule" parse, the pattern match and the level choice against
// their definitions. The input is three lines: a "vmodule" value, a "v"
// value and a source file name; the first line is also matched as one
// pattern against the third.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/fuzz_support.h"
#include "base/log/verbose_settings.h"
#include "base/text/parse_int.h"

namespace {

using fuzz_support::Require;

bool IsAsciiWhitespace(char c) {
  return c == '\t' || c == '\v' || c == '\f' || c == ' ' || c == '\n' ||
         c == '\r';
}

// Models ParseVmodule with a moving start index instead of a shrinking view. The bound is
// inclusive so that an empty input or a trailing comma still yields one last, empty piece, which
// is then dropped.
std::vector<base::VerbosePattern> ExpectedPatterns(std::string_view vmodule) {
  std::vector<base::VerbosePattern> patterns;
  size_t start = 0;
  while (start <= vmodule.size()) {
    size_t end = vmodule.find(',', start);
    if (end == vmodule.npos) end = vmodule.size();
    std::string_view piece = vmodule.substr(start, end - start);
    // Must advance before the "continue" below, or an empty piece would be visited forever.
    start = end + 1;
    while (!piece.empty() && IsAsciiWhitespace(piece.front())) {
      piece.remove_prefix(1);
    }
    while (!piece.empty() && IsAsciiWhitespace(piece.back())) {
      piece.remove_suffix(1);
    }
    if (piece.empty()) continue;
    base::VerbosePattern pattern;
    const size_t equals = piece.find('=');
    if (equals != piece.npos) {
      pattern.pattern = std::string(piece.substr(0, equals));
      // Still begins with the first "=", so the loop below strips the whole run: "==4" becomes
      // "4".
      std::string_view level = piece.substr(equals);
      while (!level.empty() && level.front() == '=') level.remove_prefix(1);
      // A level that does not parse counts as 0, as the parser under test
      // takes it; this model only needs some level for every pattern.
      int32_t value = 0;
      (void)base::ParseInt(level, value);
      pattern.level = value;
    }
    for (char c : pattern.pattern) {
      if (c == '/' || c == '\\') pattern.match_path = true;
    }
    patterns.push_back(std::move(pattern));
  }
  return patterns;
}

bool IsSlash(char c) { return c == '/' || c == '\\'; }

// Whole-text match by dynamic programming over (text position, pattern
// position).
bool ExpectedMatch(std::string_view text, std::string_view pattern) {
  // One column more than the text has characters, for the empty rest of the text.
  const size_t columns = text.size() + 1;
  // matches[p * columns + t]: pattern[p..] matches text[t..].
  std::vector<char> matches((pattern.size() + 1) * columns, 0);
  // An ended pattern matches only an ended text, so the other cells of this last row stay 0.
  matches[pattern.size() * columns + text.size()] = 1;
  for (size_t p = pattern.size(); p-- > 0;) {
    // Both loops run downwards because a cell depends on row p + 1 and, for "*", on cell t + 1 of
    // its own row.
    for (size_t t = columns; t-- > 0;) {
      bool result;
      const char unit = pattern[p];
      if (unit == '*') {
        // A "*" either stops here, leaving the text to the next pattern position, or takes one
        // character and stays in force.
        result = matches[(p + 1) * columns + t] ||
                 (t < text.size() && matches[p * columns + t + 1]);
      } else if (t == text.size()) {
        result = false;
      } else {
        const bool one =
            unit == '?' || (IsSlash(unit) ? IsSlash(text[t]) : text[t] == unit);
        result = one && matches[(p + 1) * columns + t + 1];
      }
      matches[p * columns + t] = result;
    }
  }
  return matches[0];
}

std::string_view ExpectedModule(std::string_view file) {
  const size_t slash = file.find_last_of("/\\");
  if (slash != file.npos) file.remove_prefix(slash + 1);
  const size_t dot = file.rfind('.');
  if (dot != file.npos) file = file.substr(0, dot);
  if (file.ends_with("-inl")) file.remove_suffix(4);
  return file;
}

// The same saturation as in the code under test, reached by a special case instead of a wider
// type.
int32_t Negated(int32_t level) {
  return level == INT32_MIN ? INT32_MAX : -level;
}

// Bounds the match table, which has a cell for each pair of positions: 512 by 512 characters need
// 513 * 513 = 263169 cells.
constexpr size_t kMaxModelSize = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\n');
  // Without a newline, first is npos and the whole input is the "vmodule" value; the other two
  // stay empty.
  const std::string_view vmodule = input.substr(0, first);
  std::string_view v;
  std::string_view file;
  if (first != input.npos) {
    const size_t second = input.find('\n', first + 1);
    v = input.substr(first + 1,
                     second == input.npos ? input.npos : second - first - 1);
    // Takes all that remains, so a file name may itself contain newlines.
    if (second != input.npos) file = input.substr(second + 1);
  }

  const std::vector<base::VerbosePattern> patterns =
      base::ParseVmodule(vmodule);
  Require(patterns == ExpectedPatterns(vmodule));
  Require(base::ModuleNameOfFile(file) == ExpectedModule(file));

  const bool modelled = file.size() <= kMaxModelSize;
  if (modelled && vmodule.size() <= kMaxModelSize) {
    Require(base::MatchVerbosePattern(file, vmodule) ==
            ExpectedMatch(file, vmodule));
  }

  // Derives a start level from -3 to 3 from the input size, covering both signs: size 10 gives 10
  // % 7 - 3 = 0.
  int32_t min_log_level = static_cast<int32_t>(size % 7) - 3;
  const int32_t initial_level = min_log_level;
  base::VerboseSettings settings(vmodule, v, min_log_level);
  Require(settings.patterns() == patterns);
  // Construction must leave the caller's level alone; only ApplyMinimumLevel may write it.
  Require(min_log_level == initial_level);
  settings.ApplyMinimumLevel();
  int32_t v_level = 0;
  // ParseInt is shared with the code under test, so this checks what is done with its result, not
  // the parsing itself.
  if (!v.empty() && base::ParseInt(v, v_level)) {
    Require(min_log_level == Negated(v_level));
  } else {
    Require(min_log_level == initial_level);
  }
  if (!modelled) return 0;
  // Read after ApplyMinimumLevel, so the fallback reflects an applied "v" value.
  int expected = Negated(min_log_level);
  const std::string_view module = ExpectedModule(file);
  for (const base::VerbosePattern& pattern : patterns) {
    // A pattern too long to model might be the first match, which leaves the expected level
    // unknown. An earlier match has already left the loop.
    if (pattern.pattern.size() > kMaxModelSize) return 0;
    if (ExpectedMatch(pattern.match_path ? file : module, pattern.pattern)) {
      expected = pattern.level;
      break;
    }
  }
  Require(settings.GetVerboseLevel(file) == expected);
  return 0;
}
