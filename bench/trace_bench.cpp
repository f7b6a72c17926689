// kvelta run --trace: lines per second written to /dev/null, the steps themselves included, on
// the step-loop programs (a nested cycle with short numbers, a raster with pending digits and
// large cells, a pointer walk, zone commands).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "bench/programs.h"
#include "cli/trace.h"
#include "machine/dispatch.h"
#include "machine/run_session.h"
#include "program_text/run_prep.h"
#include "program_text/source_map.h"

namespace {

using namespace kvelta;

// Per iteration: the first steps of each program (the raster has fewer).
constexpr uint64_t Lines = 4'000'000;

void Trace(benchmark::State& state, const std::string& text) {
  const int comment = Comment_Char(Standard_Table());
  const std::vector<Source_Place> places =
      Source_Map(text, comment, Text_Kind::File_Bytes).Places();
  const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  static Machine m;
  vorlek_bench::Null_Host host;
  Stop_Request stop;
  uint64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Filter_And_Load(m, text, comment);
    Run_Session session(m, Standard_Dispatch(), stop, host);
    if (!session.Start()) {
      state.SkipWithError("no memory for the cycle table");
      break;
    }
    cli::Trace_Writer writer(fd, places, stop);
    state.ResumeTiming();
    Run_Session::Limits limits;
    limits.max_steps = Lines;
    limits.tracer = &writer;
    const Run_Session::Advanced a = session.Advance(limits);
    std::string error;
    if (!writer.Flush(error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    lines += a.steps;
  }
  close(fd);
  state.SetItemsProcessed(static_cast<int64_t>(lines));
}

const bool registered = [] {
  const struct {
    const char* name;
    std::string (*text)();
  } cases[] = {
      {"a_nested_cycles", vorlek_bench::Nested_Cycles},
      {"b_raster_stream", vorlek_bench::Raster_Stream},
      {"c_pointer_walk", vorlek_bench::Pointer_Walk},
      {"d_zones_and_cycles", vorlek_bench::Zones_And_Cycles},
  };
  for (const auto& c : cases)
    benchmark::RegisterBenchmark((std::string("Trace/") + c.name).c_str(), Trace, c.text())
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
