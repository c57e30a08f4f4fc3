#include "cli/option_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn2lumora::cli {
namespace {

// The options of a small program: flags with and without a short name,
// and an option that takes a value.
void AddOptions(CLI::App& app, std::vector<std::string>* positionals) {
  app.add_option("PATHS", *positionals);
  app.add_flag("-q,--quiet");
  app.add_flag("--replace");
  app.add_option("--game");
}

// Scans `args` (the program's name not included) and gives back argv as
// the parser then sees it, with the scan's verdict.
std::vector<std::string> Scanned(const std::vector<std::string>& args,
                                 bool slash_options, std::string* unknown) {
  CLI::App app;
  std::vector<std::string> positionals;
  AddOptions(app, &positionals);
  std::vector<std::string> words = {"program"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  const OptionScan scan =
      ScanOptions(app, static_cast<int>(argv.size()), argv.data(), slash_options);
  *unknown = scan.unknown;
  return std::vector<std::string>(argv.begin() + 1, argv.end());
}

// Where options are understood in their "/" form (Windows), the program's
// own option names are options, with ":" before a value, and every other
// argument that begins with "/" stays a path; a value is never taken for
// an option, and nothing after "--" is one.
TEST(ScanOptionsTest, SlashFormsOfTheProgramsOwnOptionsAreOptions) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> seen;
  } cases[] = {
      {"a long name", {"/replace", "in", "out"}, {"--replace", "in", "out"}},
      {"a short name", {"/q", "in"}, {"-q", "in"}},
      {"several", {"/replace", "/q", "/game:ZELD", "in"},
       {"--replace", "-q", "--game=ZELD", "in"}},
      {"a long name that has a short one", {"/quiet"}, {"--quiet"}},
      {"a value after a colon", {"/game:ZELD"}, {"--game=ZELD"}},
      {"a value after it", {"/game", "/replace"}, {"--game", "/replace"}},
      {"a path", {"/cheats.dat", "/q/out"}, {"/cheats.dat", "/q/out"}},
      {"a name in another case", {"/REPLACE"}, {"/REPLACE"}},
      {"a dash's name", {"/-replace"}, {"/-replace"}},
      {"after --", {"--", "/replace"}, {"--", "/replace"}},
      {"a lone slash", {"/"}, {"/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string unknown;
    EXPECT_EQ(Scanned(c.args, true, &unknown), c.seen);
    EXPECT_EQ(unknown, "");
    EXPECT_EQ(Scanned(c.args, false, &unknown), c.args) << "elsewhere, paths";
  }
}

// A flag takes no value: what follows it is looked at as an option too.
TEST(ScanOptionsTest, AnUnknownOptionAfterAFlagIsNamed) {
  std::string unknown;
  Scanned({"--replace", "--qiet", "in"}, false, &unknown);
  EXPECT_EQ(unknown, "unknown option '--qiet'; did you mean '--quiet'?");
  Scanned({"--game", "--qiet", "in"}, false, &unknown);
  EXPECT_EQ(unknown, "") << "the value of --game";
}

}  // namespace
}  // namespace tarn2lumora::cli
