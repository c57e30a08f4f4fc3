// The conversion in memory: database bytes in, cheat file bytes out into
// memory, no disk, on one thread and with the walk overlapped on a second.
// Reports MB/s of database input, beside a memcpy of the same output bytes
// as the yardstick.
//
// Usage: convert_bench [benchmark flags] DATABASE...
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/io/files.h"
#include "engine/run/pipeline.h"
#include "engine/store/cheat_file_store.h"

namespace {

using tarn2lumora::ConversionResult;
using tarn2lumora::MemoryStore;

// Takes the cheat files as the disk's cache would: their bytes copied into
// one buffer that is reused from run to run, their names kept for the .bak
// rule. Unlike MemoryStore it allocates nothing per file once warmed up, so
// what is timed is the conversion rather than the allocator.
class ArenaStore : public tarn2lumora::CheatFileStore {
 public:
  void Clear() {
    bytes_.clear();
    names_.clear();
  }
  tarn2lumora::Status StoreNew(const std::string& name, std::string_view bytes,
                               bool* taken) override {
    *taken = names_.count(name) != 0;
    return *taken ? tarn2lumora::Status::Ok() : StoreReplacing(name, bytes);
  }
  tarn2lumora::Status StoreReplacing(const std::string& name,
                                     std::string_view bytes) override {
    names_.insert(name);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return tarn2lumora::Status::Ok();
  }
  tarn2lumora::Status StoreMovingAside(const std::string& name, const std::string& backup,
                                       std::string_view bytes, bool* moved) override {
    *moved = names_.count(name) != 0;
    if (*moved) names_.insert(backup);
    return StoreReplacing(name, bytes);
  }
  std::string PathOf(const std::string& name) const override { return name; }

 private:
  std::vector<char> bytes_;
  std::unordered_set<std::string> names_;
};

void BM_Convert(benchmark::State& state, const std::vector<std::uint8_t>& data,
                tarn2lumora::Overlap overlap) {
  ArenaStore store;
  tarn2lumora::PipelineOptions options;
  options.overlap = overlap;
  for (auto _ : state) {
    store.Clear();
    ConversionResult result =
        tarn2lumora::ConvertDatabase(data, store, nullptr, options);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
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
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input_size));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: convert_bench [benchmark flags] DATABASE...\n");
    return 2;
  }
  // Loaded and checked once, before anything is timed; kept for the run.
  const auto count = static_cast<std::size_t>(argc - 1);
  static std::vector<std::vector<std::uint8_t>> databases(count);
  static std::vector<std::vector<std::string>> outputs(count);
  for (std::size_t i = 0; i < count; ++i) {
    const char* path = argv[i + 1];
    auto& data = databases[i];
    const tarn2lumora::Status read = tarn2lumora::ReadWholeFile(path, &data);
    MemoryStore store;
    const ConversionResult result =
        tarn2lumora::ConvertDatabase(data, store, nullptr, {}, path);
    if (!read.ok() || !result.ok() || result.games_written() == 0 ||
        result.warning_count != 0 || store.files().size() != result.games_written()) {
      std::fprintf(stderr, "convert_bench: '%s' does not convert cleanly: %s%s\n",
                   path, read.message().c_str(), result.error.message().c_str());
      return 1;
    }
    for (const auto& [name, text] : store.files()) outputs[i].push_back(text);

    const std::string label = std::filesystem::path(path).stem().string();
    // Wall-clock time: the overlapped walk runs on a second thread, whose
    // work the calling thread's CPU time would leave out.
    benchmark::RegisterBenchmark(("convert/" + label).c_str(), BM_Convert, std::cref(data),
                                 tarn2lumora::Overlap::kNever)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("convert_overlapped/" + label).c_str(), BM_Convert,
                                 std::cref(data), tarn2lumora::Overlap::kAlways)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("memcpy_output/" + label).c_str(), BM_MemcpyOutput,
                                 std::cref(outputs[i]), data.size())
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
