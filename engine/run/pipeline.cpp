#include "engine/run/pipeline.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/lumora/cheat_file_writer.h"
#include "engine/run/batch_writers.h"
#include "engine/run/game_filter.h"
#include "engine/run/game_storer.h"
#include "engine/run/repeated_names.h"
#include "engine/run/warnings.h"
#include "engine/tarn/database.h"

namespace tarn2lumora {
namespace {

// A batch closes once its text or its games reach these: small enough that
// two batches in flight add little to the peak memory, large enough that
// handing them between threads costs nothing measurable.
constexpr std::size_t kBatchText = std::size_t{1} << 20;
constexpr std::size_t kBatchGames = 512;
// The first batch closes at this many games, and each next one may hold
// twice as many as the one before, up to the above: the writers start as
// soon as a few files are ready rather than after a whole batch.
constexpr std::size_t kFirstBatchGames = 16;
// Databases from this size on are worth a second thread.
constexpr std::size_t kOverlapFrom = std::size_t{4} << 20;

// Walks the game index and formats the games, batch by batch.
class GameFormatter {
 public:
  GameFormatter(std::span<const std::uint8_t> data, const ZeroIndex& zeros,
                const GameFilter& filter)
      : data_(data), zeros_(zeros), filter_(filter), index_(data) {}

  // Formats the next games into the empty `batch` until it is full or the
  // index ends (then batch->last is set). Out of memory sets batch->failed.
  void Fill(Batch* batch) noexcept {
    try {
      FillOrThrow(batch);
    } catch (const std::bad_alloc&) {
      batch->failed = true;
    }
  }

  // Once the index has ended: the warning for an index that ran past the
  // data, or empty.
  std::string EndWarning() const {
    return index_.truncated() ? IndexTruncatedWarning(index_) : std::string();
  }

 private:
  void FillOrThrow(Batch* batch) {
    batch->writer.SetSource(data_);
    // Room for a full batch and a game past it, made once for the run; for
    // a small database less, as its files seldom come to more than a few
    // times its size.
    batch->writer.Reserve(std::min(2 * kBatchText, 4 * data_.size()));
    const std::size_t games = batch_games_;
    batch_games_ = std::min(2 * batch_games_, kBatchGames);
    while (batch->writer.size() < kBatchText && batch->games.size() < games) {
      auto entry = index_.Next();
      if (!entry) {
        batch->last = true;
        return;
      }
      if (!filter_.empty() && !filter_.Passes(data_, zeros_, *entry)) continue;
      const std::size_t begin = batch->writer.size();
      const GameWalk walk =
          WalkGame(data_, zeros_, entry->record_position, batch->writer);
      const bool has_file = walk.end != GameWalk::End::kNameUnreadable;
      if (has_file) batch->writer.GameInfo(walk.name, entry->code, entry->id);
      FormattedGame& game = batch->games.emplace_back();
      game.code = entry->code;
      game.id = entry->id;
      game.item_count = walk.item_count;
      game.name = walk.name;
      game.warning = WalkWarning(*entry, walk);
      game.has_file = has_file;
      game.text_begin = begin;
      game.text_end = batch->writer.size();
    }
  }

  std::span<const std::uint8_t> data_;
  const ZeroIndex& zeros_;
  const GameFilter& filter_;
  IndexReader index_;
  std::size_t batch_games_ = kFirstBatchGames;  // that the next batch may hold
};

const Status kOutOfMemory =
    Status::Error("cannot hold the cheat files in memory");

Status ConvertInTurn(GameFormatter& formatter, BatchWriters& writers) {
  Batch batch;
  do {
    batch.Clear();
    formatter.Fill(&batch);
    if (batch.failed) return kOutOfMemory;
    Status status = writers.Store(batch);
    if (!status.ok()) return status;
  } while (!batch.last);
  writers.Warn(formatter.EndWarning());
  return Status::Ok();
}

// The walk fills one batch on its own thread while this thread stores the
// other; the two take turns. A batch belongs to the walk while it is not
// full and to this thread while it is. False when no thread could be
// started; then nothing was done. Otherwise sets `*status` to how the run
// ended.
bool ConvertOverlapped(GameFormatter& formatter, BatchWriters& writers,
                       Status* status) {
  Batch batches[2];
  bool full[2] = {false, false};
  bool stop = false;  // this thread needs no more batches
  std::mutex mutex;
  std::condition_variable changed;

  std::thread walk;
  try {
    walk = std::thread([&] {
      for (int turn = 0;; turn ^= 1) {
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return stop || !full[turn]; });
          if (stop) return;
        }
        Batch& batch = batches[turn];
        batch.Clear();
        formatter.Fill(&batch);
        std::lock_guard lock(mutex);
        full[turn] = true;
        changed.notify_all();
        if (batch.failed || batch.last) return;
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  // Ends the walk however this thread leaves.
  struct Joiner {
    std::thread& walk;
    std::mutex& mutex;
    bool& stop;
    std::condition_variable& changed;
    ~Joiner() {
      {
        std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
      }
      walk.join();
    }
  } joiner{walk, mutex, stop, changed};

  for (int turn = 0;; turn ^= 1) {
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return full[turn]; });
    }
    Batch& batch = batches[turn];
    if (batch.failed) {
      *status = kOutOfMemory;
      return true;
    }
    *status = writers.Store(batch);
    if (!status->ok()) return true;
    if (batch.last) {
      writers.Warn(formatter.EndWarning());
      return true;
    }
    std::lock_guard lock(mutex);
    full[turn] = false;
    changed.notify_all();
  }
}

}  // namespace

ConversionResult ConvertDatabase(std::span<const std::uint8_t> data,
                                 CheatFileStore& store, RunObserver* observer,
                                 const PipelineOptions& options,
                                 const std::string& what) {
  ConversionResult result;
  WarningSink warnings(observer, options.warnings_kept);
  try {
    result.error = CheckDatabase(data, what);
    if (!result.error.ok()) return result;
    const ZeroIndex zeros(data);
    const GameFilter filter(options.game_patterns, options.chosen_entries);
    const IndexSurvey survey =
        SurveyIndex(data, zeros, filter, store.FoldsCase());
    if (survey.games == 0 && !filter.empty()) {
      result.error = Status::Error(
          filter.has_patterns()
              ? NoGameMatchesMessage(filter, data, zeros, what)
              : "no game of '" + what + "' is chosen");
      return result;
    }
    result.games_total = survey.games;
    if (observer != nullptr) observer->Progress(0, survey.games);
    GameFormatter formatter(data, zeros, filter);
    GameStorer game_storer(store, observer, options.replace, survey,
                           warnings);
    BatchWriters writers(game_storer, observer, options.stop, survey.games,
                         options.writers, warnings);
    const bool overlapped =
        options.overlap == Overlap::kAlways ||
        (options.overlap == Overlap::kAuto && data.size() >= kOverlapFrom &&
         std::thread::hardware_concurrency() > 1);
    try {
      if (!overlapped ||
          !ConvertOverlapped(formatter, writers, &result.error)) {
        result.error = ConvertInTurn(formatter, writers);
      }
    } catch (const std::bad_alloc&) {
      // The files told of so far are counted below all the same.
      result.error = kOutOfMemory;
    }
    const StoredCounts& counts = game_storer.counts();
    result.written_cht = counts.written_cht;
    result.written_bak = counts.written_bak;
    result.replaced_cht = counts.replaced_cht;
    result.repeated_bak = counts.repeated_bak;
    result.repeated_replaced = counts.repeated_replaced;
    result.unchanged = counts.unchanged;
    for (const std::string& warning : store.Finish()) warnings.Add(warning);
  } catch (const std::bad_alloc&) {
    result.error = kOutOfMemory;
  }
  result.warnings = warnings.TakeKept();
  result.warning_count = warnings.count();
  return result;
}

}  // namespace tarn2lumora
