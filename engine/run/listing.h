// The games of a database, without writing any cheat file.
#ifndef TARN2LUMORA_ENGINE_RUN_LISTING_H_
#define TARN2LUMORA_ENGINE_RUN_LISTING_H_

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tarn2lumora/conversion.h"

namespace tarn2lumora {

// Tells `observer` of the games of a plain database that match
// `game_patterns` (all when empty; see ConversionRequest), in index order,
// with the same warnings as a conversion; games whose name cannot be read
// are left out, with a warning. The patterns choose the games that a
// conversion takes (GameFilter::Passes). The result keeps the first
// `warnings_kept` warnings. Data that is not a database, and patterns that
// match no game (not even one whose name cannot be read), are errors that
// name `what`. When `stop` is given and becomes true (from any thread, or
// from the observer), the listing ends before its next game, with what it
// has listed so far and no error.
ListingResult ListDatabase(std::span<const std::uint8_t> data,
                           RunObserver& observer,
                           const std::vector<std::string>& game_patterns = {},
                           std::size_t warnings_kept = 100,
                           const std::string& what = "the database",
                           const std::atomic<bool>* stop = nullptr);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_LISTING_H_
