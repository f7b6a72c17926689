/*
 * Fills the command table and answers lookups from symbol to identifier and back. Lookups scan
 * from the first entry, so registration order matters: the earliest match wins. Register_Commands
 * enters the hex digits, then the commands; Standard_Table does this once and shares the result.
 * An unknown identifier yields empty text or -1, not an error.
 */
#include "machine/command_table.h"

namespace kvelta {

bool Command_Table::Add_Symbol(bool implemented, std::string_view symbol, std::string_view id,
                               std::string_view description) {
  if (Symbol_Count >= Capacity) return false;
  TSymbol& e = Symbols[Symbol_Count];
  e.Implemented = implemented;
  e.Description.assign(description);
  e.Symbol.assign(symbol);
  e.Id.assign(id);
  if (implemented) ++Implemented_Count;
  ++Symbol_Count;
  return true;
}

// The result points into Symbols, so it lives no longer than the table; null means no entry.
const TSymbol* Command_Table::Find_Id(std::string_view id) const {
  for (uint32_t i = 0; i < Symbol_Count; ++i)
    if (Symbols[i].Id == id) return &Symbols[i];
  return nullptr;
}

// A character without an entry comes back as itself.
std::string Command_Table::Id_Of_Char(char c) const {
  for (uint32_t i = 0; i < Symbol_Count; ++i)
    if (Symbols[i].Symbol.size() == 1 && Symbols[i].Symbol[0] == c) return Symbols[i].Id;
  return std::string(1, c);
}

std::string Command_Table::Char_Of_Id(std::string_view id) const {
  const TSymbol* e = Find_Id(id);
  return e ? e->Symbol : std::string();
}

// The unsigned cast keeps bytes from 0x80 up in 128..255, so none can be mistaken for -1 and
// Dispatch can index its 256-entry arrays with the result.
int Command_Table::Byte_Of_Id(std::string_view id) const {
  std::string s = Char_Of_Id(id);
  return s.size() == 1 ? static_cast<unsigned char>(s[0]) : -1;
}

std::string Command_Table::Description_Of_Id(std::string_view id) const {
  const TSymbol* e = Find_Id(id);
  return e ? e->Description : std::string();
}

// An unknown identifier gets no mark, just like an implemented one.
std::string Command_Table::Not_Implemented_Mark(std::string_view id) const {
  const TSymbol* e = Find_Id(id);
  return (e && !e->Implemented) ? std::string(Not_Implemented_Text) : std::string();
}

// For ZONA_GO with no_comma false this gives "Z  __ID_ZONA_GO, "; an unknown identifier still
// appears, after the two spaces.
std::string Command_Table::Command_Line(std::string_view id, bool no_comma) const {
  std::string line = Char_Of_Id(id);
  line += "  ";
  line += id;
  if (!no_comma) line += ", ";
  return line;
}

std::string Command_Table::Command_Line_With_Description(std::string_view id) const {
  return Command_Line(id, false) + "  " + Description_Of_Id(id);
}

void Register_Commands(Command_Table& t) {
  // Resets only Symbol_Count; Implemented_Count is zeroed after the digits below, and Add_Symbol
  // overwrites every field of a reused entry.
  t.Clear_Symbols();
  static const char* const hex_ids[16] = {"__ID_HEX_0", "__ID_HEX_1", "__ID_HEX_2", "__ID_HEX_3",
                                          "__ID_HEX_4", "__ID_HEX_5", "__ID_HEX_6", "__ID_HEX_7",
                                          "__ID_HEX_8", "__ID_HEX_9", "__ID_HEX_A", "__ID_HEX_B",
                                          "__ID_HEX_C", "__ID_HEX_D", "__ID_HEX_E", "__ID_HEX_F"};
  for (int d = 0; d < 10; ++d) t.Add_Symbol(true, std::string(1, char('0' + d)), hex_ids[d], "");
  for (int d = 0; d < 6; ++d)
    t.Add_Symbol(true, std::string(1, char('A' + d)), hex_ids[10 + d], "");
  // Shares the identifiers of "A".."F". Those were added first, so Char_Of_Id gives the capital,
  // while Id_Of_Char accepts both.
  for (int d = 0; d < 6; ++d)
    t.Add_Symbol(true, std::string(1, char('a' + d)), hex_ids[10 + d], "");
  // The digits are not counted among the implemented commands.
  t.Implemented_Count = 0;

  struct Row {
    const char* symbol;
    std::string_view id;
    bool implemented;
    const char* description;
  };
  static const Row rows[] = {
      {";", ids::COMMENT_ONE, true, ""},
      {"_", ids::NEWLINE, true, ""},
      {"-", ids::EMPTY, true, "минус, типа перечеркнуто, для патча программы"},
      {"g", ids::POINTER_PLUS_1, true, ""},
      {"h", ids::POINTER_MINUS_1, true, ""},
      {"i", ids::VALUE_PLUS_1, true, ""},
      {"j", ids::VALUE_MINUS_1, true, ""},
      {"k", ids::POINTER_TEMP_OLD_TEK, true, ""},
      {"l", ids::POINTER_TEMP_TEK_OLD, true, ""},
      {"o", ids::POINTER2_TEMP_OLD_TEK, true, ""},
      {"p", ids::POINTER2_TEMP_TEK_OLD, true, ""},
      {"m", ids::POINTER_PLUS_MOUSE_XY, true, ""},
      {"u", ids::POINTER_PLUS_VIDEOW, true, ""},
      {"v", ids::POINTER_MINUS_VIDEOW, true, ""},
      {"Z", ids::ZONA_GO, true, ""},
      {"r", ids::ZONA_ADDR, true, ""},
      {"U", ids::ZONA_SIZE, true, ""},
      {"V", ids::PAUSE_DO, false, ""},
      {"Q", ids::ARRAY_COPY, false, ""},
      {"T", ids::TABLE_GO, false, ""},
      {"s", "__ID_CYCLE0_BEGIN", true, ""},
      {"S", "__ID_CYCLE0_END", true, ""},
      {"w", "__ID_CYCLE1_BEGIN", true, ""},
      {"W", "__ID_CYCLE1_END", true, ""},
      {"K", "__ID_CYCLE2_BEGIN", true, ""},
      {"L", "__ID_CYCLE2_END", true, ""},
      {"O", "__ID_CYCLE3_BEGIN", true, ""},
      {"P", "__ID_CYCLE3_END", true, ""},
      {"q", "__ID_CYCLE4_BEGIN", true, ""},
      {"R", "__ID_CYCLE4_END", true, ""},
      {"H", ids::NUM_HEX, true, "система счисления Hexadecimal"},
      {"I", ids::NUM_DEC, false, "система счисления decImal"},
      {"N", ids::NUM_BIN, false, "система счисления biNary"},
      {"y", ids::SCREEN_CLEAR, true, ""},
      {"Y", ids::SCREEN_PAINT, true, ""},
  };
  // The 22 digit entries and 35 rows stay well under Capacity, so the result of Add_Symbol is not
  // checked.
  for (const Row& r : rows) t.Add_Symbol(r.implemented, r.symbol, r.id, r.description);
}

const Command_Table& Standard_Table() {
  // A function-local static is initialized once even when several threads make the first call.
  static const Command_Table table = [] {
    Command_Table t;
    Register_Commands(t);
    return t;
  }();
  return table;
}

namespace ids {
// Must match the spelling in the rows above: k = 0 gives "__ID_CYCLE0_BEGIN". On a mismatch
// Byte_Of_Id returns -1 and Dispatch leaves that cycle character unmapped.
std::string Cycle_Begin(uint32_t k) {
  return "__ID_CYCLE" + std::to_string(k) + "_BEGIN";
}
std::string Cycle_End(uint32_t k) {
  return "__ID_CYCLE" + std::to_string(k) + "_END";
}
}  // namespace ids

}  // namespace kvelta
