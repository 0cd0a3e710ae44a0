#ifndef TESTS_STAND_IN_RECORD_H_
#define TESTS_STAND_IN_RECORD_H_

// What the stand-in browser writes about how it was started, and how the
// tests read it back. The record is UTF-8 text, one "name value" line per
// field. Values are escaped so that every UTF-16 text, lone surrogates and
// control characters included, survives exactly: "%" and the control units
// U+0000-U+001F and U+007F are written as "%XX", a lone surrogate as
// "%uXXXX" (hex, upper case), everything else as its UTF-8 bytes. Windows
// paths stay readable since backslashes are not escaped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/reference_utf8_for_test.h"

namespace stand_in {

// The environment variable that, when set and not empty, names the record
// file; otherwise the record goes beside the stand-in as
// "<its own file name>.received".
inline constexpr wchar_t kRecordPathVariable[] = L"ORVEX_STAND_IN_RECORD";
inline constexpr char16_t kRecordSuffix[] = u".received";
// The environment variable that, when set and not empty, names an event: the
// stand-in then stays after writing its record until the event is set (or a
// minute has passed), as a browser stays after it was started.
inline constexpr wchar_t kLingerEventVariable[] = L"ORVEX_STAND_IN_LINGER";

struct Record {
  std::u16string command_text;
  std::vector<std::u16string> arguments;  // CommandLineToArgvW's items.
  std::u16string current_directory;
  uint32_t startup_flags = 0;
  uint32_t show_window = 0;
  uint32_t process_id = 0;
  std::optional<std::u16string> title;
};

// Returns `text` escaped as described above.
inline std::string EscapeField(std::u16string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t unit = text[i];
    if (unit < 0x20 || unit == 0x7F || unit == '%') {
      out += '%';
      out += kHex[unit >> 4];
      out += kHex[unit & 0xF];
      continue;
    }
    uint32_t code_point = unit;
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      const bool paired = unit <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
      if (!paired) {
        out += "%u";
        for (int shift = 12; shift >= 0; shift -= 4) {
          out += kHex[(unit >> shift) & 0xF];
        }
        continue;
      }
      code_point = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    base::AppendReferenceUtf8(code_point, out);
  }
  return out;
}

namespace internal {

inline std::optional<uint32_t> ParseHex(std::string_view digits) {
  uint32_t value = 0;
  for (char c : digits) {
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= c - '0';
    } else if (c >= 'A' && c <= 'F') {
      value |= c - 'A' + 10;
    } else {
      return std::nullopt;
    }
  }
  return value;
}

}  // namespace internal

// Returns the text that EscapeField wrote, or nothing for malformed input.
inline std::optional<std::u16string> UnescapeField(std::string_view field) {
  std::u16string out;
  size_t i = 0;
  while (i < field.size()) {
    const auto byte = static_cast<unsigned char>(field[i]);
    if (byte == '%') {
      const bool wide = i + 1 < field.size() && field[i + 1] == 'u';
      const size_t start = i + (wide ? 2 : 1);
      const size_t length = wide ? 4 : 2;
      if (start + length > field.size()) return std::nullopt;
      const auto unit = internal::ParseHex(field.substr(start, length));
      if (!unit) return std::nullopt;
      out += static_cast<char16_t>(*unit);
      i = start + length;
      continue;
    }
    if (byte < 0x80) {
      out += static_cast<char16_t>(byte);
      ++i;
      continue;
    }
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    if (byte < 0xC2 || byte > 0xF4 || i + length > field.size()) {
      return std::nullopt;
    }
    uint32_t code_point = byte & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(field[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    if (code_point >= 0x10000) {
      code_point -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code_point >> 10));
      out += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
    } else {
      out += static_cast<char16_t>(code_point);
    }
    i += length;
  }
  return out;
}

// Returns the record's text.
inline std::string FormatRecord(const Record& record) {
  std::string out = "command_text " + EscapeField(record.command_text) + "\n";
  out += "argument_count " + std::to_string(record.arguments.size()) + "\n";
  for (const std::u16string& argument : record.arguments) {
    out += "argument " + EscapeField(argument) + "\n";
  }
  out += "current_directory " + EscapeField(record.current_directory) + "\n";
  out += "startup_flags " + std::to_string(record.startup_flags) + "\n";
  out += "show_window " + std::to_string(record.show_window) + "\n";
  out += "process_id " + std::to_string(record.process_id) + "\n";
  if (record.title) out += "title " + EscapeField(*record.title) + "\n";
  return out;
}

// Returns the record that FormatRecord wrote, or nothing when the text is
// not one whole record.
inline std::optional<Record> ParseRecord(std::string_view text) {
  std::vector<std::pair<std::string_view, std::string_view>> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    lines.emplace_back(line.substr(0, space), line.substr(space + 1));
  }
  size_t next = 0;
  auto take = [&](std::string_view name) -> std::optional<std::string_view> {
    if (next >= lines.size() || lines[next].first != name) return std::nullopt;
    return lines[next++].second;
  };
  auto take_text = [&](std::string_view name) -> std::optional<std::u16string> {
    const auto value = take(name);
    return value ? UnescapeField(*value) : std::nullopt;
  };
  auto take_number = [&](std::string_view name) -> std::optional<uint32_t> {
    const auto value = take(name);
    if (!value || value->empty() || value->size() > 10) return std::nullopt;
    uint64_t number = 0;
    for (char c : *value) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(number);
  };

  Record record;
  const auto command_text = take_text("command_text");
  const auto count = take_number("argument_count");
  if (!command_text || !count) return std::nullopt;
  record.command_text = *command_text;
  for (uint32_t i = 0; i < *count; ++i) {
    const auto argument = take_text("argument");
    if (!argument) return std::nullopt;
    record.arguments.push_back(*argument);
  }
  const auto directory = take_text("current_directory");
  const auto flags = take_number("startup_flags");
  const auto show_window = take_number("show_window");
  const auto process_id = take_number("process_id");
  if (!directory || !flags || !show_window || !process_id) return std::nullopt;
  record.current_directory = *directory;
  record.startup_flags = *flags;
  record.show_window = *show_window;
  record.process_id = *process_id;
  if (next < lines.size()) {
    record.title = take_text("title");
    if (!record.title) return std::nullopt;
  }
  if (next != lines.size()) return std::nullopt;
  return record;
}

}  // namespace stand_in

#endif  // TESTS_STAND_IN_RECORD_H_
