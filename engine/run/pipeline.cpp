#include "engine/run/pipeline.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/reader/database.h"
#include "engine/run/game_filter.h"
#include "engine/run/game_storer.h"
#include "engine/run/repeated_names.h"
#include "engine/run/warnings.h"
#include "engine/writer/cheat_file.h"

namespace tarn2lumora {
namespace {

// A batch closes once its text or its games reach these: small enough that
// two batches in flight add little to the peak memory, large enough that
// handing them between threads costs nothing measurable.
constexpr std::size_t kBatchText = std::size_t{1} << 20;
constexpr std::size_t kBatchGames = 512;
// Databases from this size on are worth a second thread.
constexpr std::size_t kOverlapFrom = std::size_t{4} << 20;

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
    while (batch->writer.size() < kBatchText &&
           batch->games.size() < kBatchGames) {
      auto entry = index_.Next();
      if (!entry) {
        batch->last = true;
        return;
      }
      if (!filter_.empty() && !Passes(*entry)) continue;
      const std::size_t begin = batch->writer.size();
      const GameWalk walk =
          WalkGame(data_, zeros_, entry->record_position, batch->writer);
      const bool has_file = walk.end != GameWalk::End::kNameUnreadable;
      if (has_file) batch->writer.GameInfo(walk.name, entry->code, entry->id);
      batch->games.push_back({entry->code, entry->id, walk.item_count,
                              walk.name, WalkWarning(*entry, walk), has_file,
                              begin, batch->writer.size()});
    }
  }

  bool Passes(const IndexEntry& entry) const {
    std::string_view name;
    if (filter_.needs_names()) {
      ByteReader reader(data_, entry.record_position, &zeros_);
      const auto read = reader.ReadZeroTerminated();
      if (!read) return false;
      name = *read;
    }
    return filter_.Matches(entry.code, entry.id, name);
  }

  std::span<const std::uint8_t> data_;
  const ZeroIndex& zeros_;
  const GameFilter& filter_;
  IndexReader index_;
};

// Stores batches in index order, game by game, and tells of progress.
class BatchStorer {
 public:
  BatchStorer(GameStorer& storer, RunObserver* observer,
              const std::atomic<bool>* stop, std::uint64_t total,
              WarningSink& warnings, ConversionResult* result)
      : storer_(storer),
        observer_(observer),
        stop_(stop),
        total_(total),
        warnings_(warnings),
        result_(result) {}

  // Stores the batch's files in order. False when the run ends here: a
  // store failed, or a stop was asked for.
  bool Store(const Batch& batch) {
    const std::string_view text = batch.writer.text();
    for (const FormattedGame& game : batch.games) {
      if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) {
        result_->stopped = true;
        return false;
      }
      if (!game.warning.empty()) warnings_.Add(game.warning);
      if (game.has_file &&
          !storer_.Store(game, text.substr(game.text_begin,
                                           game.text_end - game.text_begin))) {
        return false;
      }
      ++done_;
      if (observer_ != nullptr) observer_->Progress(done_, total_);
    }
    return true;
  }

  void Warn(std::string warning) {
    if (!warning.empty()) warnings_.Add(std::move(warning));
  }

 private:
  GameStorer& storer_;
  RunObserver* observer_;
  const std::atomic<bool>* stop_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  WarningSink& warnings_;
  ConversionResult* result_;
};

const Status kOutOfMemory =
    Status::Error("cannot hold the cheat files in memory");

void ConvertInTurn(GameFormatter& formatter, BatchStorer& storer,
                   ConversionResult* result) {
  Batch batch;
  do {
    batch.Clear();
    formatter.Fill(&batch);
    if (batch.failed) {
      result->error = kOutOfMemory;
      return;
    }
    if (!storer.Store(batch)) return;
  } while (!batch.last);
  storer.Warn(formatter.EndWarning());
}

// The walk fills one batch on its own thread while this thread stores the
// other; the two take turns. A batch belongs to the walk while it is not
// full and to this thread while it is. False when no thread could be
// started; then nothing was done.
bool ConvertOverlapped(GameFormatter& formatter, BatchStorer& storer,
                       ConversionResult* result) {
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
    const Batch& batch = batches[turn];
    if (batch.failed) {
      result->error = kOutOfMemory;
      return true;
    }
    if (!storer.Store(batch)) return true;
    if (batch.last) {
      storer.Warn(formatter.EndWarning());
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
    const GameFilter filter(options.game_patterns);
    const IndexSurvey survey = SurveyIndex(data, zeros, filter);
    if (survey.games == 0 && !filter.empty()) {
      result.error = Status::Error("no game of '" + what + "' matches " +
                                   filter.Describe());
      return result;
    }
    if (observer != nullptr) observer->Progress(0, survey.games);
    GameFormatter formatter(data, zeros, filter);
    GameStorer game_storer(store, observer, options.replace, survey, warnings,
                           &result);
    BatchStorer storer(game_storer, observer, options.stop, survey.games,
                       warnings, &result);
    const bool overlapped =
        options.overlap == Overlap::kAlways ||
        (options.overlap == Overlap::kAuto && data.size() >= kOverlapFrom &&
         std::thread::hardware_concurrency() > 1);
    if (!overlapped || !ConvertOverlapped(formatter, storer, &result)) {
      ConvertInTurn(formatter, storer, &result);
    }
  } catch (const std::bad_alloc&) {
    result.error = kOutOfMemory;
  }
  result.warnings = warnings.TakeKept();
  result.warning_count = warnings.count();
  return result;
}

}  // namespace tarn2lumora
