#include "base/cmdline/command_line.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cmdline/command_text_splitter.h"
#include "base/cmdline/quote_item.h"
#include "base/cmdline/switch_item.h"
#include "base/files/file_path.h"
#include "base/immediate_crash.h"
#include "base/text/ascii.h"
#include "base/text/trim.h"
#include "base/text/utf.h"

namespace base {
namespace {

constexpr std::u16string_view kTerminator = u"--";
constexpr std::u16string_view kSingleArgumentName = u"single-argument";
// The receiver cuts its text at the first occurrence of the switch text that
// it found as an item, so the writer takes a form that the program,
// written without escapes, does not hold, and breaks every occurrence of it
// in the items written before it.
constexpr std::u16string_view kSingleArgumentMarkers[] = {u"--single-argument",
                                                          u"/single-argument"};

// SplitSwitchItem without copies.
bool SplitSwitchView(std::u16string_view item, std::u16string_view& switch_text,
                     std::u16string_view& value) {
  const size_t prefix = SwitchPrefixLength(item);
  if (prefix == 0 || prefix == item.size()) return false;
  const size_t separator = item.find(u'=');
  switch_text = item.substr(0, separator);
  value = separator == item.npos ? std::u16string_view()
                                 : item.substr(separator + 1);
  return true;
}

// Returns `element` trimmed of white space; most items have none, and
// checking their two ends is enough to tell.
std::u16string_view TrimItem(std::u16string_view element) {
  const auto may_be_white = [](char16_t unit) {
    return unit <= u' ' || unit >= 0x85;
  };
  if (element.empty() ||
      (!may_be_white(element.front()) && !may_be_white(element.back()))) {
    return element;
  }
  return TrimWhitespace(element, kTrimBoth);
}

// ItemNamesSwitch(switch_text, "single-argument") for a switch text without
// "=", checking the length first.
bool NamesSingleArgument(std::u16string_view switch_text) {
  const size_t prefix = SwitchPrefixLength(switch_text);
  return switch_text.size() == prefix + kSingleArgumentName.size() &&
         switch_text.substr(prefix) == kSingleArgumentName;
}

bool HoldsEveryMarker(std::u16string_view text) {
  return std::ranges::all_of(kSingleArgumentMarkers,
                             [text](std::u16string_view marker) {
                               return text.find(marker) != text.npos;
                             });
}

// Returns the form of the single-argument switch that `written_program`
// does not hold. Ends the process when it holds both (see
// SetSingleArgumentMode).
std::u16string_view SingleArgumentMarker(std::u16string_view written_program) {
  for (const std::u16string_view marker : kSingleArgumentMarkers) {
    if (written_program.find(marker) == written_program.npos) return marker;
  }
  ImmediateCrash();
}

// Returns `program` as the first item of a command text. The splitter takes
// the program without escapes, and a quoted run in it ends it, so no
// form of the single-argument switch can be broken there; a program that
// holds both forms is written with each "/" as "\" when a switch must
// follow. Both are separators in a path, so the text names the same file,
// and the file that starts is named to the system apart from this text. A
// "\\?\" path takes "/" as a name's character: it is left as it is.
std::u16string WrittenProgram(std::u16string_view program,
                              bool single_argument_mode) {
  if (!single_argument_mode || !HoldsEveryMarker(program) ||
      program.starts_with(u"\\\\?\\")) {
    return QuoteProgram(program);
  }
  std::u16string separated(program);
  std::ranges::replace(separated, u'/', u'\\');
  return QuoteProgram(separated);
}

// Writes every occurrence of `marker` in `text` from `begin` on with a quoted
// run around the letter after its prefix: «--"s"ingle-argument». The splitter
// gives the same item whether the occurrence stood inside or outside quotes
// (the first quote ends or opens a run, the second opens or ends it again,
// and neither has a backslash or another quote beside it), but the raw text
// no longer holds the marker in one piece.
void BreakOccurrences(std::u16string& text, size_t begin,
                      std::u16string_view marker) {
  const size_t letter = SwitchPrefixLength(marker);
  for (size_t at = text.find(marker, begin); at != text.npos;
       at = text.find(marker, at + marker.size() + 2)) {
    text.insert(at + letter + 1, 1, u'"');
    text.insert(at + letter, 1, u'"');
  }
}

bool EndsInWhiteSpace(std::u16string_view text) {
  return !text.empty() &&
         kWideWhitespace.find(text.back()) != kWideWhitespace.npos;
}

bool HasNoUpperCase(std::string_view name) {
  return std::ranges::none_of(
      name, [](char byte) { return byte >= 'A' && byte <= 'Z'; });
}

}  // namespace

size_t CommandLine::ItemList::size() const {
  return 1 + line_->switch_items_.size() + line_->argument_items_.size();
}

const std::u16string& CommandLine::ItemList::operator[](size_t index) const {
  if (index == 0) return line_->program_;
  --index;
  if (index < line_->switch_items_.size()) return line_->switch_items_[index];
  index -= line_->switch_items_.size();
  CHECK(index < line_->argument_items_.size());
  return line_->argument_items_[index];
}

std::vector<std::u16string> CommandLine::ItemList::ToVector() const {
  std::vector<std::u16string> items;
  items.reserve(size());
  items.push_back(line_->program_);
  items.insert(items.end(), line_->switch_items_.begin(),
               line_->switch_items_.end());
  items.insert(items.end(), line_->argument_items_.begin(),
               line_->argument_items_.end());
  return items;
}

CommandLine::CommandLine() = default;

CommandLine::CommandLine(const FilePath& program) { SetProgramPath(program); }

void CommandLine::SetProgramPath(const FilePath& program) {
  program_.assign(TrimWhitespace(program.value(), kTrimBoth));
}

void CommandLine::SetExactProgramPath(const FilePath& program) {
  program_.assign(program.value());
}

FilePath CommandLine::ProgramPath() const { return FilePath(program_); }

void CommandLine::AppendSwitchItem(std::u16string item) {
  CHECK(first_argument_index_ < std::numeric_limits<int64_t>::max() - 1);
  switch_items_.push_back(std::move(item));
  ++first_argument_index_;
}

void CommandLine::AddSwitch(std::string_view name, std::u16string_view value) {
  const std::string lowered = AsciiLower(name);
  AddLoweredSwitch(lowered, Utf8ToWide(lowered), value);
}

void CommandLine::AddLoweredSwitch(std::string_view lowered,
                                   std::u16string text,
                                   std::u16string_view value) {
  const size_t prefix = SwitchPrefixLength(text);
  switches_[std::string(lowered.substr(prefix))] = value;
  if (prefix == 0) text.insert(0, u"--");
  if (!value.empty()) {
    text.reserve(text.size() + 1 + value.size());
    text.push_back(u'=');
    text.append(value);
  }
  AppendSwitchItem(std::move(text));
}

void CommandLine::AddSwitchNarrow(std::string_view name,
                                  std::string_view value) {
  AddSwitch(name, Utf8ToWide(value));
}

void CommandLine::AddFlagSwitch(std::string_view name) { AddSwitch(name, {}); }

bool CommandLine::ContainsSwitch(std::string_view name) const {
  CHECK(HasNoUpperCase(name));
  return switches_.find(std::string(name)) != switches_.end();
}

std::u16string CommandLine::SwitchValue(std::string_view name) const {
  CHECK(HasNoUpperCase(name));
  const auto found = switches_.find(std::string(name));
  return found == switches_.end() ? std::u16string() : found->second;
}

std::string CommandLine::SwitchValueAscii(std::string_view name) const {
  const std::u16string value = SwitchValue(name);
  if (!IsAscii(value)) return std::string();
  return std::string(value.begin(), value.end());
}

void CommandLine::AddArgument(std::u16string_view value) {
  argument_items_.emplace_back(value);
}

bool CommandLine::AddParsedItem(std::u16string_view element,
                                bool& parse_switches, std::u16string* owned) {
  const std::u16string_view item = TrimItem(element);
  if (item == kTerminator) {
    parse_switches = false;
    AddArgument(item);
    return true;
  }
  std::u16string_view switch_text;
  std::u16string_view value;
  if (parse_switches && SplitSwitchView(item, switch_text, value)) {
    if (!source_text_.empty() && NamesSingleArgument(switch_text)) {
      TakeRestAsSingleArgument(switch_text);
      return false;
    }
    AddParsedSwitch(switch_text, value);
    return true;
  }
  if (owned && item.size() == owned->size()) {
    argument_items_.push_back(std::move(*owned));
  } else {
    AddArgument(item);
  }
  return true;
}

void CommandLine::AddParsedSwitch(std::u16string_view switch_text,
                                  std::u16string_view value) {
  if (!IsAscii(switch_text)) {
    AddSwitch(WideToUtf8(switch_text), value);
    return;
  }
  // AddSwitch(WideToUtf8(switch_text), value) with the lower-casing done
  // once for both texts: for ASCII the conversions change nothing.
  std::string lowered;
  lowered.reserve(switch_text.size());
  std::u16string text;
  text.reserve(switch_text.size() + 1 + value.size());
  for (char16_t unit : switch_text) {
    const char16_t lower = AsciiLowerUnit(unit);
    lowered.push_back(static_cast<char>(lower));
    text.push_back(lower);
  }
  AddLoweredSwitch(lowered, std::move(text), value);
}

void CommandLine::AddParsedItems(std::span<const std::u16string> list) {
  bool parse_switches = true;
  for (const std::u16string& element : list) {
    if (!AddParsedItem(element, parse_switches)) return;
  }
}

void CommandLine::TakeRestAsSingleArgument(std::u16string_view switch_text) {
  argument_items_.clear();
  // When the splitter removed quotes inside the switch there is no match;
  // the text is then taken as if the match stood just before the start.
  const size_t found = source_text_.find(switch_text);
  const size_t start =
      (found == source_text_.npos ? 0 : found + 1) + switch_text.size();
  if (start >= source_text_.size()) return;
  single_argument_mode_ = true;
  AddArgument(source_text_.substr(start));
}

void CommandLine::AddArgumentsOf(const CommandLine& other,
                                 bool include_program) {
  if (&other == this) {
    // Adding a command line's items to itself would read what it writes.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const CommandLine copy = other;
    AddArgumentsOf(copy, include_program);
    return;
  }
  if (include_program) SetProgramPath(other.ProgramPath());
  switch_items_.reserve(switch_items_.size() + other.switch_items_.size());
  argument_items_.reserve(argument_items_.size() +
                          other.argument_items_.size());
  // The other's switch items are switches whatever their text.
  bool parse_switches = true;
  for (const std::u16string& item : other.switch_items_) {
    // Every item is added whatever the answer: the other line has already
    // applied the single-argument rule to what it holds.
    (void)AddParsedItem(ReparsableSwitchItem(item), parse_switches);
  }
  if (other.single_argument_mode_) {
    // The single argument is one item whatever it looks like; reading it
    // again could turn it into switches.
    for (const std::u16string& item : other.argument_items_) AddArgument(item);
    SetSingleArgumentMode();
    return;
  }
  for (const std::u16string& item : other.argument_items_) {
    // As above: the other line's items are taken as they are.
    (void)AddParsedItem(item, parse_switches);
  }
}

void CommandLine::PrepareReset(std::span<const std::u16string> list) {
  program_.clear();
  switch_items_.clear();
  argument_items_.clear();
  switches_.clear();
  first_argument_index_ = 1;
  SetProgramPath(list.empty() ? FilePath() : FilePath(list[0]));
  if (list.empty()) return;
  // Room made once, by how the elements look: most are not trimmed.
  size_t switch_like = 0;
  for (const std::u16string& element : list.subspan(1)) {
    switch_like += SwitchPrefixLength(element) != 0;
  }
  switch_items_.reserve(switch_like);
  argument_items_.reserve(list.size() - 1 - switch_like);
  switches_.reserve(switch_like);
}

void CommandLine::ResetFromItems(std::span<const std::u16string> list) {
  PrepareReset(list);
  if (!list.empty()) AddParsedItems(list.subspan(1));
}

void CommandLine::ResetFromText(std::u16string_view text) {
  const std::u16string_view trimmed = TrimWhitespace(text, kTrimBoth);
  if (trimmed.empty()) return;
  // The splitter sees the text from its first non-blank code unit to its
  // original end (trailing white space gives no items). The copy keeps the
  // text valid even when it was a view into this object.
  const std::u16string rest(text.substr(trimmed.data() - text.data()));
  source_text_ = std::u16string_view(rest).substr(0, trimmed.size());
  // ResetFromItems, with the split items moved in where they stay whole.
  std::vector<std::u16string> items = SplitCommandText(rest);
  PrepareReset(items);
  bool parse_switches = true;
  for (size_t index = 1; index < items.size(); ++index) {
    if (!AddParsedItem(items[index], parse_switches, &items[index])) break;
  }
  source_text_ = {};
}

bool CommandLine::AppendItemText(std::u16string& out, std::u16string_view item,
                                 bool switch_position,
                                 bool& parse_switches) const {
  std::u16string reparsable;
  if (switch_position) {
    // A switch item is written in the form that reads back as that switch,
    // whatever it looks like.
    if (!item.empty() && item.find(u'=') == item.npos &&
        SwitchTextNeedsSeparator(item)) {
      reparsable = ReparsableSwitchItem(item);
      item = reparsable;
    }
  } else if (item == kTerminator) {
    parse_switches = false;
  }
  std::u16string_view switch_text;
  std::u16string_view value;
  if (!parse_switches || !SplitSwitchView(item, switch_text, value)) {
    if (item.empty()) {
      out.append(u"\"\"");
    } else {
      AppendQuotedItem(out, item);
    }
    return false;
  }
  if (switch_text.find_first_of(u" \t\"") != switch_text.npos) {
    // Unquoted, the splitter would cut the item at the blank or the quote;
    // the receiver reads the whole quoted item as this switch. White space
    // that ends the switch text needs the "=" behind it here too, or the
    // receiver trims it away.
    if (value.empty() && item.size() == switch_text.size() &&
        SwitchTextNeedsSeparator(switch_text)) {
      AppendQuotedItem(out, std::u16string(item) + u"=");
    } else {
      AppendQuotedItem(out, item);
    }
    return true;
  }
  if (NamesSingleArgument(switch_text)) {
    // An ordinary switch of this name (added so, or lower-cased from another
    // form) would make the receiver take the rest of the text as one
    // argument. The receiver lower-cases this form back to the same
    // switch.
    const size_t prefix = SwitchPrefixLength(switch_text);
    out.append(switch_text.substr(0, prefix));
    out.push_back(u'S');
    out.append(switch_text.substr(prefix + 1));
  } else {
    out.append(switch_text);
  }
  if (!value.empty() || SwitchTextNeedsSeparator(switch_text)) {
    out.push_back(u'=');
    AppendQuotedItem(out, value);
  }
  return true;
}

std::u16string CommandLine::ArgumentsText() const {
  std::u16string out;
  // Whoever writes the program ahead of this text writes it as it is.
  AppendArgumentsText(out, QuoteProgram(program_));
  return out;
}

void CommandLine::AppendArgumentsText(
    std::u16string& out, std::u16string_view written_program) const {
  size_t size = out.size() + switch_items_.size() + argument_items_.size();
  for (const std::u16string& item : switch_items_) size += item.size() + 2;
  for (const std::u16string& item : argument_items_) size += item.size() + 2;
  out.reserve(size);

  const size_t begin = out.size();
  bool parse_switches = true;
  bool first = true;
  for (const std::u16string& item : switch_items_) {
    if (!first) out.push_back(u' ');
    first = false;
    AppendItemText(out, item, /*switch_position=*/true, parse_switches);
  }
  const size_t count = argument_items_.size();
  // The receiver's parse takes the rest of the text after the switch and one
  // more code unit as the one argument, and keeps only the switches written
  // before it; it sets the mode only for a rest that is not empty, and it
  // has trimmed its text's end.
  if (single_argument_mode_) {
    CHECK(count > 0 && !argument_items_.back().empty() &&
          !EndsInWhiteSpace(argument_items_.back()));
  }
  const size_t plain_count = single_argument_mode_ ? count - 1 : count;
  for (size_t index = 0; index < plain_count; ++index) {
    if (!first) out.push_back(u' ');
    first = false;
    const bool as_switch =
        AppendItemText(out, argument_items_[index],
                       /*switch_position=*/false, parse_switches);
    CHECK(as_switch || !single_argument_mode_);
  }
  if (!single_argument_mode_) return;
  const std::u16string_view marker = SingleArgumentMarker(written_program);
  BreakOccurrences(out, begin, marker);
  if (!first) out.push_back(u' ');
  out.append(marker);
  out.push_back(u' ');
  out.append(argument_items_.back());
}

std::u16string CommandLine::ToCommandText() const {
  std::u16string out = WrittenProgram(program_, single_argument_mode_);
  if (switch_items_.empty() && argument_items_.empty() &&
      !single_argument_mode_) {
    return out;
  }
  const size_t program_size = out.size();
  out.push_back(u' ');
  AppendArgumentsText(out, std::u16string(out, 0, program_size));
  return out;
}

CommandLine FromText(std::u16string_view text) {
  CommandLine line;
  line.ResetFromText(text);
  return line;
}

}  // namespace base
