// Packing Lumora cheat files back into one Tarn cheat database: the way
// back from the conversion (tarn2lumora/conversion.h), for cheats edited as text.
//
// Each cheat file gives one game; the games go into the database's index in
// the order the files are given, a folder's *.cht files in name order. The
// database is built in memory and stored whole under its name, or not at
// all: nothing is written when any file is faulty (unless faulty files are
// to be skipped), and an existing file is replaced only when asked. A
// cheat file is never the output, nor is a folder. The run never throws
// and never prints; what it has to say is in its result: a folder's files
// that look like cheat files but were left out, and two files of one game,
// are among its warnings.
#ifndef TARN2LUMORA_PACKING_H_
#define TARN2LUMORA_PACKING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarn2lumora/status.h"

namespace tarn2lumora {

class ProcessLauncher;

struct PackingRequest {
  // Cheat files and folders. A folder gives its files whose names end in
  // .cht (in any letter case), in byte order of their names; a file named
  // here is taken whatever its name (a .cht.bak too). On Windows, "D:" and
  // "D:sub" are taken relative to the drive's current folder, here and in
  // the two paths below.
  std::vector<std::string> inputs;
  // The database to write. Its folder must exist. Empty only for a check.
  std::string output_path;
  // When not empty, a database whose first 256 bytes become the header;
  // else the header is zero.
  std::string header_from;
  // An existing output is replaced; otherwise it is left as it is and the
  // run fails (with output_taken set).
  bool replace = false;
  // A file that cannot be read or is faulty is left out with a warning,
  // instead of ending the run.
  bool keep_going = false;
  // The database is passed through the enciphering program (tarncrypt -e)
  // and stored enciphered.
  bool encipher = false;
  // As in ConversionRequest: where the enciphering program is looked for
  // after the running program's folder, and a program to run instead.
  std::string startup_dir;
  std::string encipher_program;
  // Everything is read and reported as it would be by packing, and nothing
  // is written: the result tells what a run would pack (games, bytes of the
  // plain database) and what it would fail on.
  bool check = false;
  // How many warnings the result keeps; the rest are only counted.
  std::size_t warnings_kept = 100;
};

struct PackingResult {
  // Games in the database, and files left out (with keep_going).
  std::uint64_t games = 0;
  std::uint64_t files_skipped = 0;
  // The size of the database stored.
  std::uint64_t bytes = 0;
  // The first `warnings_kept` warnings, and how many there were. A warning
  // names the file, and the line where there is one.
  std::vector<std::string> warnings;
  std::uint64_t warning_count = 0;
  // Ok when the database was stored. Otherwise the error names the file,
  // with the line and column of a fault in a cheat file, and nothing was
  // written.
  Status error;
  // The output existed and replace was not asked for.
  bool output_taken = false;

  bool ok() const { return error.ok(); }
};

// True when `path` names a cheat file by its end (.cht or .cht.bak, in
// any letter case): a name the database is never written to.
bool IsCheatFileName(std::string_view path);
// True when `path` ends in .dat, in any letter case: a database's name.
bool IsDatabaseName(std::string_view path);

// Packs the cheat files of `request` into its output. `launcher` starts the
// enciphering program when one is asked for.
PackingResult RunPacking(const PackingRequest& request,
                         ProcessLauncher& launcher);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_PACKING_H_
