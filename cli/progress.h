// What a conversion shows on standard error while it runs: each warning as
// it comes and, on a terminal, one progress line redrawn a few times a
// second (games done of the total, and the rate), cleared before the
// summary.
#ifndef TARN2LUMORA_CLI_PROGRESS_H_
#define TARN2LUMORA_CLI_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "engine/conversion.h"

namespace tarn2lumora::cli {

// Standard error is a terminal, where a line may be redrawn.
bool StandardErrorIsTerminal();

class ProgressReporter : public RunObserver {
 public:
  ProgressReporter(std::ostream& err, bool quiet, bool show_progress);

  void Warning(const std::string& warning) override;
  void Progress(std::uint64_t done, std::uint64_t total) override;
  // Clears the progress line, if one is shown.
  void Finish();

  // The progress line's text.
  static std::string Line(std::uint64_t done, std::uint64_t total,
                          double seconds);

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(std::uint64_t done, std::uint64_t total);
  void Clear();

  std::ostream& err_;
  bool quiet_;
  bool show_progress_;
  bool shown_ = false;
  Clock::time_point start_;
  Clock::time_point last_draw_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace tarn2lumora::cli

#endif  // TARN2LUMORA_CLI_PROGRESS_H_
