/*
 * Stores one batch at a time: Store numbers the games that must go in order, hands the batch to a
 * helper thread by bumping batches_handed_ under mutex_, runs Write itself, waits for the helper
 * to clear helper_busy_, then reports. Both writers share next_game_ to take games, first_failure_
 * for the lowest failed index, and turn_ to take alike games one by one.
 */
#include "engine/run/batch_writers.h"

#include <algorithm>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

namespace tarn2lumora {
namespace {

// No game of the batch failed.
constexpr std::size_t kNoFailure = std::numeric_limits<std::size_t>::max();

}  // namespace

BatchWriters::BatchWriters(GameStorer& storer, RunObserver* observer,
                           const std::atomic<bool>* stop, std::uint64_t total,
                           int writers, WarningSink& warnings)
    : storer_(storer),
      observer_(observer),
      stop_(stop),
      total_(total),
      writers_(writers),
      warnings_(warnings) {}

BatchWriters::~BatchWriters() {
  // Nothing to end when no helper was started; the exit flag is set under mutex_ so the helper's
  // wait predicate cannot miss it.
  if (!helper_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    helper_exit_ = true;
  }
  changed_.notify_all();
  helper_.join();
}

void BatchWriters::StartHelper() {
  try {
    helper_ = std::thread(&BatchWriters::Helper, this);
  } catch (const std::system_error&) {
    // Later batches then do not try again, and are written by the calling thread alone.
    writers_ = 1;
  }
}

void BatchWriters::Helper() {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock,
                  [&] { return helper_exit_ || batches_handed_ != seen; });
    if (helper_exit_) return;
    seen = batches_handed_;
    lock.unlock();
    Write();
    lock.lock();
    // Cleared only after Write returns, so Store does not report on batch_ while the helper still
    // stores into it.
    helper_busy_ = false;
    changed_.notify_all();
  }
}

Status BatchWriters::Store(Batch& batch) {
  batch_ = &batch;
  std::uint32_t turns = 0;
  for (FormattedGame& game : batch.games) {
    // For games [alike, other, alike] the turns are 0, kNoTurn, 1.
    game.turn = storer_.IsAlike(game) ? turns++ : FormattedGame::kNoTurn;
  }
  next_game_.store(0, std::memory_order_relaxed);
  first_failure_.store(kNoFailure, std::memory_order_relaxed);
  {
    std::lock_guard lock(turn_mutex_);
    turn_ = 0;
  }

  // The helper starts with the first batch of two or more games.
  if (writers_ > 1 && batch.games.size() > 1 && !helper_.joinable()) {
    StartHelper();
  }
  const bool helped = helper_.joinable();
  if (helped) {
    std::lock_guard lock(mutex_);
    ++batches_handed_;
    helper_busy_ = true;
    changed_.notify_all();
  }
  Write();
  if (helped) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !helper_busy_; });
  }
  return Report(batch);
}

void BatchWriters::Write() {
  const std::size_t count = batch_->games.size();
  for (;;) {
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) return;
    const std::size_t index =
        next_game_.fetch_add(1, std::memory_order_relaxed);
    // Each writer overshoots by one on its way out, so next_game_ can end above count.
    if (index >= count) return;
    const std::uint32_t turn = batch_->games[index].turn;
    if (turn == FormattedGame::kNoTurn) {
      StoreGame(index);
      continue;
    }
    // The alike games before this one are taken already; the other writer
    // may still hold one.
    {
      std::unique_lock lock(turn_mutex_);
      turn_changed_.wait(lock, [&] { return turn_ == turn; });
    }
    StoreGame(index);
    {
      // The turn advances even when StoreGame skipped the game after a failure, so a writer
      // waiting for the next turn is never left waiting.
      std::lock_guard lock(turn_mutex_);
      turn_ = turn + 1;
    }
    turn_changed_.notify_all();
  }
}

void BatchWriters::StoreGame(std::size_t index) {
  FormattedGame& game = batch_->games[index];
  if (!game.has_file ||
      index > first_failure_.load(std::memory_order_relaxed)) {
    return;
  }
  const std::string_view file = batch_->writer.text().substr(
      game.text_begin, game.text_end - game.text_begin);
  try {
    game.stored = storer_.Store(game, file);
  } catch (const std::bad_alloc&) {
    game.stored.state = StoredFile::State::kFailed;
    game.stored.error = Status::Error("out of memory");
  }
  if (game.stored.state != StoredFile::State::kFailed) return;
  std::size_t first = first_failure_.load(std::memory_order_relaxed);
  // Lowers first_failure_ to this index unless a smaller one is there; a failed exchange reloads
  // first and tries again.
  while (index < first && !first_failure_.compare_exchange_weak(
                              first, index, std::memory_order_relaxed)) {
  }
}

Status BatchWriters::Report(const Batch& batch) {
  // With 3 games and two writers next_game_ ends at 5, so taken is 3; a stop leaves it lower, and
  // the first untaken game before any failure ends the report as stopped.
  const std::size_t taken = std::min(
      next_game_.load(std::memory_order_relaxed), batch.games.size());
  const std::size_t first_failure =
      first_failure_.load(std::memory_order_relaxed);
  Status status;
  for (std::size_t index = 0; index < batch.games.size(); ++index) {
    const FormattedGame& game = batch.games[index];
    const bool stored = game.stored.state == StoredFile::State::kStored;
    if (index > first_failure && !stored) continue;
    if (index >= taken) return Status::Stopped("the run was stopped");
    if (!game.warning.empty()) warnings_.Add(game.warning);
    if (stored) {
      if (std::string warning = CodeWarning(game.code, game.id);
          !warning.empty()) {
        warnings_.Add(std::move(warning));
      }
    }
    // The failed game's warnings are still added, but it is not reported to the storer or counted;
    // its error becomes the result.
    if (index == first_failure) {
      status = game.stored.error;
      continue;
    }
    if (stored) storer_.Report(game, game.stored);
    ++done_;
    if (observer_ != nullptr) observer_->Progress(done_, total_);
  }
  return status;
}

void BatchWriters::Warn(std::string warning) {
  if (!warning.empty()) warnings_.Add(std::move(warning));
}

}  // namespace tarn2lumora
