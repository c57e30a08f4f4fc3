// The conversion in memory: database bytes in, cheat file bytes out into a
// MemoryStore, no disk. Reports MB/s of database input, beside a memcpy of
// the same output bytes as the yardstick.
//
// Usage: convert_bench [benchmark flags] DATABASE...
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/converter.h"
#include "engine/database.h"
#include "engine/file_io.h"

namespace {

using tarn2lumora::ConversionResult;
using tarn2lumora::MemoryStore;

void BM_Convert(benchmark::State& state, const std::vector<std::uint8_t>& data) {
  for (auto _ : state) {
    MemoryStore store;
    ConversionResult result = tarn2lumora::ConvertDatabase(data, store);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// Copies every output file once, into storage of the same sizes.
void BM_MemcpyOutput(benchmark::State& state, const std::vector<std::string>& files,
                     std::size_t input_size) {
  std::vector<std::string> copies;
  for (const std::string& file : files) copies.emplace_back(file.size(), '\0');
  for (auto _ : state) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::memcpy(copies[i].data(), files[i].data(), files[i].size());
    }
    benchmark::ClobberMemory();
  }
  // Counted in database bytes too, so that the two rates compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input_size));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: convert_bench [benchmark flags] DATABASE...\n");
    return 2;
  }
  // Loaded and checked once, before anything is timed; kept for the run.
  static std::vector<std::vector<std::uint8_t>> databases(argc - 1);
  static std::vector<std::vector<std::string>> outputs(argc - 1);
  for (int i = 1; i < argc; ++i) {
    auto& data = databases[i - 1];
    const tarn2lumora::Status read = tarn2lumora::ReadWholeFile(argv[i], &data);
    MemoryStore store;
    const ConversionResult result = tarn2lumora::ConvertDatabase(data, store);
    if (!read.ok() || !result.ok() || result.games_written == 0 ||
        !result.warnings.empty() ||
        store.files().size() != static_cast<std::size_t>(result.games_written)) {
      std::fprintf(stderr, "convert_bench: '%s' does not convert cleanly: %s%s\n",
                   argv[i], read.message().c_str(), result.error.message().c_str());
      return 1;
    }
    for (const auto& [name, text] : store.files()) outputs[i - 1].push_back(text);

    const std::string label = std::filesystem::path(argv[i]).stem().string();
    benchmark::RegisterBenchmark(("convert/" + label).c_str(), BM_Convert, std::cref(data))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("memcpy_output/" + label).c_str(), BM_MemcpyOutput,
                                 std::cref(outputs[i - 1]), data.size())
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
