#include "machine/frames.h"

#include <cstring>
#include <utility>

#include "machine/video.h"

namespace kvelta {

namespace {
std::unique_ptr<uint32_t[]> Frame_Buffer() {
  return std::unique_ptr<uint32_t[]>(new uint32_t[Video_Cells]());
}
}  // namespace

Frames::Frames() : back_(Frame_Buffer()), ready_(Frame_Buffer()), front_(Frame_Buffer()) {
  log_.reserve(Log_Limit);
}

void Frames::Run_Starts(const uint32_t* video) {
  video_ = video;
  log_.clear();
  rebuilt_ = false;
  report_bound_ = 0;
  owed_.store(false);
  want_.store(true);
}

bool Frames::Paint() {
  log_.clear();
  rebuilt_ = false;
  // Owed first, then the window's wish read, while the window raises its wish and then reads
  // owed_ (Want): one of the two always sees the other's store, so an owed picture is never left
  // with nobody asking for it. That holds only because these stores and loads are sequentially
  // consistent (the default order): with release stores and acquire loads both sides could read
  // the old value. A store skipped here because owed_ was already true was an earlier one of this
  // thread, so it too comes before the load of want_ in that single order.
  if (!owed_.load(std::memory_order_relaxed)) owed_.store(true);
  if (want_.load()) return Capture();
  report_bound_ = Video_Cells;
  return false;
}

void Frames::Before_Write(uint32_t cell, uint32_t old) {
  if (log_.size() == Log_Limit) {
    Rebuild();
    return;
  }
  log_.push_back({cell, old});
}

void Frames::Before_Clear() {
  if (report_bound_) Rebuild();
}

bool Frames::Flush() {
  if (!owed_.load(std::memory_order_relaxed)) return false;
  if (!rebuilt_) Rebuild();
  return Publish();
}

void Frames::Drop_Owed() {
  log_.clear();
  rebuilt_ = false;
  report_bound_ = 0;
  owed_.store(false);
}

bool Frames::Capture() {
  Copy_Video(video_, back_.get());
  return Publish();
}

void Frames::Rebuild() {
  Copy_Video(video_, back_.get());
  // Newest first, so a cell written twice ends with the value it held at the "Y".
  for (auto it = log_.rbegin(); it != log_.rend(); ++it) back_[it->cell] = it->value | 0xFF000000u;
  log_.clear();
  rebuilt_ = true;
  report_bound_ = 0;
}

bool Frames::Publish() {
  log_.clear();
  rebuilt_ = false;
  report_bound_ = 0;
  owed_.store(false);
  want_.store(false);
  bool was_empty;
  {
    std::lock_guard lk(mu_);
    std::swap(back_, ready_);
    was_empty = !full_;
    full_ = true;
  }
  return was_empty;
}

bool Frames::Take(uint32_t* pixels) {
  {
    std::lock_guard lk(mu_);
    if (!full_) return false;
    std::swap(front_, ready_);
    full_ = false;
  }
  std::memcpy(pixels, front_.get(), Video_Cells * sizeof(uint32_t));
  return true;
}

bool Frames::Want() {
  // Sequentially consistent, as the worker's side in Paint: store, then load.
  want_.store(true);
  return owed_.load();
}

}  // namespace kvelta
