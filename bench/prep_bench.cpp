// Run's preparation and the picture copy, each beside the plain memory work it cannot beat.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/programs.h"
#include "machine/fast_loop.h"
#include "machine/machine.h"
#include "machine/run_session.h"
#include "machine/step_loop.h"
#include "machine/video.h"
#include "program_text/filter.h"
#include "program_text/run_prep.h"
#include "program_text/source_map.h"
#include "tests/support/hosts.h"
#include "tests/support/reference.h"

namespace {

using namespace kvelta;

// A program text of about 2 MB: lines of commands and hex digits, some with a comment.
const std::string& Program_Text_2MB() {
  static const std::string text = [] {
    std::string t;
    std::mt19937 rng(11);
    const char* code = "0123456789ABCDEFabcdefghijklopuvsSwWZrUY";
    const size_t code_len = std::strlen(code);
    while (t.size() < (2u << 20)) {
      for (int i = 0; i < 72; ++i) t += code[rng() % code_len];
      if (rng() % 4 == 0)
        t += "  ; a comment, with words\n";
      else
        t += '\n';
    }
    return t;
  }();
  return text;
}

size_t Kept_Characters(const std::string& text) {
  std::vector<uint32_t> buf(text.size() + Filter_Slack);
  return Filter_Into(text, Comment_Char(Standard_Table()), buf.data());
}

// What Run does: the emptiness test, then the text filtered straight into the code zone.
void Run_Prep(benchmark::State& state) {
  const std::string& text = Program_Text_2MB();
  const int comment = Comment_Char(Standard_Table());
  Machine m;
  for (auto _ : state) {
    if (!Has_Code(text, comment)) state.SkipWithError("no code");
    Filter_And_Load(m, text, comment);
    benchmark::DoNotOptimize(m.Ar.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Run_Prep)->Unit(benchmark::kMillisecond);

// Run's preparation and then the program decoded for the fast loop, which the run's first plain
// stretch adds: what a plain Run costs before its first step, beside the cycle table that every
// run has always built.
void Run_Prep_And_Decode(benchmark::State& state) {
  const std::string& text = Program_Text_2MB();
  const int comment = Comment_Char(Standard_Table());
  Machine m;
  std::vector<uint8_t> ops;
  Fast_Code fast;
  for (auto _ : state) {
    Filter_And_Load(m, text, comment);
    const uint32_t len = static_cast<uint32_t>(m.Code_Ar.size());
    ops.resize(len);
    Decode_Program(Standard_Dispatch(), m.Code_Ar.data(), len, ops.data(), fast);
    benchmark::DoNotOptimize(ops.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Run_Prep_And_Decode)->Unit(benchmark::kMillisecond);

// The same through a program buffer, one byte at a time, then the two-step load of the tests'
// reference: what the one-pass load saves.
void Run_Prep_Buffered_Bytewise(benchmark::State& state) {
  const std::string& text = Program_Text_2MB();
  const int comment = Comment_Char(Standard_Table());
  Machine m;
  std::vector<uint32_t> buf;  // kept across Runs
  for (auto _ : state) {
    buf.resize(text.size() + Filter_Slack);
    buf.resize(Filter_Into(text, comment, buf.data(), Filter_Form::Bytewise));
    kvelta::test::Reference_Load_Code(m, buf);
    benchmark::DoNotOptimize(m.Ar.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Run_Prep_Buffered_Bytewise)->Unit(benchmark::kMillisecond);

// The filter alone, in each form this processor has: 0 bytewise, 1 AVX2, 2 AVX-512.
void Filter(benchmark::State& state) {
  const std::string& text = Program_Text_2MB();
  const int comment = Comment_Char(Standard_Table());
  const auto form = static_cast<Filter_Form>(state.range(0));
  if (!Filter_Supported(form)) {
    state.SkipWithError("not supported by this processor");
    return;
  }
  std::vector<uint32_t> out(text.size() + Filter_Slack);
  for (auto _ : state) {
    size_t n = Filter_Into(text, comment, out.data(), form);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Filter)->Arg(0)->Arg(1)->Arg(2);

// What any reset and load must at least do: zero zones 0..3 and copy the program's elements.
void Memset_And_Copy(benchmark::State& state) {
  const std::string& text = Program_Text_2MB();
  const size_t kept = Kept_Characters(text);
  std::vector<uint32_t> program(kept, 'g');
  std::vector<uint32_t> cells(Fixed_Cells + kept);
  for (auto _ : state) {
    uint32_t* p = cells.data();
    benchmark::DoNotOptimize(p);
    std::memset(p, 0, Fixed_Cells * sizeof(uint32_t));
    std::memcpy(p + Fixed_Cells, program.data(), kept * sizeof(uint32_t));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Memset_And_Copy)->Unit(benchmark::kMillisecond);

// Run's preparation of a small program right after another program, and, back to back in every
// iteration, a memset of the fixed cells of a block as large as the machine's: the reset that
// zeroes everything, which a reset that knows what the last run touched should beat. Wall time, so
// that work handed to another thread would count too. What the previous program wrote is put
// into the machine untimed: after "small" a run of a program that writes a few cells in a few
// pages, after "full" every fixed cell written through the machine's memory.
enum class Before { Small, Full };

bool Fixed_Cells_Zero(const Machine& m) {
  const uint32_t* c = m.Ar.data();
  for (uint32_t i = 0; i < Fixed_Cells; ++i)
    if (c[i] != 0) return false;
  return true;
}

void Run_Prep_After(benchmark::State& state, Before before) {
  using Clock = std::chrono::steady_clock;
  const int comment = Comment_Char(Standard_Table());
  const std::string text = vorlek_bench::Paint_Loop(true);
  Machine m;
  std::vector<uint32_t> block(Fixed_Cells + text.size());
  double prep = 0, zero = 0, writes = 0;
  bool checked = false;
  for (auto _ : state) {
    const Clock::time_point w = Clock::now();
    if (before == Before::Small) {
      Filter_And_Load(m, vorlek_bench::Few_Cells, comment);
      Stop_Request stop;
      kvelta::test::Null_Host host;
      Run_Program(m, Standard_Dispatch(), stop, host);
      if (!checked && m.Ar[vorlek_bench::Few_Cells_Middle] != 1)
        state.SkipWithError("the small program did not write its cells");
    } else {
      std::memset(m.Ar.data(), 0x5A, Fixed_Cells * sizeof(uint32_t));
    }
    benchmark::ClobberMemory();
    const Clock::time_point t0 = Clock::now();
    Filter_And_Load(m, text, comment);
    benchmark::ClobberMemory();
    const Clock::time_point t1 = Clock::now();
    // The block just written too, so that both zero cells that are equally fresh in the caches.
    uint32_t* p = block.data();
    benchmark::DoNotOptimize(p);
    std::memset(p, 0x5A, Fixed_Cells * sizeof(uint32_t));
    benchmark::ClobberMemory();
    const Clock::time_point t2 = Clock::now();
    std::memset(p, 0, Fixed_Cells * sizeof(uint32_t));
    benchmark::ClobberMemory();
    const Clock::time_point t3 = Clock::now();
    if (!checked) {
      // Once: the next run must find every fixed cell zero, whatever the last one wrote.
      if (!Fixed_Cells_Zero(m)) state.SkipWithError("Run left fixed cells that were not zero");
      checked = true;
    }
    const double s = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(s);
    prep += s;
    zero += std::chrono::duration<double>(t3 - t2).count();
    writes += std::chrono::duration<double>(t0 - w).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["prep_ms"] = prep / n * 1e3;
  state.counters["memset_ms"] = zero / n * 1e3;
  state.counters["previous_writes_ms"] = writes / n * 1e3;
  state.counters["prep_over_memset"] = zero > 0 ? prep / zero : 0;
}
BENCHMARK_CAPTURE(Run_Prep_After, Small, Before::Small)
    ->Name("Run_Prep_After_Small")
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run_Prep_After, Full, Before::Full)
    ->Name("Run_Prep_After_Full")
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

// The source map a trace or a --break LINE:COL needs at Run: built from the text, and every
// position's line and column found. Arg 1: the comments in Cyrillic, so that the columns count
// multi-byte characters.
void Source_Map_Places(benchmark::State& state) {
  std::string text = Program_Text_2MB();
  if (state.range(0) == 1) {
    const std::string latin = "a comment, with words";
    const std::string cyrillic = "\xD0\xBA\xD0\xBE\xD0\xBC\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82";
    for (size_t at = 0; (at = text.find(latin, at)) != std::string::npos; at += cyrillic.size())
      text.replace(at, latin.size(), cyrillic);
  }
  const int comment = Comment_Char(Standard_Table());
  for (auto _ : state) {
    const Source_Map map(text, comment, Text_Kind::File_Bytes);
    std::vector<Source_Place> places = map.Places();
    benchmark::DoNotOptimize(places.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Source_Map_Places)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Paint_Copy(benchmark::State& state) {
  Machine m;
  uint32_t* video = m.Ar.data() + m.Zona_Start[Zona_Video];
  for (uint32_t i = 0; i < Video_Cells; ++i) video[i] = i * 2654435761u;
  std::vector<uint32_t> pixels(Video_Cells);
  for (auto _ : state) {
    Copy_Video(m, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Video_Cells * 4));
}
BENCHMARK(Paint_Copy);

void Paint_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> from(Video_Cells, 0x123456), to(Video_Cells);
  for (auto _ : state) {
    uint32_t* p = to.data();
    benchmark::DoNotOptimize(p);
    std::memcpy(p, from.data(), Video_Cells * sizeof(uint32_t));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Video_Cells * 4));
}
BENCHMARK(Paint_Memcpy);

}  // namespace
