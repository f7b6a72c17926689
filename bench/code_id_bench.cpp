// Code -> Code Id and back for a program text of about 1 MB; bytes are those of each input.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "program_text/code_id.h"

namespace {

using namespace kvelta;

// Built on the first call and then shared by both benchmarks, which call it before their timed
// loops. The fixed seed keeps the text the same from run to run.
const std::vector<std::string>& Code_Lines_1MB() {
  static const std::vector<std::string> lines = [] {
    std::string t;
    std::mt19937 rng(13);
    const std::string code = "0123456789ABCDEFabcdefghijklmopquvsSwWKLOPqRZrUVYy_- x";
    // The size is checked only between lines, so the text ends on a whole line, slightly past 1
    // MB.
    while (t.size() < (1u << 20)) {
      for (int i = 0; i < 60; ++i) t += code[rng() % code.size()];
      if (rng() % 3 == 0) t += " ; комментарий, comment";
      t += '\n';
    }
    return Split_Lines(t);
  }();
  return lines;
}

size_t Bytes(const std::vector<std::string>& lines) {
  size_t n = 0;
  // The 1 counts the line's newline: 60 characters make 61 bytes.
  for (const std::string& l : lines) n += l.size() + 1;
  return n;
}

void Code_To_Code_Id(benchmark::State& state) {
  const auto& lines = Code_Lines_1MB();
  for (auto _ : state) {
    // Unqualified, the name would find this benchmark function, which hides the one in kvelta.
    std::vector<std::string> ids = kvelta::Code_To_Code_Id(lines);
    benchmark::DoNotOptimize(ids.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(lines)));
}
BENCHMARK(Code_To_Code_Id)->Unit(benchmark::kMillisecond);

void Code_Id_To_Code(benchmark::State& state) {
  // Converted once outside the loop, so only the way back is timed.
  const std::vector<std::string> ids = kvelta::Code_To_Code_Id(Code_Lines_1MB());
  for (auto _ : state) {
    std::vector<std::string> code = kvelta::Code_Id_To_Code(ids);
    benchmark::DoNotOptimize(code.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(ids)));
  // Bytes processed counts the Ids; this rate counts the code text, to compare with
  // Code_To_Code_Id.
  state.counters["code_bytes_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * Bytes(Code_Lines_1MB())),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(Code_Id_To_Code)->Unit(benchmark::kMillisecond);

}  // namespace
