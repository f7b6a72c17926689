#include "machine/fast_decode.h"

#include <algorithm>
#include <new>

#include "machine/characters.h"

namespace kvelta {

namespace {

constexpr uint8_t Basic_Op(Op op) {
  switch (op) {
    case Op::Pointer_Plus_1:
      return F_Plus_1;
    case Op::Pointer_Minus_1:
      return F_Minus_1;
    case Op::Value_Plus_1:
      return F_Value_Plus;
    case Op::Value_Minus_1:
      return F_Value_Minus;
    case Op::Pointer_Temp_Old_Tek:
      return F_Old_Tek;
    case Op::Pointer_Temp_Tek_Old:
      return F_Tek_Old;
    case Op::Pointer2_Temp_Old_Tek:
      return F_Old2_Tek;
    case Op::Pointer2_Temp_Tek_Old:
      return F_Tek_Old2;
    case Op::Pointer_Plus_VideoW:
      return F_Plus_W;
    case Op::Pointer_Minus_VideoW:
      return F_Minus_W;
    case Op::Pointer_Plus_Mouse_XY:
      return F_Mouse;
    case Op::Screen_Clear:
      return F_Clear;
    case Op::Screen_Paint:
      return F_Paint;
    case Op::Pause_Do:
      return F_Pause;
    case Op::Zona_Go:
      return F_Zona_Go;
    case Op::Zona_Addr:
      return F_Zona_Addr;
    case Op::Zona_Size:
      return F_Zona_Size;
    default:
      return F_None;
  }
}

constexpr bool In_Block(uint8_t op) {
  return op >= F_None && op <= F_Minus_W;
}

constexpr bool Is_Cycle_Op(uint8_t op) {
  return op >= F_Begin && op < F_Literal;
}

// Blocks and their writes, at most this many: a program of nothing but short cycles would
// otherwise need many times its own size for them.
constexpr size_t Max_Blocks = size_t{1} << 20;
constexpr size_t Max_Writes = size_t{1} << 22;

// Sums up the `n` steps from `ops` (all In_Block) as a block, appended to `fast`.
void Add_Block(const uint8_t* ops, uint32_t n, Fast_Code& fast) {
  struct Place {
    uint8_t base;
    int32_t offset;
  };
  Place at{Base_Pointer, 0}, old{Base_Old, 0}, old2{Base_Old2, 0};
  Fast_Block b{};
  for (int k = 0; k < Base_Count; ++k) {
    b.low[k] = INT32_MAX;
    b.high[k] = INT32_MIN;
  }
  // The cells written, each once with the sum of its additions, and every "i"/"j" in order.
  Block_Write cells[Block_Max_Steps];
  uint32_t cell_count = 0;
  b.step_write_first = static_cast<uint32_t>(fast.step_writes.size());
  auto move = [&](int32_t step) {
    at.offset += step;
    b.low[at.base] = std::min(b.low[at.base], at.offset);
    b.high[at.base] = std::max(b.high[at.base], at.offset);
    b.moved |= static_cast<uint8_t>(1u << at.base);
  };
  uint32_t i = 0;
  auto add = [&](uint32_t delta) {
    uint32_t c = 0;
    while (c < cell_count && !(cells[c].base == at.base && cells[c].offset == at.offset)) ++c;
    if (c == cell_count) {
      cells[cell_count++] = {0, at.offset, at.base};
      b.bases |= static_cast<uint8_t>(1u << at.base);
    }
    cells[c].delta += delta;
    fast.step_writes.push_back(
        {static_cast<uint8_t>(c), static_cast<uint8_t>(i), static_cast<uint8_t>(delta != 1)});
  };
  constexpr int32_t W = static_cast<int32_t>(VideoW);
  for (; i < n; ++i) {
    switch (ops[i]) {
      case F_Plus_1:
        move(+1);
        break;
      case F_Minus_1:
        move(-1);
        break;
      case F_Plus_W:
        move(+W);
        break;
      case F_Minus_W:
        move(-W);
        break;
      case F_Value_Plus:
        add(1);
        break;
      case F_Value_Minus:
        add(~0u);
        break;
      case F_Old_Tek:
        old = at;
        break;
      case F_Tek_Old:
        at = old;
        break;
      case F_Old2_Tek:
        old2 = at;
        break;
      case F_Tek_Old2:
        at = old2;
        break;
      default:  // F_None
        break;
    }
  }
  // The cells that change first; those where the additions cancel out are left as they were.
  b.write_first = static_cast<uint32_t>(fast.writes.size());
  uint8_t placed[Block_Max_Steps];
  for (int zero = 0; zero < 2; ++zero)
    for (uint32_t c = 0; c < cell_count; ++c)
      if ((cells[c].delta == 0) == (zero == 1)) {
        placed[c] = static_cast<uint8_t>(fast.writes.size() - b.write_first);
        fast.writes.push_back(cells[c]);
      }
  for (auto s = fast.step_writes.begin() + b.step_write_first; s != fast.step_writes.end(); ++s)
    s->cell = placed[s->cell];
  b.write_count = static_cast<uint8_t>(
      std::count_if(cells, cells + cell_count, [](const Block_Write& w) { return w.delta != 0; }));
  b.cell_count = static_cast<uint8_t>(cell_count);
  b.step_write_count = static_cast<uint8_t>(fast.step_writes.size() - b.step_write_first);
  const Place end[Base_Count] = {at, old, old2};
  for (int k = 0; k < Base_Count; ++k) {
    b.end_base[k] = end[k].base;
    b.end_offset[k] = end[k].offset;
  }
  b.steps = static_cast<uint8_t>(n);
  b.first_op = ops[0];
  fast.blocks.push_back(b);
}

}  // namespace

bool Fits_Fast_Loop(const Dispatch& d) {
  for (int c = 0; c < 256; ++c)
    if (Is_Hex_Digit(static_cast<uint8_t>(c)) != (d.op[c] == Op::Digit)) return false;
  const int z[3] = {d.zona_go, d.zona_addr, d.zona_size};
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (z[i] >= 0 && z[i] == z[j]) return false;
  return true;
}

void Decode_Program(const Dispatch& d, const uint32_t* code, uint32_t len, uint8_t* ops,
                    Fast_Code& fast, bool blocks) {
  fast.blocks.clear();
  fast.writes.clear();
  fast.step_writes.clear();
  // By character: what it runs, what it runs after a cycle character, and whether it is one, in
  // one entry, so that a position costs one load of the table and waits for no other position.
  uint32_t entry[256];
  for (int c = 0; c < 256; ++c) {
    const Op op = d.op[c];
    const uint8_t runs = op == Op::Digit         ? static_cast<uint8_t>(Hex_Digits.value[c])
                         : op == Op::Cycle_Begin ? static_cast<uint8_t>(F_Begin + d.cycle[c])
                         : op == Op::Cycle_End   ? static_cast<uint8_t>(F_End + d.cycle[c])
                                                 : Basic_Op(op);
    const uint8_t after_cycle = In_Block(runs) ? uint8_t{F_Maybe_Block} : runs;
    entry[c] = runs | uint32_t{after_cycle} << 8 | uint32_t{Is_Cycle_Op(runs)} << 19;
    fast.op_of[c] = runs;
  }
  if (blocks) {
    uint32_t after = 0;  // 8 after a cycle character: the shift to its second byte
    for (uint32_t i = 0; i < len; ++i) {
      const uint32_t e = entry[static_cast<uint8_t>(code[i])];
      ops[i] = static_cast<uint8_t>(e >> after);
      after = e >> 16;
    }
  } else {
    for (uint32_t i = 0; i < len; ++i) ops[i] = fast.op_of[static_cast<uint8_t>(code[i])];
  }
  if (len == 0) return;
  // The program's last step runs at its last position. An END there is left as it is: it either
  // jumps back or ends the run, which its handler sees; anything else there runs the literal way.
  const uint8_t last = fast.op_of[static_cast<uint8_t>(code[len - 1])];
  ops[len - 1] = last >= F_End && last < F_Literal ? last : uint8_t{F_Literal};
}

uint8_t Resolve_Stretch(Fast_Code& fast, uint8_t* ops, uint32_t* jump, const uint32_t* code,
                        uint32_t position) {
  ops[position] = fast.op_of[static_cast<uint8_t>(code[position])];
  // The stretch ends before the last position, whose op is never one of a block.
  uint32_t end = position;
  while (In_Block(ops[end])) ++end;
  try {
    for (uint32_t p = position; end - p >= Block_Min_Steps;) {
      const uint32_t n = std::min(end - p, Block_Max_Steps);
      if (fast.blocks.size() >= Max_Blocks || fast.step_writes.size() + n > Max_Writes) break;
      Add_Block(ops + p, n, fast);
      jump[p] = static_cast<uint32_t>(fast.blocks.size() - 1);
      ops[p] = F_Block;
      p += n;
    }
  } catch (const std::bad_alloc&) {
    // The blocks made stand; the rest of the stretch runs a step at a time.
  }
  return ops[position];
}

}  // namespace kvelta
