// Helpers of the kvelta tool's tests: the tool run as a child process, a temporary directory per
// test, the tool's JSON line taken apart, and PNG files read back.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvelta_test {

struct Process_Result {
  int exit_code = -1;   // -1 when the process did not end normally (or timed out)
  int signal = 0;       // the signal that ended it, if one did
  long max_rss_kb = 0;  // the most memory it held at once (resident); 0 if it was killed late
  std::string out;
  std::string err;
};

// A signal sent to the child `after_ms` milliseconds after its start, if it still runs.
struct Signal_At {
  int after_ms = 0;
  int signal = SIGTERM;
};

// Runs the kvelta binary with the arguments, `input` as its standard input. Never hangs: a child
// still running after two minutes is killed and reported with exit code -1. The signals in
// `to_send` go to the child in their order, each at its time, while it runs.
Process_Result Run_Kvelta(const std::vector<std::string>& args, const std::string& input = "",
                          const std::vector<Signal_At>& to_send = {});

// The same for any binary, with some environment variables removed from the child's.
Process_Result Run_Binary(const std::string& binary, const std::vector<std::string>& args,
                          const std::string& input = "", const std::vector<Signal_At>& to_send = {},
                          const std::vector<std::string>& unset_env = {});

class Temp_Dir {
 public:
  Temp_Dir();
  ~Temp_Dir();
  Temp_Dir(const Temp_Dir&) = delete;
  Temp_Dir& operator=(const Temp_Dir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const;
  // Names of the entries, sorted, recursively ("sub/file").
  std::vector<std::string> Listing() const;

 private:
  std::string path_;
};

std::string Read_File(const std::string& path);
bool Exists(const std::string& path);

// The members of a flat JSON object, in order, each value as its source text.
using Json_Members = std::vector<std::pair<std::string, std::string>>;
// Fails the current test (and returns what it could read) when the text is no such object.
Json_Members Parse_Json_Line(const std::string& text);
// The value of a member; fails the test when the member is missing.
std::string Json_Value(const Json_Members& json, const std::string& key);

// Pixels (0xRRGGBB) of a 640 x 480 PNG file; empty when the file is not such a picture.
std::vector<uint32_t> Read_Png(const std::string& path);

}  // namespace kvelta_test
