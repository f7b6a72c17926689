#include "program_text/run_prep.h"

#include <stdexcept>
#include <vector>

#include "program_text/filter.h"

namespace kvelta {

int Comment_Char(const Command_Table& table) {
  return table.Byte_Of_Id(ids::COMMENT_ONE);
}

namespace {

// Cell indices are 32-bit: the whole memory, program included, must stay below 2^32 cells.
void Check_Length(const Machine& m, size_t code_cells) {
  if (code_cells > UINT32_MAX - m.Zona_Start[Zona_Code])
    throw std::length_error("The program is too long");
}

// Everything but the memory and Code_Ar, once those hold the new program. A run always starts in
// the user zone, so the same program does the same thing whatever ran before it.
void Reset_Variables(Machine& m) {
  m.Wait_Zona_Size = m.Wait_Zona_Addr = m.Wait_Zona_Go = false;
  m.pointer_Code = 0;
  m.pointer_RAM = 0;
  m.pointer_old = m.pointer_RAM;
  m.pointer_old2 = m.pointer_RAM;
  m.Num_Max = 6;
  m.Num_Count = 0;
  m.Num_Text.clear();
  m.Zona_Pointer = Zona_User;
  for (uint8_t& f : m.Cycle_Init_Flag) f = 1;
  m.Zona_Size[Zona_Code] = static_cast<uint32_t>(m.Code_Ar.size());
}

}  // namespace

size_t Filter_And_Load(Machine& m, std::string_view text, int comment) {
  const size_t fixed = m.Zona_Start[Zona_Code];
  const size_t room = text.size() + Filter_Slack;
  size_t n;
  if (room <= UINT32_MAX - fixed) {
    // Both blocks first: if either cannot be had, the machine is left as it was. Code_Ar's block
    // is only reserved, so pages past the program are never touched.
    m.Code_Ar.reserve(text.size());
    uint32_t* zone = m.Ar.Reset_Zeroed(fixed, room);
    n = Filter_Into(text, comment, zone);
    m.Ar.Extend(n);
    m.Code_Ar.assign(zone, zone + n);
  } else {
    // Only a text of gigabytes gets here: whether its program fits is known after filtering, so
    // it is filtered aside first.
    std::vector<uint32_t> program(room);
    n = Filter_Into(text, comment, program.data());
    Check_Length(m, n);
    m.Code_Ar.reserve(n);
    m.Ar.Assign_Zeroed(fixed, program.data(), n);
    m.Code_Ar.assign(program.begin(), program.begin() + static_cast<ptrdiff_t>(n));
  }
  Reset_Variables(m);
  return n;
}

}  // namespace kvelta
