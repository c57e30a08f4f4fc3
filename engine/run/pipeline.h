// The walk from database bytes to cheat files in a store: games formatted
// in batches, on a second thread for large databases while this thread
// stores the batch before, and stored one by one in index order.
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
// result and the calls to the store and the observer are the same, and both
// are only called from the calling thread.
enum class Overlap {
  kAuto,    // overlapped for large databases on machines with several cores
  kNever,
  kAlways,  // overlapped unless no thread can be started
};

struct PipelineOptions {
  Overlap overlap = Overlap::kAuto;
  // Checked before each game; see ConversionRequest::stop.
  const std::atomic<bool>* stop = nullptr;
  std::size_t warnings_kept = 100;
  // See ConversionRequest.
  std::vector<std::string> game_patterns;
  bool replace = false;
};

// Walks the game index of a plain database and stores one cheat file per
// game, in index order, under the naming rules of GameStorer. Damaged data is passed over with a warning; a store failure
// ends the run with that error, and the files stored before it stay. Data
// too short to be a database is an error that names `what`. Never throws:
// running out of memory is the run's error.
ConversionResult ConvertDatabase(std::span<const std::uint8_t> data,
                                 CheatFileStore& store, RunObserver* observer,
                                 const PipelineOptions& options = {},
                                 const std::string& what = "the database");

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_PIPELINE_H_
