#include "cli/run_host.h"

#include <time.h>

#include <algorithm>
#include <chrono>

namespace kvelta::cli {

void Cli_Host::Run_Routine(Host_Routine routine) {
  if (routine == Host_Routine::Clear_Video) {
    m_.Clear_Video();
    return;
  }
  // A picture costs something only where it is written: without --frames a paint is counted,
  // and --png takes the video zone as the run leaves it (the end-of-run paint is the last).
  ++paints;
  if (frames_) frames_->Add(m_);
  for (Picture_Sink* sink : sinks_) sink->Painted(m_.Ar.data() + m_.Zona_Start[Zona_Video]);
}

// SIGINT cuts the current slice short, and a slice bounds the wait should it come just before.
void Cli_Host::Pause(uint32_t ms) {
  for (Picture_Sink* sink : sinks_) sink->Paused(ms);  // the program's clock, waited or not
  if (no_pause_) return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (Clock::time_point now = Clock::now(); now < end && !stop_.Raised(); now = Clock::now()) {
    const auto slice = std::min<Clock::duration>(end - now, std::chrono::milliseconds(50));
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    nanosleep(&ts, nullptr);
  }
}

}  // namespace kvelta::cli
