// The walk from database bytes to cheat files in a store: games formatted
// in batches, on a second thread for large databases while the batch
// before is stored, and stored by one or two writer threads (see
// batch_writers.h), with the same files as if one game followed another in
// index order.
//
// Threads, what each owns, and how work changes hands:
//
//   calling thread   Runs ConvertDatabase. Owns the result, the warnings,
//                    the storer's account of the run (GameStorer::Report)
//                    and every call to the observer. Is also the first
//                    writer.
//   walk thread      Only when overlapped (pipeline.cpp). Formats games
//                    into one of two batches while the calling thread
//                    stores the other; reads the database and nothing else
//                    that is shared.
//   second writer    Only with two writers (BatchWriters). Stores files of
//                    the batch being stored, and nothing else.
//
//   1. A batch goes from the walk to the calling thread when it is full,
//      and back when its games are told of: a flag per batch under the
//      walk's mutex. Each side touches a batch only while it holds it.
//   2. The calling thread hands the batch being stored to the second
//      writer and waits until the second writer has no game left of it:
//      a counter and a busy flag under BatchWriters::mutex_. Everything
//      the second writer wrote in the batch (each game's `stored`) is
//      read only after that wait, so the mutex orders it.
//   3. While both store, they take games with one atomic counter, each the
//      next one no writer took, so the games taken are always the first
//      ones of the batch. A failure is kept as the smallest failing index
//      (an atomic minimum); a writer stores no game past it once it sees
//      it (seeing it late only stores a few more whole files), and the
//      calling thread reads it for its account after step 2's wait.
//   4. Games whose names a folder may take for one are stored in index
//      order, one at a time: each waits for its turn, a number under
//      BatchWriters::turn_mutex_, and passes it on. The storer's record of
//      the names written in this run is touched only by these games, so
//      the turn orders it too.
//   5. Once the batch is back (step 2), the calling thread alone tells of
//      its games, in index order, and counts them.
//
// So the files, the warnings, the observer's calls and the result are
// those of one game after another, whatever the threads' timing, except
// that a failure may leave files of games the other writer had taken
// already (batch_writers.h).
#ifndef TARN2LUMORA_ENGINE_RUN_PIPELINE_H_
#define TARN2LUMORA_ENGINE_RUN_PIPELINE_H_

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/store/cheat_file_store.h"
#include "tarn2lumora/conversion.h"

namespace tarn2lumora {

// Whether the walk runs on a thread of its own. Either way the files, the
// result and the calls to the store and the observer are the same.
enum class Overlap {
  kAuto,    // overlapped for large databases on machines with several cores
  kNever,
  kAlways,  // overlapped unless no thread can be started
};

// How many threads store the files when nothing else is asked for. Creating
// files is most of a run, spent in the kernel: on Linux two threads creating
// the files of a run take about two thirds of the time of one, and the
// Windows store under wine about three fifths.
inline constexpr int kDefaultWriters = 2;

struct PipelineOptions {
  Overlap overlap = Overlap::kAuto;
  // Threads that store files: 1 or 2. With 2, the store is called from two
  // threads at once (never for one name at once), and an error may leave
  // files of a few later games besides (batch_writers.h). The observer is
  // only ever called from the calling thread, in index order.
  int writers = kDefaultWriters;
  // Checked before each game is taken for storing; see
  // ConversionRequest::stop. A stop asked for while a batch's games are told
  // of takes effect after that batch.
  const std::atomic<bool>* stop = nullptr;
  std::size_t warnings_kept = 100;
  // See ConversionRequest.
  std::vector<std::string> game_patterns;
  // When given, only the games whose index entries have their flag set
  // (IndexEntry::number) are converted, of those that game_patterns
  // choose; the flags must outlive the run.
  const std::vector<bool>* chosen_entries = nullptr;
  bool replace = false;
};

// Walks the game index of a plain database and stores one cheat file per
// game under the naming rules of GameStorer, with the files of a run that
// stores one game after another in index order. Damaged data is passed
// over with a warning; a store failure ends the run with that error, and
// the files stored before it stay. Data too short to be a database is an
// error that names `what`. Never throws: running out of memory is the
// run's error.
ConversionResult ConvertDatabase(std::span<const std::uint8_t> data,
                                 CheatFileStore& store, RunObserver* observer,
                                 const PipelineOptions& options = {},
                                 const std::string& what = "the database");

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_PIPELINE_H_
