// File input and output of the kvelta tool. Inputs are read whole, as bytes. Outputs are written
// to a temporary file beside the target and renamed into place, so a failed or interrupted run
// never leaves a half-written file behind, and the target is checked before any work is done.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "machine/stop_request.h"

namespace kvelta::cli {

// A file's name as messages say it: in double quotes, so that an empty name or one with blanks
// is seen as it is.
std::string Quoted(const std::string& path);

// Reads a whole file, or standard input for "-". Returns false with a message on failure.
bool Read_Input(const std::string& path, std::string& bytes, std::string& error);

// Writes all bytes to a file descriptor; false on any error (errno kept).
bool Write_All(int fd, const void* data, size_t size);

// Writes a command's result (a short text: one line) to a file descriptor. Once it is written,
// SIGINT no longer changes how the process ends, so the exit status is the command's; before,
// SIGINT ends the process as it would anyway. False (errno kept) when it could not be written.
bool Write_Result(int fd, std::string_view text);

// Removes the temporary files of open outputs when the process is interrupted or terminated.
void Install_Cleanup_Handlers();

// While one lives, SIGINT ends the run rather than the process: it raises `stop` (Interrupt),
// which the step loop sees before the next step. A second SIGINT ends the process as the cleanup
// handler does. Only one at a time, on the main thread.
class Run_Interrupt {
 public:
  explicit Run_Interrupt(Stop_Request& stop);
  ~Run_Interrupt();
  Run_Interrupt(const Run_Interrupt&) = delete;
  Run_Interrupt& operator=(const Run_Interrupt&) = delete;
};

class Output_File {
 public:
  Output_File() = default;
  ~Output_File();  // an output never committed is removed
  Output_File(const Output_File&) = delete;
  Output_File& operator=(const Output_File&) = delete;

  // Creates the temporary file beside `path`; false with a message when it cannot be created or
  // when `path` is a directory. A device or a pipe (/dev/null, a FIFO) is opened and written in
  // place instead: a file renamed over it would replace it.
  bool Open(const std::string& path, std::string& error);
  // Writes the whole contents and renames the file into place.
  bool Commit(const void* data, size_t size, std::string& error);
  void Abort();

  const std::string& Path() const { return path_; }
  // Where the contents go, for an output written bit by bit before Commit(nullptr, 0).
  int Fd() const { return fd_; }

 private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
  int slot_ = -1;
};

// For the tests: called with the name of a temporary file right after it is created, on the
// thread that created it.
extern void (*On_Temp_Created)(const char* temp);

// Writes a file in one go through a temporary file. Any thread may call it (the frames of a run
// are written beside it).
bool Write_File(const std::string& path, const void* data, size_t size, std::string& error);

// Creates the directory and every missing folder above it, and checks that files can be created
// in it. On failure, no folder that it created is left behind.
bool Prepare_Directory(const std::string& path, std::string& error);

}  // namespace kvelta::cli
