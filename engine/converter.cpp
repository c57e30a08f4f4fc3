#include "engine/converter.h"

#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "engine/cheat_file.h"
#include "engine/database.h"
#include "engine/file_io.h"

namespace tarn2lumora {
namespace {

// "game 'ABCD' (id 00002a1f)", with unprintable code bytes escaped.
std::string GameLabel(const IndexEntry& entry) {
  std::string label = "game '";
  for (std::uint8_t c : entry.code) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '\'') {
      label += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      label += escaped;
    }
  }
  char id[24];
  std::snprintf(id, sizeof id, "' (id %08x)", static_cast<unsigned>(entry.id));
  return label + id;
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(value));
  return text;
}

// What went wrong in a game's walk, or empty when nothing did.
std::string DescribeWalk(const GameWalk& walk, std::uint32_t record_position) {
  const std::string item =
      "item " + std::to_string(walk.failed_item + 1) + " of " +
      std::to_string(walk.item_count) + " at " + Hex(walk.failed_position);
  switch (walk.end) {
    case GameWalk::End::kComplete:
      return {};
    case GameWalk::End::kNameUnreadable:
      return "name at " + Hex(record_position) +
             " reaches past the end of the data; no file written";
    case GameWalk::End::kCountUnreadable:
      return "item count reaches past the end of the data; no items written";
    case GameWalk::End::kItemTruncated:
      return item +
             " reaches past the end of the data; it and the rest not written";
    case GameWalk::End::kUnknownType:
      return item + " has the unknown type " + Hex(walk.failed_type) +
             "; it and the rest not written";
  }
  return {};
}

// The warning for a game's walk, naming the game, or empty when nothing
// went wrong.
std::string WalkWarning(const IndexEntry& entry, const GameWalk& walk) {
  if (walk.end == GameWalk::End::kComplete) return {};
  return GameLabel(entry) + ": " + DescribeWalk(walk, entry.record_position);
}

std::string IndexTruncated(const IndexReader& index) {
  return "index entry at " + Hex(index.offset()) +
         " reaches past the end of the data; the index ends there";
}

Status CheckSize(std::span<const std::uint8_t> data) {
  if (data.size() >= kMinDatabaseSize) return Status::Ok();
  return Status::Error("not a cheat database: " + std::to_string(data.size()) +
                       " bytes, shorter than its header and first index "
                       "entry (" + std::to_string(kMinDatabaseSize) +
                       " bytes)");
}

class IgnoreItems : public ItemVisitor {
 public:
  void Folder(std::string_view) override {}
  void Cheat(std::string_view, std::span<const std::uint8_t>, bool) override {}
};

}  // namespace

Status FolderStore::StoreNew(const std::string& name, std::string_view bytes,
                             bool* taken) {
  return WriteNewFile(prefix_ + name, bytes, taken);
}

Status FolderStore::Store(const std::string& name, std::string_view bytes) {
  return WriteWholeFile(prefix_ + name, bytes);
}

Status MemoryStore::Store(const std::string& name, std::string_view bytes) {
  if (bytes.size() > capacity_ - stored_) {
    return Status::Error("cannot write '" + name + "': the store is full");
  }
  stored_ += bytes.size();
  files_[name].assign(bytes);
  return Status::Ok();
}

namespace {

// A batch closes once its text or its games reach these: small enough that
// two batches in flight add little to the peak memory, large enough that
// handing them between threads costs nothing measurable.
constexpr std::size_t kBatchText = std::size_t{1} << 20;
constexpr std::size_t kBatchGames = 512;
// Databases from this size on are worth a second thread.
constexpr std::size_t kOverlapFrom = std::size_t{4} << 20;

// One game as the walk leaves it.
struct FormattedGame {
  std::array<std::uint8_t, 4> code;
  std::uint32_t id;
  std::string warning;  // empty when nothing was wrong
  bool has_file;        // false when its name could not be read
  std::size_t text_begin;
  std::size_t text_end;
};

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
  explicit GameFormatter(std::span<const std::uint8_t> data)
      : data_(data), zeros_(data), index_(data) {}

  // Formats the next games into the empty `batch` until it is full or the
  // index ends (then batch->last is set).
  void Fill(Batch* batch) {
    while (batch->writer.size() < kBatchText &&
           batch->games.size() < kBatchGames) {
      auto entry = index_.Next();
      if (!entry) {
        batch->last = true;
        return;
      }
      FormattedGame game{entry->code, entry->id, {}, true,
                         batch->writer.size(), 0};
      const GameWalk walk =
          WalkGame(data_, zeros_, entry->record_position, batch->writer);
      game.warning = WalkWarning(*entry, walk);
      if (walk.end == GameWalk::End::kNameUnreadable) {
        game.has_file = false;
      } else {
        batch->writer.GameInfo(walk.name, entry->code, entry->id);
      }
      game.text_end = batch->writer.size();
      batch->games.push_back(std::move(game));
    }
  }

  // Once the index has ended: the warning for an index that ran past the
  // data, or empty.
  std::string EndWarning() const {
    return index_.truncated() ? IndexTruncated(index_) : std::string();
  }

 private:
  std::span<const std::uint8_t> data_;
  ZeroIndex zeros_;
  IndexReader index_;
};

// Stores the batch's files in order, each under its .cht name or, when that
// is taken, its .bak name. False when a store failed; result->error says why.
bool StoreBatch(const Batch& batch, CheatFileStore& store,
                ConversionResult* result) {
  const std::string_view text = batch.writer.text();
  for (const FormattedGame& game : batch.games) {
    if (!game.warning.empty()) result->warnings.push_back(game.warning);
    if (!game.has_file) continue;
    const std::string_view file =
        text.substr(game.text_begin, game.text_end - game.text_begin);
    std::string name = CheatFileName(game.code, game.id);
    bool taken = false;
    Status stored = store.StoreNew(name, file, &taken);
    if (taken) {
      name += ".bak";
      stored = store.Store(name, file);
    }
    if (!stored.ok()) {
      result->error = std::move(stored);
      return false;
    }
    ++result->games_written;
    result->files_written.push_back(store.PathOf(name));
  }
  return true;
}

void ConvertInTurn(GameFormatter& formatter, CheatFileStore& store,
                   ConversionResult* result) {
  Batch batch;
  do {
    batch.Clear();
    formatter.Fill(&batch);
    if (!StoreBatch(batch, store, result)) return;
  } while (!batch.last);
  std::string end = formatter.EndWarning();
  if (!end.empty()) result->warnings.push_back(std::move(end));
}

// The walk fills one batch on its own thread while this thread stores the
// other; the two take turns. A batch belongs to the walk while it is not
// full and to this thread while it is.
void ConvertOverlapped(GameFormatter& formatter, CheatFileStore& store,
                       ConversionResult* result) {
  Batch batches[2];
  bool full[2] = {false, false};
  bool stop = false;  // this thread needs no more batches
  std::mutex mutex;
  std::condition_variable changed;

  std::thread walk([&] {
    for (int turn = 0;; turn ^= 1) {
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || !full[turn]; });
        if (stop) return;
      }
      Batch& batch = batches[turn];
      batch.Clear();
      try {
        formatter.Fill(&batch);
      } catch (const std::bad_alloc&) {
        batch.failed = true;
      }
      std::lock_guard lock(mutex);
      full[turn] = true;
      changed.notify_all();
      if (batch.failed || batch.last) return;
    }
  });
  // Ends the walk however this thread leaves, exceptions included.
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
      result->error = Status::Error("cannot hold the cheat files in memory");
      return;
    }
    if (!StoreBatch(batch, store, result)) return;
    if (batch.last) {
      std::string end = formatter.EndWarning();
      if (!end.empty()) result->warnings.push_back(std::move(end));
      return;
    }
    std::lock_guard lock(mutex);
    full[turn] = false;
    changed.notify_all();
  }
}

}  // namespace

ConversionResult ConvertDatabase(std::span<const std::uint8_t> data,
                                 CheatFileStore& store, Overlap overlap) {
  ConversionResult result;
  result.error = CheckSize(data);
  if (!result.error.ok()) return result;
  GameFormatter formatter(data);
  const bool overlapped =
      overlap == Overlap::kAlways ||
      (overlap == Overlap::kAuto && data.size() >= kOverlapFrom &&
       std::thread::hardware_concurrency() > 1);
  if (overlapped) {
    ConvertOverlapped(formatter, store, &result);
  } else {
    ConvertInTurn(formatter, store, &result);
  }
  return result;
}

ListingResult ListDatabase(std::span<const std::uint8_t> data) {
  ListingResult result;
  result.error = CheckSize(data);
  if (!result.error.ok()) return result;
  IgnoreItems ignore;
  const ZeroIndex zeros(data);
  IndexReader index(data);
  while (auto entry = index.Next()) {
    const GameWalk walk = WalkGame(data, zeros, entry->record_position, ignore);
    std::string warning = WalkWarning(*entry, walk);
    if (!warning.empty()) result.warnings.push_back(std::move(warning));
    if (walk.end == GameWalk::End::kNameUnreadable) continue;
    result.games.push_back(
        {entry->code, entry->id, walk.item_count, std::string(walk.name)});
  }
  if (index.truncated()) result.warnings.push_back(IndexTruncated(index));
  return result;
}

}  // namespace tarn2lumora
