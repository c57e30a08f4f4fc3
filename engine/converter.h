// The walk from database bytes to cheat files, with the files going to a
// store: the disk for a conversion run, memory for the fuzzer and the
// benchmarks.
#ifndef TARN2LUMORA_ENGINE_CONVERTER_H_
#define TARN2LUMORA_ENGINE_CONVERTER_H_

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "engine/conversion.h"
#include "engine/status.h"

namespace tarn2lumora {

// Where cheat files go, by file name.
class CheatFileStore {
 public:
  virtual ~CheatFileStore() = default;
  // Creates the file `name` with `bytes` unless the name is taken by an
  // entry of any kind; sets *taken to say which. On failure nothing of it
  // is left and the error names the file.
  virtual Status StoreNew(const std::string& name, std::string_view bytes,
                          bool* taken) = 0;
  // Creates or replaces the file `name` with `bytes`. On failure nothing of
  // it is left and the error names the file.
  virtual Status Store(const std::string& name, std::string_view bytes) = 0;
  // How the file `name` is reported in a result: its path.
  virtual std::string PathOf(const std::string& name) const = 0;
};

// Stores into a folder on disk: path = prefix + name.
class FolderStore : public CheatFileStore {
 public:
  // `prefix` is the output folder text with the separator appended.
  explicit FolderStore(std::string prefix) : prefix_(std::move(prefix)) {}
  Status StoreNew(const std::string& name, std::string_view bytes,
                  bool* taken) override;
  Status Store(const std::string& name, std::string_view bytes) override;
  std::string PathOf(const std::string& name) const override {
    return prefix_ + name;
  }

 private:
  std::string prefix_;
};

// Keeps the files in memory, for the fuzzer, the benchmarks and tests. Once
// the bytes stored reach `capacity`, every further Store fails.
class MemoryStore : public CheatFileStore {
 public:
  explicit MemoryStore(std::size_t capacity = SIZE_MAX) : capacity_(capacity) {}
  Status StoreNew(const std::string& name, std::string_view bytes,
                  bool* taken) override {
    *taken = files_.count(name) != 0;
    return *taken ? Status::Ok() : Store(name, bytes);
  }
  Status Store(const std::string& name, std::string_view bytes) override;
  std::string PathOf(const std::string& name) const override { return name; }

  // The files by name, each holding its last stored content.
  const std::map<std::string, std::string>& files() const { return files_; }

 private:
  std::map<std::string, std::string> files_;
  std::size_t capacity_;
  std::size_t stored_ = 0;
};

// Whether the walk runs on a thread of its own, formatting the next games
// while the calling thread stores the last ones. Either way the result and
// the files are the same, and the store is only called from the calling
// thread.
enum class Overlap {
  kAuto,    // overlapped for large databases on machines with several cores
  kNever,
  kAlways,
};

// Walks the game index of a plain database and stores one cheat file per
// game, in index order: a game whose .cht name is taken goes to that name
// plus ".bak". Damaged data is passed over with a warning; a store failure
// ends the run with that error, and the files stored before it stay.
// Data shorter than the header and first index entry is an error.
ConversionResult ConvertDatabase(std::span<const std::uint8_t> data,
                                 CheatFileStore& store,
                                 Overlap overlap = Overlap::kAuto);

// The games of a plain database, in index order, with the same warnings as
// a conversion; games whose name cannot be read are left out.
ListingResult ListDatabase(std::span<const std::uint8_t> data);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_CONVERTER_H_
