/*
 * Checks the command line, reads every file of SOURCE into memory, has the Floor ready EMPTY, then
 * times only the writing of those files on one or two threads that share an atomic index. A failed
 * write ends its thread's loop, and Main then returns 1 instead of printing the time.
 */
#include "bench/floor_main.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace floor_bench {

int Main(int argc, char** argv, const Floor& floor) {
  // A THREADS that is not a number gives 0 here, which the check below rejects.
  const int threads = argc >= 4 ? std::atoi(argv[3]) : 1;
  const std::string way = argc == 5 ? argv[4] : "";
  // An empty WORD given as the fourth argument is refused here, so `choose` gets "" only when no
  // way was named.
  if (argc < 3 || argc > 5 || threads < 1 || threads > 2 ||
      (argc == 5 && way.empty()) || !floor.choose(way)) {
    std::fprintf(stderr, "usage: floor SOURCE EMPTY [THREADS [%s]]\n", floor.ways);
    return 2;
  }
  const std::filesystem::path empty = argv[2];
  std::vector<File> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::filesystem::path name = entry.path().filename();
    files.push_back({name.string(), empty / name,
                     std::string(std::istreambuf_iterator<char>(in), {})});
  }
  // Directory order is unspecified; sorting makes each run write the files in the same order.
  std::sort(files.begin(), files.end(),
            [](const File& a, const File& b) { return a.name < b.name; });
  if (!floor.open(empty)) return 1;

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto create = [&](int thread) {
    std::size_t count = 0;
    // fetch_add gives each index to exactly one thread, and `count` numbers only this thread's
    // files, so (thread, count) temporary names never clash.
    for (std::size_t i; (i = next.fetch_add(1)) < files.size(); ++count) {
      if (!floor.write(files[i], thread, count)) {
        floor.fail(files[i]);
        failed = true;
        return;
      }
    }
  };
  const auto start = std::chrono::steady_clock::now();
  std::thread second;
  if (threads == 2) second = std::thread(create, 1);
  create(0);
  if (second.joinable()) second.join();
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  if (failed) return 1;
  std::printf("%.6f\n", taken.count());
  return 0;
}

}  // namespace floor_bench
