// Recording an animation against writing every paint as a PNG (kvelta run --gif against
// --frames), and kvelta check of the examples on all cores against the same checks one by one.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/animation_output.h"
#include "cli/frame_writer.h"
#include "cli/run_host.h"
#include "machine/dispatch.h"
#include "machine/run_session.h"
#include "program_text/run_prep.h"

namespace {

using namespace kvelta;
using Clock = std::chrono::steady_clock;

// A white pixel walks along the first rows, a paint after every 9 steps: 400 paints, each
// picture new. Cycle 0 ("s".."S") makes the passes.
const std::string Walking_Pixel = "Z1 1x 0x 0x 0x 190x Z2 s FFFFFFx Y S";

struct Timed {
  uint64_t steps = 0;
  double seconds = 0;  // wall: the run and its output finished, as kvelta run waits for both
};

// One run as kvelta run --no-pause makes it, with --gif FILE (gif) or --frames DIR.
Timed Run_Once(bool gif, const std::string& where) {
  Machine m;
  Filter_And_Load(m, Walking_Pixel, Comment_Char(Standard_Table()));
  Stop_Request stop;
  std::optional<cli::Frame_Writer> frames;
  cli::Animation_Output animation;
  std::string error;
  const auto t0 = Clock::now();
  if (gif) {
    if (!animation.Open(where + "/a.gif", capture::Animation_Format::Gif, error)) return {};
  } else {
    if (!cli::Prepare_Directory(where + "/frames", error)) return {};
    frames.emplace(where + "/frames", stop);
  }
  cli::Cli_Host host(m, stop, true, frames ? &*frames : nullptr);
  if (gif) host.Add_Sink(&animation.Start(stop));
  const Run_Result r = Run_Program(m, Standard_Dispatch(), stop, host, UINT64_MAX);
  const bool ok = gif ? animation.Finish(error) : frames->Finish().empty();
  Timed t;
  t.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  t.steps = ok ? r.steps : 0;
  return t;
}

// Paired: the recording and the frames back to back in every iteration.
void Record_Over_Frames(benchmark::State& state) {
  const std::string dir = std::filesystem::temp_directory_path() / "vorlek-capture-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  double gif_s = 0, frames_s = 0;
  uint64_t steps = 0;
  for (auto _ : state) {
    const Timed g = Run_Once(true, dir);
    const Timed f = Run_Once(false, dir);
    if (!g.steps || g.steps != f.steps) return state.SkipWithError("a run failed");
    gif_s += g.seconds;
    frames_s += f.seconds;
    steps += g.steps;
    state.SetIterationTime(g.seconds + f.seconds);
  }
  std::filesystem::remove_all(dir);
  state.counters["record_over_frames"] = frames_s / gif_s;  // steps/s recording over frames
  state.counters["record_Msteps_per_s"] = steps / gif_s / 1e6;
  state.counters["frames_Msteps_per_s"] = steps / frames_s / 1e6;
}
BENCHMARK(Record_Over_Frames)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The wall time of one kvelta process.
double Kvelta_Seconds(const std::vector<std::string>& args) {
  std::vector<char*> argv = {const_cast<char*>("kvelta")};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execv(KVELTA_BIN, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// kvelta check of the examples, all at once on the machine's cores, against the sum of the same
// checks one program at a time divided by two (the cores of the machine this is judged on).
void Check_Examples_Parallel(benchmark::State& state) {
  std::vector<std::string> programs;
  for (const auto& e : std::filesystem::directory_iterator(VORLEK_EXAMPLES))
    if (e.path().extension() == ".kv") programs.push_back(e.path());
  double together = 0, single = 0;
  for (auto _ : state) {
    const double all = Kvelta_Seconds({"check", VORLEK_EXAMPLES});
    double sum = 0;
    for (const std::string& p : programs) {
      const double s = Kvelta_Seconds({"check", p});
      if (s < 0) return state.SkipWithError("a check failed");
      sum += s;
    }
    if (all < 0) return state.SkipWithError("the check failed");
    together += all;
    single += sum;
    state.SetIterationTime(all + sum);
  }
  state.counters["parallel_over_half_sum"] = together / (single / 2);
  state.counters["parallel_ms"] = together * 1e3 / state.iterations();
  state.counters["single_sum_ms"] = single * 1e3 / state.iterations();
}
BENCHMARK(Check_Examples_Parallel)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
