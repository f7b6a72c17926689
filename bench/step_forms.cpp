// For counting the step loop's instructions per step with callgrind (bench/callgrind-steps): writes
// the programs, shapes (a) to (d) of the engine benchmark with fewer passes, and runs a program in
// the form of the loop that reports every video write, which kvelta never takes.
//
//   vorlek_step_forms programs DIR   a.kv ... d.kv, ax.kv ... dx.kv (the same with an "x" at the
//                                    end, for a breakpoint no step reaches), one.kv and onex.kv
//   vorlek_step_forms watched FILE   runs FILE with every video write reported; prints its steps
//   vorlek_step_forms history FILE   runs FILE recorded with a history (the fast loop's recorded
//                                    form); prints its steps
//   vorlek_step_forms profile FILE   the same with a profile and no history
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/programs.h"
#include "machine/dispatch.h"
#include "machine/recorder.h"
#include "machine/run_session.h"
#include "program_text/run_prep.h"

namespace {

using namespace kvelta;
using vorlek_bench::Cycle_Cells;

struct Watching_Host final : Host {
  void Run_Routine(Host_Routine) override {}
  void Pause(uint32_t) override {}
  uint32_t Video_Report_Bound() override { return Video_Cells; }
  void Video_Write(uint32_t, uint32_t) override { ++writes; }
  uint64_t writes = 0;
};

bool Write(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  return static_cast<bool>(f);
}

int Programs(const std::string& dir) {
  const std::pair<const char*, std::string> programs[] = {
      // (a) 896 x 896 passes of "i", (c) 131072 passes of the walk, (d) 65536 outer passes.
      {"a",
       "Z1 ; cycles 0 and 1\n" + Cycle_Cells(1, 0x380) + Cycle_Cells(1, 0x380) + "Z0 s w i W S\n"},
      {"b", vorlek_bench::Raster_Stream()},
      {"c", "Z1\n" + Cycle_Cells(1, 0x20000) + "Z0 s gikuiovjlhpgiuvj S\n"},
      {"d", "Z1\n" + Cycle_Cells(1, 0x10000) + Cycle_Cells(1, 3) +
                "Z0 s Z2 r3 U1 g w gi W q i R Z0 i S\n"},
      {"one", "g\n"},
  };
  for (const auto& [name, text] : programs)
    if (!Write(dir + "/" + name + ".kv", text) || !Write(dir + "/" + name + "x.kv", text + "x\n")) {
      std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
      return 1;
    }
  return 0;
}

bool Load_File(Machine& m, const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream text;
  text << f.rdbuf();
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return false;
  }
  Filter_And_Load(m, text.str(), Comment_Char(Standard_Table()));
  return true;
}

int Recorded(const char* path, bool history) {
  Machine m;
  if (!Load_File(m, path)) return 1;
  Stop_Request stop;
  vorlek_bench::Null_Host host;
  Run_Session s(m, Standard_Dispatch(), stop, host);
  if (!s.Start()) return 1;
  Recorder::Options o;
  o.history = history;
  o.profile = !history;
  Recorder rec(o);
  s.Set_Recorder(&rec);
  const Run_Session::Advanced a = s.Advance({});
  std::printf("%llu steps, %zu bytes of history\n", static_cast<unsigned long long>(a.steps),
              rec.Bytes());
  return 0;
}

int Watched(const char* path) {
  Machine m;
  if (!Load_File(m, path)) return 1;
  Stop_Request stop;
  Watching_Host host;
  const Run_Result r = Run_Program(m, Standard_Dispatch(), stop, host);
  std::printf("%s %llu steps, %llu video writes reported\n", Run_End_Name(r.end),
              static_cast<unsigned long long>(r.steps),
              static_cast<unsigned long long>(host.writes));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "programs") == 0) return Programs(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "watched") == 0) return Watched(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "history") == 0) return Recorded(argv[2], true);
  if (argc == 3 && std::strcmp(argv[1], "profile") == 0) return Recorded(argv[2], false);
  std::fprintf(stderr, "usage: vorlek_step_forms programs DIR | watched|history|profile FILE\n");
  return 2;
}
