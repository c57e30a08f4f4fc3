// What both floors share (floor.cpp on Linux, floor_win32.cpp on Windows):
// reading every file of SOURCE into memory, in name order, then timing how
// long writing them all into EMPTY takes, on one thread or two (each taking
// the next file that neither has taken), and printing the seconds taken.
#ifndef TARN2LUMORA_BENCH_FLOOR_MAIN_H_
#define TARN2LUMORA_BENCH_FLOOR_MAIN_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace floor_bench {

struct File {
  // Its name in SOURCE, which it takes in EMPTY.
  std::string name;
  // EMPTY/name.
  std::filesystem::path target;
  std::string bytes;
};

struct Floor {
  // The ways the floor writes besides its plain one, for the usage line:
  // "unnamed|replace|rerun".
  const char* ways;
  // Takes the way that THREADS is followed by (empty when none is); false
  // when the floor has no such way.
  std::function<bool(const std::string& way)> choose;
  // Readies writing into `empty`; false, having said why, when it cannot.
  std::function<bool(const std::filesystem::path& empty)> open;
  // Writes `file` as the `count`th file (from 0) of `thread` (0 or 1).
  std::function<bool(const File& file, int thread, std::size_t count)> write;
  // Says why `file` could not be written.
  std::function<void(const File& file)> fail;
};

// The floor's program: `argv` is "floor SOURCE EMPTY [THREADS [WAY]]".
// Returns main's status: 0 after the seconds are printed, 1 when a file
// cannot be written, 2 for a wrong command line.
int Main(int argc, char** argv, const Floor& floor);

}  // namespace floor_bench

#endif  // TARN2LUMORA_BENCH_FLOOR_MAIN_H_
