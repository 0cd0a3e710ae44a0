/*
 * Turns the two verbosity switches into a verbose level for a source file. The constructor parses
 * both texts once; a lookup then walks the parsed patterns in switch order and, when none matches,
 * falls back to the minimum level, read through a reference at that moment. Verbose and minimum
 * levels are negatives of each other, so values crossing between them go through NegatedLevel. The
 * referenced integer must outlive the settings object.
 */
#include "base/log/verbose_settings.h"

#include <algorithm>

#include "base/text/parse_int.h"
#include "base/text/trim.h"

namespace base {
namespace {

bool IsSlash(char c) { return c == '/' || c == '\\'; }

bool CharactersMatch(char text, char pattern) {
  return IsSlash(pattern) ? IsSlash(text) : text == pattern;
}

// Works in 64 bits because -INT32_MIN does not fit in 32: 2147483648 is clamped to 2147483647.
int32_t NegatedLevel(int32_t level) {
  int64_t negated = -static_cast<int64_t>(level);
  return static_cast<int32_t>(
      std::clamp<int64_t>(negated, INT32_MIN, INT32_MAX));
}

}  // namespace

std::vector<VerbosePattern> ParseVmodule(std::string_view vmodule) {
  std::vector<VerbosePattern> patterns;
  while (true) {
    size_t comma = vmodule.find(',');
    std::string_view piece =
        TrimCharacters(vmodule.substr(0, comma), kAsciiWhitespace, kTrimBoth);
    if (!piece.empty()) {
      VerbosePattern pattern;
      size_t equals = piece.find('=');
      if (equals != std::string_view::npos) {
        pattern.pattern = std::string(piece.substr(0, equals));
        // For "baz==4", equals is 3 and level_start is 5. When nothing but "=" follows, the search
        // gives npos, which substr would answer by throwing, hence the empty level text.
        size_t level_start = piece.find_first_not_of('=', equals);
        std::string_view level_text = level_start == std::string_view::npos
                                          ? std::string_view()
                                          : piece.substr(level_start);
        // The value is kept even when parsing stops early: "3x" is 3, so
        // the answer changes nothing.
        (void)ParseInt(level_text, pattern.level);
      }
      pattern.match_path =
          pattern.pattern.find_first_of("/\\") != std::string::npos;
      patterns.push_back(std::move(pattern));
    }
    if (comma == std::string_view::npos) break;
    vmodule.remove_prefix(comma + 1);
  }
  return patterns;
}

VerboseSettings::VerboseSettings(std::string_view vmodule, std::string_view v,
                                 int32_t& min_log_level)
    : patterns_(ParseVmodule(vmodule)), min_log_level_(min_log_level) {
  int32_t level = 0;
  // Here a partial parse counts as failure: "2x" sets no level.
  if (!v.empty() && ParseInt(v, level)) {
    has_v_level_ = true;
    v_level_ = level;
  }
}

void VerboseSettings::ApplyMinimumLevel() {
  if (has_v_level_) min_log_level_ = NegatedLevel(v_level_);
}

int VerboseSettings::GetVerboseLevel(std::string_view file) const {
  if (!patterns_.empty()) {
    std::string_view module = ModuleNameOfFile(file);
    for (const VerbosePattern& pattern : patterns_) {
      if (MatchVerbosePattern(pattern.match_path ? file : module,
                              pattern.pattern)) {
        return pattern.level;
      }
    }
  }
  return NegatedLevel(min_log_level_);
}

std::string_view ModuleNameOfFile(std::string_view file) {
  size_t separator = file.find_last_of("/\\");
  std::string_view module =
      separator == std::string_view::npos ? file : file.substr(separator + 1);
  // The directory is already cut off, so a dot in a directory name is not taken for an extension.
  size_t dot = module.rfind('.');
  if (dot != std::string_view::npos) module = module.substr(0, dot);
  constexpr std::string_view kInlineSuffix = "-inl";
  if (module.ends_with(kInlineSuffix)) {
    module.remove_suffix(kInlineSuffix.size());
  }
  return module;
}

bool MatchVerbosePattern(std::string_view text, std::string_view pattern) {
  // Greedy matching that returns to the last "*" on a mismatch; linear in
  // practice and never worse than text size times pattern size.
  size_t t = 0;
  size_t p = 0;
  size_t star = std::string_view::npos;
  size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || CharactersMatch(text[t], pattern[p]))) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The last "*" takes one more character and matching resumes behind it. With "abcbd" and
      // "a*bd", "c" fails against "d", so the star grows over "b", then "c", and "bd" fits.
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over here means the text was too short.
  return p == pattern.size();
}

}  // namespace base
