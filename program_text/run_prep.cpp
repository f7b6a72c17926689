#include "program_text/run_prep.h"

#include <stdexcept>

#include "program_text/filter.h"

namespace kvelta {

int Comment_Char(const Command_Table& table) {
  return table.Byte_Of_Id(ids::COMMENT_ONE);
}

void Filter_Line(std::string_view line, int comment, std::vector<uint32_t>& Code_Buf) {
  // A line holds no "\n" of its own, so filtering it as a text gives the line's filter.
  size_t old = Code_Buf.size();
  Code_Buf.resize(old + line.size() + Filter_Slack);
  size_t n = Filter_Into(line, comment, Code_Buf.data() + old);
  Code_Buf.resize(old + n);
}

void Filter_Text(std::string_view text, int comment, std::vector<uint32_t>& Code_Buf) {
  Code_Buf.clear();
  Code_Buf.resize(text.size() + Filter_Slack);
  Code_Buf.resize(Filter_Into(text, comment, Code_Buf.data()));
}

namespace {

// Cell indices are 32-bit: the whole memory, program included, must stay below 2^32 cells.
void Check_Length(const Machine& m, size_t code_cells) {
  if (code_cells > UINT32_MAX - m.Zona_Start[Zona_Code])
    throw std::length_error("The program is too long");
}

// Everything but the memory and Code_Ar, once those hold the new program.
void Reset_Variables(Machine& m, Reset_Options opt) {
  m.Wait_Zona_Size = m.Wait_Zona_Addr = m.Wait_Zona_Go = false;
  m.pointer_Code = 0;
  m.pointer_RAM = 0;
  m.pointer_old = m.pointer_RAM;
  m.pointer_old2 = m.pointer_RAM;
  m.Num_Max = 6;
  m.Num_Count = 0;
  m.Num_Text.clear();
  if (opt.reset_Zona_Pointer) m.Zona_Pointer = Zona_User;
  for (uint8_t& f : m.Cycle_Init_Flag) f = 1;
  m.Zona_Size[Zona_Code] = static_cast<uint32_t>(m.Code_Ar.size());
}

}  // namespace

void Reset_And_Load(Machine& m, std::vector<uint32_t>&& Code_Buf, Reset_Options opt) {
  Check_Length(m, Code_Buf.size());
  // The memory first: if it cannot be had, the machine is left as it was.
  m.Ar.Assign_Zeroed(m.Zona_Start[Zona_Code], Code_Buf.data(), Code_Buf.size());
  // The old program's storage goes back to the caller, so a caller that keeps its buffer fills
  // pages it already has at the next Run instead of fresh ones.
  m.Code_Ar.swap(Code_Buf);
  Code_Buf.clear();
  Reset_Variables(m, opt);
}

size_t Filter_And_Load(Machine& m, std::string_view text, int comment, Reset_Options opt) {
  const size_t room = text.size() + Filter_Slack;
  if (room > UINT32_MAX - m.Zona_Start[Zona_Code]) {
    // Only a text of gigabytes gets here; whether its program fits is known after filtering.
    std::vector<uint32_t> buf;
    Filter_Text(text, comment, buf);
    const size_t n = buf.size();
    Reset_And_Load(m, std::move(buf), opt);
    return n;
  }
  // Both blocks first: if either cannot be had, the machine is left as it was. Code_Ar's block
  // is only reserved, so pages past the program are never touched.
  m.Code_Ar.reserve(text.size());
  uint32_t* zone = m.Ar.Reset_Zeroed(m.Zona_Start[Zona_Code], room);
  const size_t n = Filter_Into(text, comment, zone);
  m.Ar.Extend(n);
  m.Code_Ar.assign(zone, zone + n);
  Reset_Variables(m, opt);
  return n;
}

}  // namespace kvelta
