/*
 * Classifies the characters of program text, finds cycle characters without a partner and words
 * the help for the character at the caret. Code_Reader holds the rules taken from a command table;
 * its methods pass the pending zone waits along, so characters have to be given to it in program
 * order. Code_Analysis filters the whole text once and keeps a kind and a jump target for each
 * program position; its queries take a byte of the text and go through the source map to that
 * position. Caret_Help only words a class and a number that were worked out before.
 */
#include "window_model/editor_help.h"

#include <algorithm>
#include <cstdio>

#include "machine/characters.h"
#include "machine/command_table.h"
#include "program_text/filter.h"

namespace vorlek {

namespace {

// One bit each, so that several waits can be pending together: 3 means that both go and addr still
// want a parameter.
constexpr Zone_Waits Wait_Go = 1, Wait_Addr = 2, Wait_Size = 4;

Char_Kind Kind_Of(kvelta::Command_Class c) {
  switch (c) {
    case kvelta::Command_Class::Pointer:
      return Char_Kind::Pointer;
    case kvelta::Command_Class::Value:
      return Char_Kind::Value;
    case kvelta::Command_Class::Zone:
      return Char_Kind::Zone;
    case kvelta::Command_Class::Digit:
      return Char_Kind::Digit;
    case kvelta::Command_Class::Screen:
      return Char_Kind::Screen;
    case kvelta::Command_Class::Cycle:
      return Char_Kind::Cycle;
    case kvelta::Command_Class::None:
      break;
  }
  return Char_Kind::Passed_Over;
}

std::string Quoted(char c) {
  return std::string("'") + c + "'";
}

}  // namespace

// A comment_ below zero means that there is no comment character, and Classify_Line tests for
// that.
Code_Reader::Code_Reader(const kvelta::Command_Table& table)
    : table_(table), dispatch_(table), comment_(table.Byte_Of_Id(kvelta::ids::COMMENT_ONE)) {}

Char_Class Code_Reader::Classify_Command(uint8_t c, Zone_Waits& waits) const {
  // The zone handlers come first in the chain, each taking any character as its parameter while
  // it waits; so a waiting "Z" takes even an "r" or a "U".
  const struct {
    int c;
    Zone_Waits bit;
  } zones[] = {{dispatch_.zona_go, Wait_Go},
               {dispatch_.zona_addr, Wait_Addr},
               {dispatch_.zona_size, Wait_Size}};
  // The order of the list matters when a later command is waiting. With Wait_Addr set, the go
  // character is still taken as a command and makes waits 3; the next character is then go's
  // parameter, and Wait_Addr goes on waiting behind it.
  for (const auto& z : zones) {
    if (waits & z.bit) {
      // Clearing the bit makes a zone command take exactly one parameter.
      waits &= ~z.bit;
      return {Char_Kind::Zone_Parameter};
    }
    if (c == z.c) {
      waits |= z.bit;
      return {Char_Kind::Zone};
    }
  }
  const kvelta::Op op = dispatch_.op[c];
  return {Kind_Of(kvelta::Class_Of(op)), dispatch_.cycle[c]};
}

// out needs room for one entry per UTF-16 unit of the line; the two loops together fill them all.
// Pass the result on as waits for the next line, since a zone command's parameter may stand there.
// Dropped characters and comments leave the waits as they are.
Zone_Waits Code_Reader::Classify_Line(std::u16string_view line, Zone_Waits waits,
                                      Char_Class* out) const {
  size_t i = 0;
  for (; i < line.size(); ++i) {
    const char16_t u = line[i];
    // Without the sign test, -1 would turn into 0xFFFF and match that unit.
    if (comment_ >= 0 && u == static_cast<char16_t>(comment_)) break;
    if (u < 128 && kvelta::Is_Alnum(static_cast<uint8_t>(u)))
      out[i] = Classify_Command(static_cast<uint8_t>(u), waits);
    else
      out[i] = {Char_Kind::Thrown_Away};
  }
  for (; i < line.size(); ++i) out[i] = {Char_Kind::Comment};
  return waits;
}

Code_Analysis::Code_Analysis(std::string_view text, const Code_Reader& reader)
    : map_(text, reader.Comment()) {
  const kvelta::Dispatch& d = reader.Dispatch();
  // Filtered in pieces that end with a line (a comment never spans two), so that a big text
  // needs no cell for every one of its bytes, neither for a while nor kept as spare room.
  constexpr size_t Piece = 1 << 20;
  // code_ and map_ have to number the program's characters alike, because positions in code_ are
  // handed to Byte_Of; both are therefore built with the same comment character.
  code_.reserve(map_.Size());
  std::vector<uint32_t> cells;
  for (std::string_view rest = text; !rest.empty();) {
    size_t end = rest.size();
    if (end > Piece) {
      // The search starts at Piece, so a piece may run longer than that, up to the end of its
      // line. A last line without a break takes all that is left.
      const size_t eol = rest.find('\n', Piece);
      end = eol == std::string_view::npos ? rest.size() : eol + 1;
    }
    // The buffer is used again for each piece and needs Filter_Slack cells beyond the piece's
    // bytes; only the first n cells are copied out.
    cells.resize(end + kvelta::Filter_Slack);
    const size_t n = kvelta::Filter_Into(rest.substr(0, end), reader.Comment(), cells.data());
    code_.insert(code_.end(), cells.begin(), cells.begin() + static_cast<ptrdiff_t>(n));
    // end is at least 1 here, so each turn shortens the rest and the loop comes to an end.
    rest.remove_prefix(end);
  }
  const uint32_t len = static_cast<uint32_t>(code_.size());
  jump_.assign(len, kvelta::No_Target);
  kvelta::Build_Cycle_Targets(d, code_.data(), len, jump_.data());

  kinds_.resize(len);
  // The waits run on through the whole program, so a zone command at the end of one line takes its
  // parameter from the next, as in Classify_Line.
  Zone_Waits waits = 0;
  bool begin_seen[kvelta::Cycle_Count] = {};
  for (uint32_t p = 0; p < len; ++p) {
    const uint8_t c = static_cast<uint8_t>(code_[p]);
    const Char_Class cls = reader.Classify_Command(c, waits);
    kinds_[p] = cls.kind;
    // The jump back searches characters, whatever a character does where it stands.
    if (d.begin_of[c] != kvelta::Dispatch::No_Cycle) begin_seen[d.begin_of[c]] = true;
    // A cycle character that stands as a zone's parameter has the kind Zone_Parameter and gets no
    // mark of its own, though a BEGIN there was counted just above.
    if (cls.kind != Char_Kind::Cycle) continue;
    const uint32_t k = d.cycle[c];
    const std::string begin(1, static_cast<char>(d.cycle_begin[k]));
    const std::string end(1, static_cast<char>(d.cycle_end[k]));
    const std::string cycle = "cycle " + std::to_string(k) + ": ";
    // Marks are added in program order, which keeps them sorted by byte; the binary search in
    // Partner_Of relies on that.
    if (d.op[c] == kvelta::Op::Cycle_Begin && jump_[p] == kvelta::No_Target)
      marks_.push_back(
          {map_.Byte_Of(p), true,
           cycle + "'" + begin + "' has no '" + end + "' after it; a skip here ends the run"});
    else if (d.op[c] == kvelta::Op::Cycle_End && !begin_seen[k])
      marks_.push_back({map_.Byte_Of(p), false,
                        cycle + "'" + end + "' has no '" + begin +
                            "' before it; it jumps back to the start of the program"});
  }
}

std::optional<uint32_t> Code_Analysis::Position_At(size_t byte) const {
  const uint32_t p = map_.Position_At_Or_After(byte);
  // The map may answer with a later character, so the byte has to match exactly: a blank or a
  // comment gives nothing. The size test comes first, as there may be no character left.
  if (p >= code_.size() || map_.Byte_Of(p) != byte) return {};
  return p;
}

std::optional<size_t> Code_Analysis::Partner_Of(size_t byte) const {
  const std::optional<uint32_t> p = Position_At(byte);
  if (!p) return {};
  const uint32_t target = jump_[*p];
  if (target == kvelta::No_Target) return {};  // no cycle character, or a BEGIN without END
  // An END with no BEGIN before it goes to the program's start, which is no partner.
  const auto mark = std::lower_bound(marks_.begin(), marks_.end(), byte,
                                     [](const Cycle_Mark& m, size_t b) { return m.byte < b; });
  // Only an END can match here, since a marked BEGIN has no target and returned above.
  if (mark != marks_.end() && mark->byte == byte) return {};
  return map_.Byte_Of(target);
}

std::optional<Number_Info> Code_Analysis::Number_At(size_t byte) const {
  const std::optional<uint32_t> p = Position_At(byte);
  if (!p || kinds_[*p] != Char_Kind::Digit) return {};
  // Steps through program positions, so digits parted only by blanks or line breaks count as one
  // row. A digit taken as a zone's parameter has another kind and ends the row.
  uint32_t run = *p;
  while (run > 0 && kinds_[run - 1] == Char_Kind::Digit) --run;
  // Numbers are cut off in sixes from the start of the row. With eight digits and the caret on the
  // seventh, *p - run is 6, so first is run + 6 and the number has two digits.
  const uint32_t first = run + (*p - run) / 6 * 6;
  uint32_t last = first;  // one past the number's last digit
  while (last < code_.size() && last - first < 6 && kinds_[last] == Char_Kind::Digit) ++last;
  Number_Info n;
  for (uint32_t q = first; q < last; ++q) {
    const char c = static_cast<char>(code_[q]);
    n.digits += c;
    // Six digits at most keep the value below 2^24. "1F" gives 1 * 16 + 15 = 31.
    n.value = n.value * 16 + static_cast<uint32_t>(kvelta::Hex_Value(static_cast<uint8_t>(c)));
  }
  // Six digits commit at once; fewer, when another character follows.
  n.complete = last - first == 6 || last < code_.size();
  return n;
}

namespace {

const char* Meaning(kvelta::Op op) {
  using kvelta::Op;
  switch (op) {
    case Op::Zona_Go:
      return "selects the zone its parameter names and puts the pointer on the zone's first cell";
    case Op::Zona_Addr:
      return "writes the first cell's index of the zone its parameter names into the current cell";
    case Op::Zona_Size:
      return "writes the cell count of the zone its parameter names into the current cell";
    case Op::Digit:
      return "hexadecimal digit";
    case Op::Pointer_Plus_1:
      return "moves the pointer to the next cell of its zone (from the last to the first)";
    case Op::Pointer_Minus_1:
      return "moves the pointer to the previous cell of its zone (from the first to the last)";
    case Op::Value_Plus_1:
      return "adds 1 to the current cell";
    case Op::Value_Minus_1:
      return "subtracts 1 from the current cell";
    case Op::Pointer_Temp_Old_Tek:
      return "keeps the pointer in the first store";
    case Op::Pointer_Temp_Tek_Old:
      return "sets the pointer to the first store";
    case Op::Pointer2_Temp_Old_Tek:
      return "keeps the pointer in the second store";
    case Op::Pointer2_Temp_Tek_Old:
      return "sets the pointer to the second store";
    case Op::Pointer_Plus_VideoW:
      return "moves the pointer 640 cells on: one row down in the video zone";
    case Op::Pointer_Minus_VideoW:
      return "moves the pointer 640 cells back: one row up in the video zone";
    case Op::Pointer_Plus_Mouse_XY:
      return "moves the pointer by the mouse's column plus its row times 640";
    case Op::Screen_Clear:
      return "clears the video zone to black; the picture shows it at the next paint";
    case Op::Screen_Paint:
      return "paints the video zone on the Video page";
    case Op::Pause_Do:
      return "pauses for as many milliseconds as system cell 9 holds";
    // The cycle commands share the closing text only formally: Caret_Help words them itself in its
    // Cycle case.
    case Op::Cycle_Begin:
    case Op::Cycle_End:
    case Op::None:
      break;
  }
  return "no command: a run passes over it";
}

// Indexed by zone number, 0 to 4; Caret_Help brings a parameter into that range first.
constexpr const char* Zone_Names[] = {"Zona_User", "Zona_Cycles", "Zona_Video", "Zona_System",
                                      "Zona_Code"};

// The unit as text: itself when printable, else its code.
std::string Unit_Text(char16_t u) {
  if (u >= 0x20 && u < 0x7F) return std::string(1, static_cast<char>(u));
  char buf[16];
  // Units from 0xA0 on become UTF-8, two bytes below 0x800 and three from there: 0xE9 gives C3 A9.
  // Control characters and halves of surrogate pairs, which are no character alone, take the form
  // below, so a tab reads "U+0009".
  if (u >= 0xA0 && (u < 0xD800 || u > 0xDFFF)) {
    std::string s;
    if (u < 0x800) {
      s += static_cast<char>(0xC0 | (u >> 6));
    } else {
      s += static_cast<char>(0xE0 | (u >> 12));
      s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (u & 0x3F));
    return s;
  }
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u));
  return buf;
}

}  // namespace

// cls and number have to belong to the same character as unit; nothing here checks that. Without a
// number a digit's text leaves out the value.
std::string Caret_Help(const Code_Reader& reader, char16_t unit, Char_Class cls,
                       const std::optional<Number_Info>& number) {
  const std::string shown = "'" + Unit_Text(unit) + "'";
  std::string id;
  if (unit < 128) {
    id = reader.Table().Id_Of_Char(static_cast<char>(unit));
    if (id.size() == 1) id.clear();  // no identifier: the table gives the character back
  }
  const std::string head = id.empty() ? shown + "  " : shown + "  " + id + "  ";
  const kvelta::Dispatch& d = reader.Dispatch();
  // The 0 only keeps the table index in range. Classify_Line gives units past 127 the kinds
  // Thrown_Away or Comment, and both return before c is used.
  const uint8_t c = unit < 128 ? static_cast<uint8_t>(unit) : 0;
  switch (cls.kind) {
    case Char_Kind::Thrown_Away:
      return head + "dropped by Run: only letters and digits run";
    case Char_Kind::Comment:
      // A second comment character further along the same comment gets this text too.
      if (reader.Comment() >= 0 && unit == static_cast<char16_t>(reader.Comment()))
        return head + "comment: Run ignores the rest of the line";
      return shown + "  in a comment: Run ignores it";
    case Char_Kind::Zone_Parameter: {
      int zone = kvelta::Alnum_Index(c);
      // Any index past 4 counts as zone 0, so 7 reads as Zona_User; this also keeps Zone_Names
      // within its five entries.
      if (zone > 4) zone = 0;
      return head + "parameter of the zone command before it: zone " + std::to_string(zone) + " (" +
             Zone_Names[zone] + ")";
    }
    case Char_Kind::Digit: {
      std::string s = head + Meaning(kvelta::Op::Digit);
      if (number) {
        s += " of the number " + number->digits + " = " + std::to_string(number->value);
        s += number->complete ? ", written into the current cell"
                              : ", never written: the program ends before it is complete";
      }
      return s;
    }
    case Char_Kind::Cycle: {
      const uint32_t k = cls.cycle;
      const std::string b = Quoted(static_cast<char>(d.cycle_begin[k]));
      const std::string e = Quoted(static_cast<char>(d.cycle_end[k]));
      if (d.op[c] == kvelta::Op::Cycle_Begin)
        return head + "begins cycle " + std::to_string(k) + ": with step 0 the run skips to the " +
               "next " + e + ", otherwise the body runs";
      return head + "ends cycle " + std::to_string(k) + ": counts a pass and jumps back to the " +
             "nearest " + b + " until the count is reached";
    }
    case Char_Kind::Passed_Over:
    case Char_Kind::Pointer:
    case Char_Kind::Value:
    case Char_Kind::Zone:
    case Char_Kind::Screen:
      break;
  }
  // For the kinds left over the operation picks the words, as one kind covers several commands.
  return head + Meaning(d.op[c]);
}

}  // namespace vorlek
