// What a conversion shows on standard error while it runs: each warning as
// it comes and, on a terminal, the progress (games done of the total and,
// once the run has gone on for a while, the rate and the time left).
//
// On a terminal that can redraw a line, the progress is one line redrawn a
// few times a second, cut to the terminal's width so that it never wraps,
// and cleared before the summary, or by the signal handler when Ctrl+C or
// another signal ends the program. On a terminal that cannot (TERM=dumb)
// it is a plain line at most once a second, with no control sequences.
#ifndef TARN2LUMORA_CLI_PROGRESS_H_
#define TARN2LUMORA_CLI_PROGRESS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "tarn2lumora/conversion.h"

namespace tarn2lumora::cli {

// How the progress is shown.
enum class ProgressStyle {
  kNone,        // standard error is no terminal, or --quiet
  kRedrawn,     // one line, redrawn in place
  kPlainLines,  // a terminal without cursor control: line after line
};

// The style for standard error as it is now, given --quiet.
ProgressStyle StandardErrorProgressStyle(bool quiet);

// The width of the terminal on standard error in columns, or 0 when it
// cannot be told.
std::size_t StandardErrorColumns();

// For a signal handler that ends the program: clears the progress line if
// one is shown on standard error. Async-signal-safe.
void ClearProgressLineOnSignal();

class ProgressReporter : public RunObserver {
 public:
  // `columns` is asked before each redraw (the terminal may be resized);
  // by default StandardErrorColumns. Only a reporter writing to standard
  // error with kRedrawn marks its line for ClearProgressLineOnSignal.
  ProgressReporter(std::ostream& err, bool quiet, ProgressStyle style,
                   std::function<std::size_t()> columns = StandardErrorColumns);
  ~ProgressReporter() override;

  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  void Warning(const std::string& warning) override;
  // Counts the games found unchanged, for the progress line.
  void FileStored(const GameSummary& game, Placement placement,
                  const std::string& path) override;
  void Progress(std::uint64_t done, std::uint64_t total) override;
  // Clears the progress line, if one is shown.
  void Finish();

  // The progress text after `seconds` of a run, `unchanged` of the games
  // done having been found unchanged, e.g.
  //   "tarn2lumora: 1200 of 4000 games (30%)"
  //   "tarn2lumora: 1200 of 4000 games (30%), 400 games/s, 7 s left"
  //   "tarn2lumora: 1200 of 4000 games (30%), 1188 unchanged"
  // (rate and time left from kRateAfter on), cut to `columns` - 1
  // characters when `columns` is not 0: a line that fills the last column
  // wraps on some terminals.
  static std::string Line(std::uint64_t done, std::uint64_t total,
                          double seconds, std::size_t columns,
                          std::uint64_t unchanged = 0);

  // Shorter runs show no rate: a few games' time says little.
  static constexpr std::chrono::seconds kRateAfter{2};

 private:
  using Clock = std::chrono::steady_clock;
  void Draw();
  void Clear();

  std::ostream& err_;
  bool quiet_;
  ProgressStyle style_;
  std::function<std::size_t()> columns_;
  bool shown_ = false;
  bool drawn_once_ = false;
  Clock::time_point start_;
  Clock::time_point last_draw_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t unchanged_ = 0;
};

}  // namespace tarn2lumora::cli

#endif  // TARN2LUMORA_CLI_PROGRESS_H_
