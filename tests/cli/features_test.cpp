// End to end: choosing games, updating a folder in place, the listing for
// scripts, --strict, the summary, the options, and the progress line on a
// terminal, with the real tarn2lumora program.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/output_folder_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::DatabaseBuilder;
using testing::ListDir;
using testing::ProgramRun;
using testing::ReadFileText;
using testing::RunProgram;
using testing::ScopedTempDir;
using testing::StartedProgram;
using testing::WriteFileBytes;

// Builds the database every fixture test starts from: two games share the code ZELD (ids 0x11 and
// 0x33) and both names contain "Sword", and one MARI game has two cheats. So code, id, name and
// wildcard patterns each choose a different subset.
std::vector<std::uint8_t> ThreeGames() {
  return DatabaseBuilder()
      .Game("ZELD", 0x11, "The Legend of the Sword").Cheat("a", {1})
      .Game("MARI", 0x22, "Kart Racer").Cheat("b", {2}).Cheat("c", {3})
      .Game("ZELD", 0x33, "Sword II: the Return")
      .Build();
}

// Each test gets the base fixture's temporary folder, input path and output folder, and runs the
// real program built at TARN2LUMORA_CLI_PATH.
class CliFeaturesTest : public testing::OutputFolderFixture {
 protected:
  // Runs before every test, so each one begins with the three-game database at input(). Tests that
  // need other data overwrite that file.
  void SetUp() override { WriteFileBytes(input(), ThreeGames()); }
  // The program runs with the temporary folder as its working directory. The result carries its
  // exit code and its standard output and error as text.
  ProgramRun Run(const std::vector<std::string>& args) {
    return RunProgram(TARN2LUMORA_CLI_PATH, args, temp_.path());
  }
};

// Each case converts with its --game patterns and checks exactly which .cht files appear. It then
// lists with the same patterns and checks that the listing names the same games. An empty file
// list means nothing matched, so the run must fail with a message that ends in the case's nearest
// text.
TEST_F(CliFeaturesTest, GameChoosesByCodeByCodeAndIdByFileNameOrByNameWithWildcards) {
  const struct {
    const char* name;
    std::vector<std::string> patterns;
    std::vector<std::string> files;
    // When nothing matches: what the error says after the patterns.
    std::string nearest;
  } cases[] = {
      {"a code", {"ZELD"}, {"ZELD_00000011.cht", "ZELD_00000033.cht"}, ""},
      {"a code in lower case", {"zeld"}, {"ZELD_00000011.cht", "ZELD_00000033.cht"}, ""},
      {"a code and id", {"ZELD_00000033"}, {"ZELD_00000033.cht"}, ""},
      {"a code and id in any case", {"mari_00000022"}, {"MARI_00000022.cht"}, ""},
      {"a whole name in any case", {"kart racer"}, {"MARI_00000022.cht"}, ""},
      {"a name in any case", {"*SWORD*"}, {"ZELD_00000011.cht", "ZELD_00000033.cht"}, ""},
      {"a name with ?", {"Kart ?acer"}, {"MARI_00000022.cht"}, ""},
      {"several", {"MARI", "*return"}, {"MARI_00000022.cht", "ZELD_00000033.cht"}, ""},
      {"a cheat file's name", {"MARI_00000022.cht"}, {"MARI_00000022.cht"}, ""},
      {"part of a name needs a wildcard, and is shown it", {"Kart"}, {},
       "'Kart'; 'Kart' is part of the name of 1 game: MARI_00000022 (Kart Racer) "
       "(the pattern '*Kart*' chooses it)"},
      {"a near miss names the nearest", {"MARO"}, {},
       "'MARO'; the nearest: MARI_00000022 (Kart Racer)"},
  };
  // The output folder is emptied and recreated for each case, so files left by an earlier case
  // cannot count towards this one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_dir());
    fs::create_directory(out_dir());
    std::vector<std::string> args;
    // Each pattern becomes its own --game option, and the games chosen are the union. In the
    // "several" case, MARI chooses one game and *return chooses another, giving two files.
    for (const std::string& pattern : c.patterns) args.insert(args.end(), {"--game", pattern});
    args.insert(args.end(), {input(), out_dir()});
    const ProgramRun run = Run(args);
    // The comparison is in order, so each expected list is written in file-name order.
    EXPECT_THAT(ListDir(out_dir()), ::testing::ElementsAreArray(c.files));
    if (c.files.empty()) {
      EXPECT_EQ(run.exit_code, 1);
      // The whole message is checked up to its line end. For MARO it reads: no game of '<input>'
      // matches 'MARO'; the nearest: MARI_00000022 (Kart Racer).
      EXPECT_THAT(run.err, HasSubstr("no game of '" + input() + "' matches " + c.nearest + "\n"));
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.err;
    }

    // Drops the input and output operands and keeps the --game pairs. For example, {"--game",
    // "ZELD", in, out} becomes {"--game", "ZELD", "--list", in}.
    args.erase(args.end() - 2, args.end());
    args.insert(args.end(), {"--list", input()});
    const ProgramRun listing = Run(args);
    // A listing that matches nothing fails with exit code 1, just as a conversion does.
    EXPECT_EQ(listing.exit_code, c.files.empty() ? 1 : 0);
    std::vector<std::string> listed;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
      // Each listing line is taken to start with the 4-character code, one separator character,
      // then the 8-digit id. So a line beginning "ZELD", a separator and "00000011" becomes
      // ZELD_00000011.cht.
      listed.push_back(line.substr(0, 4) + "_" + line.substr(5, 8) + ".cht");
    }
    EXPECT_EQ(listed, c.files) << "--list uses the same choice";
  }
}

// The first run writes all three games. The database is then swapped for a renamed MARI and a new
// NEWG game, so --replace must update one file, add one, and leave the two ZELD files alone.
TEST_F(CliFeaturesTest, ReplaceUpdatesTheChtAndKeepsTheEarlierAsBak) {
  ASSERT_EQ(Run({input(), out_dir()}).exit_code, 0);
  const std::string first = ReadFileText(out("MARI_00000022.cht"));
  WriteFileBytes(input(), DatabaseBuilder()
                              .Game("MARI", 0x22, "Kart Racer DX").Cheat("new", {9})
                              .Game("NEWG", 1, "New").Build());
  const ProgramRun run = Run({"--replace", input(), out_dir()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(ReadFileText(out("MARI_00000022.cht")), HasSubstr("Name=Kart Racer DX"));
  // The .bak must hold the first run's text byte for byte, not a copy made after any change.
  EXPECT_EQ(ReadFileText(out("MARI_00000022.cht.bak")), first);
  EXPECT_THAT(ListDir(out_dir()),
              ElementsAre("MARI_00000022.cht", "MARI_00000022.cht.bak", "NEWG_00000001.cht",
                          "ZELD_00000011.cht", "ZELD_00000033.cht"));
  // The counts cover only the two games in the new database: NEWG is written fresh and MARI is
  // updated.
  EXPECT_EQ(run.out,
            "wrote 2 games into '" + out_dir() +
                "': 1 as .cht, 1 updated (the earlier file is now .cht.bak) (0 warnings)\n");
}

TEST_F(CliFeaturesTest, ReplaceNeverWritesThroughALinkAndKeepsAFolderApart) {
  const fs::path victim = temp_.path() / "victim";
  WriteFileBytes(victim, {'s', 'a', 'f', 'e'});
  // With a link at the .cht name, the link itself must be moved aside to .cht.bak, and a regular
  // file written in its place.
  fs::create_symlink(victim, out("MARI_00000022.cht"));
  // A link already at the .bak name must be replaced by the real earlier .cht, not written
  // through. So victim still reads "safe" and the .bak holds "old".
  fs::create_symlink(victim, out("ZELD_00000011.cht.bak"));
  WriteFileBytes(out("ZELD_00000011.cht"), {'o', 'l', 'd'});
  const ProgramRun run = Run({"--replace", input(), out_dir()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFileText(victim), "safe");
  EXPECT_TRUE(fs::is_symlink(out("MARI_00000022.cht.bak"))) << "the link itself is kept aside";
  EXPECT_FALSE(fs::is_symlink(out("MARI_00000022.cht")));
  EXPECT_EQ(ReadFileText(out("ZELD_00000011.cht.bak")), "old");
}

// A --replace run killed at any moment leaves, for every game, the earlier
// file under .cht or .cht.bak, and every file whole.
TEST_F(CliFeaturesTest, ReplaceInterruptedLosesNoEarlierFile) {
  // Cheat sizes run from 60 to 209 values (60 + i % 150), so the 400 files differ in length and
  // the writes take a measurable time.
  DatabaseBuilder db;
  for (std::uint32_t i = 0; i < 400; ++i) {
    db.Game("GAME", i, "game " + std::to_string(i))
        .Cheat("a", std::vector<std::uint32_t>(60 + i % 150, i));
  }
  WriteFileBytes(input(), db.Build());
  const fs::path reference = temp_.path() / "reference";
  fs::create_directory(reference);
  // A complete run into a separate folder gives both the expected content of every file and the
  // run's full duration, which sets the range of kill moments.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunProgram(TARN2LUMORA_CLI_PATH, {input(), reference.string()}, temp_.path()).exit_code,
            0);
  const auto full_time = std::chrono::steady_clock::now() - start;
  std::map<std::string, std::string> fresh;
  for (const std::string& name : ListDir(reference)) fresh[name] = ReadFileText(reference / name);

  // The fixed seed 7 makes the kill moments repeat each time the test runs.
  std::mt19937 random(7);
  for (int attempt = 0; attempt < 4; ++attempt) {
    SCOPED_TRACE(attempt);
    const fs::path folder = temp_.path() / ("run" + std::to_string(attempt));
    fs::create_directory(folder);
    for (const auto& [name, content] : fresh) {
      // Each earlier file gets its own text, ending in CRLF. That text never matches any fresh
      // content, so the checks can tell which version a name holds.
      const std::string earlier = "earlier " + name + "\r\n";
      WriteFileBytes(folder / name, std::vector<std::uint8_t>(earlier.begin(), earlier.end()));
    }
    StartedProgram run(TARN2LUMORA_CLI_PATH, {"--replace", input(), folder.string()},
                       temp_.path());
    // Sleeps between 5% and 120% of the full run time; with a full run of 200 ms that is 10 to 240
    // ms. Delays past 100% may let the run finish, which covers the completed case too.
    std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(
        full_time * std::uniform_real_distribution<>(0.05, 1.2)(random)));
    ::kill(run.pid(), SIGKILL);
    run.Wait();
    for (const auto& [name, content] : fresh) {
      const std::string earlier = "earlier " + name + "\r\n";
      const std::string cht = ReadFileText(folder / name);
      // A missing .bak reads as an empty string, which never equals the non-empty earlier text.
      const std::string bak =
          fs::exists(folder / (name + ".bak")) ? ReadFileText(folder / (name + ".bak")) : "";
      // The first check needs the earlier text under at least one of the two names. The second
      // allows the .cht only the earlier text or the complete new content, never a partly written
      // file.
      ASSERT_TRUE(cht == earlier || bak == earlier) << name << ": the earlier file is lost";
      ASSERT_TRUE(cht == earlier || cht == content) << name << ": not whole";
    }
    // Besides .cht and .cht.bak files, only names starting with .tarn2lumora- may remain after a
    // kill.
    for (const std::string& name : ListDir(folder)) {
      const bool ours = name.size() > 4 && (name.ends_with(".cht") || name.ends_with(".cht.bak"));
      EXPECT_TRUE(ours || name.starts_with(".tarn2lumora-")) << name;
    }
  }
}

TEST_F(CliFeaturesTest, JsonListingParsesBackToEachGame) {
  // The first name mixes UTF-8, quotes, a backslash and a newline. The second game's code holds a
  // slash, a control byte and 0xff, and its name holds bytes that are not UTF-8.
  WriteFileBytes(input(), DatabaseBuilder()
                              .Game("ABCD", 0x2a1f, "Caf\xc3\xa9 \"quoted\" \\ line\nbreak")
                              .Cheat("x", {1})
                              .Game(std::string("A/\x01\xff", 4), 7, "Latin-1 \xe9t\xe9")
                              .Build());
  const ProgramRun run = Run({"--list", "--json", input()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<nlohmann::json> games;
  std::istringstream lines(run.out);
  // Each output line must parse on its own as one JSON object; parse throws on bad JSON and fails
  // the test. So the newline in the name must be escaped rather than split the line.
  for (std::string line; std::getline(lines, line);) games.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0]["code"], "ABCD");
  EXPECT_EQ(games[0]["code_hex"], "41424344");
  EXPECT_EQ(games[0]["id"], "00002a1f");
  EXPECT_EQ(games[0]["items"], 1);
  EXPECT_EQ(games[0]["name"], "Caf\xc3\xa9 \"quoted\" \\ line\nbreak");
  EXPECT_EQ(games[0]["file"], "ABCD_00002a1f.cht");
  EXPECT_EQ(games[0]["file_hex"], "414243445f30303030326131662e636874");
  EXPECT_EQ(games[1]["code_hex"], "412f01ff");
  EXPECT_EQ(games[1]["name"], "Latin-1 \xc3\xa9t\xc3\xa9") << "bytes that are not UTF-8 as code points";
  EXPECT_EQ(games[1]["name_hex"], "4c6174696e2d3120e974e9");
  // The slash and the control byte in the code each become '_' in the file name, while 0xff stays
  // in it.
  EXPECT_EQ(games[1]["file"], "A__\xc3\xbf_00000007.cht");
  EXPECT_EQ(games[1]["file_hex"], "415f5fff5f30303030303030372e636874")
      << "the file name's own bytes, where \"file\" shows 0xff as U+00FF";
}

TEST_F(CliFeaturesTest, StrictTurnsWarningsIntoExitThree) {
  // Dropping the final byte of a valid database yields a file that still converts but raises
  // warnings.
  auto damaged = DatabaseBuilder().Game("ABCD", 1, "g").Cheat("c", {1}).Build();
  damaged.pop_back();
  WriteFileBytes(temp_.Join("damaged.dat"), damaged);
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {"clean database", {"--strict", input(), out_dir()}, 0},
      {"warnings", {"--strict", temp_.Join("damaged.dat"), temp_.Join("o2")}, 3},
      {"warnings without --strict", {temp_.Join("damaged.dat"), temp_.Join("o3")}, 0},
      {"quiet still counts them", {"--strict", "-q", temp_.Join("damaged.dat"), temp_.Join("o4")}, 3},
      {"listing", {"--strict", "--list", temp_.Join("damaged.dat")}, 3},
  };
  // The clean case writes into the fixture's own output folder; the others need their own folders
  // made first.
  for (const char* folder : {"o2", "o3", "o4"}) fs::create_directory(temp_.path() / folder);
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args).exit_code, c.exit_code) << c.name;
  }
}

TEST_F(CliFeaturesTest, SummarySaysWhereTheFilesWent) {
  // Three games share code ABCD and id 1, so they map to one file name. The first is written as
  // .cht, and each later one replaces this run's .cht.bak. That leaves a in .cht and c in .bak.
  WriteFileBytes(input(), DatabaseBuilder()
                              .Game("ABCD", 1, "a").Game("ABCD", 1, "b").Game("ABCD", 1, "c")
                              .Game("EFGH", 2, "e").Build());
  ProgramRun run = Run({input(), out_dir()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "wrote 4 games into '" + out_dir() +
                         "': 2 as .cht, 2 as .cht.bak, repeated in the database (1 replaced a "
                         ".bak of this run) (1 warning)\n");
  EXPECT_THAT(run.err, HasSubstr("warning: game 'ABCD' (id 00000001) repeats an earlier game"));
  EXPECT_THAT(ReadFileText(out_dir() + "/ABCD_00000001.cht"), HasSubstr("Name=a\r\n"));
  EXPECT_THAT(ReadFileText(out_dir() + "/ABCD_00000001.cht.bak"), HasSubstr("Name=c\r\n"));

  // Again: the repeated name's games are written as before; the other
  // game's .cht holds its file already.
  run = Run({input(), out_dir()});
  // On the second run the .cht already exists, so a goes to .bak and b and c each replace that
  // .bak. EFGH's file is already as it would be written, so it counts as unchanged: 1 + 2 + 1 = 4
  // games.
  EXPECT_EQ(run.out, "4 games in '" + out_dir() +
                         "': 1 as .cht.bak, because the .cht file exists (use --replace to "
                         "update it), 2 as .cht.bak, repeated in the database (2 replaced a "
                         ".bak of this run), 1 unchanged (2 warnings)\n");
}

TEST_F(CliFeaturesTest, SummaryCountsTheGamesSkippedAsDamaged) {
  std::vector<std::uint8_t> db =
      DatabaseBuilder().Game("AAAA", 1, "a").Game("BBBB", 2, "b").Game("CCCC", 3, "c").Build();
  // The second game's record lies past the end of the data: its name
  // cannot be read, and it gets no file.
  testing::StoreU32Le(db, 0x100 + 16 + 8, 0x7fffffff);
  WriteFileBytes(input(), db);
  // A damaged game is skipped with a warning, and the run still exits with 0.
  const ProgramRun run = Run({input(), out_dir()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "wrote 2 of 3 games into '" + out_dir() +
                         "' (1 skipped: damaged; see warnings)\n");
  // The warning names the skipped game by its code.
  EXPECT_THAT(run.err, HasSubstr("'BBBB'"));
}

TEST_F(CliFeaturesTest, UnknownOptionsAreNamedWithWhatWasMeant) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--vers"}, "unknown option '--vers'; did you mean '--version'?"},
      {{"--replce", "in", "out"}, "unknown option '--replce'; did you mean '--replace'?"},
      {{"-x", "in", "out"}, "unknown option '-x'"},
      {{"--json", "in", "out"}, "--json goes with --list"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = Run(c.args);
    // Usage errors exit with 2, different from a failed match (1) or --strict with warnings (3).
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr("tarn2lumora: " + c.message));
    // A bad option is reported alone, without a further complaint about missing operands.
    EXPECT_THAT(run.err, Not(HasSubstr("is required")));
  }
  EXPECT_EQ(Run({"-V"}).out, Run({"--version"}).out);
  EXPECT_EQ(Run({"-V"}).exit_code, 0);
  // A value that begins with "-" is a value.
  EXPECT_THAT(Run({"--game", "-x-", input(), out_dir()}).err, HasSubstr("matches '-x-'"));
}

// Checks that no help line is wider than 80 columns. A run with no arguments must print the same
// two usage lines on standard error, starting with the program's name.
TEST_F(CliFeaturesTest, HelpFitsEightyColumnsAndShowsTheOneUsage) {
  const ProgramRun help = Run({"--help"});
  ASSERT_EQ(help.exit_code, 0);
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
  }
  const ProgramRun wrong = Run({});
  const std::string usage = "Usage: tarn2lumora [OPTIONS] INPUT OUTDIR\n"
                            "       tarn2lumora --list [--json] [OPTIONS] INPUT\n";
  EXPECT_THAT(help.out, HasSubstr(usage));
  EXPECT_THAT(wrong.err, HasSubstr(usage));
  // The operands are explained in our words only; the usage shows which
  // are needed.
  EXPECT_THAT(help.out, HasSubstr("\n  INPUT "));
  EXPECT_THAT(help.out, Not(HasSubstr("REQUIRED")));
  std::istringstream err_lines(wrong.err);
  std::string first;
  std::getline(err_lines, first);
  EXPECT_THAT(first, ::testing::StartsWith("tarn2lumora: "));
}

// How the converter is run on a terminal.
struct TerminalRun {
  // The arguments after the program's path, which RunOnATerminal puts first.
  std::vector<std::string> args{};
  // The terminal's width in columns; 0 leaves the system's default.
  unsigned short columns = 0;
  // TERM as the program sees it; empty keeps this process's.
  std::string term{};
  // Sent to the program once the terminal has shown `signal_after`.
  int signal = 0;
  // Text to wait for before sending the signal; it is unused when the signal is 0.
  std::string signal_after{};
};

struct TerminalOutcome {
  std::string seen;  // what the terminal received
  // The raw status from waitpid, read with WIFSIGNALED and WTERMSIG.
  int wait_status = 0;
};

// Runs the converter with standard error on a terminal (a pseudo-terminal;
// standard output goes nowhere).
TerminalOutcome RunOnATerminal(const TerminalRun& run, const fs::path& cwd) {
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = run.columns;
  int master = -1;
  // The window size is passed only when columns is non-zero; rows are fixed at 24. The child's
  // standard streams become the terminal, and standard output is then sent to /dev/null, so only
  // standard error reaches master.
  const pid_t pid = forkpty(&master, nullptr, nullptr, run.columns != 0 ? &size : nullptr);
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    // _exit with a distinct code (126 if chdir fails, 127 if execv does) ends the child without
    // running the parent's exit handlers.
    if (::chdir(cwd.c_str()) != 0) _exit(126);
    if (!run.term.empty()) ::setenv("TERM", run.term.c_str(), 1);
    // execv takes non-const char pointers. The strings belong to run, which outlives the call.
    std::vector<char*> argv{const_cast<char*>(TARN2LUMORA_CLI_PATH)};
    for (const std::string& arg : run.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  TerminalOutcome outcome;
  bool signalled = run.signal == 0;
  char buffer[4096];
  // Reading stops when read returns 0 or an error, which happens once the child has closed the
  // terminal. Only then is the child reaped.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
    outcome.seen.append(buffer, static_cast<std::size_t>(n));
    // Searching all text seen so far finds signal_after even when it arrives split across two
    // reads. The flag makes sure the signal is sent only once.
    if (!signalled && outcome.seen.find(run.signal_after) != std::string::npos) {
      ::kill(pid, run.signal);
      signalled = true;
    }
  }
  ::close(master);
  ::waitpid(pid, &outcome.wait_status, 0);
  return outcome;
}

// The lines of text a terminal shows one after another: what stands
// between carriage returns, line feeds and erase-line sequences.
std::vector<std::string> DrawnTexts(const std::string& seen) {
  std::vector<std::string> texts;
  std::string text;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // i += 2 plus the loop's ++i skips the 3-byte erase sequence. The sequence then ends the
    // current text, as CR and LF do. For example, "\r\x1b[Ka\r\x1b[Kb\r\x1b[K" gives {"a", "b"},
    // with empty pieces dropped.
    if (seen.compare(i, 3, "\x1b[K") == 0) {
      i += 2;
    } else if (seen[i] != '\r' && seen[i] != '\n') {
      text += seen[i];
      continue;
    }
    if (!text.empty()) texts.push_back(text);
    text.clear();
  }
  if (!text.empty()) texts.push_back(text);
  return texts;
}

TEST_F(CliFeaturesTest, ProgressLineShowsOnATerminalOnly) {
  const std::string on_terminal = RunOnATerminal({{input(), out_dir()}}, temp_.path()).seen;
  EXPECT_THAT(on_terminal, HasSubstr("tarn2lumora: 0 of 3 games (0%)"))
      << "the line appears as soon as the run starts";
  EXPECT_THAT(on_terminal, ::testing::EndsWith("\r\x1b[K")) << "and is cleared at the end";

  fs::remove_all(out_dir());
  fs::create_directory(out_dir());
  // With --quiet the terminal receives nothing at all, not even a cleared line.
  EXPECT_THAT(RunOnATerminal({{"--quiet", input(), out_dir()}}, temp_.path()).seen, IsEmpty());
  fs::remove_all(out_dir());
  fs::create_directory(out_dir());
  // The clean database raises no warnings, so standard error on a pipe must be empty.
  const ProgramRun piped = Run({input(), out_dir()});
  EXPECT_EQ(piped.err, "") << "no progress where standard error is not a terminal";
}

// Enough games that a run is still going when the program is signalled
// right after its first progress line.
std::vector<std::uint8_t> ManyGames() {
  DatabaseBuilder builder;
  for (std::uint32_t id = 1; id <= 30000; ++id) {
    // All 30000 games share the code MANY with distinct ids, so each gets its own file and the run
    // lasts long enough.
    builder.Game("MANY", id, "A game with a name long enough to be worth a line");
  }
  return builder.Build();
}

TEST_F(CliFeaturesTest, ProgressLineFitsANarrowTerminal) {
  WriteFileBytes(input(), ManyGames());
  const TerminalOutcome outcome =
      RunOnATerminal({.args = {input(), out_dir()}, .columns = 30}, temp_.path());
  const std::vector<std::string> texts = DrawnTexts(outcome.seen);
  ASSERT_THAT(texts, Not(IsEmpty()));
  for (const std::string& text : texts) {
    // At 30 columns a text of at most 29 characters keeps the cursor off the last column, so the
    // line cannot wrap.
    EXPECT_LE(text.size(), 29u) << "'" << text << "' would wrap onto a second line";
    EXPECT_THAT(text, ::testing::StartsWith("tarn2lumora: "));
  }
  EXPECT_THAT(outcome.seen, ::testing::EndsWith("\r\x1b[K"));
}

TEST_F(CliFeaturesTest, DumbTerminalGetsPlainLinesWithoutControlSequences) {
  WriteFileBytes(input(), ManyGames());
  const TerminalOutcome outcome =
      RunOnATerminal({.args = {input(), out_dir()}, .term = "dumb"}, temp_.path());
  // With TERM=dumb not a single escape byte may appear.
  EXPECT_EQ(outcome.seen.find('\x1b'), std::string::npos) << outcome.seen;
  EXPECT_THAT(outcome.seen, ::testing::StartsWith("tarn2lumora: 0 of 30000 games (0%)\r\n"))
      << "a whole line, as a terminal without cursor control needs";
}

TEST_F(CliFeaturesTest, ProgressLineIsClearedWhenASignalEndsTheRun) {
  WriteFileBytes(input(), ManyGames());
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove_all(out_dir());
    fs::create_directory(out_dir());
    const TerminalOutcome outcome = RunOnATerminal(
        {.args = {input(), out_dir()}, .signal = sig, .signal_after = "0 of 30000 games"},
        temp_.path());
    // The run must end by the signal itself, not by a normal exit. Even so, it must have cleared
    // the progress line first.
    ASSERT_TRUE(WIFSIGNALED(outcome.wait_status)) << "the run ended before the signal came";
    EXPECT_EQ(WTERMSIG(outcome.wait_status), sig);
    EXPECT_THAT(outcome.seen, ::testing::EndsWith("\r\x1b[K"))
        << "the shell's prompt would follow the line";
  }
}

}  // namespace
}  // namespace tarn2lumora
