/*
 * Lists the games of a plain database that pass a game filter, telling the observer of each in
 * index order and writing no file. A walk with IgnoreItems reads each game's record only for its
 * name and item count. Warnings go to a sink made with the observer, and the first of them are
 * kept for the result.
 */
#include "engine/run/listing.h"

#include <new>

#include "engine/run/game_filter.h"
#include "engine/run/warnings.h"
#include "engine/tarn/database.h"

namespace tarn2lumora {
namespace {

// Visits each item and keeps nothing, as the listing needs only what the walk returns.
class IgnoreItems : public ItemVisitor {
 public:
  void Folder(std::string_view) override {}
  void Cheat(std::string_view, std::span<const std::uint8_t>, bool) override {}
};

}  // namespace

ListingResult ListDatabase(std::span<const std::uint8_t> data,
                           RunObserver& observer,
                           const std::vector<std::string>& game_patterns,
                           std::size_t warnings_kept,
                           const std::string& what,
                           const std::atomic<bool>* stop) {
  ListingResult result;
  try {
    result.error = CheckDatabase(data, what);
    if (!result.error.ok()) return result;
    WarningSink warnings(&observer, warnings_kept);
    const GameFilter filter(game_patterns);
    IgnoreItems ignore;
    const ZeroIndex zeros(data);
    IndexReader index(data);
    GameSummary game;
    // Games the filter passed, listed or, when their name cannot be read,
    // only warned of: such a game matched, as it does for a conversion.
    std::uint64_t matched = 0;
    const auto stopped = [stop] {
      return stop != nullptr && stop->load(std::memory_order_relaxed);
    };
    // Stop is looked at before each entry, so a stop set by the observer inside Listed ends the
    // loop at its next turn.
    while (!stopped()) {
      const auto entry = index.Next();
      if (!entry) break;
      if (!filter.Passes(data, zeros, *entry)) continue;
      ++matched;
      const GameWalk walk =
          WalkGame(data, zeros, entry->record_position, ignore);
      std::string warning = WalkWarning(*entry, walk);
      if (!warning.empty()) warnings.Add(std::move(warning));
      if (walk.end == GameWalk::End::kNameUnreadable) continue;
      game.code = entry->code;
      game.id = entry->id;
      game.item_count = walk.item_count;
      game.name.assign(walk.name);
      observer.Listed(game);
      ++result.games;
    }
    // A stopped listing returns before the truncated-index warning and the no-match error, so
    // neither is given; the games listed so far stay counted.
    if (stopped()) {
      result.warnings = warnings.TakeKept();
      result.warning_count = warnings.count();
      return result;
    }
    if (index.truncated()) warnings.Add(IndexTruncatedWarning(index));
    // matched counts unreadable games too, so a filter that caught only such a game is no error;
    // an empty filter is never one.
    if (matched == 0 && !filter.empty()) {
      result.error = Status::Error(
          NoGameMatchesMessage(filter, data, zeros, what));
    }
    result.warnings = warnings.TakeKept();
    result.warning_count = warnings.count();
  } catch (const std::bad_alloc&) {
    result.error = Status::Error("cannot list the games: out of memory");
  }
  return result;
}

}  // namespace tarn2lumora
