/*
 * Implements path operations as edits on a copy of the UTF-16 text, so the path they are called on
 * stays unchanged. DirName, BaseName and Append first trim through DropTrailingSeparators and so
 * agree on where a path ends. Components peels names off the end by pairing BaseName with DirName
 * until DirName changes nothing, and HasParentReference inspects the resulting pieces.
 */
#include "base/files/file_path.h"

#include <algorithm>

#include "base/text/ascii.h"
#include "base/text/utf.h"

namespace base {
namespace {

constexpr char16_t kSeparator = u'\\';
constexpr std::u16string_view kCurrentDirectory = u".";
constexpr std::u16string_view kParentReference = u"..";

// Returns `text` up to its first NUL code unit.
std::u16string_view UpToNul(std::u16string_view text) {
  return text.substr(0, text.find(u'\0'));
}

bool IsExactlyDrive(std::u16string_view text) {
  return text.size() == 2 && DriveLetterEnd(text).has_value();
}

// Removes trailing separators but keeps a root: "\", "C:\", and the
// two-separator roots "\\" and "C:\\" stay as they are, while three or more
// bare separators shrink to one.
void DropTrailingSeparators(std::u16string& text) {
  // The first `start` code units are kept whatever they are: drive, colon and one more, or just
  // one without a drive.
  const size_t start = DriveLetterEnd(text) ? 3 : 1;
  std::optional<size_t> last_dropped;
  for (size_t pos = text.size(); pos > start && IsSeparator(text[pos - 1]);
       --pos) {
    // Only the separator right after the kept part needs care. In "\\" it follows another
    // separator and nothing was dropped before it, so both stay; in "\\\" the drop at 3 equals
    // start + 2, so it goes too and one remains. In "C:a\" the unit before it is "a", so it is
    // dropped.
    if (pos != start + 1 || last_dropped == start + 2 ||
        !IsSeparator(text[start - 1])) {
      text.resize(pos - 1);
      last_dropped = pos;
    }
  }
}

size_t LastSeparator(std::u16string_view text) {
  return text.find_last_of(u"\\/");
}

// Returns true for the dots-and-blanks components that the file system
// treats as a parent reference.
bool IsParentReferenceComponent(std::u16string_view component) {
  const bool only_dots_and_blanks =
      std::all_of(component.begin(), component.end(), [](char16_t unit) {
        return unit == u'.' || unit == u' ' || unit == u'\n' || unit == u'\r' ||
               unit == u'\t';
      });
  // Two dots must be adjacent: "..." and " .." count, ". ." does not.
  return only_dots_and_blanks &&
         component.find(kParentReference) != std::u16string_view::npos;
}

}  // namespace

std::optional<size_t> DriveLetterEnd(std::u16string_view text) {
  if (text.size() >= 2 && text[1] == u':' &&
      ((text[0] >= u'A' && text[0] <= u'Z') ||
       (text[0] >= u'a' && text[0] <= u'z'))) {
    return 1;
  }
  return std::nullopt;
}

FilePath::FilePath(std::u16string_view text) : value_(UpToNul(text)) {}

bool FilePath::operator==(const FilePath& other) const {
  // Only when both texts have a drive is the letter's case ignored; the rest must match exactly,
  // so "C:\A" differs from "c:\a".
  if (DriveLetterEnd(value_) && DriveLetterEnd(other.value_)) {
    return AsciiLowerUnit(value_[0]) == AsciiLowerUnit(other.value_[0]) &&
           std::u16string_view(value_).substr(2) ==
               std::u16string_view(other.value_).substr(2);
  }
  return value_ == other.value_;
}

FilePath FilePath::DirName() const {
  FilePath result(*this);
  std::u16string& text = result.value_;
  DropTrailingSeparators(text);
  const size_t separator = LastSeparator(text);
  if (separator != std::u16string::npos) {
    // The separator is kept at first so that the second trim can tell a root from a name: "C:\a"
    // becomes "C:\" and stays, "C:\a\b" becomes "C:\a\" and then "C:\a".
    text.resize(separator + 1);
    DropTrailingSeparators(text);
    return result;
  }
  if (DriveLetterEnd(text)) {
    text.resize(2);
    return result;
  }
  return FilePath(kCurrentDirectory);
}

FilePath FilePath::BaseName() const {
  FilePath result(*this);
  std::u16string& text = result.value_;
  DropTrailingSeparators(text);
  // The drive goes first, so "C:x" gives "x" and "C:" gives an empty name.
  if (DriveLetterEnd(text)) text.erase(0, 2);
  const size_t separator = LastSeparator(text);
  // A separator still at the end after trimming means that only a root is left, which is returned
  // whole.
  if (separator != std::u16string::npos && separator + 1 != text.size()) {
    text.erase(0, separator + 1);
  }
  return result;
}

FilePath FilePath::Append(std::u16string_view component) const {
  const std::u16string_view appended = UpToNul(component);
  if (value_ == kCurrentDirectory && !appended.empty()) {
    return FilePath(appended);
  }
  FilePath result(*this);
  std::u16string& text = result.value_;
  DropTrailingSeparators(text);
  // No separator follows an empty path or a bare drive, since it would turn a relative path into a
  // rooted one: "C:" and "b" make "C:b".
  if (!appended.empty() && !text.empty() && !IsSeparator(text.back()) &&
      !IsExactlyDrive(text)) {
    text.push_back(kSeparator);
  }
  text.append(appended);
  return result;
}

FilePath FilePath::Append(const FilePath& component) const {
  return Append(std::u16string_view(component.value_));
}

FilePath FilePath::WithoutTrailingSeparators() const {
  FilePath result(*this);
  DropTrailingSeparators(result.value_);
  return result;
}

std::vector<std::u16string> FilePath::Components() const {
  std::vector<std::u16string> components;
  if (empty()) return components;

  FilePath current(*this);
  // For "C:\a\b" this collects "b" and "a", then stops at "C:\", which is its own DirName.
  for (FilePath parent = current.DirName(); current != parent;
       parent = current.DirName()) {
    FilePath base = current.BaseName();
    const std::u16string& base_text = base.value();
    // A base of separators alone is the root, added after the loop; without this test "\\\" would
    // list it twice.
    if (std::any_of(base_text.begin(), base_text.end(),
                    [](char16_t unit) { return !IsSeparator(unit); })) {
      components.push_back(base_text);
    }
    current = std::move(parent);
  }

  FilePath root = current.BaseName();
  if (!root.empty() && root.value() != kCurrentDirectory) {
    components.push_back(root.value());
  }
  FilePath drive = current.DirName();
  if (DriveLetterEnd(drive.value())) {
    // DirName of "C:\" is "C:\" itself, so only its first two units are the drive.
    components.push_back(drive.value().substr(0, 2));
  }
  std::reverse(components.begin(), components.end());
  return components;
}

bool FilePath::HasParentReference() const {
  // Without ".." anywhere in the text no component can hold it, so the split is skipped.
  if (value_.find(kParentReference) == std::u16string::npos) return false;
  const std::vector<std::u16string> components = Components();
  return std::any_of(components.begin(), components.end(),
                     [](const std::u16string& component) {
                       return IsParentReferenceComponent(component);
                     });
}

bool FilePath::IsAbsolute() const {
  if (value_.size() < 2) return false;
  if (DriveLetterEnd(value_)) {
    // "C:" and "C:x" depend on the drive's current directory and are not absolute.
    return value_.size() > 2 && IsSeparator(value_[2]);
  }
  return IsSeparator(value_[0]) && IsSeparator(value_[1]);
}

std::string FilePath::AsUtf8() const { return WideToUtf8(value_); }

}  // namespace base
