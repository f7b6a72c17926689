// Independent references to check the product against, written straight from the language's rules
// and the slow way: a plain Kvelta interpreter (every character recognised by a linear scan of the
// command table at every step, every cycle boundary by a linear search of the program, nothing
// precomputed), Run's filter line by line, and Run's load in two steps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/command_table.h"
#include "machine/machine.h"
#include "machine/step_loop.h"

namespace kvelta::test {

class Reference {
 public:
  Reference();  // the zone set-up: zones 0..3 of zero cells, an empty code zone

  // Run's reset and load; the zone pointer goes back to the user zone as the workbench does.
  void Reset_And_Load(const std::vector<uint32_t>& code);
  // Starts a run at the first character and steps until the end, a stop request, or max_steps.
  Run_Result Run(const Command_Table& table, Host& host, uint64_t max_steps);
  void Clear_Video();

  std::vector<uint32_t> Ar;
  uint32_t Zona_Size[64] = {};
  uint32_t Zona_Start[64] = {};
  uint32_t pointer_RAM = 0, pointer_old = 0, pointer_old2 = 0;
  int32_t Zona_Pointer = 0;
  uint32_t pointer_Code = 0, Code_Len = 0;
  int32_t MouseX = 0, MouseY = 0;
  std::string Num_Text;
  uint32_t Num_Count = 0, Num_Max = 0;
  bool Wait_Zona_Go = false, Wait_Zona_Addr = false, Wait_Zona_Size = false;
  bool Cycle_Init_Flag[62] = {};
  std::vector<uint32_t> Code_Ar;
  bool Flag_Stop = false;
  // When set, the mouse each step (from 1) reads; else MouseX and MouseY as they stand.
  std::function<std::pair<int32_t, int32_t>(uint64_t step)> Mouse_At;

 private:
  void Step();
  void Move_Pointer_RAM(int32_t step);
  void Refresh_System_Vars();
  bool Commit_Number();
  bool Try_Zona(uint8_t c, bool& waiting, std::string_view id, int action);
  bool Try_Digit(uint8_t c);
  bool Try_Basic_Command(uint8_t c);
  bool Try_Cycle(uint8_t c);
  bool Is(uint8_t c, std::string_view id) const;

  const Command_Table* table_ = nullptr;
  Host* host_ = nullptr;
};

// Run's filter: each line up to the comment character (-1: none), letters and digits only.
std::vector<uint32_t> Reference_Filter(std::string_view text, int comment);
std::vector<uint32_t> Reference_Filter(std::string_view text, const Command_Table& table);

// Run's load in two steps: the text filtered as above, then the machine reset and the program
// written into the code zone and Code_Ar, field by field.
void Reference_Load(Machine& m, std::string_view text, int comment = ';');
// The reset and load alone, of an already filtered program.
void Reference_Load_Code(Machine& m, const std::vector<uint32_t>& code);

// The value of a pending number's text: blanks and control characters trimmed from both ends, an
// optional leading "$", then hex digits; anything unreadable gives 0.
int32_t Hex_To_Int(std::string_view text);

}  // namespace kvelta::test
