// Reading cheat files and laying out their games' records, on two threads
// where there are two cores.
#ifndef TARN2LUMORA_ENGINE_RUN_FILE_PACKER_H_
#define TARN2LUMORA_ENGINE_RUN_FILE_PACKER_H_

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/files.h"
#include "engine/lumora/cheat_file_reader.h"
#include "engine/run/input_files.h"
#include "engine/tarn/database_writer.h"
#include "tarn2lumora/status.h"

namespace tarn2lumora {

// What packing one file gave: its game's record, or the fault that leaves
// it out.
struct PackedFile {
  Status fault;
  std::vector<std::string> warnings;
  std::array<std::uint8_t, 4> code{};
  std::uint32_t id = 0;
  // In the blocks of the FilePacker that packed it.
  std::span<const std::uint8_t> record;
};

// Reads cheat files and lays out their games' records, one file after
// another, keeping its storage from one to the next. The records stay in
// its blocks for as long as it lives.
class FilePacker {
 public:
  void Pack(const InputFile& file, PackedFile* packed);

 private:
  CheatFileReader reader_;
  FileBytes bytes_;
  PackedGame game_;
  RecordBlocks blocks_;
};

// Packs cheat files on two threads where there are two cores. The second
// begins while the inputs are still being listed, on the files the listing
// finds, in the order it finds them; once every input is listed and its
// files are in order, both take the next run of files not yet taken, in
// that order.
class FilePacking {
 public:
  explicit FilePacking(bool keep_going);
  // Stops the second thread's work and waits for it.
  ~FilePacking();
  FilePacking(const FilePacking&) = delete;
  FilePacking& operator=(const FilePacking&) = delete;

  // A file that the listing of the input numbered `input` found. It may be
  // packed at once, or else later in its turn.
  void Found(std::size_t input, const InputFile& file);

  // Packs `files` into *packed, one for each, those packed as they were
  // found included. Input k's files are files[input_starts[k]] up to
  // files[input_starts[k + 1]], in byte order of their paths where they
  // are a folder's. Without `keep_going`, every file before the first
  // faulty one in that order is packed and that one's fault is in
  // *packed, however the threads went, so that it is the one reported;
  // the files after it may be left as they were. The records stay in the
  // packers' blocks for as long as this lives; those of files packed as
  // they were found lie apart from their neighbours'. Throws
  // std::bad_alloc when memory runs out.
  void Finish(const std::vector<InputFile>& files,
              const std::vector<std::size_t>& input_starts,
              std::vector<PackedFile>* packed);

  // How many files were packed as they were found, so far.
  std::size_t packed_as_found() const { return packed_as_found_.load(); }

 private:
  struct FoundFile {
    std::size_t input;
    InputFile file;
  };
  struct PackedFound {
    std::size_t input;
    InputFile file;
    PackedFile packed;
  };
  enum class Phase {
    kListing,   // files found are queued for the second thread
    kListed,    // the second thread is to stop taking them
    kStopped,   // and has stopped
    kInOrder,   // both take runs of the files in order
    kQuit,      // the second thread is to end
  };

  // The second thread's work.
  void Second();
  void StartSecond(Phase phase);
  // Waits until the phase is `phase` or kQuit; true for `phase`.
  bool WaitFor(Phase phase);
  void SetPhase(Phase phase);
  // Takes runs of files in order until none is left or the next lies
  // after a fault.
  void PackInOrder(FilePacker& packer);
  // Lowers the place of the first faulty file to `at`.
  void NoteFault(std::size_t at);

  const bool keep_going_;
  // The first for this thread, the second for the other.
  std::deque<FilePacker> packers_;
  std::thread second_;
  // Whether a second thread was asked for, had or not.
  bool second_asked_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_.
  Phase phase_ = Phase::kListing;
  std::deque<std::vector<FoundFile>> queue_;

  // Only the listing's thread touches these: the batch being filled, and
  // how many files wait in the queue (the second thread lowers it).
  std::vector<FoundFile> batch_;
  std::atomic<std::size_t> waiting_{0};
  // Set once every input is listed: the second thread stops taking found
  // files even within a batch.
  std::atomic<bool> listed_{false};
  // The second thread's, until it stops taking found files.
  std::vector<PackedFound> packed_found_;
  bool found_fault_ = false;
  std::atomic<std::size_t> packed_as_found_{0};

  // The run in order.
  const std::vector<InputFile>* files_ = nullptr;
  std::vector<PackedFile>* packed_ = nullptr;
  // Files packed as they were found, by their place in order.
  std::vector<bool> done_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> first_fault_{0};
  std::atomic<bool> out_of_memory_{false};
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_FILE_PACKER_H_
