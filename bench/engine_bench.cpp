// The step loop on four programs, each beside its floor: a loop doing only the work every step
// must do, over the same code and the same number of steps.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/programs.h"
#include "machine/dispatch.h"
#include "machine/engine.h"
#include "machine/recorder.h"
#include "machine/run_session.h"
#include "machine/step_loop.h"
#include "program_text/run_prep.h"

namespace {

using namespace kvelta;
using vorlek_bench::Null_Host;

struct Loaded {
  std::vector<uint32_t> code;
  uint64_t steps = 0;  // of one complete run
};

Machine& Bench_Machine() {
  static Machine m;
  return m;
}

void Load(Machine& m, const std::string& text) {
  Filter_And_Load(m, text, Comment_Char(Standard_Table()));
}

// Runs the program once, untimed, to learn its code and its number of steps.
Loaded Probe(const std::string& text) {
  Machine& m = Bench_Machine();
  Load(m, text);
  Stop_Request stop;
  Null_Host host;
  Run_Result r = Run_Steps(m, Standard_Dispatch(), stop, host);
  if (r.end != Run_End::Finished) throw std::runtime_error("benchmark program did not finish");
  return {m.Code_Ar, r.steps};
}

void Engine(benchmark::State& state, const std::string& text) {
  Machine& m = Bench_Machine();
  const Dispatch& d = Standard_Dispatch();
  Null_Host host;
  Stop_Request stop;
  uint64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Load(m, text);
    state.ResumeTiming();
    Run_Result r = Run_Steps(m, d, stop, host);
    benchmark::DoNotOptimize(r);
    steps += r.steps;
  }
  state.SetItemsProcessed(static_cast<int64_t>(steps));
}

// The floor's dispatch: one case per op, each a distinct empty statement the compiler cannot
// merge with another or drop, so the switch stays a real jump.
#define FLOOR_CASE(n)         \
  case n:                     \
    asm volatile("# op " #n); \
    break;

// What the floor works on: its own copy of the code, a system zone and the table of ops.
struct Floor_Data {
  uint8_t table[256];
  std::vector<uint32_t> code;
  std::vector<uint32_t> system = std::vector<uint32_t>(Zona_System_Size);
  std::atomic<bool> stop{false};
  std::atomic<int32_t> mouse_x{0}, mouse_y{0};

  explicit Floor_Data(const Loaded& p) : code(p.code) {
    const Dispatch& d = Standard_Dispatch();
    for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(d.op[c]);
  }
};

// One floor pass of `steps` steps; returns the steps done.
__attribute__((noinline)) uint64_t Floor_Pass(Floor_Data& f, uint64_t steps) {
  uint32_t* s = f.system.data();
  const uint32_t* c = f.code.data();
  const uint32_t len = static_cast<uint32_t>(f.code.size());
  benchmark::DoNotOptimize(s);
  benchmark::DoNotOptimize(c);
  uint32_t pc = 0, pointer = 0;
  uint64_t n = 0;
  for (; n < steps; ++n) {
    if (f.stop.load(std::memory_order_relaxed)) break;
    uint8_t ch = static_cast<uint8_t>(c[pc]);
    Store_Cell(s[0], pointer);
    Store_Cell(s[1], pc);
    Store_Cell(s[2], static_cast<uint32_t>(f.mouse_x.load(std::memory_order_relaxed)));
    Store_Cell(s[3], static_cast<uint32_t>(f.mouse_y.load(std::memory_order_relaxed)));
    Store_Cell(s[4], 0);
    Store_Cell(s[5], 0);
    Store_Cell(s[6], 0);
    Store_Cell(s[7], 0);
    Store_Cell(s[8], 0);
    switch (f.table[ch]) {
      FLOOR_CASE(0)
      FLOOR_CASE(1)
      FLOOR_CASE(2)
      FLOOR_CASE(3)
      FLOOR_CASE(4)
      FLOOR_CASE(5)
      FLOOR_CASE(6)
      FLOOR_CASE(7)
      FLOOR_CASE(8)
      FLOOR_CASE(9)
      FLOOR_CASE(10)
      FLOOR_CASE(11)
      FLOOR_CASE(12)
      FLOOR_CASE(13) FLOOR_CASE(14) FLOOR_CASE(15) FLOOR_CASE(16) FLOOR_CASE(17) FLOOR_CASE(18)
          FLOOR_CASE(19) FLOOR_CASE(20) default : break;
    }
    if (++pc == len) pc = 0;
  }
  benchmark::ClobberMemory();
  return n;
}

void Floor(benchmark::State& state, const Loaded& p) {
  Floor_Data f(p);
  uint64_t steps = 0;
  for (auto _ : state) steps += Floor_Pass(f, p.steps);
  state.SetItemsProcessed(static_cast<int64_t>(steps));
}

double Thread_Seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The engine and its floor back to back in every iteration, so both meet the same spell of a
// shared machine; the ratio of their CPU times is the engine's speed as a fraction of the floor's.
void Engine_Over_Floor(benchmark::State& state, const std::string& text, const Loaded& p) {
  Machine& m = Bench_Machine();
  const Dispatch& d = Standard_Dispatch();
  Null_Host host;
  Stop_Request stop;
  Floor_Data f(p);
  double engine = 0, floor = 0;
  uint64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Load(m, text);
    state.ResumeTiming();
    const double t0 = Thread_Seconds();
    Run_Result r = Run_Steps(m, d, stop, host);
    const double t1 = Thread_Seconds();
    benchmark::DoNotOptimize(r);
    if (r.steps != p.steps) state.SkipWithError("the engine ran another number of steps");
    Floor_Pass(f, r.steps);
    floor += Thread_Seconds() - t1;
    engine += t1 - t0;
    steps += r.steps;
  }
  state.SetItemsProcessed(static_cast<int64_t>(steps));
  state.counters["engine_over_floor"] = engine > 0 ? floor / engine : 0;
  state.counters["engine_Msteps_per_s"] =
      engine > 0 ? static_cast<double>(steps) / engine / 1e6 : 0;
  state.counters["floor_Msteps_per_s"] = floor > 0 ? static_cast<double>(steps) / floor / 1e6 : 0;
}

// The fast loop (a plain run) against the general loop it replaced for plain runs, which every
// other run still takes: the same program back to back in every iteration.
void Fast_Over_General(benchmark::State& state, const std::string& text) {
  Machine& m = Bench_Machine();
  const Dispatch& fast = Standard_Dispatch();
  const Dispatch& general = vorlek_bench::General_Dispatch();
  Null_Host host;
  Stop_Request stop;
  double fast_s = 0, general_s = 0;
  uint64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Load(m, text);
    state.ResumeTiming();
    const double t0 = Thread_Seconds();
    const Run_Result f = Run_Steps(m, fast, stop, host);
    const double t1 = Thread_Seconds();
    state.PauseTiming();
    Load(m, text);
    state.ResumeTiming();
    const double t2 = Thread_Seconds();
    const Run_Result g = Run_Steps(m, general, stop, host);
    general_s += Thread_Seconds() - t2;
    fast_s += t1 - t0;
    steps += f.steps;
    if (f.steps != g.steps) state.SkipWithError("the two loops ran other numbers of steps");
  }
  state.counters["fast_over_general"] = fast_s > 0 ? general_s / fast_s : 0;
  state.counters["fast_Msteps_per_s"] = fast_s > 0 ? static_cast<double>(steps) / fast_s / 1e6 : 0;
  state.counters["general_Msteps_per_s"] =
      general_s > 0 ? static_cast<double>(steps) / general_s / 1e6 : 0;
}

// The same run with a breakpoint set, so the loop checks every position, against the run without
// one in the fast loop and in the general loop (the plain run's loop before the fast one), back to
// back. A run with breakpoints takes the general loop's breakpoint form, so it should be no slower
// than the general loop's plain run was. The breakpoint is on the first position, which the run
// starts past and never comes back to.
void Breakpoints_Over_Plain(benchmark::State& state, const std::string& text) {
  Machine& m = Bench_Machine();
  const Dispatch& d = Standard_Dispatch();
  const Dispatch& general = vorlek_bench::General_Dispatch();
  Null_Host host;
  Stop_Request stop;
  double with = 0, without = 0, without_general = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Load(m, text);
    state.ResumeTiming();
    const double t0 = Thread_Seconds();
    Run_Session session(m, d, stop, host);
    session.Start();
    session.Set_Breakpoint(0, true);
    Run_Session::Limits limits;
    limits.breakpoints = true;
    limits.run_first_step = true;
    const Run_Session::Advanced a = session.Advance(limits);
    const double t1 = Thread_Seconds();
    if (a.leave != Run_Session::Leave::Ended) state.SkipWithError("the breakpoint was hit");
    for (const Dispatch* plain : {&d, &general}) {
      state.PauseTiming();
      Load(m, text);
      state.ResumeTiming();
      const double t2 = Thread_Seconds();
      const Run_Result r = Run_Steps(m, *plain, stop, host);
      (plain == &d ? without : without_general) += Thread_Seconds() - t2;
      if (r.steps != a.steps) state.SkipWithError("the runs differ");
    }
    with += t1 - t0;
  }
  state.counters["breakpoints_over_plain"] = with > 0 ? without / with : 0;
  state.counters["breakpoints_over_general_plain"] = with > 0 ? without_general / with : 0;
}

// How long a pause request takes to pause the worker, and a stop request to end its run, inside
// the longest "V" wait (4294967295 ms): the counters are the means in microseconds.
struct Quiet_Window final : Front_End {
  void Frame_Ready() override {}
};

void Engine_Request_Latency(benchmark::State& state) {
  Machine m;
  Quiet_Window window;
  kvelta::Engine e(m, Standard_Dispatch(), window);
  e.Start();
  const uint32_t sys = m.Zona_Start[Zona_System];
  double pause_us = 0, stop_us = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    Load(m, "Z3 ggggggggg j Z0 V i");  // system variable 9 := 4294967295, then "V" at 14
    e.Request_Run();
    while (Load_Cell(m.Ar[sys + Sys_pointer_Code]) != 14) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // inside the wait by now
    auto t0 = Clock::now();
    e.Request_Pause();
    while (e.State() != kvelta::Engine::Worker_State::Paused) {
    }
    auto t1 = Clock::now();
    e.Stop_Run();
    e.Wait_Idle();
    auto t2 = Clock::now();
    pause_us += std::chrono::duration<double, std::micro>(t1 - t0).count();
    stop_us += std::chrono::duration<double, std::micro>(t2 - t1).count();
  }
  state.counters["pause_us"] = pause_us / static_cast<double>(state.iterations());
  state.counters["stop_us"] = stop_us / static_cast<double>(state.iterations());
  e.Shutdown();
}
BENCHMARK(Engine_Request_Latency)->Iterations(50)->Unit(benchmark::kMillisecond);

// The whole `kvelta run --no-pause` process on the pointer walk (c), which sweeps the user zone:
// starting, faulting in the memory it touches, running, printing. Wall time per process, and the
// minor page faults the kernel counted for it.
void Kvelta_Process_Pointer_Walk(benchmark::State& state) {
  char path[] = "/tmp/vorlek-walk-XXXXXX.kv";
  const int fd = mkstemps(path, 3);
  if (fd < 0) return state.SkipWithError("no temporary file");
  const std::string text = vorlek_bench::Pointer_Walk();
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written) return state.SkipWithError("could not write the program");
  long faults = 0;
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl(KVELTA_BIN, "kvelta", "run", "--no-pause", path, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("kvelta failed");
    faults += usage.ru_minflt;
  }
  unlink(path);
  state.counters["minor_faults"] =
      static_cast<double>(faults) / static_cast<double>(state.iterations());
}
BENCHMARK(Kvelta_Process_Pointer_Walk)->UseRealTime()->Unit(benchmark::kMillisecond);

static_assert(static_cast<int>(Op::Cycle_End) == 20, "one floor case per op");

// A recorded run (a history, a profile or a data breakpoint that is never met) against the plain
// run of the same program, back to back: the ratio is the recorded run's steps per second over
// the plain run's. Plain runs take the fast loop; recorded ones a form of the general loop.
enum class Recording { History, Profile, Data_Break };
void Recorded_Over_Plain(benchmark::State& state, const std::string& text, Recording what) {
  Machine& m = Bench_Machine();
  const Dispatch& d = Standard_Dispatch();
  Null_Host host;
  Stop_Request stop;
  Recorder::Options o;
  o.history = what == Recording::History;
  o.profile = what == Recording::Profile;
  // The last system variable, which none of the programs changes.
  if (what == Recording::Data_Break)
    o.breaks = {{Fixed_Layout.Start[Zona_System] + Zona_System_Size - 1, 1, std::nullopt}};
  Recorder rec(o);
  double plain_s = 0, recorded_s = 0;
  uint64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Load(m, text);
    state.ResumeTiming();
    const double t0 = Thread_Seconds();
    const Run_Result p = Run_Steps(m, d, stop, host);
    const double t1 = Thread_Seconds();
    state.PauseTiming();
    Load(m, text);
    state.ResumeTiming();
    // Both runs are timed from the session's start, which the plain Run_Steps makes too.
    const double t2 = Thread_Seconds();
    Run_Session s(m, d, stop, host);
    s.Start();
    s.Set_Recorder(&rec);
    const Run_Session::Advanced r = s.Advance({});
    recorded_s += Thread_Seconds() - t2;
    plain_s += t1 - t0;
    steps += p.steps;
    if (p.steps != r.steps) state.SkipWithError("the two runs ran other numbers of steps");
  }
  state.counters["recorded_over_plain"] = recorded_s > 0 ? plain_s / recorded_s : 0;
  state.counters["recorded_Msteps_per_s"] =
      recorded_s > 0 ? static_cast<double>(steps) / recorded_s / 1e6 : 0;
  state.counters["history_MB"] = static_cast<double>(rec.Bytes()) / (1 << 20);
}

// Step Back and Step Back 100 at the end of a recorded run of 100 million steps (the nested
// cycles, longer), as the worker carries them out; wall time of each, in milliseconds.
void Step_Back_After_100M(benchmark::State& state) {
  Machine& m = Bench_Machine();
  const Dispatch& d = Standard_Dispatch();
  Null_Host host;
  Stop_Request stop;
  Recorder::Options o;
  o.history = true;
  Recorder rec(o);
  Load(m, "Z1 ; cycles 0 and 1\n" + vorlek_bench::Cycle_Cells(1, 0x4000) +
              vorlek_bench::Cycle_Cells(1, 0x1800) + "Z0 s w i W S\n");
  Run_Session s(m, d, stop, host);
  s.Start();
  s.Set_Recorder(&rec);
  Run_Session::Limits l;
  l.max_steps = 100'000'000;
  if (s.Advance(l).steps != l.max_steps) state.SkipWithError("the run ended early");
  double one = 0, hundred = 0;
  uint64_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!s.Go_Back(s.Steps() - 1)) state.SkipWithError("out of reach");
    const auto t1 = std::chrono::steady_clock::now();
    if (!s.Go_Back(s.Steps() - 100)) state.SkipWithError("out of reach");
    const auto t2 = std::chrono::steady_clock::now();
    one += std::chrono::duration<double, std::milli>(t1 - t0).count();
    hundred += std::chrono::duration<double, std::milli>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    ++n;
  }
  state.counters["step_back_ms"] = n ? one / n : 0;
  state.counters["step_back_100_ms"] = n ? hundred / n : 0;
  state.counters["reach_steps"] = static_cast<double>(s.Steps() - rec.Reach_From());
  state.counters["history_MB"] = static_cast<double>(rec.Bytes()) / (1 << 20);
}
BENCHMARK(Step_Back_After_100M)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

struct Case {
  const char* name;
  std::string (*text)();
};
const Case cases[] = {
    {"a_nested_cycles", vorlek_bench::Nested_Cycles},
    {"b_raster_stream", vorlek_bench::Raster_Stream},
    {"c_pointer_walk", vorlek_bench::Pointer_Walk},
    {"d_zones_and_cycles", vorlek_bench::Zones_And_Cycles},
};

const bool registered = [] {
  for (const Case& c : cases) {
    std::string text = c.text();
    Loaded probe = Probe(text);
    benchmark::RegisterBenchmark((std::string("Engine/") + c.name).c_str(), Engine, text)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Floor/") + c.name).c_str(), Floor, probe)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Engine_Over_Floor/") + c.name).c_str(),
                                 Engine_Over_Floor, text, probe)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Fast_Over_General/") + c.name).c_str(),
                                 Fast_Over_General, text)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Breakpoints_Over_Plain/") + c.name).c_str(),
                                 Breakpoints_Over_Plain, text)
        ->Unit(benchmark::kMillisecond);
    const std::pair<const char*, Recording> recordings[] = {{"history", Recording::History},
                                                            {"profile", Recording::Profile},
                                                            {"data_break", Recording::Data_Break}};
    for (const auto& [name, what] : recordings)
      benchmark::RegisterBenchmark(
          (std::string("Recorded_Over_Plain/") + c.name + "/" + name).c_str(), Recorded_Over_Plain,
          text, what)
          ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
