// What a recorded run keeps beside the run itself: a history to step back through (an undo log of
// every changed cell, the registers at checkpoints, the mouse values the machine read), the writes
// of one watched cell, a profile (steps by position, writes by pixel) and data breakpoints.
//
// The machine is deterministic but for the mouse, so a state is had again exactly by undoing the
// writes back to a checkpoint and running forward from it with the mouse values the run read.
// A "write" here is a step that changed a cell: one that stores the value already there leaves
// nothing to undo and nothing to see, and a run cut at any step shows no trace of it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "machine/machine.h"
#include "machine/regs.h"
#include "machine/write_log.h"

namespace kvelta {

// Break when a cell of [first, first + count) changes, or only when it becomes `value`.
struct Data_Break {
  uint32_t first = 0;
  uint32_t count = 1;
  std::optional<uint32_t> value;
};

// The change that stopped a run at a data breakpoint.
struct Write_Hit {
  uint64_t step;
  uint32_t position;
  uint32_t cell;
  uint32_t from, to;
};

class Recorder {
 public:
  struct Options {
    bool history = false;
    // The history reaches at least this many steps back, unless it would need more memory
    // than history_bytes.
    uint64_t history_steps = 10'000'000;
    size_t history_bytes = size_t(256) << 20;
    bool profile = false;
    std::vector<Data_Break> breaks;
    // A cell whose writes are kept, each with its step, for as far back as history_steps.
    std::optional<uint32_t> watch_cell;
  };

  explicit Recorder(Options o);
  // Settings for the next run (Start drops what was recorded).
  void Reset(Options o) {
    o_ = std::move(o);
    Settle();
  }

  const Options& Settings() const { return o_; }
  void Set_Breaks(std::vector<Data_Break> breaks) {
    o_.breaks = std::move(breaks);
    Settle();
  }

  // A new run of a program of `code_len` positions: everything recorded so far is dropped.
  void Start(uint32_t code_len);

  // --- The recorded loop's side (step_loop.cpp). ---
  // Before step `step` (from 1) runs, with the registers as they stand: the mouse it will see,
  // the profile's count, a checkpoint when one is due.
  [[gnu::always_inline]] inline void Before_Step(Regs& r, uint64_t step, const Machine& m);
  // The mouse the recorded loop reads: the live one, or the one the run read at this step.
  const std::atomic<int32_t>* Mouse_X() const { return &mouse_x_; }
  const std::atomic<int32_t>* Mouse_Y() const { return &mouse_y_; }
  // A data breakpoint was met by the last step; taken (and cleared) by the loop.
  bool Take_Stop() {
    const bool s = stop_;
    stop_ = false;
    return s;
  }
  // While a state is had again, nothing is counted, nor does a data breakpoint stop the run.
  void Set_Quiet(bool quiet) { quiet_ = quiet; }

  [[gnu::always_inline]] inline void Wrote(uint32_t cell, uint32_t old, uint32_t value);
  void Clearing(const uint32_t* Ar, const uint8_t* video_written);

  // --- The fast loop's side (fast_loop.cpp), which runs only steps never run before. ---
  // Before each batch of steps, `steps` run so far: a checkpoint when one is due. The system
  // variables stand as the last step left them.
  void At_Batch(const Regs& r, uint64_t steps);
  // Before step `step` runs the general loop's way within the fast loop.
  [[gnu::always_inline]] inline void Before_Literal(const Regs& r, uint64_t step, const Machine& m);
  // The live mouse, as step `step` reads it.
  [[gnu::always_inline]] inline void Live_Mouse(uint64_t step, const Machine& m);
  // Step `step`, at `position`, writes `value` over `old` at `cell`; true when a data breakpoint
  // was met. Pixels are counted when `Profiled`, changes logged when `History` (as the settings
  // say: the loop takes the form that fits them).
  template <bool Profiled, bool History>
  [[gnu::always_inline]] inline bool Fast_Wrote(uint32_t cell, uint32_t old, uint32_t value,
                                                uint64_t step, uint32_t position);
  bool Stop_Pending() const { return stop_; }
  // A profile's count of a write at `cell`, when it is a pixel.
  void Count_Pixel(uint32_t cell) {
    const uint32_t pixel = cell - Fixed_Layout.Start[Zona_Video];
    if (pixel < Video_Cells) ++pixels_[pixel];
  }
  // Whether a change of `cell` must be looked at: a watched cell's or a data breakpoint's.
  bool Is_Cold(uint32_t cell) const { return cell - cold_first_ < cold_span_; }
  // Steps run so far by the loop that ran them live.
  void Ran_To(uint64_t steps) { frontier_ = std::max(frontier_, steps); }
  // The profile's count by position, for the loop to count into.
  uint64_t* Position_Counter() { return positions_.data(); }

  // --- History. ---
  struct Checkpoint {
    uint64_t steps;  // the state after this many steps
    Regs regs;       // as the step loop held them; Save_Regs puts them back
    uint8_t Cycle_Init_Flag[Cycle_Slots];
    uint32_t sys[Sys_Pause_Dlit];  // system variables 0 to 8, which no write record covers
    uint64_t log_end;              // the writes made before it: log_[0, log_end - dropped_)
  };
  bool Has_History() const { return o_.history && !checkpoints_.empty(); }
  // The earliest state the history can restore (a step count), and the latest step run.
  uint64_t Reach_From() const { return checkpoints_.empty() ? 0 : checkpoints_.front().steps; }
  uint64_t Frontier() const { return frontier_; }
  // The step counts of the checkpoints, earliest first.
  std::vector<uint64_t> Checkpoint_Marks() const {
    std::vector<uint64_t> marks;
    for (const Checkpoint& c : checkpoints_) marks.push_back(c.steps);
    return marks;
  }
  size_t Bytes() const;
  // Undoes the writes back to the latest checkpoint at or before `steps` and puts the machine in
  // its state; returns that checkpoint's step count, from which the caller runs forward (quiet)
  // to `steps`. Nothing when `steps` is out of reach.
  std::optional<uint64_t> Rewind(Machine& m, uint64_t steps);

  // Every change within the history, oldest first.
  std::vector<Write_Record> Changes() const;
  // The changes of `cell` within the history, latest first, at most `limit` of them.
  std::vector<Write_Record> Writes_Of(uint32_t cell, size_t limit) const;

  // --- The watched cell. ---
  // Its changes within history_steps of `now` steps, latest last.
  std::vector<Write_Record> Watched_Writes(uint64_t now) const;

  // --- Profile. ---
  const std::vector<uint64_t>& Position_Counts() const { return positions_; }
  const std::vector<uint64_t>& Pixel_Counts() const { return pixels_; }

  // --- Data breakpoints. ---
  const std::optional<Write_Hit>& Hit() const { return hit_; }
  void Clear_Hit() { hit_.reset(); }

 private:
  void Settle();
  void Settle_Cold();
  void Take_Checkpoint(const Regs& r, uint64_t steps);
  inline bool Checkpoint_Due(uint64_t before) const;
  // A write that changed the cell: the log, the watched cell, the data breakpoints.
  [[gnu::always_inline]] inline void Changed(uint32_t cell, uint32_t old, uint32_t value);
  // A change within the cells the watched cell and the data breakpoints cover.
  void Cold_Change(uint32_t cell, uint32_t old, uint32_t value);
  void Check_Breaks(uint32_t cell, uint32_t old, uint32_t value);
  void Watched_Wrote(const Write_Record& w);
  void Trim();
  void Mouse_At(uint64_t step);
  void Mouse_From(uint64_t step);

  Options o_;
  bool quiet_ = false;
  bool stop_ = false;
  bool live_ = false;      // the step being run runs for the first time
  uint64_t step_ = 0;      // the step being run
  uint32_t position_ = 0;  // its position

  // The mouse as the loop reads it, and as the run read it: from step `step` on, (x, y).
  std::atomic<int32_t> mouse_x_{0}, mouse_y_{0};
  struct Mouse_Record {
    uint64_t step;
    int32_t x, y;
  };
  std::vector<Mouse_Record> mouse_;
  size_t mouse_next_ = 0;  // the first record not yet applied, while steps are replayed
  uint64_t frontier_ = 0;  // the latest step run live

  Write_Log log_;
  uint64_t cp_steps_ = 0;  // the latest checkpoint's steps, from which the log counts its steps
  // Calls f(change) from the latest change back, until it returns false.
  template <typename F>
  void For_Each_Change_Latest_First(F f) const;
  uint64_t dropped_ = 0;  // records dropped from the front
  std::deque<Checkpoint> checkpoints_;

  std::deque<Write_Record> watched_;

  std::vector<uint64_t> positions_;
  std::vector<uint64_t> pixels_;

  std::optional<Write_Hit> hit_;

  // The settings as the write path tests them: the watched cell (No_Cell: none), the span of
  // cells the data breakpoints cover (empty: none), and a span that covers both, tested first.
  static constexpr uint32_t No_Cell = UINT32_MAX;
  uint32_t watch_ = No_Cell;
  uint32_t breaks_first_ = 0, breaks_span_ = 0;
  uint32_t cold_first_ = 0, cold_span_ = 0;
};

// A checkpoint every this many steps, or sooner when the log grew by a sixteenth of its bound:
// going back replays at most this far.
constexpr uint64_t Checkpoint_Steps = 65536;

inline void Recorder::Live_Mouse(uint64_t step, const Machine& m) {
  const int32_t x = m.MouseX.load(std::memory_order_relaxed);
  const int32_t y = m.MouseY.load(std::memory_order_relaxed);
  if (__builtin_expect(mouse_.empty() || x != mouse_.back().x || y != mouse_.back().y, 0)) {
    mouse_.push_back({step, x, y});
    mouse_x_.store(x, std::memory_order_relaxed);
    mouse_y_.store(y, std::memory_order_relaxed);
  }
  mouse_next_ = mouse_.size();
}

inline bool Recorder::Checkpoint_Due(uint64_t before) const {
  if (!o_.history) return false;
  if (checkpoints_.empty()) return true;
  const Checkpoint& last = checkpoints_.back();
  return last.steps < before &&
         (before - last.steps >= Checkpoint_Steps ||
          (dropped_ + log_.size() - last.log_end) * 16 * sizeof(Log_Entry) >= o_.history_bytes);
}

inline void Recorder::Before_Step(Regs& r, uint64_t step, const Machine& m) {
  step_ = step;
  position_ = r.pointer_Code;
  live_ = step > frontier_;
  if (!live_) {
    // Replayed: the mouse the run read then.
    if (mouse_next_ < mouse_.size() && mouse_[mouse_next_].step <= step) Mouse_At(step);
  } else {
    frontier_ = step;
    Live_Mouse(step, m);
    if (o_.profile) ++positions_[position_];
  }
  if (Checkpoint_Due(step - 1)) Take_Checkpoint(r, step - 1);
}

inline void Recorder::Before_Literal(const Regs& r, uint64_t step, const Machine& m) {
  step_ = step;
  position_ = r.pointer_Code;
  live_ = true;
  frontier_ = step;
  Live_Mouse(step, m);
}

// System variables 0 to 8 are the machine's, refreshed before every step: a program's write there
// lasts one step, a checkpoint keeps them whole, and the fast loop does not even keep them
// current between the steps that can see them. Their writes are not recorded.
[[gnu::always_inline]] inline bool Is_Refreshed_Cell(uint32_t cell) {
  return cell - Fixed_Layout.Start[Zona_System] < Sys_Pause_Dlit;
}

inline void Recorder::Wrote(uint32_t cell, uint32_t old, uint32_t value) {
  const uint32_t pixel = cell - Fixed_Layout.Start[Zona_Video];
  // The profile counts each step once, when it first runs: not again when it is run again.
  if (o_.profile && live_ && pixel < Video_Cells) ++pixels_[pixel];
  if (old != value && !Is_Refreshed_Cell(cell)) Changed(cell, old, value);
}

template <bool Profiled, bool History>
inline bool Recorder::Fast_Wrote(uint32_t cell, uint32_t old, uint32_t value, uint64_t step,
                                 uint32_t position) {
  if constexpr (Profiled) Count_Pixel(cell);
  if (old == value || Is_Refreshed_Cell(cell)) return false;
  if constexpr (History)
    log_.push_back({cell, old, position, static_cast<uint32_t>(step - cp_steps_)});
  if (__builtin_expect(Is_Cold(cell), 0)) {
    step_ = step;
    position_ = position;
    Cold_Change(cell, old, value);
    return stop_;
  }
  return false;
}

inline void Recorder::Changed(uint32_t cell, uint32_t old, uint32_t value) {
  if (o_.history) log_.push_back({cell, old, position_, static_cast<uint32_t>(step_ - cp_steps_)});
  if (__builtin_expect(Is_Cold(cell), 0)) Cold_Change(cell, old, value);
}

inline void Note_Write(Recorder& rec, uint32_t cell, uint32_t old, uint32_t value) {
  rec.Wrote(cell, old, value);
}

}  // namespace kvelta
