// Run's preparation and the picture copy, each beside the plain memory work it cannot beat.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/video.h"
#include "program_text/filter.h"
#include "program_text/run_prep.h"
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
