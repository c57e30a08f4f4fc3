// The words of what a run or a listing has to say about the database: the
// warnings of a walk, the one size check, and where warnings go.
#ifndef TARN2LUMORA_ENGINE_RUN_WARNINGS_H_
#define TARN2LUMORA_ENGINE_RUN_WARNINGS_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/tarn/database.h"
#include "tarn2lumora/conversion.h"
#include "tarn2lumora/status.h"

namespace tarn2lumora {

// The code as four characters, with a byte that is not printable ASCII and
// the backslash as "\xNN".
std::string EscapedCode(const std::array<std::uint8_t, 4>& code);

// The warning for a game's walk, naming the game, or empty when nothing
// went wrong.
std::string WalkWarning(const IndexEntry& entry, const GameWalk& walk);

// The warning for a game whose code its cheat file cannot hold as it is,
// so that the file would not pack back to the same code: a zero byte
// before another byte (the file holds the code up to its first zero byte)
// or a line break; empty for any other code.
std::string CodeWarning(const std::array<std::uint8_t, 4>& code,
                        std::uint32_t id);

// The warning for a game whose file replaced the file (`suffix`: ".bak" or
// ".cht") that an earlier game of the same name wrote in this run.
std::string RepeatedGameWarning(const std::array<std::uint8_t, 4>& code,
                                std::uint32_t id, const char* suffix);

// The warning for an index that reaches past the end of the data.
std::string IndexTruncatedWarning(const IndexReader& index);

// The database `what` (a path) of `size` bytes is long enough to hold its
// header and first index entry.
Status CheckDatabaseSize(std::size_t size, const std::string& what);

// The data of `what` is a plain cheat database as far as can be told
// before the walk: CheckDatabaseSize, and when the index names a game, that
// first game's name lies within the data. A file of another kind that
// happens to have a zero enciphered flag is named as not a database here.
Status CheckDatabase(std::span<const std::uint8_t> data,
                     const std::string& what);

// Takes every warning of a run: tells the observer at once, keeps the first
// `kept` and counts them all.
class WarningSink {
 public:
  WarningSink(RunObserver* observer, std::size_t kept)
      : observer_(observer), kept_(kept) {}

  void Add(std::string warning);

  std::vector<std::string> TakeKept() { return std::move(warnings_); }
  std::uint64_t count() const { return count_; }

 private:
  RunObserver* observer_;
  std::size_t kept_;
  std::vector<std::string> warnings_;
  std::uint64_t count_ = 0;
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_WARNINGS_H_
