// The frames of kvelta run --frames, written while the run goes on. At a paint the run copies the
// video zone into a free slot and carries on; encoder threads turn the slots into PNG bytes in
// parallel, and the files DIR/frame-000001.png, ... are written one at a time in paint order, so
// that a frame which cannot be written is the last one tried, as when the run wrote them itself.
// A run that paints faster than the frames are encoded waits for a slot: memory stays bounded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/machine.h"
#include "machine/stop_request.h"

namespace kvelta::cli {

class Frame_Writer {
 public:
  // `dir` exists and takes files. `stop` is raised (Output_Failed) when a frame cannot be
  // written, which ends the run; later frames are then dropped.
  Frame_Writer(std::string dir, Stop_Request& stop, unsigned threads = Encoder_Threads());
  ~Frame_Writer();  // finishes the frames added
  Frame_Writer(const Frame_Writer&) = delete;
  Frame_Writer& operator=(const Frame_Writer&) = delete;

  // The next frame, the video zone as it stands. Waits while every slot is taken. Called by the
  // run's thread only.
  void Add(const Machine& m);
  // Waits until every frame added is written or dropped. Returns the message of the first frame,
  // in paint order, that could not be written; empty when all were.
  std::string Finish();

  // One per core, as the run mostly waits for them when it paints often; at most 4.
  static unsigned Encoder_Threads();

 private:
  struct Slot {
    std::vector<uint32_t> pixels;
    std::string png;
    std::string error;
    bool encoded = false;
  };

  void Encode_Loop();
  // Lets the threads finish the frames added, then joins them.
  void Stop_Threads();
  // Writes the encoded frames that are next in order; called with the lock held, by one thread at
  // a time.
  void Write_Ready(std::unique_lock<std::mutex>& lock);
  Slot& Slot_Of(uint64_t frame) { return slots_[frame % slots_.size()]; }

  const std::string dir_;
  Stop_Request& stop_;
  std::vector<Slot> slots_;

  std::mutex mutex_;
  std::condition_variable queued_;  // a frame to encode, or the end
  std::condition_variable freed_;   // a frame written or dropped
  // Frames counted from 0: [written_, to_encode_) are being encoded or wait to be written,
  // [to_encode_, added_) wait for an encoder. A frame's slot is free again once it is written.
  uint64_t added_ = 0;
  uint64_t to_encode_ = 0;
  uint64_t written_ = 0;
  bool writing_ = false;  // a thread is in Write_Ready
  bool closing_ = false;
  std::string error_;
  std::atomic<bool> failed_{false};  // error_ is set; read by Add without the lock

  std::vector<std::thread> threads_;
};

}  // namespace kvelta::cli
