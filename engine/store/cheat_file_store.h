// Where cheat files go, by file name: a folder on disk for a conversion run,
// memory for the fuzzer, the benchmarks and tests.
//
// Every store keeps the same promise: a file appears under its name only
// once it is whole, and an entry that stands at a name (a file, a link, a
// folder, a pipe) is never opened or written through.
//
// A run may call a store from two threads at once, for files of different
// names; every store must allow that.
#ifndef TARN2LUMORA_ENGINE_STORE_CHEAT_FILE_STORE_H_
#define TARN2LUMORA_ENGINE_STORE_CHEAT_FILE_STORE_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tarn2lumora/status.h"

namespace tarn2lumora {

// A file name is the bytes CheatFileName made, not text in any encoding.
class CheatFileStore {
 public:
  virtual ~CheatFileStore() = default;

  // Stores `bytes` as the file `name` when no entry of that name exists;
  // then sets *taken to false. When the name is taken, by an entry of any
  // kind, nothing is stored, *taken is set to true and the result is ok.
  // On failure nothing of the file is left, and the error names it.
  virtual Status StoreNew(const std::string& name, std::string_view bytes,
                          bool* taken) = 0;

  // Stores `bytes` as the file `name`, replacing the entry that stands
  // there (the entry itself, never what a link points at) once the new
  // file is whole. On failure the earlier entry is left as it was.
  virtual Status StoreReplacing(const std::string& name,
                                std::string_view bytes) = 0;

  // Stores `bytes` as the file `name` when no entry of that name exists,
  // else as the file `fallback`, replacing the entry there as
  // StoreReplacing does; sets *at_fallback to say which. On failure the
  // error names the file it was for. The default stores by the two calls
  // above; a store that can write the file once before naming it does so.
  virtual Status StoreNewElseReplacing(const std::string& name,
                                       const std::string& fallback,
                                       std::string_view bytes,
                                       bool* at_fallback);

  // Stores `bytes` as the file `name`. An entry that stands at `name` is
  // first given the name `backup` too, replacing the entry there, and sets
  // *moved; the new file then replaces it at `name`. At every moment the
  // earlier file is under `name`, `backup` or both. On failure the error
  // names the file, and what stood at `name` is still there.
  virtual Status StoreMovingAside(const std::string& name,
                                  const std::string& backup,
                                  std::string_view bytes, bool* moved) = 0;

  // As StoreNewElseReplacing, unless the files hold `bytes` already: the
  // file at `fallback`, or the file at `name` while no entry stands at
  // `fallback`. Then nothing is written, *unchanged is set, and
  // *at_fallback says which of the two holds them. Only a regular file
  // counts; it is compared by its size first and read at most once. The
  // default finds no file unchanged.
  virtual Status StoreNewElseReplacingIfChanged(const std::string& name,
                                                const std::string& fallback,
                                                std::string_view bytes,
                                                bool* at_fallback,
                                                bool* unchanged) {
    *unchanged = false;
    return StoreNewElseReplacing(name, fallback, bytes, at_fallback);
  }

  // As StoreMovingAside, unless the file at `name` holds `bytes` already:
  // then it and `backup` are left as they are, and *unchanged is set.
  virtual Status StoreMovingAsideIfChanged(const std::string& name,
                                           const std::string& backup,
                                           std::string_view bytes, bool* moved,
                                           bool* unchanged) {
    *unchanged = false;
    return StoreMovingAside(name, backup, bytes, moved);
  }

  // Called once the run has stored its last file: removes what the store
  // may have left, and returns a warning for each temporary file that could
  // not be removed, naming it.
  virtual std::vector<std::string> Finish() { return {}; }

  // How the file `name` is shown to a user: its path.
  virtual std::string PathOf(const std::string& name) const = 0;

  // True when names that differ only in letter case name one file here.
  virtual bool FoldsCase() const { return false; }
};

// Keeps the files in memory. Once the bytes stored would pass `capacity`,
// every further store fails.
class MemoryStore : public CheatFileStore {
 public:
  explicit MemoryStore(std::size_t capacity = SIZE_MAX) : capacity_(capacity) {}

  Status StoreNew(const std::string& name, std::string_view bytes,
                  bool* taken) override;
  Status StoreReplacing(const std::string& name,
                        std::string_view bytes) override;
  Status StoreMovingAside(const std::string& name, const std::string& backup,
                          std::string_view bytes, bool* moved) override;
  Status StoreNewElseReplacingIfChanged(const std::string& name,
                                        const std::string& fallback,
                                        std::string_view bytes,
                                        bool* at_fallback,
                                        bool* unchanged) override;
  Status StoreMovingAsideIfChanged(const std::string& name,
                                   const std::string& backup,
                                   std::string_view bytes, bool* moved,
                                   bool* unchanged) override;
  std::string PathOf(const std::string& name) const override { return name; }

  // The files by name, each holding its last stored content. Not while a
  // run stores into it.
  const std::map<std::string, std::string>& files() const { return files_; }

 private:
  Status StoreLocked(const std::string& name, std::string_view bytes);

  std::mutex mutex_;  // over all below
  std::map<std::string, std::string> files_;
  std::size_t capacity_;
  std::size_t stored_ = 0;
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_STORE_CHEAT_FILE_STORE_H_
