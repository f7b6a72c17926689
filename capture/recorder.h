// An animation recorded from a run's own clock. Every paint is a picture; a picture lasts as long
// as the "V" pauses run between its paint and the next say (their Pause_Dlit milliseconds, however
// long the waits really took), or Least_Delay_Ms when no pause ran between them (20 ms, the
// shortest delay GIF viewers honour). The last picture (the end-of-run paint, or the last one
// before the recording was ended) lasts its pauses since, or Least_Delay_Ms when none ran; pauses
// before the first paint show nothing and are not counted. Consecutive identical pictures become
// one frame lasting the sum of their delays. So the same program gives the same frames and
// delays wherever and however fast it runs.
//
// The run's thread hands pictures over and goes on; one encoder thread writes them. At most
// Queue_Limit pictures wait for the encoder: a run that paints faster waits for it. The recorder
// holds at most Queue_Limit + 1 pictures of 1.2 MB (the waiting ones and the last one painted),
// plus what the encoder keeps: the GIF encoder one picture, the WebP encoder its canvases and
// the compressed frames until the file is finished.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/encoders.h"
#include "machine/picture_sink.h"

namespace kvelta::capture {

class Recorder final : public Picture_Sink {
 public:
  static constexpr uint64_t Least_Delay_Ms = 20;
  static constexpr size_t Queue_Limit = 4;

  // `on_failure` is called once, on the encoder's thread, when the encoder fails: the run may
  // end early. Pictures after a failure are dropped.
  explicit Recorder(std::unique_ptr<Animation_Encoder> encoder,
                    std::function<void()> on_failure = {});
  ~Recorder() override;  // finishes, if Finish was not called
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // From the thread that runs the program, one at a time.
  void Painted(const uint32_t* video) override;
  void Paused(uint32_t ms) override;
  // Gives the last picture its delay, waits for the encoder and ends the file. Returns the
  // message of the first failure, empty when all went well. Only the first call counts.
  std::string Finish();

  // Read from any thread, for a status line.
  uint64_t Pictures() const { return pictures_.load(std::memory_order_relaxed); }
  // The animation's length so far: the delays of the pictures before the last one.
  uint64_t Recorded_Ms() const { return recorded_ms_.load(std::memory_order_relaxed); }
  // The most pictures that ever waited for the encoder at once (never above Queue_Limit).
  size_t Most_Queued() const;
  bool Failed() const { return failed_.load(); }

 private:
  struct Slot {
    std::vector<uint32_t> pixels;
    uint64_t delay_ms = 0;
  };
  void Queue_Last();  // the last picture, with its delay, to the encoder
  void Encode_Loop();

  std::unique_ptr<Animation_Encoder> encoder_;
  std::function<void()> on_failure_;

  // The run's thread only.
  std::vector<uint32_t> last_;  // the last picture painted, top byte FF
  bool holding_ = false;
  uint64_t last_delay_ms_ = 0;  // the delays merged into the last picture so far
  uint64_t paused_ms_ = 0;      // the pauses since the last paint
  bool finished_ = false;

  std::atomic<uint64_t> pictures_{0};
  std::atomic<uint64_t> recorded_ms_{0};
  std::atomic<bool> failed_{false};

  mutable std::mutex mu_;
  std::condition_variable queued_, freed_;
  std::vector<Slot> slots_;  // a ring: [head_, head_ + count_) wait for the encoder
  size_t head_ = 0;
  size_t count_ = 0;
  size_t most_queued_ = 0;
  bool closing_ = false;
  std::string error_;
  std::thread thread_;
};

}  // namespace kvelta::capture
