// The walk from database bytes to cheat files in a store: games formatted
// in batches, on a second thread for large databases while the batch
// before is stored, and stored by one or two writer threads (see
// batch_writers.h), with the same files as if one game followed another in
// index order.
#ifndef TARN2LUMORA_ENGINE_RUN_PIPELINE_H_
#define TARN2LUMORA_ENGINE_RUN_PIPELINE_H_

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/conversion.h"
#include "engine/store/cheat_file_store.h"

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
