/*
 * Shows a conversion's warnings and progress on an output stream, with a style chosen from whether
 * standard error is a terminal and what TERM says. ProgressReporter receives Warning, FileStored
 * and Progress as a RunObserver, keeps the latest counts and throttles drawing by the clock; Draw
 * writes a redrawn or a plain line, and Clear erases a redrawn one. A file-wide atomic flag
 * records whether a redrawn line stands on std::cerr, so ClearProgressLineOnSignal can erase it
 * with one raw write.
 */
#include "progress.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "options.h"

namespace tarn2lumora::cli {
namespace {

// A few redraws a second: enough to show life, few enough to cost nothing.
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
// A plain line each second at most: a log, not an animation.
constexpr auto kPlainLineEvery = std::chrono::seconds(1);

// Back to the line's start, and erase to its end.
constexpr char kClearLine[] = "\r\x1b[K";

// Set while a redrawn line stands on standard error.
std::atomic<bool> line_on_standard_error{false};

std::string Duration(double seconds) {
  // Rounds to the nearest second before choosing the unit: 59.6 s shows as "1 min 0 s", and 3725 s
  // as "1 h 2 min".
  const auto whole = static_cast<unsigned long long>(seconds + 0.5);
  char text[48];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%llu s", whole);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%llu min %llu s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%llu h %llu min", whole / 3600,
                  whole % 3600 / 60);
  }
  return text;
}

}  // namespace

ProgressStyle StandardErrorProgressStyle(bool quiet) {
  if (quiet) return ProgressStyle::kNone;
#ifdef _WIN32
  // On Windows any console gets the redrawn line; TERM is not consulted.
  if (_isatty(_fileno(stderr)) == 0) return ProgressStyle::kNone;
  return ProgressStyle::kRedrawn;
#else
  if (::isatty(STDERR_FILENO) != 1) return ProgressStyle::kNone;
  const char* term = std::getenv("TERM");
  // An unset, empty or "dumb" TERM means no control sequences, hence plain lines.
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    return ProgressStyle::kPlainLines;
  }
  return ProgressStyle::kRedrawn;
#endif
}

std::size_t StandardErrorColumns() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
    return 0;
  }
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  // The width of the visible window, not of the buffer, which may be wider.
  return columns > 0 ? static_cast<std::size_t>(columns) : 0;
#else
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
#endif
}

void ClearProgressLineOnSignal() {
  if (!line_on_standard_error.load()) return;
#ifdef _WIN32
  DWORD written = 0;
  // Writes straight to the handle with no stream, as the header promises for a signal handler.
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), kClearLine, sizeof kClearLine - 1,
            &written, nullptr);
#else
  // Nothing to do when it fails: the program is ending.
  [[maybe_unused]] const ssize_t written =
      ::write(STDERR_FILENO, kClearLine, sizeof kClearLine - 1);
#endif
}

ProgressReporter::ProgressReporter(std::ostream& err, bool quiet,
                                   ProgressStyle style,
                                   std::function<std::size_t()> columns)
    : err_(err),
      quiet_(quiet),
      style_(style),
      columns_(std::move(columns)),
      start_(Clock::now()),
      last_draw_(start_) {}

ProgressReporter::~ProgressReporter() { Clear(); }

std::string ProgressReporter::Line(std::uint64_t done, std::uint64_t total,
                                   double seconds, std::size_t columns,
                                   std::uint64_t unchanged) {
  const unsigned percent =
      total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
  char counts[96];
  std::snprintf(counts, sizeof counts, "%s: %llu of %llu games (%u%%)",
                kProgram, static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total), percent);
  std::string line = counts;
  if (unchanged != 0) line += ", " + std::to_string(unchanged) + " unchanged";
  if (seconds >= static_cast<double>(kRateAfter.count()) && done != 0) {
    // Example: 1200 games in 3 s is 400 games/s, and the 2800 left at that rate give "7 s left".
    const double rate = static_cast<double>(done) / seconds;
    char rate_text[48];
    std::snprintf(rate_text, sizeof rate_text, ", %.0f games/s", rate);
    line += rate_text;
    if (done < total) {
      line += ", " + Duration(static_cast<double>(total - done) / rate) + " left";
    }
  }
  // The text is ASCII: a byte is a column.
  if (columns != 0 && line.size() > columns - 1) line.resize(columns - 1);
  return line;
}

void ProgressReporter::Warning(const std::string& warning) {
  if (quiet_) return;
  const bool was_shown = shown_;
  Clear();
  err_ << kProgram << ": warning: " << warning << '\n';
  // A plain line is not repeated after a warning; the next Progress call writes one when it is
  // due.
  if (was_shown && style_ == ProgressStyle::kRedrawn) Draw();
}

void ProgressReporter::FileStored(const GameSummary&, Placement placement,
                                  const std::string&) {
  if (placement == Placement::kUnchanged) ++unchanged_;
}

void ProgressReporter::Progress(std::uint64_t done, std::uint64_t total) {
  done_ = done;
  total_ = total;
  if (style_ == ProgressStyle::kNone) return;
  const Clock::time_point now = Clock::now();
  const auto every =
      style_ == ProgressStyle::kRedrawn
          ? std::chrono::duration_cast<Clock::duration>(kRedrawEvery)
          : std::chrono::duration_cast<Clock::duration>(kPlainLineEvery);
  // The first call comes as the run starts: the progress appears at once.
  if (drawn_once_ && now - last_draw_ < every) return;
  last_draw_ = now;
  Draw();
}

void ProgressReporter::Finish() { Clear(); }

void ProgressReporter::Draw() {
  const double seconds =
      std::chrono::duration<double>(Clock::now() - start_).count();
  drawn_once_ = true;
  if (style_ == ProgressStyle::kPlainLines) {
    // Plain lines leave shown_ false: a finished line needs no clearing, so Clear and the signal
    // handler leave it.
    err_ << Line(done_, total_, seconds, 0, unchanged_) << '\n' << std::flush;
    return;
  }
  // Marked before it is written, and written in one piece: a signal that
  // comes meanwhile clears whatever part of it stands.
  if (&err_ == &std::cerr) line_on_standard_error.store(true);
  shown_ = true;
  // The line is built into one string and written by a single insertion, then flushed so that it
  // appears at once.
  err_ << ('\r' + Line(done_, total_, seconds, columns_(), unchanged_) + "\x1b[K")
       << std::flush;
}

void ProgressReporter::Clear() {
  if (!shown_) return;
  err_ << kClearLine << std::flush;
  shown_ = false;
  // The flag concerns std::cerr alone; a reporter on another stream leaves it untouched.
  if (&err_ == &std::cerr) line_on_standard_error.store(false);
}

}  // namespace tarn2lumora::cli
