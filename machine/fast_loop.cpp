#include "machine/fast_loop.h"

#include <algorithm>

#include "machine/characters.h"
#include "machine/recorder.h"
#include "machine/step.h"

namespace kvelta {

namespace {

constexpr uint32_t System_Start = Fixed_Layout.Start[Zona_System];
constexpr uint32_t Cycles_Start = Fixed_Layout.Start[Zona_Cycles];
// Move_Pointer_RAM, its commonest case tested with one compare: when the pointer plus the step
// lands inside the zone, that is where it goes, wherever it stood before (inside the zone or not).
// The sum cannot wrap: the memory has fewer than 2^31 cells (Run_Session makes sure).
[[gnu::always_inline]] inline uint32_t Move(uint32_t pointer, int32_t step, uint32_t zstart,
                                            uint32_t zsize) {
  const uint32_t n = pointer + static_cast<uint32_t>(step);
  if (__builtin_expect(n - zstart < zsize, 1)) return n;
  return zsize ? Moved_Pointer(pointer, step, zstart, zsize) : pointer;
}

// A step of the general loop, after the refresh it makes first. Not inlined: its code would
// crowd the fast steps' registers.
[[gnu::noinline]] void Literal_Step(Regs& r) {
  loop::Step<false>(r);
}

// The system variables as a step at `position`, with the pointer at `pointer_RAM`, found them: the
// stretch ends after a step that met a data breakpoint, which ran the fast way. Its own write is
// to another cell, since those variables are not recorded.
[[gnu::noinline]] void Refresh_Before(Regs& r, uint32_t pointer_RAM, uint32_t position) {
  r.pointer_RAM = pointer_RAM;
  r.pointer_Code = position;
  Refresh_System_Vars(r);
}

// The same in a recorded run, which the recorder hears of first.
[[gnu::noinline]] void Literal_Step_Recorded(Regs& r, const Machine& m, uint64_t step) {
  r.rec->Before_Literal(r, step, m);
  loop::Step<false, true>(r);
}

}  // namespace

namespace {

// The fast loop plain, or recorded: the recorder hears of every change and keeps checkpoints
// between batches, with a history logs the changes, and, profiled, counts every step by position
// and every write by pixel. The
// steps that read the mouse or call the host run the general loop's way, so that the recorder
// hears of them as the general loop tells it.
enum class Fast_Form { Plain, Recorded, Profiled, Recorded_History, Profiled_History };

template <Fast_Form Form>
[[gnu::noinline]] Run_Session::Advanced Fast_Loop(Machine& m, const Dispatch& d,
                                                  Stop_Request& Flag_Stop, Host& host,
                                                  uint32_t* jump, uint8_t* ops, Fast_Code& fast,
                                                  uint64_t max_steps, Recorder* rec,
                                                  uint64_t steps_before) {
  using Leave = Run_Session::Leave;
  constexpr bool Rec = Form != Fast_Form::Plain;
  constexpr bool Prof = Form == Fast_Form::Profiled || Form == Fast_Form::Profiled_History;
  constexpr bool Hist = Form == Fast_Form::Recorded_History || Form == Fast_Form::Profiled_History;
  Regs r = loop::Load(m, d, Flag_Stop, host, jump);
  uint64_t* const counts = Prof ? rec->Position_Counter() : nullptr;
  if constexpr (Rec) {
    r.rec = rec;
    r.MouseX = rec->Mouse_X();
    r.MouseY = rec->Mouse_Y();
  }
  // The state most fast steps change, apart from the memory: locals whose addresses are never
  // taken, so that the compiler keeps them in machine registers. Few enough of them that it does
  // (each one more, here the saved pointers, cost the walk and the nested cycles up to a fifth).
  // The literal steps and the host's routines work on the general loop's Regs, which they are
  // copied into and back from (rarely).
  uint32_t pointer_RAM = r.pointer_RAM;
  size_t pointer_Code = r.pointer_Code;  // as wide as an address: no widening at each use
  uint32_t zstart = r.zstart, zsize = r.zsize;
  // The rest stays in `r`: few steps touch it.
#define PUT()                                             \
  do {                                                    \
    r.pointer_RAM = pointer_RAM;                          \
    r.pointer_Code = static_cast<uint32_t>(pointer_Code); \
    r.zstart = zstart;                                    \
    r.zsize = zsize;                                      \
  } while (0)
#define TAKE()                     \
  do {                             \
    pointer_RAM = r.pointer_RAM;   \
    pointer_Code = r.pointer_Code; \
    zstart = r.zstart;             \
    zsize = r.zsize;               \
  } while (0)
  uint32_t* const Ar = r.Ar;
  const uint32_t* const code = r.code;
  const Fast_Block* blocks = fast.blocks.data();  // moved as blocks are made
  const Block_Write* writes = fast.writes.data();
  const Block_Step_Write* step_writes = fast.step_writes.data();
  const std::atomic<uint32_t>& flag = Flag_Stop.Flag();
  Run_Session::Advanced result;

  // The handlers by op, in rows chosen by the state: every op fast; a number pending (digits go on
  // with it, anything else ends it the literal way); each zone command waiting for its parameter
  // (a position that must run the literal way does so whatever the state); every op literal.
#define X2(h) h, h
#define X4(h) X2(h), X2(h)
#define X8(h) X4(h), X4(h)
#define X16(h) X8(h), X8(h)
#define X46(h) X16(h), X16(h), X8(h), X4(h), X2(h)  // every op but F_Literal
  static const void* const handlers[6 * F_Count] = {
      // Fast.
      X16(&&L_Number),
      &&L_None,
      &&L_Plus_1,
      &&L_Minus_1,
      &&L_Value_Plus,
      &&L_Value_Minus,
      &&L_Old_Tek,
      &&L_Tek_Old,
      &&L_Old2_Tek,
      &&L_Tek_Old2,
      &&L_Plus_W,
      &&L_Minus_W,
      &&L_Mouse,
      &&L_Clear,
      &&L_Paint,
      &&L_Pause,
      &&L_Zona_Go,
      &&L_Zona_Addr,
      &&L_Zona_Size,
      &&L_Block,
      &&L_Maybe_Block,
      &&L_Begin_0,
      &&L_Begin_1,
      &&L_Begin_2,
      &&L_Begin_3,
      &&L_Begin_4,
      &&L_End_0,
      &&L_End_1,
      &&L_End_2,
      &&L_End_3,
      &&L_End_4,
      &&L_Literal,
      // Pending: the 16 digits, the 20 commands, the 10 cycle ops, F_Literal.
      X16(&&L_Digit),
      X16(&&L_Literal),
      X4(&&L_Literal),
      X8(&&L_Literal),
      X2(&&L_Literal),
      &&L_Literal,
      // Waiting_Go, Waiting_Addr, Waiting_Size.
      X46(&&L_Wait_Go),
      &&L_Literal,
      X46(&&L_Wait_Addr),
      &&L_Literal,
      X46(&&L_Wait_Size),
      &&L_Literal,
      // Literal.
      X46(&&L_Literal),
      &&L_Literal,
  };
#undef X2
#undef X4
#undef X8
#undef X16
#undef X46
  static_assert(F_Count == 16 + 20 + 2 * Cycle_Count + 1, "one handler per op in each row");
  enum : uint32_t {
    Fast = 0,
    Pending = F_Count,
    Waiting_Go = 2 * F_Count,
    Waiting_Addr = 3 * F_Count,
    Waiting_Size = 4 * F_Count,
    Literal = 5 * F_Count,
  };
  const void* const* row = handlers + Fast;  // the row of the state the last step left

  uint64_t left_total = max_steps;  // steps this call may still run
  uint64_t batch = 0;               // steps of the current batch
  uint64_t left = 0;                // of which still to run after the one being run
  uint64_t steps = 0;               // run in earlier batches
  uint64_t last_step = 0;           // recorded: the number of the batch's last step, from 1

  // The row for the state the last step left.
#define CHOOSE()                         \
  (r.waits == Wait_Go     ? Waiting_Go   \
   : r.waits == Wait_Addr ? Waiting_Addr \
   : r.waits == Wait_Size ? Waiting_Size \
   : r.waits              ? Literal      \
   : r.Num_Count          ? Pending      \
                          : Fast)
  // The system variables as the general loop refreshes them before a step.
#define REFRESH()                                         \
  do {                                                    \
    if constexpr (Rec) rec->Live_Mouse(STEP_NUMBER(), m); \
    PUT();                                                \
    Refresh_System_Vars(r);                               \
  } while (0)
  // The number of the step being run, counted from 1 over the whole run.
#define STEP_NUMBER() (last_step - left)
  // The recorder hears of a write before it is made; a data breakpoint met ends the batch after
  // this step.
#define NOTE_WRITE(cell, value, position)                                                         \
  do {                                                                                            \
    if constexpr (Rec) {                                                                          \
      const uint32_t c_ = (cell);                                                                 \
      if (rec->template Fast_Wrote<Prof, Hist>(c_, Ar[c_], (value), STEP_NUMBER(), (position))) { \
        batch -= left - 1;                                                                        \
        last_step -= left - 1;                                                                    \
        left = 1;                                                                                 \
        rec->Live_Mouse(STEP_NUMBER(), m);                                                        \
        Refresh_Before(r, pointer_RAM, (position));                                               \
      }                                                                                           \
    }                                                                                             \
  } while (0)

  // Before every step: the batch's last step runs the literal way, any other through its row.
#define DISPATCH()                                     \
  do {                                                 \
    if constexpr (Prof) ++counts[pointer_Code];        \
    if (__builtin_expect(--left == 0, 0)) goto L_Last; \
    goto* row[ops[pointer_Code]];                      \
  } while (0)

#define LITERAL_STEP()                            \
  do {                                            \
    if constexpr (Rec)                            \
      Literal_Step_Recorded(r, m, STEP_NUMBER()); \
    else                                          \
      Literal_Step(r);                            \
  } while (0)

  // Ends the batch after the step being run: its steps are counted, and the tests before the
  // next step decide whether the run goes on.
#define END_BATCH()                    \
  do {                                 \
    const uint64_t ran = batch - left; \
    steps += ran;                      \
    left_total -= ran;                 \
    left = 0;                          \
    goto L_Batch;                      \
  } while (0)

  // The tests the general loop makes before every step, in its order.
L_Batch:
  if constexpr (Rec) {
    if (rec->Take_Stop()) {
      result.leave = Leave::Breakpoint;
      goto L_Out;
    }
  }
  if (flag.load(std::memory_order_relaxed)) {
    result.leave = Leave::Stop_Request;
    goto L_Out;
  }
  if (pointer_Code >= r.end) {  // end is 0 once a picture became owed
    result.leave = pointer_Code >= r.Code_Len ? Leave::Ended : Leave::Watch_Video;
    goto L_Out;
  }
  if (left_total == 0) {
    result.leave = Leave::Step_Budget;
    goto L_Out;
  }
  if constexpr (Rec) {
    PUT();
    rec->At_Batch(r, steps_before + steps);
  }
  batch = std::min<uint64_t>(left_total, Fast_Batch);
  left = batch;
  if constexpr (Rec) {
    last_step = steps_before + steps + batch;
    // The batch's steps see the mouse as it stands when the batch starts (a replay stopped among
    // them shows it in system variables 2 and 3), unless one of them reads it again.
    rec->Live_Mouse(steps_before + steps + 1, m);
  }
  row = handlers + CHOOSE();
  DISPATCH();

L_Last:
  if constexpr (Rec) {
    if (rec->Stop_Pending()) {  // the step before met a data breakpoint: this one does not run
      if constexpr (Prof) --counts[pointer_Code];
      left = 1;
      END_BATCH();
    }
  }
  // The batch's last step, the literal way, so that the system variables stand as it left them.
  PUT();
  LITERAL_STEP();  // which refreshes them first
  TAKE();
  END_BATCH();

L_Literal:
  PUT();
  LITERAL_STEP();
  TAKE();
  if (pointer_Code >= r.end || flag.load(std::memory_order_relaxed) || (Rec && rec->Stop_Pending()))
    END_BATCH();
  row = handlers + CHOOSE();
  DISPATCH();

L_Number : {
  // A digit with nothing pending. When it starts six in a row (none at the last position) and the
  // batch does not end among them, no one can see the number half taken: it is taken and written
  // in one go, six steps.
  if (__builtin_expect(r.num_limit == 6 && left > 6 && pointer_Code + 6 < r.Code_Len, 1)) {
    const uint32_t* c = code + pointer_Code;
    uint32_t value = 0, invalid = 0;
    for (int i = 0; i < 6; ++i) {
      const uint32_t v = Hex_Digits.value[static_cast<uint8_t>(c[i])];  // 0xFF for no digit
      invalid |= v;
      value = (value << 4) | v;
    }
    if (__builtin_expect(invalid < 16, 1)) {
      if constexpr (Prof)
        for (int i = 1; i < 6; ++i) ++counts[pointer_Code + i];
      left -= 5;  // the first of the six was counted by the dispatch
      pointer_Code += 6;
      Mark_Video(m.Video_Written, pointer_RAM);
      if (__builtin_expect(pointer_RAM == System_Start, 0)) {
        value %= r.cells;
        Store_Cell(Ar[pointer_RAM], value);
        pointer_RAM = value;
      } else {
        NOTE_WRITE(pointer_RAM, value, pointer_Code - 1);
        Store_Cell(Ar[pointer_RAM], value);
        pointer_RAM = Move(pointer_RAM, +1, zstart, zsize);
      }
      DISPATCH();
    }
  }
}
  // Otherwise one digit, as any other.
L_Digit : {
  const uint32_t c = static_cast<uint8_t>(code[pointer_Code]);
  r.num_chars = (r.num_chars << 8) | c;
  r.num_value = (r.num_value << 4) | Hex_Digits.value[c];
  ++pointer_Code;
  if (++r.Num_Count < r.num_limit) {
    row = handlers + Pending;
    DISPATCH();
  }
  // The number is complete; on variable 0 it becomes the pointer.
  Mark_Video(m.Video_Written, pointer_RAM);
  if (__builtin_expect(pointer_RAM == System_Start, 0)) {
    const uint32_t value = r.num_value % r.cells;
    Store_Cell(Ar[pointer_RAM], value);
    pointer_RAM = value;
  } else {
    NOTE_WRITE(pointer_RAM, r.num_value, pointer_Code - 1);
    Store_Cell(Ar[pointer_RAM], r.num_value);
    pointer_RAM = Move(pointer_RAM, +1, zstart, zsize);
  }
  r.Num_Count = 0;
  r.num_value = 0;
  r.num_chars = 0;
  row = handlers + Fast;
  DISPATCH();
}

L_None:
  ++pointer_Code;
  DISPATCH();

L_Plus_1:
  pointer_RAM = Move(pointer_RAM, +1, zstart, zsize);
  ++pointer_Code;
  DISPATCH();

L_Minus_1:
  pointer_RAM = Move(pointer_RAM, -1, zstart, zsize);
  ++pointer_Code;
  DISPATCH();

L_Value_Plus:
  Mark_Video(m.Video_Written, pointer_RAM);
  NOTE_WRITE(pointer_RAM, Ar[pointer_RAM] + 1, pointer_Code);
  Store_Cell(Ar[pointer_RAM], Ar[pointer_RAM] + 1);
  ++pointer_Code;
  DISPATCH();

L_Value_Minus:
  Mark_Video(m.Video_Written, pointer_RAM);
  NOTE_WRITE(pointer_RAM, Ar[pointer_RAM] - 1, pointer_Code);
  Store_Cell(Ar[pointer_RAM], Ar[pointer_RAM] - 1);
  ++pointer_Code;
  DISPATCH();

L_Old_Tek:
  r.pointer_old = pointer_RAM;
  ++pointer_Code;
  DISPATCH();

L_Tek_Old:
  pointer_RAM = r.pointer_old;
  ++pointer_Code;
  DISPATCH();

L_Old2_Tek:
  r.pointer_old2 = pointer_RAM;
  ++pointer_Code;
  DISPATCH();

L_Tek_Old2:
  pointer_RAM = r.pointer_old2;
  ++pointer_Code;
  DISPATCH();

L_Plus_W:
  pointer_RAM = Move(pointer_RAM, +static_cast<int32_t>(VideoW), zstart, zsize);
  ++pointer_Code;
  DISPATCH();

L_Minus_W:
  pointer_RAM = Move(pointer_RAM, -static_cast<int32_t>(VideoW), zstart, zsize);
  ++pointer_Code;
  DISPATCH();

  // A stretch of pointer moves and "i"/"j" at once, when its moves all land inside the zone and
  // the batch does not end within it (its last step must run the literal way): the block's sums
  // are added to its cells. A recorded run takes it too, unless one of its cells is a watched
  // cell's or a data breakpoint's, whose change could end the batch within the block. A profile
  // counts each write's pixel; a history logs each change in order, worked out from the cells'
  // values on entry (which the block's cells must then be: two bases could name one cell), and
  // leaves the cells where the additions cancel out as they were, as the plain run does: writing
  // them back made a history of the pointer walk a third as fast.
L_Block : {
  const Fast_Block& b = blocks[jump[pointer_Code]];
  if (__builtin_expect(left >= b.steps, 1)) {
    const uint32_t base[Base_Count] = {pointer_RAM, r.pointer_old, r.pointer_old2};
    bool inside = true;
    for (int k = 0; k < Base_Count; ++k)
      if (b.moved & (1u << k))
        inside &= (base[k] + static_cast<uint32_t>(b.low[k]) - zstart < zsize) &
                  (base[k] + static_cast<uint32_t>(b.high[k]) - zstart < zsize);
    const Block_Write* w = writes + b.write_first;
    uint32_t cells[Block_Max_Steps];
    if constexpr (Rec) {
      for (uint32_t t = 0; t < b.cell_count; ++t) {
        cells[t] = base[w[t].base] + static_cast<uint32_t>(w[t].offset);
        inside &= !rec->Is_Cold(cells[t]);
      }
      if (Hist && (b.bases & (b.bases - 1)))
        for (uint32_t t = 0; t < b.cell_count; ++t)
          for (uint32_t u = 0; u < t; ++u) inside &= cells[t] != cells[u];
    }
    if (__builtin_expect(inside, 1)) {
      if constexpr (Rec) {
        const Block_Step_Write* sw = step_writes + b.step_write_first;
        if constexpr (Hist) {
          uint32_t values[Block_Max_Steps];
          for (uint32_t t = 0; t < b.cell_count; ++t) values[t] = Ar[cells[t]];
          const uint64_t first = STEP_NUMBER();
          for (uint32_t i = 0; i < b.step_write_count; ++i) {
            const uint32_t t = sw[i].cell, old = values[t];
            values[t] = sw[i].minus ? old - 1 : old + 1;
            rec->template Fast_Wrote<Prof, Hist>(cells[t], old, values[t], first + sw[i].step,
                                                 static_cast<uint32_t>(pointer_Code) + sw[i].step);
          }
          for (uint32_t t = 0; t < b.write_count; ++t) {
            Mark_Video(m.Video_Written, cells[t]);
            Store_Cell(Ar[cells[t]], values[t]);
          }
        } else {
          if constexpr (Prof)
            for (uint32_t i = 0; i < b.step_write_count; ++i) rec->Count_Pixel(cells[sw[i].cell]);
        }
        if constexpr (Prof)
          for (uint32_t k = 1; k < b.steps; ++k) ++counts[pointer_Code + k];
      }
      if constexpr (!Hist) {
        for (uint32_t t = 0; t < b.write_count; ++t) {
          const uint32_t cell = base[w[t].base] + static_cast<uint32_t>(w[t].offset);
          Mark_Video(m.Video_Written, cell);
          Store_Cell(Ar[cell], Ar[cell] + w[t].delta);
        }
      }
      pointer_RAM = base[b.end_base[0]] + static_cast<uint32_t>(b.end_offset[0]);
      r.pointer_old = base[b.end_base[1]] + static_cast<uint32_t>(b.end_offset[1]);
      r.pointer_old2 = base[b.end_base[2]] + static_cast<uint32_t>(b.end_offset[2]);
      left -= b.steps - 1;  // the first was counted by the dispatch
      pointer_Code += b.steps;
      DISPATCH();
    }
  }
  goto* handlers[Fast + b.first_op];
}

  // The first time a run comes to a stretch that may be blocks: it is made into them or not, and
  // this step dispatched again.
L_Maybe_Block : {
  const uint8_t op = Resolve_Stretch(fast, ops, jump, code, static_cast<uint32_t>(pointer_Code));
  blocks = fast.blocks.data();
  writes = fast.writes.data();
  step_writes = fast.step_writes.data();
  goto* handlers[Fast + op];
}

L_Mouse : {
  if constexpr (Rec) goto L_Literal;  // the recorder keeps what the mouse read
  const uint32_t x = static_cast<uint32_t>(m.MouseX.load(std::memory_order_relaxed));
  const uint32_t y = static_cast<uint32_t>(m.MouseY.load(std::memory_order_relaxed));
  pointer_RAM = Move(pointer_RAM, static_cast<int32_t>(x + y * VideoW), zstart, zsize);
  ++pointer_Code;
  DISPATCH();
}

  // The host's routines: the system variables are refreshed first, as if this were a stretch's
  // last step, since the run may leave after it.
L_Clear:
  if constexpr (Rec) goto L_Literal;  // the recorder keeps the pixels cleared
  REFRESH();
  host.Run_Routine(Host_Routine::Clear_Video);
  ++pointer_Code;
  goto L_After_Host;

L_Paint:
  if constexpr (Rec) goto L_Literal;
  REFRESH();
  host.Run_Routine(Host_Routine::Paint);
  ++pointer_Code;
  goto L_After_Host;

L_Pause : {
  if constexpr (Rec) goto L_Literal;
  const uint32_t ms = r.sys[Sys_Pause_Dlit];
  if (ms == 0) {
    ++pointer_Code;
    DISPATCH();
  }
  REFRESH();
  host.Pause(ms);
  ++pointer_Code;
  goto L_After_Host;
}

L_After_Host:
  if (__builtin_expect(host.Video_Report_Bound() != 0, 0)) r.end = 0;  // a picture is owed
  if (r.end == 0 || flag.load(std::memory_order_relaxed)) END_BATCH();
  DISPATCH();

L_Zona_Go:
  r.waits = Wait_Go;
  ++pointer_Code;
  row = handlers + Waiting_Go;
  DISPATCH();

L_Zona_Addr:
  r.waits = Wait_Addr;
  ++pointer_Code;
  row = handlers + Waiting_Addr;
  DISPATCH();

L_Zona_Size:
  r.waits = Wait_Size;
  ++pointer_Code;
  row = handlers + Waiting_Size;
  DISPATCH();

  // One zone command waits and an alphanumeric names its zone. Anything else, zone commands too
  // (one earlier in the chain starts waiting instead of being a parameter), the literal way.
#define ZONE_PARAMETER()                                                         \
  const uint32_t p = d.zone_parameter[static_cast<uint8_t>(code[pointer_Code])]; \
  if (p == Dispatch::No_Parameter || pointer_Code + 1 >= r.Code_Len) goto L_Literal;
L_Wait_Go : {
  ZONE_PARAMETER()
  r.Zona_Pointer = static_cast<int32_t>(p);
  zstart = r.Zona_Start[p];
  zsize = r.Zona_Size[p];
  pointer_RAM = zstart;
  r.waits = 0;
  ++pointer_Code;
  row = handlers + Fast;
  DISPATCH();
}
L_Wait_Addr : {
  ZONE_PARAMETER()
  Mark_Video(m.Video_Written, pointer_RAM);
  NOTE_WRITE(pointer_RAM, r.Zona_Start[p], pointer_Code);
  Store_Cell(Ar[pointer_RAM], r.Zona_Start[p]);
  r.waits = 0;
  ++pointer_Code;
  row = handlers + Fast;
  DISPATCH();
}
L_Wait_Size : {
  ZONE_PARAMETER()
  Mark_Video(m.Video_Written, pointer_RAM);
  NOTE_WRITE(pointer_RAM, r.Zona_Size[p], pointer_Code);
  Store_Cell(Ar[pointer_RAM], r.Zona_Size[p]);
  r.waits = 0;
  ++pointer_Code;
  row = handlers + Fast;
  DISPATCH();
}
#undef ZONE_PARAMETER

#define CYCLE(k)                                                                          \
  L_Begin_##k : {                                                                         \
    if (Ar[Cycles_Start + 5 * k + Cycle_Step] != 0) {                                     \
      ++pointer_Code;                                                                     \
      DISPATCH();                                                                         \
    }                                                                                     \
    const uint32_t end = jump[pointer_Code];                                              \
    if (end == No_Target) {                                                               \
      REFRESH();                                                                          \
      Flag_Stop.Raise(Stop_Reason::Cycle_Without_End);                                    \
      END_BATCH();                                                                        \
    }                                                                                     \
    if (__builtin_expect(end + 1 >= r.Code_Len, 0)) { /* the skip ends the program */     \
      REFRESH();                                                                          \
      pointer_Code = end + 1;                                                             \
      END_BATCH();                                                                        \
    }                                                                                     \
    pointer_Code = end + 1;                                                               \
    DISPATCH();                                                                           \
  }                                                                                       \
  L_End_##k : {                                                                           \
    uint32_t* const cells = Ar + Cycles_Start + 5 * k;                                    \
    const uint32_t step = cells[Cycle_Step];                                              \
    if (step == 0) {                                                                      \
      if (__builtin_expect(pointer_Code + 1 >= r.Code_Len, 0)) goto L_Literal;            \
      ++pointer_Code;                                                                     \
      DISPATCH();                                                                         \
    }                                                                                     \
    uint32_t current = cells[Cycle_Current];                                              \
    uint32_t counter = cells[Cycle_Counter];                                              \
    const uint32_t count = cells[Cycle_Repeat];                                           \
    if (__builtin_expect(m.Cycle_Init_Flag[k] != 0, 0)) {                                 \
      m.Cycle_Init_Flag[k] = 0;                                                           \
      counter = 0;                                                                        \
      current = cells[Cycle_Initial];                                                     \
    }                                                                                     \
    if (counter < count) {                                                                \
      ++counter;                                                                          \
      current += step;                                                                    \
    }                                                                                     \
    if (__builtin_expect(counter != count, 1)) {                                          \
      NOTE_WRITE(Cycles_Start + 5 * k + Cycle_Counter, counter, pointer_Code);            \
      Store_Cell(cells[Cycle_Counter], counter);                                          \
      NOTE_WRITE(Cycles_Start + 5 * k + Cycle_Current, current, pointer_Code);            \
      Store_Cell(cells[Cycle_Current], current);                                          \
      pointer_Code = jump[pointer_Code];                                                  \
      DISPATCH();                                                                         \
    }                                                                                     \
    /* The cycle is done: from its start next time. */                                    \
    m.Cycle_Init_Flag[k] = 1;                                                             \
    NOTE_WRITE(Cycles_Start + 5 * k + Cycle_Counter, 0, pointer_Code);                    \
    Store_Cell(cells[Cycle_Counter], 0);                                                  \
    NOTE_WRITE(Cycles_Start + 5 * k + Cycle_Current, cells[Cycle_Initial], pointer_Code); \
    Store_Cell(cells[Cycle_Current], cells[Cycle_Initial]);                               \
    if (__builtin_expect(pointer_Code + 1 >= r.Code_Len, 0)) { /* and so is the run */    \
      REFRESH();                                                                          \
      ++pointer_Code;                                                                     \
      END_BATCH();                                                                        \
    }                                                                                     \
    ++pointer_Code;                                                                       \
    DISPATCH();                                                                           \
  }
  CYCLE(0)
  CYCLE(1)
  CYCLE(2)
  CYCLE(3)
  CYCLE(4)
#undef CYCLE

L_Out:
  result.steps = steps;
  PUT();
  loop::Save(r, m);
  if constexpr (Rec) rec->Ran_To(steps_before + steps);
  return result;
#undef STEP_NUMBER
#undef NOTE_WRITE
#undef LITERAL_STEP
#undef DISPATCH
#undef END_BATCH
#undef PUT
#undef TAKE
#undef CHOOSE
#undef REFRESH
}

}  // namespace

Run_Session::Advanced Run_Fast(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop, Host& host,
                               uint32_t* jump, uint8_t* ops, Fast_Code& fast, uint64_t max_steps) {
  return Fast_Loop<Fast_Form::Plain>(m, d, Flag_Stop, host, jump, ops, fast, max_steps, nullptr, 0);
}

Run_Session::Advanced Run_Fast_Recorded(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop,
                                        Host& host, uint32_t* jump, uint8_t* ops, Fast_Code& fast,
                                        uint64_t max_steps, Recorder& rec, uint64_t steps_before) {
  using F = Fast_Form;
  const Recorder::Options& o = rec.Settings();
  auto run = [&](auto loop) {
    return loop(m, d, Flag_Stop, host, jump, ops, fast, max_steps, &rec, steps_before);
  };
  if (o.profile)
    return o.history ? run(Fast_Loop<F::Profiled_History>) : run(Fast_Loop<F::Profiled>);
  return o.history ? run(Fast_Loop<F::Recorded_History>) : run(Fast_Loop<F::Recorded>);
}

}  // namespace kvelta
