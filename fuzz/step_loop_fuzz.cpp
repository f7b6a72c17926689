// Any bytes as the Code page's text: filter, reset and load, then a run of at most 100000 steps.
// One machine serves every input, so each reset must leave nothing of the run before it.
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

void Check(const Machine& m) {
  const size_t code = m.Code_Ar.size();
  if (m.pointer_RAM >= m.Ar.size()) __builtin_trap();
  if (m.Zona_Pointer < 0 || m.Zona_Pointer > 4) __builtin_trap();
  if (m.pointer_Code > m.Code_Len) __builtin_trap();
  if (m.Zona_Size[Zona_Code] != code) __builtin_trap();
  if (m.Ar.size() != Fixed_Cells + code) __builtin_trap();
  if (m.Num_Text.size() != m.Num_Count || m.Num_Count > m.Num_Max) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Machine m;
  static const Dispatch& d = Standard_Dispatch();
  static const int comment = Comment_Char(Standard_Table());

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
  for (size_t i = 0; i < Fixed_Cells; i += 4099)
    if (m.Ar[i] != 0) __builtin_trap();  // a leftover of the previous input

  std::atomic<bool> stop{false};
  Null_Host host;
  Run_Result r = Run_Steps(m, d, stop, host, 100000);
  if (r.steps > 100000) __builtin_trap();
  if (r.end == Run_End::Finished && m.pointer_Code < m.Code_Len) __builtin_trap();
  Check(m);
  return 0;
}
