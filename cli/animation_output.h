// An animation written beside a run (kvelta run --gif FILE, --webp FILE): the file is created
// before the run, the pictures are encoded while it goes on, and the file is renamed into place
// only once it is complete, so a failed or interrupted run leaves nothing half-written.
#pragma once

#include <memory>
#include <string>

#include "capture/recorder.h"
#include "cli/files.h"
#include "machine/stop_request.h"

namespace kvelta::cli {

class Animation_Output {
 public:
  // Creates the temporary file beside `path`; false with a message when it cannot be made.
  bool Open(const std::string& path, capture::Animation_Format format, std::string& error);
  // The recorder to hand the run's pictures to. A file that cannot be written raises `stop`
  // (Output_Failed), which ends the run.
  Picture_Sink& Start(Stop_Request& stop);
  // Ends the animation and renames the file into place; false with a message on failure.
  bool Finish(std::string& error);

 private:
  Output_File file_;
  capture::Animation_Format format_ = capture::Animation_Format::Gif;
  std::unique_ptr<capture::Recorder> recorder_;
  std::string write_error_;  // the encoder's thread only, until Finish
};

}  // namespace kvelta::cli
