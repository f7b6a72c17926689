#include "program_text/run_prep.h"

#include <cstring>
#include <stdexcept>

#include "machine/characters.h"

namespace kvelta {

int Comment_Char(const Command_Table& table) {
  return table.Byte_Of_Id(ids::COMMENT_ONE);
}

namespace {
// 1 for the bytes kept, 2 for the comment character, 0 for the rest.
struct Byte_Class {
  uint8_t cls[256];
  explicit Byte_Class(int comment) {
    for (int c = 0; c < 256; ++c) cls[c] = Is_Alnum(static_cast<uint8_t>(c)) ? 1 : 0;
    if (comment >= 0) cls[comment] = 2;
  }
};

// Filters [p, end) as one line, appending to out; returns the count appended.
inline size_t Filter_Span(const uint8_t* p, const uint8_t* end, const Byte_Class& bc,
                          uint32_t* out) {
  size_t n = 0;
  for (; p < end; ++p) {
    uint8_t k = bc.cls[*p];
    if (k == 2) break;
    out[n] = *p;
    n += k;
  }
  return n;
}
}  // namespace

void Filter_Line(std::string_view line, int comment, std::vector<uint32_t>& Code_Buf) {
  Byte_Class bc(comment);
  size_t old = Code_Buf.size();
  Code_Buf.resize(old + line.size() + 1);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(line.data());
  size_t n = Filter_Span(p, p + line.size(), bc, Code_Buf.data() + old);
  Code_Buf.resize(old + n);
}

void Filter_Text(std::string_view text, int comment, std::vector<uint32_t>& Code_Buf) {
  Byte_Class bc(comment);
  Code_Buf.clear();
  Code_Buf.resize(text.size() + 1);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* end = p + text.size();
  size_t n = 0;
  while (p < end) {
    const uint8_t* eol = static_cast<const uint8_t*>(std::memchr(p, '\n', end - p));
    if (!eol) eol = end;
    n += Filter_Span(p, eol, bc, Code_Buf.data() + n);
    p = eol + 1;
  }
  Code_Buf.resize(n);
}

void Reset_And_Load(Machine& m, std::vector<uint32_t>&& Code_Buf, Reset_Options opt) {
  // Cell indices are 32-bit: the whole memory, program included, must stay below 2^32 cells.
  if (Code_Buf.size() > UINT32_MAX - m.Zona_Start[Zona_Code])
    throw std::length_error("The program is too long");
  // The memory first: if it cannot be had, the machine is left as it was.
  m.Ar.Assign_Zeroed(m.Zona_Start[Zona_Code], Code_Buf.data(), Code_Buf.size());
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
  m.Zona_Size[Zona_Code] = static_cast<uint32_t>(Code_Buf.size());
  // The old program's storage goes back to the caller, so a caller that keeps its buffer (the
  // window does) fills pages it already has at the next Run instead of fresh ones.
  m.Code_Ar.swap(Code_Buf);
  Code_Buf.clear();
}

}  // namespace kvelta
