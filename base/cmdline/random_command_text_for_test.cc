#include "base/cmdline/random_command_text_for_test.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace base {
namespace {

constexpr char16_t kLetters[] = u"abcXYZ019.:_";
// Non-ASCII: Latin, CJK, a surrogate pair, both lone surrogates, and white
// space that trimming removes but the splitter keeps.
constexpr char16_t kOthers[] = {0x00E9, 0x4E2D, 0xD83D, 0xDE00, 0xD800,
                                0xDC00, 0x3000, 0x00A0, u'\n',  u'\v'};
// The forms of the single-argument switch, which may turn up inside any
// text that a writer puts ahead of the real switch.
constexpr const char16_t* kMarkers[] = {
    u"--single-argument", u"/single-argument", u"-single-argument"};

}  // namespace

uint32_t RandomCommandText::Below(uint32_t bound) {
  return static_cast<uint32_t>(engine_() % bound);
}

void RandomCommandText::AppendFragment(std::u16string& text) {
  switch (Below(13)) {
    case 0:
    case 1:
    case 2:
      text.push_back(kLetters[Below(sizeof(kLetters) / 2 - 1)]);
      break;
    case 3:
      text.push_back(Chance(70) ? u' ' : u'\t');
      break;
    case 4:
      text.push_back(u'"');
      break;
    case 5:
      text.append(1 + Below(4), u'\\');
      break;
    case 6:
      text.append(1 + Below(3), u'\\');
      text.push_back(u'"');
      break;
    case 7:
      text.push_back(u'=');
      break;
    case 8: {
      const char16_t* prefixes[] = {u"--", u"-", u"/"};
      text.append(prefixes[Below(3)]);
      break;
    }
    case 9: {
      const char16_t unit = kOthers[Below(sizeof(kOthers) / 2)];
      if (unit == 0xD83D) {
        text.append({0xD83D, 0xDE00});
      } else {
        text.push_back(unit);
      }
      break;
    }
    case 10:
      text.append(u"\"\"");
      break;
    case 11:
      text.append(kMarkers[Below(3)]);
      break;
    default:
      text.push_back(kLetters[Below(sizeof(kLetters) / 2 - 1)]);
      text.push_back(kLetters[Below(sizeof(kLetters) / 2 - 1)]);
      break;
  }
}

std::u16string RandomCommandText::Item() {
  std::u16string item;
  switch (Below(10)) {
    case 0:
      return item;
    case 1:
      return u"--";
    case 2:
    case 3:
    case 4: {
      // A switch: prefix, name, perhaps "=" and a value.
      const char16_t* prefixes[] = {u"--", u"-", u"/"};
      item.append(prefixes[Below(3)]);
      if (Chance(8)) {
        item.append(Chance(50) ? u"single-argument" : u"Single-Argument");
      } else {
        const uint32_t length = Below(4);
        for (uint32_t i = 0; i < length; ++i) AppendFragment(item);
      }
      if (Chance(60)) {
        item.push_back(u'=');
        const uint32_t length = Below(6);
        for (uint32_t i = 0; i < length; ++i) AppendFragment(item);
      }
      return item;
    }
    default: {
      const uint32_t length = 1 + Below(8);
      for (uint32_t i = 0; i < length; ++i) AppendFragment(item);
      return item;
    }
  }
}

std::u16string RandomCommandText::Program() {
  std::u16string program;
  if (Chance(50)) program.append(u"C:\\");
  if (Chance(10)) {
    program.append(kMarkers[Below(3)]);
    program.push_back(u'\\');
  }
  const uint32_t length = 1 + Below(8);
  for (uint32_t i = 0; i < length; ++i) {
    switch (Below(6)) {
      case 0:
        program.push_back(u' ');
        break;
      case 1:
        program.push_back(u'\\');
        break;
      case 2:
        program.push_back(kOthers[Below(6)]);
        break;
      case 3:
        program.push_back(u'\t');
        break;
      default:
        program.push_back(kLetters[Below(sizeof(kLetters) / 2 - 1)]);
        break;
    }
  }
  // No white space at the ends: setting a program trims it.
  if (program.front() == u' ' || program.front() == u'\t')
    program.front() = u'p';
  if (program.back() == u' ' || program.back() == u'\t') program.back() = u'e';
  return program;
}

std::u16string RandomCommandText::CommandText() {
  std::u16string text;
  if (Chance(10)) text.append(1 + Below(2), Chance(50) ? u' ' : u'\t');
  const std::u16string program = Program();
  if (Chance(50)) {
    text.push_back(u'"');
    text.append(program);
    if (Chance(90)) text.push_back(u'"');
  } else {
    for (char16_t unit : program) {
      if (unit != u' ' && unit != u'\t') text.push_back(unit);
    }
    if (Chance(10)) text.push_back(u'"');
  }
  const uint32_t count = Below(8);
  for (uint32_t i = 0; i < count; ++i) {
    if (!Chance(5)) text.append(1 + Below(3), Chance(80) ? u' ' : u'\t');
    const std::u16string item = Item();
    if (Chance(30)) {
      // A quoted run around part of the item, balanced or not.
      const size_t cut = item.empty() ? 0 : Below(item.size() + 1);
      text.append(item.substr(0, cut));
      text.push_back(u'"');
      text.append(item.substr(cut));
      if (Chance(80)) text.push_back(u'"');
    } else {
      text.append(item);
    }
  }
  if (Chance(10)) text.append(1 + Below(2), u' ');
  return text;
}

}  // namespace base
