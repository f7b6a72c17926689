// The pictures of a run on their way to the window. The worker is the only writer of the video
// zone, so it captures the picture itself (never torn) and hands it over without waiting: a
// mailbox of one frame, the newest replacing an unshown older one, read by the window at its own
// pace.
//
// A "Y" costs a copy only when the window wants a picture. Otherwise the picture of that moment is
// owed: from then on the old value of every video cell about to be written is logged, so the
// picture can be rebuilt later (when the window asks, before a clear or a pause, at the run's end)
// without copying 1.2 MB at a "Y" whose picture the next "Y" replaces before anyone could see it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "machine/machine.h"

namespace kvelta {

class Frames {
 public:
  // Old values logged at most before the owed picture is rebuilt at once: a copy of the zone then
  // costs less than logging on.
  static constexpr uint32_t Log_Limit = 1u << 14;

  Frames();
  Frames(const Frames&) = delete;
  Frames& operator=(const Frames&) = delete;

  // ---- Worker ----
  // A run begins on this video zone: nothing owed, and its first "Y" is captured at once.
  void Run_Starts(const uint32_t* video);
  // A "Y". Captures the zone when the window wants a picture, else owes it. True when a frame
  // went into an empty mailbox: the window must be told.
  bool Paint();
  // The video cells whose writes must be reported first: Video_Cells while a picture is owed and
  // not yet rebuilt, else 0.
  uint32_t Report_Bound() const { return report_bound_; }
  // Cell `cell` of the video zone, holding `old`, is about to be written (cell < Report_Bound()).
  void Before_Write(uint32_t cell, uint32_t old);
  // Every cell of the zone is about to change: the owed picture is rebuilt now.
  void Before_Clear();
  // Hands over the owed picture, if any. True when the window must be told.
  bool Flush();
  // Whether the window asked for a picture (Want) and one is owed.
  bool Wanted_And_Owed() const { return owed_ && want_.load(); }
  // The window shows the memory itself (the run is paused): an owed picture is older than that.
  void Drop_Owed();

  // ---- Window ----
  // Copies the waiting frame (640 x 480 pixels, bytes R, G, B, FF) into `pixels`; false if none.
  bool Take(uint32_t* pixels);
  // The window has shown what it took and wants the next picture. True when one is owed: the
  // worker must then be asked to hand it over.
  bool Want();

 private:
  bool Capture();  // the zone as it stands, handed over
  void Rebuild();  // the owed picture into back_, from the zone and the log
  bool Publish();  // back_ goes into the mailbox

  // Worker only.
  const uint32_t* video_ = nullptr;
  std::unique_ptr<uint32_t[]> back_;
  struct Old_Value {
    uint32_t cell, value;
  };
  std::vector<Old_Value> log_;
  bool rebuilt_ = false;  // back_ holds the owed picture
  uint32_t report_bound_ = 0;
  // Written by the worker, read by both: the window must see it to ask for the owed picture.
  // owed_ and want_ are stored and read in sequentially consistent order where one side stores
  // and then reads the other's (Paint, Want); see Paint.
  std::atomic<bool> owed_{false};
  // Raised by the window when it can show a new picture, lowered by the worker when it hands one.
  std::atomic<bool> want_{true};

  std::mutex mu_;  // the mailbox
  std::unique_ptr<uint32_t[]> ready_;
  bool full_ = false;
  std::unique_ptr<uint32_t[]> front_;  // the window's; taken from the mailbox by swapping
};

}  // namespace kvelta
