// Paint-heavy programs in kvelta's engine: the steps per second of a program that paints often,
// against the same program without its "Y" and against the tests' reference interpreter, which
// recognises every character by scanning the command table and only counts a paint.
//
// The engine runs as `kvelta run --no-pause` runs it: Run_Program (the run session, then the
// end-of-run paint) with kvelta's own host, writing no frames.
// Figures are CPU time of the running thread, as for the engine's other rows.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bench/programs.h"
#include "cli/run_host.h"
#include "machine/command_table.h"
#include "machine/dispatch.h"
#include "machine/step_loop.h"
#include "program_text/run_prep.h"
#include "tests/support/reference.h"

namespace {

using namespace kvelta;

// The reference's host: the same, over the reference's memory.
class Reference_Host final : public Host {
 public:
  explicit Reference_Host(test::Reference& r) : r_(r) {}
  void Run_Routine(Host_Routine routine) override {
    if (routine == Host_Routine::Clear_Video)
      r_.Clear_Video();
    else
      ++paints;
  }
  void Pause(uint32_t) override {}
  uint64_t paints = 0;

 private:
  test::Reference& r_;
};

double Thread_Seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Machine& Bench_Machine() {
  static Machine m;
  return m;
}

void Load(Machine& m, const std::string& text) {
  Filter_And_Load(m, text, Comment_Char(Standard_Table()));
}

struct Timed_Run {
  Run_Result result;
  uint64_t paints = 0;
  double seconds = 0;
};

// Loads the text (untimed), then runs it as kvelta run does and times the run.
Timed_Run Run_Kvelta(Machine& m, const std::string& text,
                     uint64_t max_steps = std::numeric_limits<uint64_t>::max(),
                     const Dispatch& d = Standard_Dispatch()) {
  Load(m, text);
  Stop_Request stop;
  // kvelta run's own host, as `kvelta run --no-pause` makes it without --frames.
  cli::Cli_Host host(m, stop, true, nullptr);
  const double t0 = Thread_Seconds();
  Timed_Run t;
  t.result = Run_Program(m, d, stop, host, max_steps);
  t.seconds = Thread_Seconds() - t0;
  t.paints = host.paints;
  return t;
}

// The same on the reference, reset and loaded with the engine's program (untimed).
Timed_Run Run_Reference(test::Reference& r, const std::vector<uint32_t>& code, uint64_t max_steps) {
  r.Reset_And_Load(code);
  Reference_Host host(r);
  const double t0 = Thread_Seconds();
  Timed_Run t;
  t.result = r.Run(Standard_Table(), host, max_steps);
  t.seconds = Thread_Seconds() - t0;
  t.paints = host.paints;
  return t;
}

struct Paint_Case {
  const char* name;
  std::string (*text)(bool paint);
  // The reference's steps in one timed run: a third to half a second of its time here.
  uint64_t reference_steps;
  // Steps of the run on which the engine and the reference must agree: ends inside a pass.
  uint64_t check_steps;
  // Set once, by the first benchmark of the case: empty when both agree, else what differs.
  std::optional<std::string> disagreement = std::nullopt;
};

// A bounded run of the program on the engine and on the reference: the same steps, the same
// paints (the engine's end-of-run paint aside) and the same memory, every cell of it.
std::string Disagreement(const Paint_Case& c) {
  Machine& m = Bench_Machine();
  const Timed_Run e = Run_Kvelta(m, c.text(true), c.check_steps);
  test::Reference r;
  const Timed_Run f = Run_Reference(r, m.Code_Ar, c.check_steps);
  if (e.result.end != Run_End::Step_Limit || f.result.end != Run_End::Step_Limit)
    return "the check's run ended before its step limit";
  if (e.result.steps != f.result.steps) return "the engine and the reference ran other steps";
  if (e.paints != f.paints + 1) return "the engine and the reference painted other times";
  if (f.paints == 0) return "the program did not paint";
  if (m.Ar.size() != r.Ar.size() ||
      std::memcmp(m.Ar.data(), r.Ar.data(), r.Ar.size() * sizeof(uint32_t)) != 0)
    return "the engine and the reference end with other memory";
  if (m.pointer_RAM != r.pointer_RAM || m.pointer_Code != r.pointer_Code)
    return "the engine and the reference end with other pointers";
  return "";
}

bool Agrees(benchmark::State& state, Paint_Case& c) {
  if (!c.disagreement) c.disagreement = Disagreement(c);
  if (!c.disagreement->empty()) state.SkipWithError(c.disagreement->c_str());
  return c.disagreement->empty();
}

bool Finished(benchmark::State& state, const Timed_Run& t) {
  if (t.result.end == Run_End::Finished) return true;
  state.SkipWithError("the program did not run to its end");
  return false;
}

// The program with its paints and without, back to back in every iteration, so both meet the same
// spell of a shared machine. The row's time is the run with the paints.
void Paint(benchmark::State& state, Paint_Case* c) {
  if (!Agrees(state, *c)) return;
  Machine& m = Bench_Machine();
  const std::string with = c->text(true), without = c->text(false);
  // The same program in the general loop, which plain runs took before the fast one.
  const Dispatch& general = vorlek_bench::General_Dispatch();
  double with_s = 0, without_s = 0, general_s = 0;
  uint64_t with_steps = 0, without_steps = 0, paints = 0;
  for (auto _ : state) {
    const Timed_Run p = Run_Kvelta(m, with);
    const Timed_Run q = Run_Kvelta(m, without);
    const Timed_Run g = Run_Kvelta(m, with, std::numeric_limits<uint64_t>::max(), general);
    if (!Finished(state, p) || !Finished(state, q) || !Finished(state, g)) return;
    general_s += g.seconds;
    state.SetIterationTime(p.seconds);
    with_s += p.seconds;
    without_s += q.seconds;
    with_steps += p.result.steps;
    without_steps += q.result.steps;
    paints += p.paints;
  }
  const double with_rate = with_s > 0 ? static_cast<double>(with_steps) / with_s : 0;
  const double without_rate = without_s > 0 ? static_cast<double>(without_steps) / without_s : 0;
  state.SetItemsProcessed(static_cast<int64_t>(with_steps));
  state.counters["paints"] = static_cast<double>(paints / state.iterations());
  state.counters["paint_Msteps_per_s"] = with_rate / 1e6;
  state.counters["no_paint_Msteps_per_s"] = without_rate / 1e6;
  state.counters["paint_over_no_paint"] = without_rate > 0 ? with_rate / without_rate : 0;
  state.counters["fast_over_general"] = with_s > 0 ? general_s / with_s : 0;
}

// The engine's whole run against the reference's first steps of the same program (it would take
// minutes to finish), back to back in every iteration; steps per second compared. The row's time
// is the reference's.
void Paint_Reference(benchmark::State& state, Paint_Case* c) {
  if (!Agrees(state, *c)) return;
  Machine& m = Bench_Machine();
  const std::string text = c->text(true);
  test::Reference r;
  double engine_s = 0, reference_s = 0;
  uint64_t engine_steps = 0, reference_steps = 0;
  for (auto _ : state) {
    const Timed_Run e = Run_Kvelta(m, text);
    if (!Finished(state, e)) return;
    const Timed_Run f = Run_Reference(r, m.Code_Ar, c->reference_steps);
    if (f.result.steps != c->reference_steps) {
      state.SkipWithError("the reference ended before its step budget");
      return;
    }
    state.SetIterationTime(f.seconds);
    engine_s += e.seconds;
    reference_s += f.seconds;
    engine_steps += e.result.steps;
    reference_steps += f.result.steps;
  }
  const double engine_rate = engine_s > 0 ? static_cast<double>(engine_steps) / engine_s : 0;
  const double reference_rate =
      reference_s > 0 ? static_cast<double>(reference_steps) / reference_s : 0;
  state.SetItemsProcessed(static_cast<int64_t>(reference_steps));
  state.counters["engine_Msteps_per_s"] = engine_rate / 1e6;
  state.counters["reference_Msteps_per_s"] = reference_rate / 1e6;
  state.counters["engine_over_reference"] = reference_rate > 0 ? engine_rate / reference_rate : 0;
}

Paint_Case cases[] = {
    {"paint_loop", vorlek_bench::Paint_Loop, 400000, 200003},
    {"one_pixel_walk", vorlek_bench::One_Pixel_Walk, 1500000, 200003},
    {"clear_loop", vorlek_bench::Clear_Loop, 40000, 20003},
};

const bool registered = [] {
  for (Paint_Case& c : cases) {
    benchmark::RegisterBenchmark((std::string("Paint/") + c.name).c_str(), Paint, &c)
        ->UseManualTime()
        ->Iterations(20)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Paint_Reference/") + c.name).c_str(),
                                 Paint_Reference, &c)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
