// The command table: Kvelta's vocabulary. Every character's meaning is looked up here, by the
// engine (through a map derived once per table), the filter, the conversions and the readme pages.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvelta {

struct TSymbol {
  bool Implemented = false;
  std::string Description;
  std::string Symbol;  // exactly one byte
  std::string Id;
};

inline constexpr std::string_view Not_Implemented_Text = " (НЕ реализована)";

class Command_Table {
 public:
  static constexpr uint32_t Capacity = 301;

  void Clear_Symbols() { Symbol_Count = 0; }
  // Returns false, and changes nothing, when all entries are in use.
  bool Add_Symbol(bool implemented, std::string_view symbol, std::string_view id,
                  std::string_view description);

  std::string Id_Of_Char(char c) const;
  std::string Char_Of_Id(std::string_view id) const;
  std::string Description_Of_Id(std::string_view id) const;
  std::string Not_Implemented_Mark(std::string_view id) const;
  std::string Command_Line(std::string_view id, bool no_comma) const;
  std::string Command_Line_With_Description(std::string_view id) const;

  // Char_Of_Id as a byte, or -1 when the identifier has no entry.
  int Byte_Of_Id(std::string_view id) const;

  const TSymbol& Entry(uint32_t i) const { return Symbols[i]; }

  std::array<TSymbol, Capacity> Symbols;
  uint32_t Symbol_Count = 0;
  uint32_t Implemented_Count = 0;

 private:
  const TSymbol* Find_Id(std::string_view id) const;
};

// The fixed registration sequence of the workbench.
void Register_Commands(Command_Table& table);

// The registered table, built once on first use and never changed.
const Command_Table& Standard_Table();

// Identifiers the machine and the pages refer to.
namespace ids {
inline constexpr std::string_view COMMENT_ONE = "__ID_COMMENT_ONE";
inline constexpr std::string_view NEWLINE = "__ID_NEWLINE";
inline constexpr std::string_view EMPTY = "__ID_EMPTY";
inline constexpr std::string_view POINTER_PLUS_1 = "__ID_POINTER_PLUS_1";
inline constexpr std::string_view POINTER_MINUS_1 = "__ID_POINTER_MINUS_1";
inline constexpr std::string_view VALUE_PLUS_1 = "__ID_VALUE_PLUS_1";
inline constexpr std::string_view VALUE_MINUS_1 = "__ID_VALUE_MINUS_1";
inline constexpr std::string_view POINTER_TEMP_OLD_TEK = "__ID_POINTER_TEMP_OLD_TEK";
inline constexpr std::string_view POINTER_TEMP_TEK_OLD = "__ID_POINTER_TEMP_TEK_OLD";
inline constexpr std::string_view POINTER2_TEMP_OLD_TEK = "__ID_POINTER2_TEMP_OLD_TEK";
inline constexpr std::string_view POINTER2_TEMP_TEK_OLD = "__ID_POINTER2_TEMP_TEK_OLD";
inline constexpr std::string_view POINTER_PLUS_MOUSE_XY = "__ID_POINTER_PLUS_MOUSE_XY";
inline constexpr std::string_view POINTER_PLUS_VIDEOW = "__ID_POINTER_PLUS_VIDEOW";
inline constexpr std::string_view POINTER_MINUS_VIDEOW = "__ID_POINTER_MINUS_VIDEOW";
inline constexpr std::string_view ZONA_GO = "__ID_ZONA_GO";
inline constexpr std::string_view ZONA_ADDR = "__ID_ZONA_ADDR";
inline constexpr std::string_view ZONA_SIZE = "__ID_ZONA_SIZE";
inline constexpr std::string_view PAUSE_DO = "__ID_PAUSE_DO";
inline constexpr std::string_view ARRAY_COPY = "__ID_ARRAY_COPY";
inline constexpr std::string_view TABLE_GO = "__ID_TABLE_GO";
inline constexpr std::string_view NUM_HEX = "__ID_NUM_HEX";
inline constexpr std::string_view NUM_DEC = "__ID_NUM_DEC";
inline constexpr std::string_view NUM_BIN = "__ID_NUM_BIN";
inline constexpr std::string_view SCREEN_CLEAR = "__ID_SCREEN_CLEAR";
inline constexpr std::string_view SCREEN_PAINT = "__ID_SCREEN_PAINT";
inline constexpr std::string_view HEX_0 = "__ID_HEX_0";
inline constexpr std::string_view HEX_A = "__ID_HEX_A";

// "__ID_CYCLE" + k + "_BEGIN" / "_END", as the cycle handler forms them.
std::string Cycle_Begin(uint32_t k);
std::string Cycle_End(uint32_t k);
}  // namespace ids

}  // namespace kvelta
