// A RunObserver that writes down everything it is told, for tests that check
// what a run or a listing reported and in which order.
#ifndef TARN2LUMORA_TESTS_SUPPORT_RECORDING_OBSERVER_H_
#define TARN2LUMORA_TESTS_SUPPORT_RECORDING_OBSERVER_H_

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tarn2lumora/conversion.h"

namespace tarn2lumora {

// Names the placement in test failure messages.
inline void PrintTo(Placement placement, std::ostream* out) {
  switch (placement) {
    case Placement::kCht: *out << "kCht"; return;
    case Placement::kBak: *out << "kBak"; return;
    case Placement::kReplacedCht: *out << "kReplacedCht"; return;
    case Placement::kUnchanged: *out << "kUnchanged"; return;
  }
  *out << "Placement(" << static_cast<int>(placement) << ")";
}

namespace testing {

class RecordingObserver : public RunObserver {
 public:
  struct Stored {
    GameSummary game;
    Placement placement;
    std::string path;
  };

  void FileStored(const GameSummary& game, Placement placement,
                  const std::string& path) override {
    Note();
    stored.push_back({game, placement, path});
    if (after_file_stored) after_file_stored();
  }
  void Warning(const std::string& warning) override {
    Note();
    warnings.push_back(warning);
  }
  void Progress(std::uint64_t done, std::uint64_t total) override {
    Note();
    progress.emplace_back(done, total);
  }
  void Listed(const GameSummary& game) override {
    Note();
    listed.push_back(game);
  }

  // Forgets everything heard, for the next run.
  void Clear() {
    stored.clear();
    warnings.clear();
    progress.clear();
    listed.clear();
    calls_off_thread = 0;
  }

  // The stored files' paths, in the order they were told.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const Stored& file : stored) paths.push_back(file.path);
    return paths;
  }
  // Each stored file's path with its placement, in the order told.
  std::vector<std::pair<std::string, Placement>> Placements() const {
    std::vector<std::pair<std::string, Placement>> placements;
    for (const Stored& file : stored) placements.emplace_back(file.path, file.placement);
    return placements;
  }

  std::vector<Stored> stored;
  std::vector<std::string> warnings;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  std::vector<GameSummary> listed;
  // Calls that came from a thread other than the one that made the observer.
  int calls_off_thread = 0;
  // When set, called after each stored file has been written down.
  std::function<void()> after_file_stored;

 private:
  void Note() {
    if (std::this_thread::get_id() != thread_) ++calls_off_thread;
  }

  std::thread::id thread_ = std::this_thread::get_id();
};

}  // namespace testing
}  // namespace tarn2lumora

#endif  // TARN2LUMORA_TESTS_SUPPORT_RECORDING_OBSERVER_H_
