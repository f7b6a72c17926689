/*
 * Turns painted pictures and pauses into frames with delays and passes them through a bounded ring
 * to one encoder thread. Painted holds each new picture back until a different one or the end
 * arrives, since its full delay is known only then. Queue_Last moves it into the ring, and
 * Encode_Loop hands the ring to the encoder in order. Finish queues the held picture and joins the
 * thread before it ends the file, so the two threads do not use the encoder at once.
 */
#include "capture/recorder.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <exception>

namespace kvelta::capture {

Recorder::Recorder(std::unique_ptr<Animation_Encoder> encoder, std::function<void()> on_failure)
    : encoder_(std::move(encoder)), on_failure_(std::move(on_failure)) {
  last_.resize(Picture_Pixels);
  slots_.resize(Queue_Limit);
  for (Slot& s : slots_) s.pixels.resize(Picture_Pixels);
  // Ctrl+C and the termination signals belong to the run's thread, where they end the run.
  sigset_t async_signals, old;
  // A new thread inherits its creator's signal mask, so the signals are blocked just while it
  // starts, and the old mask comes back on both paths.
  sigemptyset(&async_signals);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&async_signals, sig);
  pthread_sigmask(SIG_BLOCK, &async_signals, &old);
  try {
    thread_ = std::thread([this] { Encode_Loop(); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

Recorder::~Recorder() {
  Finish();
}

void Recorder::Paused(uint32_t ms) {
  if (holding_) paused_ms_ += ms;
}

// Paint A, pause 50 ms, paint A again, then paint B: A gets 50, then 20 because no pause followed,
// and is queued once with 70 ms.
void Recorder::Painted(const uint32_t* video) {
  if (finished_) return;
  pictures_.fetch_add(1, std::memory_order_relaxed);
  if (holding_) {
    const uint64_t delay = paused_ms_ > 0 ? paused_ms_ : Least_Delay_Ms;
    paused_ms_ = 0;
    last_delay_ms_ += delay;
    recorded_ms_.fetch_add(delay, std::memory_order_relaxed);
    uint32_t i = 0;
    while (i < Picture_Pixels && (video[i] | 0xFF000000u) == last_[i]) ++i;
    if (i == Picture_Pixels) return;  // the same picture: the frame lasts longer
    Queue_Last();
  }
  // After Queue_Last the buffer is an old one swapped out of the ring, so each pixel is written
  // anew.
  for (uint32_t i = 0; i < Picture_Pixels; ++i) last_[i] = video[i] | 0xFF000000u;
  holding_ = true;
  last_delay_ms_ = 0;
}

void Recorder::Queue_Last() {
  std::unique_lock lk(mu_);
  freed_.wait(lk, [&] { return count_ < slots_.size(); });
  Slot& slot = slots_[(head_ + count_) % slots_.size()];
  // The slot is free: the encoder takes only [head_, head_ + count_).
  slot.pixels.swap(last_);
  slot.delay_ms = last_delay_ms_;
  ++count_;
  most_queued_ = std::max(most_queued_, count_);
  lk.unlock();
  queued_.notify_one();
}

std::string Recorder::Finish() {
  if (!finished_) {
    finished_ = true;
    if (holding_) {
      const uint64_t delay = paused_ms_ > 0 ? paused_ms_ : Least_Delay_Ms;
      last_delay_ms_ += delay;
      recorded_ms_.fetch_add(delay, std::memory_order_relaxed);
      Queue_Last();
      holding_ = false;
    }
    {
      // Set under the lock, or Encode_Loop could miss it between testing its condition and going
      // to sleep.
      std::lock_guard lk(mu_);
      closing_ = true;
    }
    queued_.notify_one();
    if (thread_.joinable()) thread_.join();
    if (!failed_.load()) {
      std::string error;
      bool ok = false;
      try {
        ok = encoder_->Finish(error);
      } catch (const std::exception& e) {
        error = std::string("cannot write the animation: ") + e.what();
      }
      if (!ok) {
        std::lock_guard lk(mu_);
        error_ = error;
        failed_.store(true);
      }
    }
    last_.clear();
    last_.shrink_to_fit();
    slots_.clear();
  }
  std::lock_guard lk(mu_);
  return error_;
}

size_t Recorder::Most_Queued() const {
  std::lock_guard lk(mu_);
  return most_queued_;
}

void Recorder::Encode_Loop() {
  std::unique_lock lk(mu_);
  for (;;) {
    queued_.wait(lk, [&] { return count_ > 0 || closing_; });
    if (count_ == 0) return;  // closing, and every picture taken
    // The slot stays counted while it is encoded without the lock, so Queue_Last cannot refill it
    // until count_ drops below.
    Slot& slot = slots_[head_];
    // After a failure the slots are still taken and freed; otherwise a run waiting in Queue_Last
    // would never go on.
    if (!failed_.load()) {
      lk.unlock();
      std::string error;
      bool ok = false;
      try {
        ok = encoder_->Add(slot.pixels.data(), slot.delay_ms, error);
      } catch (const std::exception& e) {
        error = std::string("cannot write the animation: ") + e.what();
      }
      lk.lock();
      if (!ok) {
        error_ = error;
        failed_.store(true);
        if (on_failure_) {
          lk.unlock();
          on_failure_();
          lk.lock();
        }
      }
    }
    head_ = (head_ + 1) % slots_.size();
    --count_;
    freed_.notify_all();
  }
}

}  // namespace kvelta::capture
