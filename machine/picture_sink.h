// Who hears of a run's pictures and pauses as they happen, on the run's thread: a recorder of
// animations. The engine and the kvelta tool's host call it; neither waits for anything but the
// sink itself.
#pragma once

#include <cstdint>

namespace kvelta {

class Picture_Sink {
 public:
  virtual ~Picture_Sink() = default;
  // A paint ("Y" or the end of a run): the 640 x 480 cells of the video zone as they stand.
  virtual void Painted(const uint32_t* video) = 0;
  // A "V" of `ms` milliseconds, heard before the wait (also when the wait is skipped or cut short).
  virtual void Paused(uint32_t ms) = 0;
};

}  // namespace kvelta
