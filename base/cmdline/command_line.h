#ifndef BASE_CMDLINE_COMMAND_LINE_H_
#define BASE_CMDLINE_COMMAND_LINE_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/files/file_path.h"

namespace base {

// A Windows command line: a program, switch items (always ahead of the
// arguments, in the order added), argument items, and the switches' values
// by lower-case name.
//
// Switch items and argument items live in separate containers so that
// putting a switch in front of the arguments costs no shifting: building a
// command line of n items costs O(n).
class CommandLine {
 public:
  // A read-only view of the items: the program, then the switch items, then
  // the argument items. It is valid while the command line is not changed.
  class ItemList {
   public:
    class Iterator {
     public:
      using iterator_category = std::random_access_iterator_tag;
      using value_type = std::u16string;
      using difference_type = std::ptrdiff_t;
      using pointer = const std::u16string*;
      using reference = const std::u16string&;

      Iterator() = default;
      reference operator*() const { return (*list_)[index_]; }
      pointer operator->() const { return &(*list_)[index_]; }
      reference operator[](difference_type offset) const {
        return (*list_)[index_ + offset];
      }
      Iterator& operator++() {
        ++index_;
        return *this;
      }
      Iterator operator++(int) {
        Iterator old = *this;
        ++index_;
        return old;
      }
      Iterator& operator--() {
        --index_;
        return *this;
      }
      Iterator operator--(int) {
        Iterator old = *this;
        --index_;
        return old;
      }
      Iterator& operator+=(difference_type offset) {
        index_ += offset;
        return *this;
      }
      Iterator& operator-=(difference_type offset) {
        index_ -= offset;
        return *this;
      }
      friend Iterator operator+(Iterator it, difference_type offset) {
        return it += offset;
      }
      friend Iterator operator+(difference_type offset, Iterator it) {
        return it += offset;
      }
      friend Iterator operator-(Iterator it, difference_type offset) {
        return it -= offset;
      }
      friend difference_type operator-(const Iterator& a, const Iterator& b) {
        return static_cast<difference_type>(a.index_) -
               static_cast<difference_type>(b.index_);
      }
      friend bool operator==(const Iterator& a, const Iterator& b) {
        return a.index_ == b.index_;
      }
      friend auto operator<=>(const Iterator& a, const Iterator& b) {
        return a.index_ <=> b.index_;
      }

     private:
      friend class ItemList;
      Iterator(const ItemList* list, size_t index)
          : list_(list), index_(index) {}
      const ItemList* list_ = nullptr;
      size_t index_ = 0;
    };

    // Returns the number of items; at least 1 (the program).
    size_t size() const;
    // Returns the item at `index` (0 is the program). Checked.
    const std::u16string& operator[](size_t index) const;
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }
    // Returns a copy of all items in order.
    std::vector<std::u16string> ToVector() const;

   private:
    friend class CommandLine;
    explicit ItemList(const CommandLine& line) : line_(&line) {}
    const CommandLine* line_;
  };

  // A command line without a program: one empty program item, no switches.
  CommandLine();
  // A command line whose program is `program`, trimmed of white space.
  explicit CommandLine(const FilePath& program);

  CommandLine(const CommandLine&) = default;
  CommandLine(CommandLine&&) noexcept = default;
  CommandLine& operator=(const CommandLine&) = default;
  CommandLine& operator=(CommandLine&&) noexcept = default;

  // Sets the program item to `program` trimmed of white space at both ends.
  void SetProgramPath(const FilePath& program);
  // Sets the program item to `program` as it is, white space at its ends
  // kept: for a file that was checked under exactly this name, so that the
  // file that starts is that one and not a namesake without the blanks.
  void SetExactProgramPath(const FilePath& program);
  // Returns the program item as a path.
  FilePath ProgramPath() const;

  // Returns the items: program, switch items, argument items.
  ItemList Items() const { return ItemList(*this); }
  // Returns the index in Items() of the first argument item.
  int64_t first_argument_index() const { return first_argument_index_; }
  // Returns whether the single-argument rule took the rest of a parsed text
  // as one argument (or the mode was carried over from such a command line).
  bool single_argument_mode() const { return single_argument_mode_; }
  // Turns single-argument mode on; it stays on for the object's life. The
  // last argument item is then written as the single argument, behind a
  // form of the switch that the program does not hold, and every
  // earlier occurrence of that form is written broken by a quoted run.
  // The receiver keeps only the switches written before that argument and
  // the argument itself, so writing the line ends the process when the mode
  // cannot carry its items: no argument, a last argument that is empty or
  // ends in white space (the receiver's text ends with no rest, or trimmed),
  // an earlier argument that is not written as a switch (a plain one, or
  // the "--" terminator, behind which the receiver's rule stops), or a
  // program that holds both "--single-argument" and "/single-argument" and
  // that cannot be written otherwise: ToCommandText writes such a program
  // with "\" for each "/" (the same path, unless it begins with "\\?\"),
  // but ArgumentsText leaves the program to its caller, who writes it as it
  // is.
  void SetSingleArgumentMode() { single_argument_mode_ = true; }

  // Adds the switch `name` (lower-cased; "--" put in front when it has no
  // prefix) with `value` ("=value" appended when not empty) in front of every
  // argument, and records `value` under the lower-case name without prefix.
  void AddSwitch(std::string_view name, std::u16string_view value);
  // Does AddSwitch with `value` converted from UTF-8.
  void AddSwitchNarrow(std::string_view name, std::string_view value);
  // Does AddSwitch with an empty value.
  void AddFlagSwitch(std::string_view name);

  // Returns whether a switch `name` was added. `name` must be lower case.
  bool ContainsSwitch(std::string_view name) const;
  // Returns the last value added for `name`, or empty. `name` must be lower
  // case.
  std::u16string SwitchValue(std::string_view name) const;
  // Returns SwitchValue as narrow text when it is ASCII, otherwise empty.
  // `name` must be lower case.
  std::string SwitchValueAscii(std::string_view name) const;

  // Appends `value` as an argument, unchanged and unclassified.
  void AddArgument(std::u16string_view value);
  // Trims each element and adds it as a switch, an argument, or the "--"
  // terminator (an argument after which nothing is a switch). While a text is
  // being parsed, a "single-argument" switch takes the rest of that text.
  void AddParsedItems(std::span<const std::u16string> list);
  // Copies the switches and arguments of `other` (and its program when
  // `include_program`), classifying them again. When `other` is in
  // single-argument mode its arguments are copied unclassified and the mode
  // is carried over.
  void AddArgumentsOf(const CommandLine& other, bool include_program);
  // Rebuilds the command line from a full item list whose first element is
  // the program.
  void ResetFromItems(std::span<const std::u16string> list);
  // Rebuilds the command line from one command text split as the system's
  // argument splitter does. An empty or all-white-space text changes nothing.
  void ResetFromText(std::u16string_view text);

  // Returns every item after the program, separated by single blanks and
  // quoted so that the system's splitter, and this class's own parse, give
  // them back.
  std::u16string ArgumentsText() const;
  // Returns the program (quoted when needed), then a blank and
  // ArgumentsText() when that is not empty. In single-argument mode a
  // program that holds both forms of the switch is written with "\" for
  // "/", so that the receiver's cut falls behind it; the items read back
  // are the same, the program but for its separators.
  std::u16string ToCommandText() const;

 private:
  // Classifies one element; returns false when the single-argument rule
  // took the rest of the text and no later element may be looked at. When
  // `owned` holds the element, an argument may be moved out of it.
  [[nodiscard]] bool AddParsedItem(std::u16string_view element,
                                   bool& parse_switches,
                                   std::u16string* owned = nullptr);
  // Empties the command line and sets the program from `list`, making room
  // for the rest of its elements.
  void PrepareReset(std::span<const std::u16string> list);
  void TakeRestAsSingleArgument(std::u16string_view switch_text);
  // AddSwitch for a switch text found by parsing.
  void AddParsedSwitch(std::u16string_view switch_text,
                       std::u16string_view value);
  // AddSwitch once `name` is lower-cased: `lowered` as UTF-8, `text` as
  // UTF-16.
  void AddLoweredSwitch(std::string_view lowered, std::u16string text,
                        std::u16string_view value);
  void AppendSwitchItem(std::u16string item);
  // Appends ArgumentsText() to `out`, for a text whose program is written
  // as `written_program`.
  void AppendArgumentsText(std::u16string& out,
                           std::u16string_view written_program) const;
  // Appends how one item after the program is written. Returns whether it
  // was written as a switch.
  bool AppendItemText(std::u16string& out, std::u16string_view item,
                      bool switch_position, bool& parse_switches) const;

  std::u16string_view source_text_;
  bool single_argument_mode_ = false;
  std::u16string program_;
  std::vector<std::u16string> switch_items_;
  std::vector<std::u16string> argument_items_;
  std::unordered_map<std::string, std::u16string> switches_;
  int64_t first_argument_index_ = 1;
};

// Returns a new CommandLine() rebuilt from `text` by ResetFromText.
CommandLine FromText(std::u16string_view text);

}  // namespace base

#endif  // BASE_CMDLINE_COMMAND_LINE_H_
