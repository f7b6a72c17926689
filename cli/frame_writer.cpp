#include "cli/frame_writer.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>

#include "cli/files.h"
#include "cli/picture.h"
#include "machine/video.h"

namespace kvelta::cli {

Frame_Writer::Frame_Writer(std::string dir, Stop_Request& stop, unsigned threads)
    : dir_(std::move(dir)), stop_(stop) {
  threads = std::max(threads, 1u);
  slots_.resize(2 * threads);
  for (Slot& s : slots_) s.pixels.resize(Video_Cells);
  // Ctrl+C and the termination signals belong to the run's thread: there they cut a pause short
  // and end the run. The encoders inherit a mask that keeps those signals away from them.
  sigset_t async_signals, old;
  sigemptyset(&async_signals);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&async_signals, sig);
  pthread_sigmask(SIG_BLOCK, &async_signals, &old);
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Encode_Loop(); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    Stop_Threads();  // those started so far
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

Frame_Writer::~Frame_Writer() {
  Stop_Threads();
}

void Frame_Writer::Stop_Threads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  queued_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

unsigned Frame_Writer::Encoder_Threads() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

void Frame_Writer::Add(const Machine& m) {
  if (failed_.load()) return;     // the run is stopping; nothing after the failed frame is written
  const uint64_t frame = added_;  // only this thread changes added_
  {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [&] { return frame - written_ < slots_.size(); });
  }
  // The slot is free: no encoder touches it until the frame is queued.
  Copy_Video(m, Slot_Of(frame).pixels.data());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    added_ = frame + 1;
  }
  queued_.notify_one();
}

std::string Frame_Writer::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [&] { return written_ == added_; });
  return error_;
}

void Frame_Writer::Encode_Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return to_encode_ < added_ || closing_; });
    if (to_encode_ == added_) return;  // closing, and every frame taken
    const uint64_t frame = to_encode_++;
    Slot& slot = Slot_Of(frame);
    if (!failed_.load()) {
      lock.unlock();
      try {
        if (!Encode_Png(slot.pixels.data(), slot.png))
          slot.error = "cannot encode frame " + std::to_string(frame + 1) + " as PNG";
      } catch (const std::exception& e) {
        slot.error = "cannot encode frame " + std::to_string(frame + 1) + " as PNG: " + e.what();
      }
      lock.lock();
    }
    slot.encoded = true;
    if (!writing_) Write_Ready(lock);  // otherwise the thread writing takes this frame in turn
  }
}

void Frame_Writer::Write_Ready(std::unique_lock<std::mutex>& lock) {
  writing_ = true;
  while (written_ < to_encode_ && Slot_Of(written_).encoded) {
    const uint64_t frame = written_;
    Slot& slot = Slot_Of(frame);
    std::string error = std::move(slot.error);
    const bool write = !failed_.load();
    if (write && error.empty()) {
      lock.unlock();
      char name[40];
      std::snprintf(name, sizeof name, "/frame-%06llu.png",
                    static_cast<unsigned long long>(frame + 1));
      try {
        Write_File(dir_ + name, slot.png.data(), slot.png.size(), error);
      } catch (const std::exception& e) {
        error = "cannot write " + Quoted(dir_ + name) + ": " + e.what();
      }
      lock.lock();
    }
    if (write && !error.empty()) {
      error_ = std::move(error);
      failed_.store(true);
      stop_.Raise(Stop_Reason::Output_Failed);
    }
    slot.error.clear();
    slot.png.clear();
    slot.encoded = false;
    ++written_;
    freed_.notify_all();
  }
  writing_ = false;
}

}  // namespace kvelta::cli
