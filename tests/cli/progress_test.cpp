/*
 * Tests the progress report: the static Line function builds one status line from the counts, the
 * elapsed seconds and the terminal width. ProgressReporter writes those lines, and warnings, to a
 * stream in one of three styles. The redrawn style rewrites a single line with a carriage return
 * and erase-to-end-of-line, and clears it around each warning. The plain style prints ordinary
 * lines, while the none style prints only warnings. When the quiet flag is set, warnings are
 * dropped as well.
 */
#include "cli/progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tarn2lumora::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Worked cases: 1000 done in 2 s is 500 games/s, and 3000 left takes 6 s. 99000 left at 100/s is
// 990 s, shown as 16 min 30 s. 999900 left at 10/s is 99990 s, shown as 27 h 46 min without
// seconds. No rate is shown before 2 s or with none done. Percentages round down, and 0 of 0 shows
// 100%. Zero columns means no cut; otherwise the line keeps columns minus one characters, so 30
// columns keep 29.
TEST(ProgressLineTest, CountsThenRateAndTimeLeftCutToTheTerminal) {
  const struct {
    const char* name;
    std::uint64_t done;
    std::uint64_t total;
    double seconds;
    std::size_t columns;
    std::string line;
    std::uint64_t unchanged = 0;
  } cases[] = {
      {"at the start", 0, 4000, 0, 0, "tarn2lumora: 0 of 4000 games (0%)"},
      {"too early for a rate", 1000, 4000, 1.9, 0, "tarn2lumora: 1000 of 4000 games (25%)"},
      {"seconds left", 1000, 4000, 2, 0,
       "tarn2lumora: 1000 of 4000 games (25%), 500 games/s, 6 s left"},
      {"minutes left", 1000, 100000, 10, 0,
       "tarn2lumora: 1000 of 100000 games (1%), 100 games/s, 16 min 30 s left"},
      {"hours left", 100, 1000000, 10, 0,
       "tarn2lumora: 100 of 1000000 games (0%), 10 games/s, 27 h 46 min left"},
      {"nothing left", 4000, 4000, 8, 0, "tarn2lumora: 4000 of 4000 games (100%), 500 games/s"},
      {"none done yet", 0, 4000, 3, 0, "tarn2lumora: 0 of 4000 games (0%)"},
      {"no games", 0, 0, 0, 0, "tarn2lumora: 0 of 0 games (100%)"},
      {"cut short of the last column", 1000, 4000, 2, 30, "tarn2lumora: 1000 of 4000 gam"},
      {"wide enough", 1000, 4000, 1, 80, "tarn2lumora: 1000 of 4000 games (25%)"},
      {"one column", 1, 4, 1, 1, ""},
      {"some unchanged", 1200, 4000, 1, 0,
       "tarn2lumora: 1200 of 4000 games (30%), 1188 unchanged", 1188},
      {"some unchanged, with a rate", 1000, 4000, 2, 0,
       "tarn2lumora: 1000 of 4000 games (25%), 990 unchanged, 500 games/s, 6 s left", 990},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressReporter::Line(c.done, c.total, c.seconds, c.columns, c.unchanged), c.line)
        << c.name;
  }
}

TEST(ProgressReporterTest, RedrawnLineMakesWayForWarningsAndIsClearedAtTheEnd) {
  std::ostringstream err;
  // The width function returns 80, wide enough that nothing is cut.
  ProgressReporter reporter(err, false, ProgressStyle::kRedrawn, [] { return std::size_t{80}; });
  reporter.Progress(0, 3);
  reporter.Warning("game 'AAAA' is damaged");
  reporter.Finish();
  // Each progress draw is a carriage return, the text and an erase. A warning first clears the
  // line, prints itself with a newline and redraws the last progress line, and Finish clears it.
  EXPECT_EQ(err.str(),
            "\rtarn2lumora: 0 of 3 games (0%)\x1b[K"
            "\r\x1b[K"
            "tarn2lumora: warning: game 'AAAA' is damaged\n"
            "\rtarn2lumora: 0 of 3 games (0%)\x1b[K"
            "\r\x1b[K");
}

TEST(ProgressReporterTest, PlainLinesComeAtMostOnceASecondWithoutControls) {
  std::ostringstream err;
  ProgressReporter reporter(err, false, ProgressStyle::kPlainLines);
  // The four calls come within one second, so only the first line is printed. No carriage returns
  // or escapes appear, no line is redrawn after the warning, and Finish adds nothing.
  for (std::uint64_t done = 0; done <= 3; ++done) reporter.Progress(done, 3);
  reporter.Warning("w");
  reporter.Finish();
  EXPECT_EQ(err.str(), "tarn2lumora: 0 of 3 games (0%)\ntarn2lumora: warning: w\n");
}

// Without a terminal, progress is silent but warnings still print; quiet drops them too.
TEST(ProgressReporterTest, NoProgressWithoutATerminalAndNoWarningsWhenQuiet) {
  std::ostringstream err;
  ProgressReporter shown(err, false, ProgressStyle::kNone);
  shown.Progress(0, 3);
  shown.Warning("w");
  shown.Finish();
  EXPECT_EQ(err.str(), "tarn2lumora: warning: w\n");

  std::ostringstream quiet_err;
  ProgressReporter quiet(quiet_err, true, ProgressStyle::kNone);
  quiet.Warning("w");
  EXPECT_THAT(quiet_err.str(), Not(HasSubstr("w")));
}

}  // namespace
}  // namespace tarn2lumora::cli
