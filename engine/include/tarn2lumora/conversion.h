// The conversion engine's interface: a Tarn cheat database in, one Lumora
// cheat file per game out, or a listing of its games.
//
// A run reads the database with one read, has it deciphered by the external
// program when its enciphered flag is set, walks the game index in memory and
// stores each game's cheat file whole into the output folder: a file appears
// under its name only once every byte of it is written, and an existing
// entry is never written through. The run never throws and never prints;
// what it has to say reaches the caller as it happens (a RunObserver) and in
// its result. Its memory is bounded by the database, whatever the number of
// games or warnings.
//
// The headers beside this one in include/tarn2lumora/ are all that the
// front-ends can include: the build shows them no other header of the
// engine.
#ifndef TARN2LUMORA_CONVERSION_H_
#define TARN2LUMORA_CONVERSION_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarn2lumora/status.h"

namespace tarn2lumora {

class ProcessLauncher;

// `text` byte for byte, but with control bytes, DEL and the backslash as
// "\xNN": how every name from outside (a game's name, a program's words) is
// shown, so that it stays on its line and nothing of it reaches a terminal
// as a control sequence.
std::string EscapeControls(std::string_view text);

// What a listing shows of one game, and what a run wrote for it.
struct GameSummary {
  std::array<std::uint8_t, 4> code{};
  std::uint32_t id = 0;
  std::uint32_t item_count = 0;
  // The game's name, byte for byte as it stands in the database.
  std::string name;

  // The code as four characters; a byte that is not printable ASCII, and
  // the backslash, as "\xNN".
  std::string CodeText() const;
  // The identifier as eight lowercase hex digits.
  std::string IdText() const;
  // The name of the cheat file the game gets on this platform.
  std::string FileName() const;
};

// Where a game's cheat file went.
enum class Placement {
  kCht,          // under its .cht name, which was free
  kBak,          // under .cht.bak, because the .cht name was taken
  kReplacedCht,  // under .cht, the earlier .cht moved to .cht.bak (replace)
  kUnchanged,    // not written: the file at `path` held it already
};

// Told of a run's progress as it happens, on the thread that called the run.
// Every function has a default that does nothing.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // A cheat file was stored whole, or found unchanged (kUnchanged); `path`
  // is the output prefix and its name.
  virtual void FileStored(const GameSummary& game, Placement placement,
                          const std::string& path);
  // Damaged data was passed over; the text names the game or the place.
  virtual void Warning(const std::string& warning);
  // `done` of `total` games are behind the run.
  virtual void Progress(std::uint64_t done, std::uint64_t total);
  // A game of the listing, in index order.
  virtual void Listed(const GameSummary& game);
};

struct ConversionRequest {
  // The database file, used as it stands.
  std::string input_path;
  // The output folder, used as it stands: the platform's separator is always
  // appended to it. Must not be empty.
  std::string output_folder;
  // The directory that was current when the tool started; empty when it
  // could not be read. The deciphering program is looked for beside the
  // running program first, then here.
  std::string startup_dir;
  // When not empty, the deciphering program to run instead of the look-up.
  std::string decipher_program;
  // When not empty, only the games that match one of these are converted
  // or listed: a game's four-character code ("ZELD"), its code and
  // identifier as in its file name ("ZELD_00000011"), its file's name
  // ("ZELD_00000011.cht"), its whole name, or, with the wildcards "*" and
  // "?", its name in any letter case ("*sword*"). When no game matches, the
  // run or listing ends with an error saying so.
  std::vector<std::string> game_patterns;
  // When a game's .cht exists from before this run, the existing file
  // becomes .cht.bak (replacing an earlier .bak) and the new file takes the
  // .cht name; the earlier file is under one name or the other at every
  // moment. Otherwise the new file goes to .cht.bak.
  bool replace = false;
  // When the output folder does not exist but the folder it would stand in
  // does, it is made (not its parents: a mistyped path stays an error).
  bool create_output_folder = false;
  // How many warnings the result keeps; the rest are only counted.
  std::size_t warnings_kept = 100;
  // When set to true from any thread, the run stops before its next game
  // (and ends a running deciphering program); the files stored stay whole.
  const std::atomic<bool>* stop = nullptr;
};

struct ConversionResult {
  // Cheat files stored, by placement.
  std::uint64_t written_cht = 0;
  std::uint64_t written_bak = 0;
  std::uint64_t replaced_cht = 0;
  // Of written_bak: games whose file name an earlier game of this run had
  // taken already, and of those, the ones whose file replaced a .bak this
  // run had written (each with a warning).
  std::uint64_t repeated_bak = 0;
  std::uint64_t repeated_replaced = 0;
  // Games whose files held their cheat file already: nothing was written
  // for them, and the files were left as they were.
  std::uint64_t unchanged = 0;
  // The first `warnings_kept` warnings, and how many there were in all.
  std::vector<std::string> warnings;
  std::uint64_t warning_count = 0;
  // Ok unless the run ended early: an error that names the file or program
  // and the reason, or a stop (Status::IsStopped) when the run was asked to
  // stop before the index ended, wherever it was then (deciphering
  // included). Files stored before either stay, whole.
  Status error;

  // The output folder was made by this run (create_output_folder).
  bool created_output_folder = false;
  // The database was enciphered and its folder cannot be written, so its
  // deciphered copy went to a temporary file instead of beside it, removed
  // once read.
  bool deciphered_in_temporary_file = false;
  // The games of the database that the run was to convert (those that
  // game_patterns choose); those of them without a file were skipped as
  // damaged, each with a warning. 0 when the run ended before counting.
  std::uint64_t games_total = 0;
  // When the run converted games chosen one by one (OpenedDatabase::Convert
  // with some games left out), how many games the database has; else 0.
  std::uint64_t games_in_database = 0;

  std::uint64_t games_written() const {
    return written_cht + written_bak + replaced_cht;
  }
  // The run went through to the end of the index.
  bool ok() const { return error.ok(); }
  // The run was asked to stop and did; error.message() says where.
  bool stopped() const { return error.IsStopped(); }
};

// The words of a finished run for a user, the same in every front-end, e.g.
//   "wrote 3 games into 'o' (0 warnings)"
//   "wrote 3 games into 'o': 3 updated (the earlier files are now .cht.bak)
//    (0 warnings)"
//   "wrote 3 games into 'o': 3 as .cht.bak, because the .cht files exist
//    (use --replace to update them) (0 warnings)"
//   "wrote 199 of 300 games into 'o' (101 skipped: damaged; see warnings)"
//   "wrote 12 of 3,000 games into 'o' (0 warnings)" (12 games chosen)
//   "4000 games in 'o': 12 updated (the earlier files are now .cht.bak),
//    3988 unchanged (0 warnings)"
// or, for a stopped run, "stopped after 2 games written into 'o' (0
// warnings)"; each followed by "; deciphered into a temporary file, ..."
// when the deciphered copy could not go beside the database.
// Says nothing of an error; the caller shows that. `update_hint` is how
// this front-end asks for an update in place, a phrase that "them" or
// "it" completes ("use --replace to update"), or empty where it has no
// way to.
std::string DescribeRun(const ConversionResult& result,
                        const std::string& output_folder,
                        const std::string& update_hint = "");

// What a run that ended in an error wrote, as the start of a sentence
// that each front-end ends in its own words: "3 games were written", "1
// game was written"; empty when it wrote none.
std::string DescribeWrittenBeforeError(const ConversionResult& result);

// Runs a conversion. `launcher` starts the deciphering program when the
// database is enciphered. `observer`, when given, hears of every file and
// warning as it comes.
ConversionResult RunConversion(const ConversionRequest& request,
                               ProcessLauncher& launcher,
                               RunObserver* observer = nullptr);

struct ListingResult {
  std::uint64_t games = 0;
  std::vector<std::string> warnings;
  std::uint64_t warning_count = 0;
  Status error;

  bool ok() const { return error.ok(); }
};

// Lists the games of the database at request.input_path to
// observer->Listed, in index order, without writing any cheat file; games
// whose name cannot be read are left out, with a warning. An enciphered
// database is deciphered as for a run (which leaves its ".out" beside it,
// or, when its folder cannot be written, uses a temporary file and
// removes it).
// When request.stop becomes true (from any thread, or from the observer),
// the listing ends before its next game, with no error.
ListingResult ListGames(const ConversionRequest& request,
                        ProcessLauncher& launcher, RunObserver& observer);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_CONVERSION_H_
