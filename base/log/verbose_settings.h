#ifndef BASE_LOG_VERBOSE_SETTINGS_H_
#define BASE_LOG_VERBOSE_SETTINGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// One piece of the "vmodule" switch: "pattern=level".
struct VerbosePattern {
  std::string pattern;
  int32_t level = 0;
  // True when the pattern holds a slash or a backslash: it is then matched
  // against the whole file path instead of the module name.
  bool match_path = false;

  bool operator==(const VerbosePattern&) const = default;
};

// The verbose levels chosen by the "v" and "vmodule" switches.
class VerboseSettings {
 public:
  // Parses `vmodule` (comma-separated "pattern=level" pieces) and `v` (a
  // whole number n that makes the minimum level -n). `min_log_level` is the
  // minimum level that the settings read and, through
  // ApplyMinimumLevel(), write.
  VerboseSettings(std::string_view vmodule, std::string_view v,
                  int32_t& min_log_level);
  VerboseSettings(const VerboseSettings&) = delete;
  VerboseSettings& operator=(const VerboseSettings&) = delete;

  // Writes the minimum level that the "v" value asked for, if it was a
  // whole number; otherwise leaves the minimum level unchanged.
  void ApplyMinimumLevel();

  // Returns the verbose level for the source file `file`: the level of the
  // first pattern that matches, else the negated minimum level.
  int GetVerboseLevel(std::string_view file) const;

  const std::vector<VerbosePattern>& patterns() const { return patterns_; }

 private:
  std::vector<VerbosePattern> patterns_;
  bool has_v_level_ = false;
  int32_t v_level_ = 0;
  int32_t& min_log_level_;
};

// Returns the patterns of a "vmodule" value, in order.
std::vector<VerbosePattern> ParseVmodule(std::string_view vmodule);

// Returns the module name of a source file: the base name (after the last
// slash or backslash) cut at its last "." and without a trailing "-inl".
std::string_view ModuleNameOfFile(std::string_view file);

// Returns true when the whole `text` matches the whole `pattern`: "*" is any
// run of characters, "?" one character, a slash or backslash either
// separator, every other character itself (case matters).
bool MatchVerbosePattern(std::string_view text, std::string_view pattern);

}  // namespace base

#endif  // BASE_LOG_VERBOSE_SETTINGS_H_
