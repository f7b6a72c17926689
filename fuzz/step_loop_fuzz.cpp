// Any bytes as the Code page's text: filter, reset and load, then a run of at most Step_Cap steps.
// One machine serves every input, reset through Run's own load, so each reset must leave nothing
// of the run before it.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "machine/dispatch.h"
#include "machine/step_loop.h"
#include "program_text/filter.h"
#include "program_text/run_prep.h"
#include "tests/support/hosts.h"
#include "tests/support/reference.h"

namespace {

using namespace kvelta;
using test::Null_Host;

// Steps per input. What a program does shows within its first thousands of steps; past that, a
// cycle repeats the same path. 10000 instead of 100000 gives several times the inputs per second.
constexpr uint64_t Step_Cap = 10000;

void Check(const Machine& m) {
  const size_t code = m.Code_Ar.size();
  if (m.pointer_RAM >= m.Ar.size()) __builtin_trap();
  if (m.Zona_Pointer < 0 || m.Zona_Pointer > 4) __builtin_trap();
  if (m.pointer_Code > m.Code_Len) __builtin_trap();
  if (m.Zona_Size[Zona_Code] != code) __builtin_trap();
  if (m.Ar.size() != Fixed_Cells + code) __builtin_trap();
  if (m.Num_Text.size() != m.Num_Count || m.Num_Count > m.Num_Max) __builtin_trap();
}

// Cells the previous input's run left non-zero, found where a run writes: around its pointers and
// in the small zones. Reading them touches a handful of pages, so the reset stays as cheap as the
// run made it; reading every cell at every input would hold every page and hide a slow reset.
// Not instrumented: its branches say nothing about the code under test.
[[clang::no_sanitize("coverage")]] std::vector<uint32_t> Leftovers(const Machine& m) {
  auto around = [](uint32_t p) -> std::pair<uint32_t, uint32_t> {
    return {p < 256 ? 0 : p - 256, p > Fixed_Cells - 256 ? Fixed_Cells : p + 256};
  };
  const std::pair<uint32_t, uint32_t> ranges[] = {
      around(m.pointer_RAM),
      around(m.pointer_old),
      around(m.pointer_old2),
      {m.Zona_Start[Zona_Cycles], m.Zona_Start[Zona_Video] + VideoW},
      {m.Zona_Start[Zona_Video] + Video_Cells - VideoW, Fixed_Cells},
  };
  std::vector<uint32_t> cells;
  for (const auto& [from, to] : ranges)
    for (uint32_t c = from; c < to; ++c)
      if (m.Ar.data()[c] != 0) cells.push_back(c);
  return cells;
}

// Every fixed cell, now and then: compared with a zero block, so the sanitizers check each range
// once instead of every cell.
bool All_Fixed_Zero(const Machine& m) {
  static const std::vector<uint32_t> zeros(1 << 16);
  for (size_t from = 0; from < Fixed_Cells; from += zeros.size()) {
    const size_t count = std::min(zeros.size(), Fixed_Cells - from);
    if (std::memcmp(m.Ar.data() + from, zeros.data(), count * sizeof(uint32_t)) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Machine m;
  static const Dispatch& d = Standard_Dispatch();
  static const int comment = Comment_Char(Standard_Table());
  static std::vector<uint32_t> leftovers;  // of the input before this one
  static uint64_t loads = 0;

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Every form of the filter, and the emptiness test Run makes first, must agree byte for byte.
  // The reference filter says what every form must keep.
  const std::vector<uint32_t> buf = test::Reference_Filter(text, comment);
  std::vector<uint32_t> other(size + Filter_Slack);
  for (Filter_Form form : {Filter_Form::Bytewise, Filter_Form::Avx2, Filter_Form::Avx512}) {
    if (!Filter_Supported(form)) continue;
    size_t n = Filter_Into(text, comment, other.data(), form);
    if (n != buf.size() || !std::equal(buf.begin(), buf.end(), other.begin())) __builtin_trap();
  }
  if (Has_Code(text, comment) == buf.empty()) __builtin_trap();
  if (buf.empty()) return 0;  // "Empty code.": nothing is reset, nothing runs

  // The input also picks the mouse position ("m" and system variables 2 and 3 see it, negative
  // and far outside the picture included).
  int32_t mouse[2] = {0, 0};
  std::memcpy(mouse, data, size < sizeof mouse ? size : sizeof mouse);
  m.MouseX.store(mouse[0]);
  m.MouseY.store(mouse[1]);

  // Loaded the way Run loads, filtered straight into the code zone.
  if (Filter_And_Load(m, text, comment) != buf.size()) __builtin_trap();
  if (m.Code_Ar != buf) __builtin_trap();
  if (!std::equal(buf.begin(), buf.end(), m.Ar.data() + Fixed_Cells)) __builtin_trap();
  Check(m);
  for (uint32_t c : leftovers)
    if (m.Ar[c] != 0) __builtin_trap();  // a leftover of the previous input
  if (++loads % 256 == 0 && !All_Fixed_Zero(m)) __builtin_trap();

  Stop_Request stop;
  Null_Host host;
  Run_Result r = Run_Steps(m, d, stop, host, Step_Cap);
  if (r.steps > Step_Cap) __builtin_trap();
  if (r.end == Run_End::Finished && m.pointer_Code < m.Code_Len) __builtin_trap();
  Check(m);
  leftovers = Leftovers(m);

  // The run took the fast loop; the general loop on a second machine must end the same, in its
  // registers and in every cell either run left non-zero.
  static Machine g;
  static Dispatch general = [] {
    Dispatch copy = Standard_Dispatch();
    copy.fast_loop = false;
    return copy;
  }();
  g.MouseX.store(mouse[0]);
  g.MouseY.store(mouse[1]);
  Filter_And_Load(g, text, comment);
  Stop_Request general_stop;
  const Run_Result gr = Run_Steps(g, general, general_stop, host, Step_Cap);
  if (gr.steps != r.steps || gr.end != r.end) __builtin_trap();
  if (g.pointer_RAM != m.pointer_RAM || g.pointer_Code != m.pointer_Code ||
      g.pointer_old != m.pointer_old || g.pointer_old2 != m.pointer_old2 ||
      g.Zona_Pointer != m.Zona_Pointer || g.Num_Text != m.Num_Text ||
      g.Wait_Zona_Go != m.Wait_Zona_Go || g.Wait_Zona_Addr != m.Wait_Zona_Addr ||
      g.Wait_Zona_Size != m.Wait_Zona_Size ||
      std::memcmp(g.Cycle_Init_Flag, m.Cycle_Init_Flag, sizeof g.Cycle_Init_Flag) != 0)
    __builtin_trap();
  for (const std::vector<uint32_t>& cells : {leftovers, Leftovers(g)})
    for (uint32_t c : cells)
      if (g.Ar[c] != m.Ar[c]) __builtin_trap();
  return 0;
}
