// Fuzzes writing and reading command texts.
//
// The input is one text (bytes below 0x80 are themselves; a byte from 0x80
// on takes the next byte along and makes one arbitrary code unit). The code
// units 1, 2 and 3 stand for the texts "--single-argument",
// "/single-argument" and "-single-argument", so that the switch's forms
// turn up anywhere: in programs, switch names and values, and arguments. It
// is used twice:
//  - as a command text: parsed, written and parsed again, which must give
//    the same command line back;
//  - as a recipe of lines that builds a command line through the building
//    operations, in any order: "p" program, "s" name "=" value, "a"
//    argument, "t" the terminator, "m" single-argument mode, "o" the items
//    of the parsed text that follows (and "O" its program too), "r" the
//    parsed text itself in place of the line so far. Its written text must
//    split back into its items and parse back into its program, switches,
//    arguments and mode, unless the mode cannot carry the items (then
//    writing ends the process by design, which the unit tests show).
//
// Some seeds (corpus/command_line_fuzzer) carry the launcher's version switch
// with a sample value; it is data of the command-line form, not the
// product's version.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/cmdline/command_line.h"
#include "base/cmdline/command_text_splitter.h"
#include "base/files/file_path.h"
#include "base/fuzz_support.h"
#include "base/text/ascii.h"
#include "base/text/trim.h"
#include "base/text/utf.h"

namespace {

using fuzz_support::DecodeWideInput;
using fuzz_support::Require;

constexpr std::u16string_view kMarkers[] = {
    u"--single-argument", u"/single-argument", u"-single-argument"};

// Returns `text` with the code units 1, 2 and 3 replaced by the forms of
// the single-argument switch.
std::u16string ExpandMarkers(std::u16string_view text) {
  std::u16string expanded;
  expanded.reserve(text.size());
  for (const char16_t unit : text) {
    if (unit >= 1 && unit <= 3) {
      expanded.append(kMarkers[unit - 1]);
    } else {
      expanded.push_back(unit);
    }
  }
  return expanded;
}

bool Holds(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != text.npos;
}

// Returns whether writing a line in single-argument mode with this program
// must end the process: the program, written without escapes, holds both
// forms that the writer can give the switch.
bool ProgramHoldsBothMarkers(std::u16string_view program) {
  return Holds(program, kMarkers[0]) && Holds(program, kMarkers[1]);
}

size_t PrefixLength(std::u16string_view item) {
  if (item.starts_with(u"--")) return 2;
  if (item.starts_with(u"-") || item.starts_with(u"/")) return 1;
  return 0;
}

bool IsSwitchShaped(std::u16string_view item) {
  const size_t prefix = PrefixLength(item);
  return prefix != 0 && prefix < item.size();
}

// A switch as the receiver of a command text should hold it.
struct ExpectedSwitch {
  std::u16string item;
  std::string key;
  std::u16string value;
};

// Returns the switch that adding `name` with `value` records: the name
// lower-cased, "--" in front when it has no prefix, "=value" when the value
// is not empty; the key is the lower-cased name without its prefix.
ExpectedSwitch SwitchOf(std::string_view name, std::u16string_view value) {
  const std::string lowered = base::AsciiLower(name);
  std::u16string item = base::Utf8ToWide(lowered);
  const size_t prefix = PrefixLength(item);
  ExpectedSwitch result;
  result.key = lowered.substr(prefix);
  if (prefix == 0) item.insert(0, u"--");
  if (!value.empty()) {
    item.push_back(u'=');
    item.append(value);
  }
  result.item = std::move(item);
  result.value = std::u16string(value);
  return result;
}

// A switch item split at its first "=".
ExpectedSwitch SwitchOfItem(std::u16string_view item) {
  const size_t equals = item.find(u'=');
  const std::u16string_view switch_text = item.substr(0, equals);
  const std::u16string_view value =
      equals == item.npos ? std::u16string_view() : item.substr(equals + 1);
  return SwitchOf(base::WideToUtf8(switch_text), value);
}

// The command line that a receiver should build: switch items ahead of the
// arguments, and the last value of every key.
struct ExpectedLine {
  std::u16string program;
  std::vector<std::u16string> switch_items;
  std::vector<std::u16string> arguments;
  std::map<std::string, std::u16string> values;

  void AddSwitch(const ExpectedSwitch& added) {
    switch_items.push_back(added.item);
    values[added.key] = added.value;
  }
  std::vector<std::u16string> Items() const {
    std::vector<std::u16string> items{program};
    items.insert(items.end(), switch_items.begin(), switch_items.end());
    items.insert(items.end(), arguments.begin(), arguments.end());
    return items;
  }
};

void RequireSame(const base::CommandLine& line, const ExpectedLine& expected) {
  Require(line.Items().ToVector() == expected.Items());
  Require(line.first_argument_index() ==
          static_cast<int64_t>(1 + expected.switch_items.size()));
  for (const auto& [key, value] : expected.values) {
    Require(line.ContainsSwitch(key));
    Require(line.SwitchValue(key) == value);
  }
}

// Returns the switch that a switch item reads back as: the same one, except
// that white space that ends its value is trimmed like that of every item.
// (White space that ends a switch text stays: the writer puts "=" after it.)
ExpectedSwitch SwitchAfterReading(std::u16string_view item) {
  const size_t equals = item.find(u'=');
  if (equals == item.npos || equals + 1 == item.size()) {
    return SwitchOfItem(item);
  }
  return SwitchOfItem(base::TrimWhitespace(item, base::kTrimTrailing));
}

// Sets `expected` to how `line` reads back: the program, then its switches
// and arguments as a receiver classifies them again. Returns false when that
// is not defined: an argument that only its white space keeps from being the
// terminator or the single-argument switch is written as an argument, but
// the receiver trims it and then ends the switches or takes the rest of the
// text.
bool ExpectedAfterReading(const base::CommandLine& line,
                          ExpectedLine& expected) {
  const std::vector<std::u16string> items = line.Items().ToVector();
  const size_t first_argument =
      static_cast<size_t>(line.first_argument_index());
  expected.program = items[0];
  for (size_t i = 1; i < first_argument; ++i) {
    expected.AddSwitch(SwitchAfterReading(items[i]));
  }
  // In single-argument mode the last argument goes unchanged behind the
  // switch, and every earlier one is written as a switch.
  const size_t end =
      line.single_argument_mode() ? items.size() - 1 : items.size();
  bool parse_switches = true;
  for (size_t i = first_argument; i < end; ++i) {
    if (parse_switches && IsSwitchShaped(items[i])) {
      expected.AddSwitch(SwitchAfterReading(items[i]));
      continue;
    }
    const std::u16string_view item =
        base::TrimWhitespace(items[i], base::kTrimBoth);
    if (item == u"--") {
      if (items[i] != item) return false;
      parse_switches = false;
      expected.arguments.emplace_back(item);
    } else if (parse_switches && IsSwitchShaped(item)) {
      const size_t prefix = PrefixLength(item);
      if (item.substr(prefix, item.find(u'=') - prefix) == u"single-argument") {
        return false;
      }
      expected.AddSwitch(SwitchOfItem(item));
    } else {
      expected.arguments.emplace_back(item);
    }
  }
  if (line.single_argument_mode()) expected.arguments.push_back(items.back());
  return true;
}

// Returns whether writing `line` ends the process by design: single-argument
// mode that cannot carry its items (no argument; a last argument that is
// empty or ends in white space; an earlier one that is not written as a
// switch; a program that holds both forms of the switch).
bool WritingEnds(const base::CommandLine& line) {
  if (!line.single_argument_mode()) return false;
  const std::vector<std::u16string> items = line.Items().ToVector();
  const size_t first_argument =
      static_cast<size_t>(line.first_argument_index());
  if (items.size() == first_argument) return true;
  const std::u16string& last = items.back();
  if (last.empty() ||
      base::kWideWhitespace.find(last.back()) != base::kWideWhitespace.npos) {
    return true;
  }
  for (size_t i = first_argument; i + 1 < items.size(); ++i) {
    if (!IsSwitchShaped(items[i])) return true;
  }
  return ProgramHoldsBothMarkers(items[0]);
}

// Returns whether `split` is how the splitter gives back the switch item
// `item`: unchanged, with "=" added to a switch text that needs it, without
// the "=" of an empty value, and with the name "single-argument" spelled
// with a capital so that the receiver takes it as an ordinary switch.
bool IsWrittenSwitchItem(std::u16string item, std::u16string_view split) {
  const size_t prefix = PrefixLength(item);
  if (std::u16string_view(item).substr(prefix).starts_with(
          u"single-argument") &&
      (item.size() == prefix + 15 || item[prefix + 15] == u'=')) {
    item[prefix] = u'S';
  }
  if (split == item) return true;
  const size_t equals = item.find(u'=');
  if (equals == item.npos) return split == item + u"=";
  return equals + 1 == item.size() && split == item.substr(0, equals);
}

void CheckWrittenItems(const base::CommandLine& line) {
  const std::u16string text = line.ToCommandText();
  if (text.empty()) return;
  const std::vector<std::u16string> split = base::SplitCommandText(text);
  std::vector<std::u16string> items = line.Items().ToVector();
  if (line.single_argument_mode()) {
    // Up to the switch the items come back one by one; what follows it is
    // the receiver's to take unsplit.
    items.pop_back();
    Require(split.size() > items.size());
    Require(split[items.size()] ==
            (Holds(items[0], kMarkers[0]) ? kMarkers[1] : kMarkers[0]));
    // No earlier occurrence of that form in the raw text.
    Require(text.find(split[items.size()]) ==
            text.size() - line.Items()[items.size()].size() -
                split[items.size()].size() - 1);
  } else {
    Require(split.size() == items.size());
  }
  bool parse_switches = true;
  for (size_t i = 0; i < items.size(); ++i) {
    const bool switch_position =
        i > 0 && i < static_cast<size_t>(line.first_argument_index());
    if (i > 0 && !switch_position && items[i] == u"--") {
      parse_switches = false;
    }
    if (switch_position ||
        (i > 0 && parse_switches && IsSwitchShaped(items[i]))) {
      Require(IsWrittenSwitchItem(items[i], split[i]));
    } else {
      Require(split[i] == items[i]);
    }
  }
}

bool ProgramReadsBack(const base::CommandLine& line) {
  const std::u16string& program = line.Items()[0];
  // The program is written between quotes without escapes; Windows file
  // names cannot hold a quote.
  return !program.empty() && program.find(u'"') == program.npos;
}

void CheckBuilt(std::u16string_view recipe) {
  base::CommandLine line;
  size_t start = 0;
  while (start <= recipe.size()) {
    size_t end = recipe.find(u'\n', start);
    if (end == recipe.npos) end = recipe.size();
    std::u16string record(recipe.substr(start, end - start));
    start = end + 1;
    // A NUL cannot travel in a command text; changed names and values with
    // one are out of bounds.
    std::erase(record, u'\0');
    if (record.empty()) continue;
    const std::u16string_view body = std::u16string_view(record).substr(1);
    switch (record[0]) {
      case u'p':
        line.SetProgramPath(base::FilePath(body));
        break;
      case u's': {
        const size_t equals = body.find(u'=');
        const std::string name = base::WideToUtf8(body.substr(0, equals));
        line.AddSwitch(name, equals == body.npos ? std::u16string_view()
                                                 : body.substr(equals + 1));
        break;
      }
      case u'a':
        line.AddArgument(body);
        break;
      case u't':
        line.AddArgument(u"--");
        break;
      case u'm':
        line.SetSingleArgumentMode();
        break;
      case u'o':
      case u'O':
        line.AddArgumentsOf(base::FromText(body), record[0] == u'O');
        break;
      case u'r':
        line = base::FromText(body);
        break;
      default:
        break;
    }
  }
  if (!ProgramReadsBack(line) || WritingEnds(line)) return;
  CheckWrittenItems(line);
  ExpectedLine expected;
  if (!ExpectedAfterReading(line, expected)) return;
  const base::CommandLine read = base::FromText(line.ToCommandText());
  Require(read.single_argument_mode() == line.single_argument_mode());
  RequireSame(read, expected);
}

void CheckParsed(std::u16string_view text) {
  const base::CommandLine line = base::FromText(text);
  const size_t size = line.Items().size();
  Require(size >= 1);
  Require(line.first_argument_index() >= 1 &&
          static_cast<size_t>(line.first_argument_index()) <= size);
  if (!ProgramReadsBack(line)) return;

  ExpectedLine expected;
  expected.program = line.Items()[0];
  for (int64_t i = 1; i < line.first_argument_index(); ++i) {
    const std::u16string& item = line.Items()[static_cast<size_t>(i)];
    expected.AddSwitch(SwitchOfItem(item));
  }
  for (size_t i = static_cast<size_t>(line.first_argument_index()); i < size;
       ++i) {
    expected.arguments.push_back(line.Items()[i]);
  }
  if (line.single_argument_mode()) {
    // Parsing gives one argument that writing can carry, unless the program
    // holds both forms of the switch.
    Require(expected.arguments.size() == 1);
    if (ProgramHoldsBothMarkers(expected.program)) return;
    CheckWrittenItems(line);
  }
  const base::CommandLine read = base::FromText(line.ToCommandText());
  Require(read.single_argument_mode() == line.single_argument_mode());
  RequireSame(read, expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = ExpandMarkers(DecodeWideInput(data, size));
  CheckParsed(text);
  CheckBuilt(text);
  return 0;
}
