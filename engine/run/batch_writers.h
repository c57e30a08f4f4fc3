// Storing a batch of formatted games on one or two threads, and giving
// account of them in index order on the thread that called the run.
//
// The writers take the batch's games one at a time in index order, each
// the next that no writer has taken, and store its file. Games whose names
// a folder could take for one (IndexSurvey::alike, which holds every
// repeated name) are stored in index order, one at a time, whichever writer
// took them, so the .cht and .bak rules come out as in a run of one game
// after another. Once the batch is stored, the calling thread tells of each
// game in index order: its warnings, its file, the progress.
//
// A writer checks for a stop before it takes a game, so the games stored
// are the first ones of the batch. When a file cannot be stored, no writer
// stores a game after it that it had not taken yet, and the run ends with
// that error, or with the error of an earlier game that failed on the other
// writer: the first failure in index order. Every game before it is stored.
// Games after it that the other writer had taken before it learned of the
// failure may be stored as well, each file whole; they are told of and
// counted like the others.
#ifndef TARN2LUMORA_ENGINE_RUN_BATCH_WRITERS_H_
#define TARN2LUMORA_ENGINE_RUN_BATCH_WRITERS_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/lumora/cheat_file_writer.h"
#include "engine/run/game_storer.h"
#include "engine/run/warnings.h"
#include "tarn2lumora/conversion.h"
#include "tarn2lumora/status.h"

namespace tarn2lumora {

// Games in index order, their files one after another in `writer`.
struct Batch {
  CheatFileWriter writer;
  std::vector<FormattedGame> games;
  bool last = false;    // the index ends with this batch
  bool failed = false;  // the walk ran out of memory filling it

  void Clear() {
    writer.Clear();
    games.clear();
    last = false;
    failed = false;
  }
};

class BatchWriters {
 public:
  // `writers` is 1 or 2: with 2, a second thread is started when the first
  // batch of several games comes (one writer stays when it cannot be
  // started). Everything passed must outlive the writers.
  BatchWriters(GameStorer& storer, RunObserver* observer,
               const std::atomic<bool>* stop, std::uint64_t total,
               int writers, WarningSink& warnings);
  // Ends the second thread.
  ~BatchWriters();

  BatchWriters(const BatchWriters&) = delete;
  BatchWriters& operator=(const BatchWriters&) = delete;

  // Stores the batch's files and tells of them. Not ok when the run ends
  // here: the first store that failed, in index order, or a stop
  // (Status::IsStopped) when one was asked for.
  Status Store(Batch& batch);

  // Adds `warning`, when not empty, after those of the games told of.
  void Warn(std::string warning);

 private:
  // Takes and stores games of the current batch until none is left or the
  // writers must stop. Run by each writer.
  void Write();
  void StoreGame(std::size_t index);
  // Tells of the games of the stored batch in index order.
  Status Report(const Batch& batch);
  // The second writer's loop.
  void Helper();
  void StartHelper();

  GameStorer& storer_;
  RunObserver* observer_;
  const std::atomic<bool>* stop_;
  std::uint64_t total_;
  int writers_;
  WarningSink& warnings_;
  // Games told of; on the calling thread.
  std::uint64_t done_ = 0;

  // The batch being stored, and what the writers share while they store it.
  // batch_ and the games' fields are set before the batch is handed over,
  // under mutex_; each game's `stored` is written by the writer that took
  // it and read after the batch is handed back, under mutex_ again.
  Batch* batch_ = nullptr;
  std::atomic<std::size_t> next_game_{0};
  std::atomic<std::size_t> first_failure_{0};
  // The turn of the alike game to go next. A mutex and a condition rather
  // than std::atomic::wait, whose libstdc++ 12 form can miss a wake-up
  // where the system has no futex (Windows): a run under wine hung so.
  std::mutex turn_mutex_;
  std::condition_variable turn_changed_;
  std::uint32_t turn_ = 0;  // guarded by turn_mutex_

  // Handing a batch to the second writer and having it back; the three
  // fields after mutex_ are guarded by it.
  std::thread helper_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t batches_handed_ = 0;
  bool helper_busy_ = false;
  bool helper_exit_ = false;
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_BATCH_WRITERS_H_
