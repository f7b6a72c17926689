// A 64 MB program file as the editor's text and back: the Open and Save roads of the largest file
// the workbench is meant to take. Bytes are those of the file.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

#include "window_model/file_text.h"

namespace {

constexpr size_t File_Size = 64u << 20;

// 0: code lines with Cyrillic comments and LF line ends; 1: the same with CRLF; 2: random bytes,
// most of which become stand-ins.
const std::string& File(int kind) {
  static const std::array<std::string, 3> files = [] {
    std::string lf, crlf, binary;
    std::mt19937 rng(19);
    const std::string code = "0123456789ABCDEFabcdefghijklmopquvsSwWKLOPqRZrUVYy_- x";
    while (lf.size() < File_Size) {
      std::string line;
      for (int i = 0; i < 60; ++i) line += code[rng() % code.size()];
      if (rng() % 3 == 0) line += " ; комментарий, comment";
      lf += line + "\n";
      crlf += line + "\r\n";
    }
    binary.resize(File_Size);
    for (char& c : binary) c = static_cast<char>(rng());
    return std::array<std::string, 3>{lf, crlf, binary};
  }();
  return files[kind];
}

void File_To_Editor(benchmark::State& state) {
  const std::string& file = File(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto form = vorlek::File_To_Editor(file);
    benchmark::DoNotOptimize(form.text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void Editor_To_File(benchmark::State& state) {
  const std::string& file = File(static_cast<int>(state.range(0)));
  const auto form = vorlek::File_To_Editor(file);
  for (auto _ : state) {
    std::string bytes = vorlek::Editor_To_File(form.text, form.crlf);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

// The least a pass over the file costs: one copy into a fresh string.
void File_Copy(benchmark::State& state) {
  const std::string& file = File(0);
  for (auto _ : state) {
    std::string copy(file.size(), '\0');
    std::memcpy(copy.data(), file.data(), file.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

BENCHMARK(File_To_Editor)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(Editor_To_File)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(File_Copy)->Unit(benchmark::kMillisecond);

}  // namespace
