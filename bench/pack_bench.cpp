// Packing in memory: the cheat files of a folder, read once into memory
// before anything is timed, read as cheat files and laid out as the
// database's records, on one thread, no disk. Reports MB/s of cheat files
// read, beside a memcpy of the same bytes as the yardstick. bench/pack.sh
// times the whole program.
//
// Usage: pack_bench [benchmark flags] FOLDER
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/files.h"
#include "engine/lumora/cheat_file_reader.h"
#include "engine/tarn/database_writer.h"

namespace {

struct Folder {
  std::vector<std::string> names;
  std::vector<tarn2lumora::FileBytes> files;
  std::size_t bytes = 0;
};

void BM_ReadAndLayOut(benchmark::State& state, const Folder& folder) {
  tarn2lumora::CheatFileReader reader;
  tarn2lumora::PackedGame game;
  std::vector<std::string> warnings;
  std::vector<std::uint8_t> record;
  for (auto _ : state) {
    for (std::size_t i = 0; i < folder.files.size(); ++i) {
      const auto& file = folder.files[i];
      const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
      if (!reader.Read(folder.names[i], text, &game, &warnings).ok()) {
        state.SkipWithError("a file did not read");
        return;
      }
      record.resize(tarn2lumora::DatabaseWriter::RecordSize(game));
      tarn2lumora::DatabaseWriter::LayOutRecord(game, record);
      benchmark::DoNotOptimize(record.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(folder.bytes));
}

void BM_MemcpyFiles(benchmark::State& state, const Folder& folder) {
  std::vector<std::uint8_t> copy;
  for (auto _ : state) {
    for (const auto& file : folder.files) {
      copy.resize(file.size());
      std::memcpy(copy.data(), file.data(), file.size());
      benchmark::DoNotOptimize(copy.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(folder.bytes));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: pack_bench [benchmark flags] FOLDER\n");
    return 2;
  }
  static Folder folder;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (entry.path().extension() == ".cht") folder.names.push_back(entry.path().string());
  }
  std::sort(folder.names.begin(), folder.names.end());
  folder.files.resize(folder.names.size());
  for (std::size_t i = 0; i < folder.names.size(); ++i) {
    if (!tarn2lumora::ReadWholeFile(folder.names[i], &folder.files[i]).ok()) {
      std::fprintf(stderr, "cannot read %s\n", folder.names[i].c_str());
      return 1;
    }
    folder.bytes += folder.files[i].size();
  }
  benchmark::RegisterBenchmark("read_and_lay_out", BM_ReadAndLayOut, std::cref(folder))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("memcpy_files", BM_MemcpyFiles, std::cref(folder))
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
