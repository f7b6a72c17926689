/*
 * Steps a filtered program one character at a time over a flat array of cells, with a text filter
 * and a machine loader beside it. Reset_And_Load must come before Run, since it stores the program
 * and sets the digit limit; Run then calls Step until the end, a stop or the step limit. Step
 * offers each character to the Try_ methods in a fixed order, and the first to return true has
 * already set pointer_Code for the next step. They share the RAM pointer, the selected zone and
 * the pending number, while painting, clearing and pausing go to the host.
 */
#include "tests/support/reference.h"

#include <tuple>

#include "tests/support/zones.h"

namespace kvelta::test {
namespace {

bool Hex_Digit(uint8_t c) {
  return std::string_view("0123456789ABCDEFabcdef").find(char(c)) != std::string_view::npos;
}
bool Alnum(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Letters count from 0 in either case, so '2', 'c' and 'C' all give 2.
int32_t Index(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return 0;
}

// The first entry with this id wins. Callers compare the result with a one-character string, so a
// missing id simply matches no character.
std::string Char_Of(const Command_Table& t, std::string_view id) {
  for (uint32_t i = 0; i < t.Symbol_Count; ++i)
    if (t.Entry(i).Id == id) return t.Entry(i).Symbol;
  return "";
}

}  // namespace

std::vector<uint32_t> Reference_Filter(std::string_view text, int comment) {
  std::vector<uint32_t> out;
  size_t start = 0;
  // With <= an empty text still makes one pass, and a final newline leads to one more, empty line;
  // start then becomes size + 1 and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    for (size_t i = start; i < end; ++i) {
      const uint8_t b = static_cast<uint8_t>(text[i]);
      if (comment >= 0 && b == comment) break;
      if (Alnum(b)) out.push_back(b);
    }
    start = end + 1;
  }
  return out;
}

std::vector<uint32_t> Reference_Filter(std::string_view text, const Command_Table& table) {
  const std::string comment = Char_Of(table, "__ID_COMMENT_ONE");
  // The cast keeps a byte above 127 positive; a negative value would switch comments off.
  return Reference_Filter(text, comment.size() == 1 ? static_cast<uint8_t>(comment[0]) : -1);
}

void Reference_Load_Code(Machine& m, const std::vector<uint32_t>& code) {
  m.Ar.Assign_Zeroed(Code, code.data(), code.size());
  m.Code_Ar = code;
  m.Wait_Zona_Size = m.Wait_Zona_Addr = m.Wait_Zona_Go = false;
  m.pointer_Code = 0;
  m.pointer_RAM = 0;
  m.pointer_old = 0;
  m.pointer_old2 = 0;
  m.Num_Max = 6;
  m.Num_Count = 0;
  m.Num_Text.clear();
  m.Zona_Pointer = 0;
  for (uint8_t& f : m.Cycle_Init_Flag) f = 1;
  m.Zona_Size[4] = static_cast<uint32_t>(code.size());
}

void Reference_Load(Machine& m, std::string_view text, int comment) {
  Reference_Load_Code(m, Reference_Filter(text, comment));
}

int32_t Hex_To_Int(std::string_view text) {
  while (!text.empty() && static_cast<uint8_t>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<uint8_t>(text.back()) <= 32) text.remove_suffix(1);
  if (!text.empty() && text.front() == '$') text.remove_prefix(1);
  uint32_t v = 0;
  for (char ch : text) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (!Hex_Digit(c)) return 0;
    // The digit is already checked, so anything above '9' is a letter, and | 0x20 folds its case:
    // 'A' becomes 'a' and gives 10. Past eight digits only the low 32 bits remain.
    v = (v << 4) | uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return static_cast<int32_t>(v);
}

Reference::Reference() {
  Zona_Size[0] = 5898240;
  Zona_Size[1] = 310;
  Zona_Size[2] = 640 * 480;
  Zona_Size[3] = 100;
  Zona_Start[0] = 0;
  // Each zone starts where the one before it ends: 0, 5898240, 5898550, 6205750, 6205850. The last
  // is also the number of cells before any code.
  for (int i = 1; i <= 4; ++i) Zona_Start[i] = Zona_Start[i - 1] + Zona_Size[i - 1];
  Ar.assign(Zona_Start[4], 0);
  Zona_Size[4] = 0;
}

void Reference::Reset_And_Load(const std::vector<uint32_t>& code) {
  Wait_Zona_Size = Wait_Zona_Addr = Wait_Zona_Go = false;
  pointer_Code = 0;
  pointer_RAM = 0;
  pointer_old = pointer_RAM;
  pointer_old2 = pointer_RAM;
  Num_Max = 6;
  Num_Count = 0;
  Num_Text.clear();
  for (bool& f : Cycle_Init_Flag) f = true;
  Ar.assign(Zona_Start[4], 0);
  Zona_Size[4] = static_cast<uint32_t>(code.size());
  // The program is kept twice: steps read Code_Ar, so a program that writes over its code zone in
  // Ar does not change what is executed.
  Code_Ar = code;
  for (uint32_t v : Code_Ar) Ar.push_back(v);
  Zona_Pointer = 0;
}

void Reference::Clear_Video() {
  for (uint32_t y = 0; y < 480; ++y)
    for (uint32_t x = 0; x < 640; ++x) Ar[Zona_Start[2] + y * 640 + x] = 0;
}

bool Reference::Is(uint8_t c, std::string_view id) const {
  return std::string(1, char(c)) == Char_Of(*table_, id);
}

// Wraps within the selected zone: in zone 1, one step back from 5898240 gives d = -1, r = 309 and
// cell 5898549. The pointer may lie outside that zone, after a restored pointer or a jump, so d is
// signed and 64-bit; the modulo brings it back in. An empty zone leaves the pointer alone and
// avoids dividing by zero.
void Reference::Move_Pointer_RAM(int32_t step) {
  const uint32_t size = Zona_Size[Zona_Pointer];
  const uint32_t start = Zona_Start[Zona_Pointer];
  if (size == 0) return;
  const int64_t d = int64_t(pointer_RAM) + int64_t(step) - int64_t(start);
  const int64_t r = ((d % int64_t(size)) + int64_t(size)) % int64_t(size);
  pointer_RAM = start + uint32_t(r);
}

void Reference::Refresh_System_Vars() {
  const uint32_t s = Zona_Start[3];
  Ar[s] = pointer_RAM;
  Ar[s + 1] = pointer_Code;
  Ar[s + 2] = uint32_t(MouseX);
  Ar[s + 3] = uint32_t(MouseY);
  // Cell 9, the pause length, is left out so that a value the program stores there lasts.
  for (uint32_t k = 4; k <= 8; ++k) Ar[s + k] = 0;
}

bool Reference::Commit_Number() {
  if (Num_Text.empty()) {
    Num_Count = 0;
    return false;
  }
  uint32_t value = uint32_t(Hex_To_Int(Num_Text));
  // A number entered in the first system cell is a jump: the pointer goes to that address, reduced
  // to fit Ar. The selected zone stays, so after a jump to 5 from zone 3 a move of +1 lands on
  // 6205806, not 6.
  if (pointer_RAM == Zona_Start[3]) {
    value = value % uint32_t(Ar.size());
    Ar[pointer_RAM] = value;
    pointer_RAM = value;
  } else {
    Ar[pointer_RAM] = value;
    Move_Pointer_RAM(+1);
  }
  Num_Count = 0;
  Num_Text.clear();
  return true;
}

// action: 0 select the zone, 1 write its first cell, 2 write its size.
bool Reference::Try_Zona(uint8_t c, bool& waiting, std::string_view id, int action) {
  // Takes two characters over two steps: the command sets its waiting flag, and the next letter or
  // digit names the zone. As this is tried before Try_Digit, the 2 of "Z2" picks a zone and does
  // not start a number.
  if (!waiting) {
    if (!Is(c, id)) return false;
    waiting = true;
    ++pointer_Code;
    return true;
  }
  if (!Alnum(c)) return false;
  waiting = false;
  int32_t p = Index(c);
  if (p > 4) p = 0;
  if (action == 0) {
    Zona_Pointer = p;
    pointer_RAM = Zona_Start[p];
  } else if (action == 1) {
    Ar[pointer_RAM] = Zona_Start[p];
  } else {
    Ar[pointer_RAM] = Zona_Size[p];
  }
  ++pointer_Code;
  return true;
}

bool Reference::Try_Digit(uint8_t c) {
  bool handled = false;
  if (Hex_Digit(c)) {
    Num_Text += char(c);
    ++Num_Count;
    handled = true;
  }
  // At the limit of six the number is stored at once, so "FF00001" stores FF0000 and begins a new
  // number with 1.
  if (Num_Count >= Num_Max && Commit_Number()) handled = true;
  if (handled) ++pointer_Code;
  return handled;
}

bool Reference::Try_Basic_Command(uint8_t c) {
  if (Is(c, "__ID_POINTER_PLUS_1")) {
    Move_Pointer_RAM(+1);
  } else if (Is(c, "__ID_POINTER_MINUS_1")) {
    Move_Pointer_RAM(-1);
  } else if (Is(c, "__ID_VALUE_PLUS_1")) {
    Ar[pointer_RAM] = Ar[pointer_RAM] + 1;
  } else if (Is(c, "__ID_VALUE_MINUS_1")) {
    Ar[pointer_RAM] = Ar[pointer_RAM] - 1;
  } else if (Is(c, "__ID_POINTER_TEMP_OLD_TEK")) {
    pointer_old = pointer_RAM;
  } else if (Is(c, "__ID_POINTER_TEMP_TEK_OLD")) {
    pointer_RAM = pointer_old;
  } else if (Is(c, "__ID_POINTER2_TEMP_OLD_TEK")) {
    pointer_old2 = pointer_RAM;
  } else if (Is(c, "__ID_POINTER2_TEMP_TEK_OLD")) {
    pointer_RAM = pointer_old2;
  } else if (Is(c, "__ID_POINTER_PLUS_VIDEOW")) {
    Move_Pointer_RAM(+640);
  } else if (Is(c, "__ID_POINTER_MINUS_VIDEOW")) {
    Move_Pointer_RAM(-640);
  } else if (Is(c, "__ID_POINTER_PLUS_MOUSE_XY")) {
    // The offset is added to the current pointer, not to the start of the video zone: mouse (3, 2)
    // moves it by 1283.
    Move_Pointer_RAM(int32_t(uint32_t(MouseX) + uint32_t(MouseY) * 640u));
  } else if (Is(c, "__ID_SCREEN_CLEAR")) {
    host_->Run_Routine(Host_Routine::Clear_Video);
  } else if (Is(c, "__ID_SCREEN_PAINT")) {
    host_->Run_Routine(Host_Routine::Paint);
  } else if (Is(c, "__ID_PAUSE_DO")) {
    const uint32_t ms = Ar[Zona_Start[3] + 9];
    if (ms > 0) host_->Pause(ms);
  } else {
    return false;
  }
  ++pointer_Code;
  return true;
}

// A cycle owns five cells: step, current value, rounds done, start value and round limit. A begin
// character with a nonzero step, or an end character with a zero one, falls through and is skipped
// by Step.
bool Reference::Try_Cycle(uint8_t c) {
  for (uint32_t k = 0; k < 5; ++k) {
    const uint32_t base = Zona_Start[1] + 5 * k;
    const std::string B = Char_Of(*table_, "__ID_CYCLE" + std::to_string(k) + "_BEGIN");
    const std::string E = Char_Of(*table_, "__ID_CYCLE" + std::to_string(k) + "_END");
    const std::string here(1, char(c));
    const uint32_t step = Ar[base];
    if (step == 0 && here == B) {
      for (uint32_t i = pointer_Code; i < Code_Len; ++i) {
        if (std::string(1, char(Code_Ar[i] & 0xFF)) == E) {
          pointer_Code = i;
          // Returning false lets Step advance once more, so execution resumes just after the end
          // character and the body is skipped.
          return false;
        }
      }
      Flag_Stop = true;
      return true;
    }
    if (step != 0 && here == E) {
      // Counters are set up at the first end character, after the body has run once. With limit 3
      // the count goes 1, 2, 3 and the body runs three times; with limit 0 it still runs once.
      if (Cycle_Init_Flag[k]) {
        Cycle_Init_Flag[k] = false;
        Ar[base + 2] = 0;
        Ar[base + 1] = Ar[base + 3];
      }
      if (Ar[base + 2] < Ar[base + 4]) {
        Ar[base + 2] = Ar[base + 2] + 1;
        Ar[base + 1] = Ar[base + 1] + step;
      }
      if (Ar[base + 2] == Ar[base + 4]) {
        Cycle_Init_Flag[k] = true;
        Ar[base + 2] = 0;
        Ar[base + 1] = Ar[base + 3];
        pointer_Code = pointer_Code + 1;
      } else {
        uint32_t target = 0;
        // The signed 64-bit index can drop below 0 to end the loop; with no begin character found,
        // the target stays 0, the program's first character.
        for (int64_t i = pointer_Code; i >= 0; --i) {
          if (std::string(1, char(Code_Ar[i] & 0xFF)) == B) {
            target = uint32_t(i);
            break;
          }
        }
        pointer_Code = target;
      }
      return true;
    }
  }
  return false;
}

void Reference::Step() {
  const uint8_t c = uint8_t(Code_Ar[pointer_Code] & 0xFF);
  Refresh_System_Vars();
  // A pending number is stored before the character that ends it is handled, so that command sees
  // the new value and the moved pointer. It follows the refresh, which would otherwise overwrite a
  // number meant for a system cell.
  if (Num_Count > 0 && !Hex_Digit(c)) Commit_Number();
  if (Try_Zona(c, Wait_Zona_Go, "__ID_ZONA_GO", 0)) return;
  if (Try_Zona(c, Wait_Zona_Addr, "__ID_ZONA_ADDR", 1)) return;
  if (Try_Zona(c, Wait_Zona_Size, "__ID_ZONA_SIZE", 2)) return;
  if (Try_Digit(c)) return;
  if (Try_Basic_Command(c)) return;
  if (Try_Cycle(c)) return;
  ++pointer_Code;
}

Run_Result Reference::Run(const Command_Table& table, Host& host, uint64_t max_steps) {
  table_ = &table;
  host_ = &host;
  Code_Len = uint32_t(Code_Ar.size());
  pointer_Code = 0;
  Run_Result r;
  if (Code_Len > 0) {
    for (;;) {
      // The stop flag is tested first, so a stop on the last character still counts as Stopped.
      // The end is tested before the limit, so a program that finishes in exactly max_steps steps
      // is not reported as cut off.
      if (Flag_Stop) {
        r.end = Run_End::Stopped;
        break;
      }
      if (pointer_Code >= Code_Len) break;
      if (r.steps >= max_steps) {
        r.end = Run_End::Step_Limit;
        break;
      }
      ++r.steps;
      if (Mouse_At) std::tie(MouseX, MouseY) = Mouse_At(r.steps);
      Step();
    }
  }
  // Cleared here because Reset_And_Load does not touch it; left set, it would end the next run
  // before its first step.
  Flag_Stop = false;
  return r;
}

}  // namespace kvelta::test
