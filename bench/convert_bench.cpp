// The conversion in memory: database bytes in, cheat file bytes out into
// memory, no disk, on one thread and with the walk overlapped on a second;
// one writer either way.
// Reports MB/s of database input, beside a memcpy of the same output bytes
// as the yardstick.
//
// Usage: convert_bench [benchmark flags] DATABASE...
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/files.h"
#include "engine/run/pipeline.h"
#include "engine/store/cheat_file_store.h"

namespace {

using tarn2lumora::ConversionResult;
using tarn2lumora::MemoryStore;

// Takes the cheat files as the disk's cache would: their bytes copied into
// one buffer, their names kept (as 64-bit hashes) for the .bak rule. It is
// made once per database, sized and touched before anything is timed, and
// reused from run to run: it allocates nothing and takes no page fault once
// warmed up, so what is timed is the conversion, not the allocator or the
// kernel handing out fresh memory.
class ArenaStore : public tarn2lumora::CheatFileStore {
 public:
  ArenaStore(std::size_t bytes, std::size_t files)
      : bytes_(bytes), names_(std::bit_ceil(2 * files + 2), 0) {}

  void Clear() {
    size_ = 0;
    std::fill(names_.begin(), names_.end(), 0);
  }
  tarn2lumora::Status StoreNew(const std::string& name, std::string_view bytes,
                               bool* taken) override {
    *taken = Has(name);
    return *taken ? tarn2lumora::Status::Ok() : StoreReplacing(name, bytes);
  }
  tarn2lumora::Status StoreReplacing(const std::string& name,
                                     std::string_view bytes) override {
    if (bytes.size() > bytes_.size() - size_) {
      return tarn2lumora::Status::Error("the arena is full");
    }
    if (!Has(name)) *Slot(name) = Hash(name);
    std::memcpy(bytes_.data() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    return tarn2lumora::Status::Ok();
  }
  tarn2lumora::Status StoreMovingAside(const std::string& name, const std::string& backup,
                                       std::string_view bytes, bool* moved) override {
    *moved = Has(name);
    if (*moved && !Has(backup)) *Slot(backup) = Hash(backup);
    return StoreReplacing(name, bytes);
  }
  std::string PathOf(const std::string& name) const override { return name; }

 private:
  // Never 0, which marks a free slot.
  static std::uint64_t Hash(const std::string& name) {
    return std::hash<std::string>{}(name) | 1;
  }
  // The slot that holds `name`, or the free one where it would go.
  std::uint64_t* Slot(const std::string& name) {
    const std::uint64_t hash = Hash(name);
    const std::size_t mask = names_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      if (names_[i] == 0 || names_[i] == hash) return &names_[i];
    }
  }
  bool Has(const std::string& name) { return *Slot(name) != 0; }

  std::vector<char> bytes_;
  std::size_t size_ = 0;
  std::vector<std::uint64_t> names_;
};

void BM_Convert(benchmark::State& state, const tarn2lumora::FileBytes& data,
                ArenaStore& store, tarn2lumora::Overlap overlap) {
  tarn2lumora::PipelineOptions options;
  options.overlap = overlap;
  // The store is for one thread, and so is what is measured.
  options.writers = 1;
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
  static std::vector<tarn2lumora::FileBytes> databases(count);
  static std::vector<std::vector<std::string>> outputs(count);
  static std::vector<std::unique_ptr<ArenaStore>> arenas(count);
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
    std::size_t output_bytes = 0;
    for (const auto& [name, text] : store.files()) {
      outputs[i].push_back(text);
      output_bytes += text.size();
    }
    arenas[i] = std::make_unique<ArenaStore>(output_bytes, outputs[i].size());

    const std::string label = std::filesystem::path(path).stem().string();
    // Wall-clock time: the overlapped walk runs on a second thread, whose
    // work the calling thread's CPU time would leave out.
    benchmark::RegisterBenchmark(("convert/" + label).c_str(), BM_Convert, std::cref(data),
                                 std::ref(*arenas[i]), tarn2lumora::Overlap::kNever)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("convert_overlapped/" + label).c_str(), BM_Convert,
                                 std::cref(data), std::ref(*arenas[i]),
                                 tarn2lumora::Overlap::kAlways)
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
