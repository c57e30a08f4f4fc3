#include "cli/progress.h"

#include <unistd.h>

#include <cstdio>

#include "cli/options.h"

namespace tarn2lumora::cli {
namespace {

// A few redraws a second: enough to show life, few enough to cost nothing.
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

ProgressReporter::ProgressReporter(std::ostream& err, bool quiet,
                                   bool show_progress)
    : err_(err),
      quiet_(quiet),
      show_progress_(show_progress),
      start_(Clock::now()),
      last_draw_(start_) {}

std::string ProgressReporter::Line(std::uint64_t done, std::uint64_t total,
                                   double seconds) {
  char line[128];
  const unsigned percent =
      total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  std::snprintf(line, sizeof line, "%s: %llu of %llu games (%u%%), %.0f games/s",
                kProgram, static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total), percent, rate);
  return line;
}

void ProgressReporter::Warning(const std::string& warning) {
  if (quiet_) return;
  Clear();
  err_ << kProgram << ": warning: " << warning << '\n';
  if (show_progress_) Draw(done_, total_);
}

void ProgressReporter::Progress(std::uint64_t done, std::uint64_t total) {
  done_ = done;
  total_ = total;
  if (!show_progress_) return;
  const Clock::time_point now = Clock::now();
  // The first call comes as the run starts: the line appears at once.
  if (shown_ && now - last_draw_ < kRedrawEvery) return;
  last_draw_ = now;
  Draw(done, total);
}

void ProgressReporter::Finish() { Clear(); }

void ProgressReporter::Draw(std::uint64_t done, std::uint64_t total) {
  const double seconds =
      std::chrono::duration<double>(Clock::now() - start_).count();
  err_ << '\r' << Line(done, total, seconds) << "\x1b[K" << std::flush;
  shown_ = true;
}

void ProgressReporter::Clear() {
  if (!shown_) return;
  err_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}

}  // namespace tarn2lumora::cli
