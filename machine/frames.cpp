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
  guard_ = 0;
  owed_.store(false);
  want_.store(true);
}

bool Frames::Paint() {
  log_.clear();
  rebuilt_ = false;
  // Owed first, then the window's wish read: the window raises its wish and then reads this, so
  // one of the two always sees the other and an owed picture is never forgotten.
  if (!owed_.load(std::memory_order_relaxed)) owed_.store(true);
  if (want_.load()) return Capture();
  guard_ = Video_Cells;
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
  if (guard_) Rebuild();
}

bool Frames::Flush() {
  if (!owed_.load(std::memory_order_relaxed)) return false;
  if (!rebuilt_) Rebuild();
  return Publish();
}

void Frames::Drop_Owed() {
  log_.clear();
  rebuilt_ = false;
  guard_ = 0;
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
  guard_ = 0;
}

bool Frames::Publish() {
  log_.clear();
  rebuilt_ = false;
  guard_ = 0;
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
  want_.store(true);
  return owed_.load();
}

}  // namespace kvelta
