// What the editor tells about a program while it is written: the class each character is coloured
// by, which END a BEGIN skips to and which BEGIN an END jumps back to, the cycles that cannot
// work, and a line on the character under the caret. Everything is read the way Run's filter and
// the machine read it (the command list of the dispatch, the machine's own cycle targets), so
// the editor never disagrees with a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dispatch.h"
#include "program_text/source_map.h"

namespace kvelta {
class Command_Table;
}

namespace vorlek {

// How the editor shows a character. Thrown_Away: Run's filter drops it; Comment: from the
// comment character to the line's end; Passed_Over: kept by Run but taken by no handler;
// Zone_Parameter: the character a waiting zone command takes, whatever it is otherwise.
enum class Char_Kind : uint8_t {
  Thrown_Away,
  Comment,
  Passed_Over,
  Pointer,
  Value,
  Zone,
  Zone_Parameter,
  Digit,
  Screen,
  Cycle,
};

struct Char_Class {
  Char_Kind kind = Char_Kind::Thrown_Away;
  uint8_t cycle = 0;  // for Cycle: which of the five
  bool operator==(const Char_Class&) const = default;
};

// The zone commands waiting for their parameter where a line ends: the next line starts with
// them, since Run joins the lines. One bit each for "Z", "r" and "U".
using Zone_Waits = uint8_t;

// Reads program text as Run and the machine do, for one command table.
class Code_Reader {
 public:
  explicit Code_Reader(const kvelta::Command_Table& table);

  const kvelta::Dispatch& Dispatch() const { return dispatch_; }
  int Comment() const { return comment_; }
  const kvelta::Command_Table& Table() const { return table_; }

  // The class of each UTF-16 unit of one line (without its line break), as the editor holds it;
  // `out` must hold line.size() entries. Returns the zone commands still waiting at its end.
  Zone_Waits Classify_Line(std::u16string_view line, Zone_Waits waits, Char_Class* out) const;
  // The class of one character the filter keeps, with the zone commands waiting before it;
  // `waits` becomes the waits after it.
  Char_Class Classify_Command(uint8_t c, Zone_Waits& waits) const;

 private:
  const kvelta::Command_Table& table_;
  kvelta::Dispatch dispatch_;
  int comment_;
};

// A cycle character the machine cannot pair: a BEGIN with no END of its cycle after it (a skip
// there ends the run), or an END with no BEGIN before it (it jumps to the program's start).
struct Cycle_Mark {
  size_t byte = 0;     // in the text as given
  bool error = false;  // the BEGIN case; else a warning
  std::string message;
};

// The number a digit belongs to: the digits in a row, six to a number, as number entry groups
// them. complete: six digits, or fewer followed by a character that commits them; a number the
// program ends in is never written.
struct Number_Info {
  std::string digits;
  uint32_t value = 0;
  bool complete = false;
};

// The cycles and numbers of one whole text, computed on the program Run would load from it.
class Code_Analysis {
 public:
  Code_Analysis() = default;
  Code_Analysis(std::string_view text, const Code_Reader& reader);

  size_t Size() const { return code_.size(); }  // the program's length
  // The byte of the character the machine pairs with the cycle character at `byte`: for a BEGIN
  // the END a skip lands on, for an END the BEGIN it jumps back to. Nothing when the character at
  // `byte` is no cycle character of the program or has no partner.
  std::optional<size_t> Partner_Of(size_t byte) const;
  const std::vector<Cycle_Mark>& Marks() const { return marks_; }  // in the order of the text
  // The number of the digit at `byte`, if a digit stands there that number entry collects.
  std::optional<Number_Info> Number_At(size_t byte) const;
  // The program position of the character at `byte`, if the filter keeps it.
  std::optional<uint32_t> Position_At(size_t byte) const;
  size_t Byte_Of(uint32_t position) const { return map_.Byte_Of(position); }
  // How the character at a position reads, straight through from the program's start.
  Char_Kind Kind_At(uint32_t position) const { return kinds_[position]; }

 private:
  kvelta::Source_Map map_;
  std::vector<uint32_t> code_;
  std::vector<uint32_t> jump_;    // the machine's cycle targets
  std::vector<Char_Kind> kinds_;  // per position: as read straight through
  std::vector<Cycle_Mark> marks_;
};

// One line on a character for the status line and the tooltip: the character, its identifier in
// the Code Id form, and what it does. `number` is the digit's number when it has one.
std::string Caret_Help(const Code_Reader& reader, char16_t unit, Char_Class cls,
                       const std::optional<Number_Info>& number);

}  // namespace vorlek
