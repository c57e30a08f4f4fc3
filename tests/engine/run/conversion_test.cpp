#include "engine/conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::DatabaseBuilder;
using testing::ListDir;
using testing::ReadFileText;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(out_dir()); }

  std::string out_dir() const { return temp_.Join("out"); }
  std::string input() const { return temp_.Join("cheats.dat"); }

  void WriteDatabase(const DatabaseBuilder& db) { WriteFileBytes(input(), db.Build()); }

  ConversionResult Run(const std::string& output_folder) {
    ConversionRequest request;
    request.input_path = input();
    request.output_folder = output_folder;
    request.startup_dir = temp_.path().string();
    ProcessLauncher launcher;
    return RunConversion(request, launcher);
  }

  static DatabaseBuilder TwoGames() {
    DatabaseBuilder db;
    db.Game("AAAA", 1, "first").Cheat("a", {1}).Game("BBBB", 2, "second").Cheat("b", {2});
    return db;
  }

  ScopedTempDir temp_;
};

TEST_F(ConversionTest, WritesOneFileAGameIntoTheOutputFolder) {
  WriteDatabase(TwoGames());
  const ConversionResult result = Run(out_dir());
  ASSERT_TRUE(result.ok()) << result.error.message();
  EXPECT_EQ(result.games_written, 2);
  EXPECT_THAT(result.files_written,
              ElementsAre(out_dir() + "/AAAA_00000001.cht", out_dir() + "/BBBB_00000002.cht"));
  EXPECT_THAT(ListDir(out_dir()), ElementsAre("AAAA_00000001.cht", "BBBB_00000002.cht"));
  EXPECT_EQ(ReadFileText(out_dir() + "/AAAA_00000001.cht"),
            "[a]\r\nON=ffffffff,1,0,0,0,1,0,0,0;\r\n[GameInfo]\r\nName=first\r\n"
            "gamecode=AAAA\r\ngameid=0x00000001\r\n");
}

TEST_F(ConversionTest, SeparatorIsAppendedEvenAfterOne) {
  WriteDatabase(TwoGames());
  const ConversionResult result = Run(out_dir() + "/");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.files_written.front(), out_dir() + "//AAAA_00000001.cht");
  EXPECT_THAT(ListDir(out_dir()), ElementsAre("AAAA_00000001.cht", "BBBB_00000002.cht"));
}

TEST_F(ConversionTest, SecondRunWritesEveryGameToItsBakNameAndKeepsTheFirst) {
  WriteDatabase(TwoGames());
  ASSERT_TRUE(Run(out_dir()).ok());
  const std::string first = ReadFileText(out_dir() + "/AAAA_00000001.cht");
  WriteDatabase(DatabaseBuilder().Game("AAAA", 1, "changed").Game("BBBB", 2, "b"));
  const ConversionResult again = Run(out_dir());
  ASSERT_TRUE(again.ok());
  EXPECT_THAT(ListDir(out_dir()),
              ElementsAre("AAAA_00000001.cht", "AAAA_00000001.cht.bak", "BBBB_00000002.cht",
                          "BBBB_00000002.cht.bak"));
  EXPECT_EQ(ReadFileText(out_dir() + "/AAAA_00000001.cht"), first);
  EXPECT_THAT(ReadFileText(out_dir() + "/AAAA_00000001.cht.bak"), HasSubstr("Name=changed"));
}

// Any entry of the .cht name counts as taken, whether it can be read or not.
TEST_F(ConversionTest, EntriesThatCannotBeReadStillTakeTheName) {
  WriteDatabase(DatabaseBuilder().Game("AAAA", 1, "a").Game("BBBB", 2, "b"));
  fs::create_directory(out_dir() + "/AAAA_00000001.cht");
  fs::create_symlink(temp_.Join("nowhere"), out_dir() + "/BBBB_00000002.cht");
  const ConversionResult result = Run(out_dir());
  ASSERT_TRUE(result.ok()) << result.error.message();
  EXPECT_TRUE(fs::is_regular_file(out_dir() + "/AAAA_00000001.cht.bak"));
  EXPECT_TRUE(fs::is_regular_file(out_dir() + "/BBBB_00000002.cht.bak"));
  EXPECT_FALSE(fs::exists(temp_.Join("nowhere")));
}

TEST_F(ConversionTest, InputThatCannotBeReadEndsTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string input;
    const char* message;
  } cases[] = {
      {"empty path", "", "cannot open ''"},
      {"missing file", temp_.Join("missing.dat"), "No such file"},
      {"a directory", out_dir(), "not a regular file"},
      {"a device", "/dev/null", "not a regular file"},
  };
  for (const Case& c : cases) {
    ConversionRequest request;
    request.input_path = c.input;
    request.output_folder = out_dir();
    ProcessLauncher launcher;
    const ConversionResult result = RunConversion(request, launcher);
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_THAT(result.error.message(), HasSubstr(c.message)) << c.name;
    EXPECT_THAT(ListDir(out_dir()), IsEmpty()) << c.name;
  }
}

TEST_F(ConversionTest, ShortFileIsNotADatabase) {
  WriteFileBytes(input(), std::vector<std::uint8_t>(0x10F, 0));
  const ConversionResult result = Run(out_dir());
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.error.message(), HasSubstr("not a cheat database"));
  EXPECT_THAT(result.error.message(), HasSubstr(input()));
  EXPECT_THAT(ListDir(out_dir()), IsEmpty());
}

TEST_F(ConversionTest, MissingOutputFolderEndsTheRunAtTheFirstGame) {
  WriteDatabase(TwoGames());
  const ConversionResult result = Run(temp_.Join("no such folder"));
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.error.message(), HasSubstr("AAAA_00000001.cht"));
  EXPECT_THAT(result.error.message(), HasSubstr("No such file or directory"));
  EXPECT_EQ(result.games_written, 0);
  EXPECT_FALSE(fs::exists(temp_.Join("no such folder")));
}

TEST_F(ConversionTest, WriteErrorRemovesThePartialFileAndEndsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  WriteDatabase(TwoGames());
  ASSERT_TRUE(Run(out_dir()).ok());
  const std::string kept = ReadFileText(out_dir() + "/AAAA_00000001.cht");
  // The first game's .bak name leads to a device that is always full.
  fs::create_symlink("/dev/full", out_dir() + "/AAAA_00000001.cht.bak");
  const ConversionResult result = Run(out_dir());
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.error.message(), HasSubstr("AAAA_00000001.cht.bak"));
  EXPECT_THAT(result.error.message(), HasSubstr("No space left on device"));
  EXPECT_EQ(result.games_written, 0);
  EXPECT_THAT(ListDir(out_dir()), ElementsAre("AAAA_00000001.cht", "BBBB_00000002.cht"));
  EXPECT_EQ(ReadFileText(out_dir() + "/AAAA_00000001.cht"), kept);
}

TEST_F(ConversionTest, HostileGameCodesStayInsideTheOutputFolder) {
  WriteDatabase(DatabaseBuilder()
                    .Game("../x", 1, "up").Game(std::string("/\0\0\0", 4), 2, "root")
                    .Game("\\..\\", 3, "back"));
  const ConversionResult result = Run(out_dir());
  ASSERT_TRUE(result.ok()) << result.error.message();
  EXPECT_THAT(ListDir(out_dir()),
              ElementsAre(".._x_00000001.cht", "_..__00000003.cht", "_____00000002.cht"));
  EXPECT_THAT(ListDir(temp_.path()), ElementsAre("cheats.dat", "out"));
  EXPECT_THAT(ReadFileText(out_dir() + "/_____00000002.cht"), HasSubstr("gamecode=/\r\n"));
}

TEST_F(ConversionTest, PlainDatabaseNeverLooksForTheDecipheringProgram) {
  WriteDatabase(TwoGames());
  ConversionRequest request;
  request.input_path = input();
  request.output_folder = out_dir();
  request.startup_dir = temp_.Join("no such folder");
  request.decipher_program = temp_.Join("no such program");
  ProcessLauncher launcher;
  EXPECT_TRUE(RunConversion(request, launcher).ok());
  EXPECT_FALSE(fs::exists(input() + ".out"));
}

}  // namespace
}  // namespace tarn2lumora
