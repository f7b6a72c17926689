// What a recorded run keeps beside the run itself: a history to step back through (an undo log of
// every changed cell, the registers at checkpoints, the mouse values the machine read), the writes
// of one watched cell, a profile (steps by position, writes by pixel) and data breakpoints.
//
// The machine is deterministic but for the mouse, so a state is had again exactly by undoing the
// writes back to a checkpoint and running forward from it with the mouse values the run read.
// A "write" here is a step that changed a cell: one that stores the value already there leaves
// nothing to undo and nothing to see, and a run cut at any step shows no trace of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "machine/machine.h"
#include "machine/regs.h"

namespace kvelta {

// A change of one cell: the step that made it (counted from 1, as a trace counts), the program
// position of that step and the value the cell held before.
struct Write_Record {
  uint64_t step;
  uint32_t cell;
  uint32_t old;
  uint32_t position;
};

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
  void Reset(Options o) { o_ = std::move(o); }

  const Options& Settings() const { return o_; }
  void Set_Breaks(std::vector<Data_Break> breaks) { o_.breaks = std::move(breaks); }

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
  void Take_Checkpoint(const Regs& r, uint64_t steps);
  // A write that changed the cell: the log, the watched cell, the data breakpoints.
  [[gnu::always_inline]] inline void Changed(uint32_t cell, uint32_t old, uint32_t value);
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

  std::deque<Write_Record> log_;
  uint64_t dropped_ = 0;  // records dropped from the front
  std::deque<Checkpoint> checkpoints_;

  std::deque<Write_Record> watched_;

  std::vector<uint64_t> positions_;
  std::vector<uint64_t> pixels_;

  std::optional<Write_Hit> hit_;
};

// A checkpoint every this many steps, or sooner when the log grew by a sixteenth of its bound:
// going back replays at most this far.
constexpr uint64_t Checkpoint_Steps = 65536;

inline void Recorder::Before_Step(Regs& r, uint64_t step, const Machine& m) {
  step_ = step;
  position_ = r.pointer_Code;
  live_ = step > frontier_;
  if (!live_) {
    // Replayed: the mouse the run read then.
    if (mouse_next_ < mouse_.size() && mouse_[mouse_next_].step <= step) Mouse_At(step);
  } else {
    frontier_ = step;
    const int32_t x = m.MouseX.load(std::memory_order_relaxed);
    const int32_t y = m.MouseY.load(std::memory_order_relaxed);
    if (mouse_.empty() || x != mouse_.back().x || y != mouse_.back().y) {
      mouse_.push_back({step, x, y});
      mouse_x_.store(x, std::memory_order_relaxed);
      mouse_y_.store(y, std::memory_order_relaxed);
    }
    mouse_next_ = mouse_.size();
    if (o_.profile) ++positions_[position_];
  }
  if (o_.history) {
    const uint64_t before = step - 1;
    const Checkpoint* last = checkpoints_.empty() ? nullptr : &checkpoints_.back();
    if (!last || (last->steps < before &&
                  (before - last->steps >= Checkpoint_Steps ||
                   (dropped_ + log_.size() - last->log_end) * 16 * sizeof(Write_Record) >=
                       o_.history_bytes)))
      Take_Checkpoint(r, before);
  }
}

inline void Recorder::Wrote(uint32_t cell, uint32_t old, uint32_t value) {
  const uint32_t pixel = cell - Fixed_Layout.Start[Zona_Video];
  // The profile counts each step once, when it first runs: not again when it is run again.
  if (o_.profile && live_ && pixel < Video_Cells) ++pixels_[pixel];
  if (old != value) Changed(cell, old, value);
}

inline void Recorder::Changed(uint32_t cell, uint32_t old, uint32_t value) {
  const Write_Record w{step_, cell, old, position_};
  if (o_.history) log_.push_back(w);
  if (o_.watch_cell && *o_.watch_cell == cell) Watched_Wrote(w);
  if (!quiet_ && !o_.breaks.empty()) Check_Breaks(cell, old, value);
}

inline void Note_Write(Recorder& rec, uint32_t cell, uint32_t old, uint32_t value) {
  rec.Wrote(cell, old, value);
}

}  // namespace kvelta
