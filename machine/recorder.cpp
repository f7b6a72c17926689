#include "machine/recorder.h"

#include <algorithm>

namespace kvelta {

Recorder::Recorder(Options o) : o_(std::move(o)) {
  Settle();
}

void Recorder::Settle() {
  watch_ = o_.watch_cell ? *o_.watch_cell : No_Cell;
  if (o_.breaks.empty()) {
    breaks_first_ = breaks_span_ = 0;
    Settle_Cold();
    return;
  }
  uint64_t first = UINT64_MAX, end = 0;
  for (const Data_Break& b : o_.breaks) {
    if (b.count == 0) continue;
    first = std::min<uint64_t>(first, b.first);
    end = std::max<uint64_t>(end, uint64_t(b.first) + b.count);
  }
  breaks_first_ = first < end ? static_cast<uint32_t>(first) : 0;
  breaks_span_ =
      first < end ? static_cast<uint32_t>(std::min<uint64_t>(end - first, UINT32_MAX)) : 0;
  Settle_Cold();
}

void Recorder::Settle_Cold() {
  uint64_t first = UINT64_MAX, end = 0;
  if (breaks_span_) {
    first = breaks_first_;
    end = uint64_t(breaks_first_) + breaks_span_;
  }
  if (watch_ != No_Cell) {
    first = std::min<uint64_t>(first, watch_);
    end = std::max<uint64_t>(end, uint64_t(watch_) + 1);
  }
  cold_first_ = first < end ? static_cast<uint32_t>(first) : 0;
  cold_span_ = first < end ? static_cast<uint32_t>(std::min<uint64_t>(end - first, UINT32_MAX)) : 0;
}

void Recorder::Cold_Change(uint32_t cell, uint32_t old, uint32_t value) {
  if (cell == watch_) Watched_Wrote({step_, cell, old, position_});
  if (!quiet_ && cell - breaks_first_ < breaks_span_) Check_Breaks(cell, old, value);
}

void Recorder::At_Batch(const Regs& r, uint64_t steps) {
  Ran_To(steps);
  if (Checkpoint_Due(steps)) Take_Checkpoint(r, steps);
}

void Recorder::Start(uint32_t code_len) {
  quiet_ = false;
  stop_ = false;
  live_ = false;
  step_ = 0;
  position_ = 0;
  mouse_.clear();
  mouse_next_ = 0;
  frontier_ = 0;
  log_.clear();
  cp_steps_ = 0;
  dropped_ = 0;
  checkpoints_.clear();
  watched_.clear();
  positions_.assign(o_.profile ? code_len : 0, 0);
  pixels_.assign(o_.profile ? Video_Cells : 0, 0);
  hit_.reset();
}

void Note_Clear(Recorder& rec, const uint32_t* Ar, const uint8_t* video_written) {
  rec.Clearing(Ar, video_written);
}

void Recorder::Check_Breaks(uint32_t cell, uint32_t old, uint32_t value) {
  for (const Data_Break& b : o_.breaks) {
    if (cell - b.first >= b.count) continue;
    if (b.value && (value != *b.value || old == *b.value)) continue;
    stop_ = true;
    hit_ = Write_Hit{step_, position_, cell, old, value};
    break;
  }
}

void Recorder::Watched_Wrote(const Write_Record& w) {
  watched_.push_back(w);
  // Only the writes within reach are kept, so a long run keeps a few.
  while (watched_.size() > 1 && o_.history_steps < w.step &&
         watched_.front().step <= w.step - o_.history_steps)
    watched_.pop_front();
}

void Recorder::Clearing(const uint32_t* Ar, const uint8_t* video_written) {
  // "y" writes every pixel; only those not already 0 change, and they stand in the blocks marked
  // written. The profile counts the program's own pixel writes, not the clear's, which would
  // cover every pixel alike.
  const uint32_t start = Fixed_Layout.Start[Zona_Video];
  for (uint32_t b = 0; b < Video_Blocks; ++b) {
    if (!video_written[b]) continue;
    const uint32_t end = std::min(Video_Cells, (b + 1) << Video_Block_Shift);
    for (uint32_t i = b << Video_Block_Shift; i < end; ++i)
      if (Ar[start + i] != 0) Changed(start + i, Ar[start + i], 0);
  }
}

void Recorder::Take_Checkpoint(const Regs& r, uint64_t steps) {
  Checkpoint c{};
  c.steps = steps;
  c.regs = r;
  std::copy(r.Cycle_Init_Flag, r.Cycle_Init_Flag + Cycle_Slots, c.Cycle_Init_Flag);
  std::copy(r.sys, r.sys + Sys_Pause_Dlit, c.sys);
  c.log_end = dropped_ + log_.size();
  checkpoints_.push_back(c);
  cp_steps_ = steps;
  Trim();
}

size_t Recorder::Bytes() const {
  return log_.size() * sizeof(Log_Entry) + checkpoints_.size() * sizeof(Checkpoint) +
         mouse_.size() * sizeof(Mouse_Record);
}

// Drops the oldest checkpoint and the writes before the next one while the history reaches far
// enough without it, or needs more memory than it may have.
void Recorder::Trim() {
  while (checkpoints_.size() > 1) {
    const uint64_t now = checkpoints_.back().steps;
    const bool far_enough = now - checkpoints_[1].steps >= o_.history_steps;
    if (!far_enough && Bytes() <= o_.history_bytes) break;
    const uint64_t end = checkpoints_[1].log_end;
    log_.drop_front(end - dropped_);
    dropped_ = end;
    checkpoints_.pop_front();
  }
  // The mouse read before the reach is needed no more, but for the value in effect at it.
  const uint64_t reach = checkpoints_.empty() ? 0 : checkpoints_.front().steps + 1;
  size_t old = 0;
  while (old + 1 < mouse_.size() && mouse_[old + 1].step <= reach) ++old;
  if (old) {
    mouse_.erase(mouse_.begin(), mouse_.begin() + static_cast<ptrdiff_t>(old));
    mouse_next_ -= std::min(mouse_next_, old);
  }
}

void Recorder::Mouse_At(uint64_t step) {
  while (mouse_next_ < mouse_.size() && mouse_[mouse_next_].step <= step) {
    mouse_x_.store(mouse_[mouse_next_].x, std::memory_order_relaxed);
    mouse_y_.store(mouse_[mouse_next_].y, std::memory_order_relaxed);
    ++mouse_next_;
  }
}

void Recorder::Mouse_From(uint64_t step) {
  const auto it = std::upper_bound(mouse_.begin(), mouse_.end(), step,
                                   [](uint64_t s, const Mouse_Record& r) { return s < r.step; });
  mouse_next_ = static_cast<size_t>(it - mouse_.begin());
  if (it != mouse_.begin()) {
    mouse_x_.store((it - 1)->x, std::memory_order_relaxed);
    mouse_y_.store((it - 1)->y, std::memory_order_relaxed);
  }
}

std::optional<uint64_t> Recorder::Rewind(Machine& m, uint64_t steps) {
  if (checkpoints_.empty() || steps < checkpoints_.front().steps || steps > frontier_)
    return std::nullopt;
  while (checkpoints_.size() > 1 && checkpoints_.back().steps > steps) checkpoints_.pop_back();
  const Checkpoint& c = checkpoints_.back();
  cp_steps_ = c.steps;
  uint32_t* Ar = m.Ar.data();
  const uint64_t keep = c.log_end - dropped_;
  while (log_.size() > keep) {
    Store_Cell(Ar[log_.back().cell], log_.back().old);
    log_.pop_back();
  }
  Save_Regs(c.regs, m);  // as the step loop saves its own
  std::copy(c.Cycle_Init_Flag, c.Cycle_Init_Flag + Cycle_Slots, m.Cycle_Init_Flag);
  uint32_t* sys = Ar + m.Zona_Start[Zona_System];
  for (uint32_t i = 0; i < Sys_Pause_Dlit; ++i) Store_Cell(sys[i], c.sys[i]);
  // Undone writes may stand anywhere in the video zone.
  m.Mark_Video_Unknown();
  // The steps from here on read the mouse the run read.
  Mouse_From(c.steps + 1);
  // The watched cell's and the data breakpoint's records of the undone steps go too.
  while (!watched_.empty() && watched_.back().step > c.steps) watched_.pop_back();
  hit_.reset();
  stop_ = false;
  return c.steps;
}

template <typename F>
void Recorder::For_Each_Change_Latest_First(F f) const {
  // Each entry counts its step from the latest checkpoint made before it.
  size_t cp = checkpoints_.size();
  log_.For_Each_Latest_First([&](const Log_Entry& e, size_t i) {
    const uint64_t at = dropped_ + i;
    while (cp > 0 && checkpoints_[cp - 1].log_end > at) --cp;
    const uint64_t from = cp > 0 ? checkpoints_[cp - 1].steps : 0;
    return f(Write_Record{from + e.since, e.cell, e.old, e.position});
  });
}

std::vector<Write_Record> Recorder::Writes_Of(uint32_t cell, size_t limit) const {
  std::vector<Write_Record> found;
  if (limit == 0) return found;
  For_Each_Change_Latest_First([&](const Write_Record& w) {
    if (w.cell == cell) found.push_back(w);
    return found.size() < limit;
  });
  return found;
}

std::vector<Write_Record> Recorder::Changes() const {
  std::vector<Write_Record> all;
  For_Each_Change_Latest_First([&](const Write_Record& w) {
    all.push_back(w);
    return true;
  });
  std::reverse(all.begin(), all.end());
  return all;
}

std::vector<Write_Record> Recorder::Watched_Writes(uint64_t now) const {
  std::vector<Write_Record> kept;
  for (const Write_Record& w : watched_)
    if (o_.history_steps >= now || w.step > now - o_.history_steps) kept.push_back(w);
  return kept;
}

}  // namespace kvelta
