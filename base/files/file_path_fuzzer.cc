// Fuzzes the textual path operations against the relations that the path
// rules imply.
//
// The input is one text (bytes below 0x80 are themselves; a byte from 0x80
// on takes the next byte along and makes one arbitrary code unit): the path,
// then, after the first "|", a component to append.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/file_path.h"
#include "base/fuzz_support.h"
#include "base/text/utf.h"

namespace {

using fuzz_support::DecodeWideInput;
using fuzz_support::Require;

using base::FilePath;
using base::IsSeparator;

bool HasDrive(std::u16string_view text) {
  return text.size() >= 2 && text[1] == u':' &&
         ((text[0] >= u'A' && text[0] <= u'Z') ||
          (text[0] >= u'a' && text[0] <= u'z'));
}

size_t SeparatorRun(std::u16string_view text, size_t from) {
  size_t end = from;
  while (end < text.size() && IsSeparator(text[end])) ++end;
  return end - from;
}

bool EndsWithSeparator(std::u16string_view text) {
  return !text.empty() && IsSeparator(text.back());
}

// DirName never gives an empty path and, applied again and again, stops at
// a root that the path begins with: "." for a relative path without a drive;
// otherwise the drive and the leading separators, two of them only when
// there are exactly two.
void CheckDirNameChain(const FilePath& path) {
  const std::u16string& text = path.value();
  FilePath current = path;
  size_t steps = 0;
  while (true) {
    const FilePath parent = current.DirName();
    Require(!parent.empty());
    Require(parent.value() == u"." ||
            current.value().starts_with(parent.value()));
    if (parent.value() == current.value()) break;
    Require(++steps <= text.size() + 2);
    current = parent;
  }
  const size_t drive = HasDrive(text) ? 2 : 0;
  const size_t run = SeparatorRun(text, drive);
  std::u16string root(text.substr(0, drive + (run == 2 ? 2 : run > 0 ? 1 : 0)));
  if (root.empty()) root = u".";
  Require(current.value() == root);
}

// The base name is the end of the path without its trailing separators, and
// the directory joined with it names the same place again.
void CheckSplitAndJoin(const FilePath& path) {
  const FilePath trimmed = path.WithoutTrailingSeparators();
  Require(path.value().starts_with(trimmed.value()));
  Require(trimmed.WithoutTrailingSeparators().value() == trimmed.value());
  const FilePath base_name = path.BaseName();
  const FilePath dir_name = path.DirName();
  Require(trimmed.value().ends_with(base_name.value()));
  if (trimmed.empty() || EndsWithSeparator(trimmed.value())) return;
  for (char16_t unit : base_name.value()) Require(!IsSeparator(unit));
  if (base_name.empty()) return;  // A bare drive.
  // Appended to ".", a base name such as "a:x" would begin with a drive.
  if (dir_name.value() == u"." && HasDrive(base_name.value())) return;

  const FilePath joined = dir_name.Append(base_name);
  Require(joined.BaseName().value() == base_name.value());
  Require(joined.DirName().value() == dir_name.value());
  // With single backslashes between the components (a root of two
  // separators aside) the join gives back the very text, unless the
  // directory is a leading "." that Append drops.
  const std::u16string& text = trimmed.value();
  const size_t root = HasDrive(text) ? 2 : 0;
  bool plain = text.find(u'/') == text.npos;
  for (size_t i = 1; i < text.size(); ++i) {
    if (i != root + 1 && IsSeparator(text[i]) && IsSeparator(text[i - 1])) {
      plain = false;
    }
  }
  if (dir_name.value() == u"." && text != base_name.value()) plain = false;
  if (plain) Require(joined.value() == text);
}

void CheckAppend(const FilePath& path, std::u16string_view component) {
  const std::u16string_view cut = component.substr(0, component.find(u'\0'));
  const FilePath appended = path.Append(component);
  Require(appended.value() == path.Append(FilePath(component)).value());
  Require(appended.value() == path.Append(cut).value());

  const std::u16string trimmed = path.WithoutTrailingSeparators().value();
  if (cut.empty()) {
    Require(appended.value() == trimmed);
    return;
  }
  if (path.value() == u".") {
    Require(appended.value() == cut);
    return;
  }
  const bool needs_separator = !trimmed.empty() &&
                               !EndsWithSeparator(trimmed) &&
                               !(trimmed.size() == 2 && HasDrive(trimmed));
  Require(appended.value() ==
          trimmed + (needs_separator ? u"\\" : u"") + std::u16string(cut));

  bool plain_name = true;
  for (char16_t unit : cut) plain_name = plain_name && !IsSeparator(unit);
  if (plain_name && !path.empty()) {
    Require(appended.BaseName().value() == cut);
    Require(appended.DirName().value() == trimmed);
  }
}

void CheckEquality(const FilePath& a, const FilePath& b) {
  const std::u16string& x = a.value();
  const std::u16string& y = b.value();
  bool same = x == y;
  if (HasDrive(x) && HasDrive(y)) {
    same = (x[0] | 0x20) == (y[0] | 0x20) && x.substr(1) == y.substr(1);
  }
  Require((a == b) == same);
  Require((a != b) == !same);
  if (HasDrive(x)) {
    std::u16string flipped = x;
    flipped[0] ^= 0x20;
    Require(FilePath(flipped) == a);
  }
}

// Builds the path that a drive, a root and names make, with single
// backslashes, and checks that Components gives exactly those pieces back
// and that appending them again rebuilds the text.
void CheckComponents(std::u16string_view text) {
  std::vector<std::u16string> pieces;
  std::u16string canonical;
  size_t position = 0;
  if (HasDrive(text)) {
    pieces.emplace_back(text.substr(0, 2));
    canonical.append(text.substr(0, 2));
    position = 2;
  }
  const size_t run = SeparatorRun(text, position);
  if (run > 0) {
    const std::u16string root(run == 2 ? u"\\\\" : u"\\");
    pieces.push_back(root);
    canonical.append(root);
    position += run;
  }
  const bool relative = pieces.empty();
  std::vector<std::u16string> names;
  while (position < text.size()) {
    size_t end = position;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (end > position)
      names.emplace_back(text.substr(position, end - position));
    position = end + SeparatorRun(text, end);
  }
  // A relative path's leading "." is the current directory itself, which
  // Components does not list.
  if (relative && !names.empty() && names[0] == u".") return;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) canonical.push_back(u'\\');
    canonical.append(names[i]);
    pieces.push_back(names[i]);
  }
  const FilePath path(canonical);
  Require(path.Components() == pieces);
  if (pieces.empty()) return;
  FilePath rebuilt(pieces[0]);
  for (size_t i = 1; i < pieces.size(); ++i)
    rebuilt = rebuilt.Append(pieces[i]);
  Require(rebuilt.value() == canonical);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string input = DecodeWideInput(data, size);
  const size_t bar = input.find(u'|');
  const std::u16string_view text = std::u16string_view(input).substr(0, bar);
  const std::u16string_view component =
      bar == input.npos ? std::u16string_view()
                        : std::u16string_view(input).substr(bar + 1);

  const FilePath path(text);
  Require(path.value() == text.substr(0, text.find(u'\0')));
  const std::u16string_view clean = path.value();
  Require(path.AsUtf8() == base::WideToUtf8(clean));

  CheckDirNameChain(path);
  CheckSplitAndJoin(path);
  CheckAppend(path, component);
  CheckEquality(path, FilePath(component));
  CheckComponents(clean);
  // A parent reference is a component of dots and blank-like characters
  // only that holds "..". Absolute means a drive followed by a separator,
  // or two leading separators.
  bool parent_reference = false;
  for (const std::u16string& piece : path.Components()) {
    Require(!piece.empty());
    bool dots_and_blanks = true;
    for (char16_t unit : piece) {
      dots_and_blanks =
          dots_and_blanks && (unit == u'.' || unit == u' ' || unit == u'\n' ||
                              unit == u'\r' || unit == u'\t');
    }
    if (dots_and_blanks && piece.find(u"..") != piece.npos) {
      parent_reference = true;
    }
  }
  Require(path.HasParentReference() == parent_reference);
  Require(path.IsAbsolute() ==
          (HasDrive(clean) ? clean.size() > 2 && IsSeparator(clean[2])
                           : clean.size() >= 2 && IsSeparator(clean[0]) &&
                                 IsSeparator(clean[1])));
  return 0;
}
