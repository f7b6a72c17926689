// What the fast loop runs: the program decoded once per run into a byte per position, and the
// straight stretches of pointer moves and "i"/"j" that follow cycle characters summed up as blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/dispatch.h"
#include "machine/machine.h"

namespace kvelta {

// What the fast loop runs at a position. 0 to 15: a hex digit of that value.
enum Fast_Op : uint8_t {
  F_Digit_Last = 15,
  F_None,
  F_Plus_1,
  F_Minus_1,
  F_Value_Plus,
  F_Value_Minus,
  F_Old_Tek,
  F_Tek_Old,
  F_Old2_Tek,
  F_Tek_Old2,
  F_Plus_W,
  F_Minus_W,  // the last op a block may hold
  F_Mouse,
  F_Clear,
  F_Paint,
  F_Pause,
  F_Zona_Go,
  F_Zona_Addr,
  F_Zona_Size,
  F_Block,                          // a block starts here; its number is in the jump table
  F_Maybe_Block,                    // a stretch that may be blocks starts here, not yet looked at
  F_Begin,                          // + the cycle's number
  F_End = F_Begin + Cycle_Count,    // + the cycle's number
  F_Literal = F_End + Cycle_Count,  // the general step after a refresh
  F_Count,
};

// The three registers a block reads: the pointer and the two saved pointers.
enum Block_Base : uint8_t { Base_Pointer, Base_Old, Base_Old2, Base_Count };

// A cell a block adds to: the value of one of the registers on entry plus an offset.
struct Block_Write {
  uint32_t delta;  // modulo 2^32: the "i"s less the "j"s on this cell
  int32_t offset;
  uint8_t base;
};

// One "i" or "j" of a block, for a history, which logs every change in its order.
struct Block_Step_Write {
  uint8_t cell;   // which of the block's writes (its cells) it adds to
  uint8_t step;   // from the block's first, 0
  uint8_t minus;  // "j"
};

// A stretch of steps that only move pointers and add to cells, as one step of the fast loop.
// Where every move lands inside the pointer's zone, each move is a plain sum, so the stretch comes
// to what it does with the registers it started from: additions to cells (which commute, so their
// order does not matter, and the cells where they cancel out need not be touched) and new values
// of the three registers. Where a move would not land in the zone the stretch runs a step at a
// time.
struct Fast_Block {
  int32_t low[Base_Count];  // the lowest and highest cells a move lands on, from each base
  int32_t high[Base_Count];
  int32_t end_offset[Base_Count];  // the pointer, pointer_old, pointer_old2 after it
  uint32_t write_first;            // its cells in Fast_Code::writes, those that change first
  uint32_t step_write_first;       // and its "i"s and "j"s in Fast_Code::step_writes
  uint8_t end_base[Base_Count];
  uint8_t moved;  // a bit per base that a move lands relative to
  uint8_t steps;
  uint8_t first_op;     // what its first position runs when the block cannot
  uint8_t write_count;  // the cells that change
  uint8_t cell_count;   // and those where the additions cancel out
  uint8_t step_write_count;
  uint8_t bases;  // a bit per base some cell is relative to
};

// Stretches shorter than this run a step at a time: a block's handler costs a few steps.
constexpr uint32_t Block_Min_Steps = 4;
// Longer stretches are cut into blocks of at most this many steps, so that a block rarely does
// not fit into what is left of a batch.
constexpr uint32_t Block_Max_Steps = 64;

struct Fast_Code {
  std::vector<Fast_Block> blocks;
  std::vector<Block_Write> writes;
  std::vector<Block_Step_Write> step_writes;
  uint8_t op_of[256];  // by character
};

// Whether a command table's meanings fit the fast loop: every hex digit runs as a digit and the
// three zone commands have bytes of their own. Any other table runs in the general loop.
bool Fits_Fast_Loop(const Dispatch& d);

// One byte per position, what the fast loop runs there. With `blocks`, the stretches that can be
// blocks and follow cycle characters (the bodies of cycles and what comes after them) are marked
// F_Maybe_Block, and looked at when a run first comes to them: the decoding stays one pass, and a
// long program pays only for the stretches it runs. A program without a BEGIN (a picture streamed
// as digits) is decoded without them, a little faster: such a program rarely runs a stretch twice.
void Decode_Program(const Dispatch& d, const uint32_t* code, uint32_t len, uint8_t* ops,
                    Fast_Code& fast, bool blocks = true);

// Makes the blocks of the stretch marked F_Maybe_Block at `position`, when it is long enough, and
// returns what the position runs now: F_Block, or its own op. A block's number is kept in `jump`
// at its first position, an entry only cycle characters' positions otherwise have. Without memory
// for more blocks the stretch runs a step at a time.
uint8_t Resolve_Stretch(Fast_Code& fast, uint8_t* ops, uint32_t* jump, const uint32_t* code,
                        uint32_t position);

}  // namespace kvelta
