// The host of a headless run, kvelta run's: the screen cleared inline, a paint counted (and with
// --frames handed to the frame writer), a "V" waited for unless --no-pause.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "cli/frame_writer.h"
#include "machine/host.h"
#include "machine/machine.h"
#include "machine/picture_sink.h"
#include "machine/stop_request.h"

namespace kvelta::cli {

class Cli_Host final : public Host {
 public:
  Cli_Host(Machine& m, const Stop_Request& stop, bool no_pause, Frame_Writer* frames)
      : m_(m), stop_(stop), no_pause_(no_pause), frames_(frames) {}

  void Run_Routine(Host_Routine routine) override;
  // Returns early once the stop request is raised (Ctrl+C, a frame that could not be written).
  void Pause(uint32_t ms) override;

  // Hears every paint and "V" of the run (an animation being recorded).
  void Add_Sink(Picture_Sink* sink) { sinks_.push_back(sink); }

  uint64_t paints = 0;

 private:
  Machine& m_;
  const Stop_Request& stop_;
  bool no_pause_;
  Frame_Writer* frames_;
  std::vector<Picture_Sink*> sinks_;
};

}  // namespace kvelta::cli
