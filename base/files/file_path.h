#ifndef BASE_FILES_FILE_PATH_H_
#define BASE_FILES_FILE_PATH_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Returns true for the two path separators, backslash and slash.
constexpr bool IsSeparator(char16_t unit) {
  return unit == u'\\' || unit == u'/';
}

// Returns 1 (the index of the colon) when `text` begins with an ASCII drive
// letter and a colon, and nothing otherwise.
std::optional<size_t> DriveLetterEnd(std::u16string_view text);

// A Windows file-system path as UTF-16 text. Every operation is textual: no
// file system is touched and nothing is normalised.
class FilePath {
 public:
  FilePath() = default;
  // Keeps `text` up to its first NUL code unit.
  explicit FilePath(std::u16string_view text);

  FilePath(const FilePath&) = default;
  FilePath(FilePath&&) noexcept = default;
  FilePath& operator=(const FilePath&) = default;
  FilePath& operator=(FilePath&&) noexcept = default;

  const std::u16string& value() const { return value_; }
  bool empty() const { return value_.empty(); }

  // Equal texts, except that a leading drive letter compares without case.
  bool operator==(const FilePath& other) const;
  bool operator!=(const FilePath& other) const { return !(*this == other); }

  // Returns the path without its last component; "." or a bare drive when
  // nothing is left, never empty.
  FilePath DirName() const;
  // Returns the last component.
  FilePath BaseName() const;
  // Returns the path joined with `component` by one backslash where needed.
  FilePath Append(std::u16string_view component) const;
  FilePath Append(const FilePath& component) const;
  // Returns a copy without trailing separators; a root keeps its own.
  FilePath WithoutTrailingSeparators() const;

  // Returns the drive, the root and the components, from first to last.
  std::vector<std::u16string> Components() const;
  // Returns true when a component refers to the parent directory.
  bool HasParentReference() const;
  // Returns true for a drive-rooted or double-separator path.
  bool IsAbsolute() const;
  // Returns the value as UTF-8.
  std::string AsUtf8() const;

 private:
  std::u16string value_;
};

}  // namespace base

#endif  // BASE_FILES_FILE_PATH_H_
