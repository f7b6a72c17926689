/*
 * Joins a recorder to an output file, called in the order Open, Start, Finish: encoded bytes go
 * straight into the open file, and a failed write stops the run.
 */
#include "cli/animation_output.h"

#include <cerrno>
#include <cstring>

namespace kvelta::cli {

bool Animation_Output::Open(const std::string& path, capture::Animation_Format format,
                            std::string& error) {
  format_ = format;
  return file_.Open(path, error);
}

Picture_Sink& Animation_Output::Start(Stop_Request& stop) {
  auto sink = [this](const void* data, size_t size) {
    if (Write_All(file_.Fd(), data, size)) return true;
    write_error_ = "cannot write " + Quoted(file_.Path()) + ": " + std::strerror(errno);
    return false;
  };
  recorder_ = std::make_unique<capture::Recorder>(
      capture::Make_Encoder(format_, sink), [&stop] { stop.Raise(Stop_Reason::Output_Failed); });
  return *recorder_;
}

bool Animation_Output::Finish(std::string& error) {
  const std::string failure = recorder_->Finish();
  if (!failure.empty()) {
    // The recorder has joined its thread by now, so write_error_ can be read; it names the file
    // and the system's reason.
    error = write_error_.empty() ? failure : write_error_;
    file_.Abort();
    return false;
  }
  return file_.Commit(nullptr, 0, error);
}

}  // namespace kvelta::cli
