// End to end: the tarncrypt program built by the project, on real files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/tarncrypt/cipher.h"

namespace {

namespace fs = std::filesystem;
using tarn2lumora::testing::DatabaseBuilder;
using tarn2lumora::testing::ListDir;
using tarn2lumora::testing::LoadU32Le;
using tarn2lumora::testing::ReadFileText;
using tarn2lumora::testing::ScopedTempDir;
using tarn2lumora::testing::WriteFileBytes;

using ToolRun = tarn2lumora::testing::ProgramRun;

// Runs tarncrypt with `args` in the folder `cwd`; see RunProgram.
ToolRun RunTarncrypt(const std::vector<std::string>& args,
                     const fs::path& cwd, long file_size_limit = -1) {
  return tarn2lumora::testing::RunProgram(TARNCRYPT_PATH, args, cwd,
                                          file_size_limit);
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadFileText(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

class TarncryptTest : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
};

TEST_F(TarncryptTest, EncipherThenDecipherGivesBackEachDatabase) {
  std::vector<std::uint8_t> odd_length =
      DatabaseBuilder().Game("ODDL", 3, "Odd").Cheat("c", {1}).Build();
  odd_length.push_back(0x42);  // trailing bytes outside any record
  const struct {
    const char* name;
    std::vector<std::uint8_t> plain;
  } cases[] = {
      {"no games", DatabaseBuilder().Build()},
      {"one game",
       DatabaseBuilder()
           .Game("ABCD", 0x2a1f, "Sample Game")
           .Folder("Items", 1)
           .Cheat("Max=HP", {0x02001234, 0x000003e7})
           .Build()},
      {"several games",
       DatabaseBuilder()
           .Game("AAAA", 1, "First")
           .Cheat("a", {1, 2, 3})
           .Game("BBBB", 2, "Second")
           .Folder("F", 0, "note")
           .Cheat("b", {})
           .Game("CCCC", 3, std::string(255, 'n'))
           .Build()},
      {"length not a multiple of four", odd_length},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Names with spaces reach the program as single arguments.
    const fs::path plain = dir_.path() / "plain db.dat";
    const fs::path enciphered = dir_.path() / "enciphered db.dat";
    const fs::path deciphered = dir_.path() / "deciphered db.dat";
    WriteFileBytes(plain, c.plain);

    ToolRun run =
        RunTarncrypt({"-e", plain.string(), enciphered.string()}, dir_.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::uint8_t> enciphered_bytes = ReadBytes(enciphered);
    ASSERT_EQ(enciphered_bytes.size(), c.plain.size());
    EXPECT_NE(LoadU32Le(enciphered_bytes, tarncrypt::kFlagOffset), 0u);
    EXPECT_NE(enciphered_bytes, c.plain);

    run = RunTarncrypt({"-d", enciphered.string(), deciphered.string()},
                       dir_.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes(deciphered), c.plain);
  }
}

TEST_F(TarncryptTest, OutputMayReplaceTheInput) {
  const std::vector<std::uint8_t> plain =
      DatabaseBuilder().Game("SAME", 9, "Same file").Cheat("c", {7}).Build();
  WriteFileBytes(dir_.path() / "db.dat", plain);

  ToolRun run = RunTarncrypt({"-e", "db.dat", "db.dat"}, dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(ReadBytes(dir_.path() / "db.dat"), plain);
  run = RunTarncrypt({"-d", "db.dat", "db.dat"}, dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadBytes(dir_.path() / "db.dat"), plain);
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"db.dat"});
}

TEST_F(TarncryptTest, BadUsageExitsWithStatusTwoAndWritesNothing) {
  WriteFileBytes(dir_.path() / "in.dat", DatabaseBuilder().Build());
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"no arguments", {}},
      {"mode only", {"-d"}},
      {"no output", {"-e", "in.dat"}},
      {"one argument too many", {"-d", "in.dat", "out.dat", "extra"}},
      {"unknown mode", {"-x", "in.dat", "out.dat"}},
      {"mode without dash", {"e", "in.dat", "out.dat"}},
      {"long option", {"--encipher", "in.dat", "out.dat"}},
      {"help with more arguments", {"--help", "in.dat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunTarncrypt(c.args, dir_.path());
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find("usage: tarncrypt -d INPUT OUTPUT"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"in.dat"});
  }
}

TEST_F(TarncryptTest, HelpAndVersionGoToStandardOutput) {
  ToolRun run = RunTarncrypt({"--help"}, dir_.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("usage: tarncrypt -d INPUT OUTPUT"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("not security"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");

  run = RunTarncrypt({"--version"}, dir_.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.rfind("tarncrypt ", 0), 0u) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(TarncryptTest, FailureNamesTheFileAndLeavesTheOutputAsItWas) {
  const std::vector<std::uint8_t> plain =
      DatabaseBuilder().Game("ABCD", 1, "Game").Cheat("c", {1}).Build();
  WriteFileBytes(dir_.path() / "plain.dat", plain);
  ASSERT_EQ(RunTarncrypt({"-e", "plain.dat", "enciphered.dat"}, dir_.path())
                .exit_code,
            0);
  WriteFileBytes(dir_.path() / "short.dat", std::vector<std::uint8_t>(0x10F));
  WriteFileBytes(dir_.path() / "earlier.out", {'o', 'l', 'd'});
  fs::create_directory(dir_.path() / "folder");
  const std::vector<std::string> before = ListDir(dir_.path());

  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> message_parts;
  } cases[] = {
      {"missing input",
       {"-d", "missing.dat", "new.out"},
       {"cannot read 'missing.dat'", "No such file or directory"}},
      {"input is a folder",
       {"-e", "folder", "new.out"},
       {"cannot read 'folder'"}},
      {"deciphering a plain database",
       {"-d", "plain.dat", "earlier.out"},
       {"cannot decipher 'plain.dat'", "not enciphered"}},
      {"enciphering twice",
       {"-e", "enciphered.dat", "earlier.out"},
       {"cannot encipher 'enciphered.dat'", "already enciphered"}},
      {"input too short",
       {"-e", "short.dat", "new.out"},
       {"cannot encipher 'short.dat'", "too short"}},
      {"output folder missing",
       {"-e", "plain.dat", "nowhere/new.out"},
       {"cannot write 'nowhere/new.out'", "No such file or directory"}},
      {"output is a folder",
       {"-e", "plain.dat", "folder"},
       {"cannot write 'folder'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunTarncrypt(c.args, dir_.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err.rfind("tarncrypt: ", 0), 0u) << run.err;
    for (const std::string& part : c.message_parts) {
      EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    }
    EXPECT_EQ(ListDir(dir_.path()), before);
    EXPECT_TRUE(ListDir(dir_.path() / "folder").empty());
    EXPECT_EQ(ReadFileText(dir_.path() / "earlier.out"), "old");
  }
}

TEST_F(TarncryptTest, WriteCutShortLeavesNoPartOfTheOutput) {
  if (!tarn2lumora::testing::CanLimitFileSize()) {
    GTEST_SKIP() << "cutting writes short needs a per-process file size "
                    "limit, which Windows does not have";
  }
  std::vector<std::uint8_t> plain =
      DatabaseBuilder().Game("BIGG", 1, "Big").Cheat("c", {1}).Build();
  plain.resize(64 * 1024, 0x33);  // far past the limit below
  WriteFileBytes(dir_.path() / "plain.dat", plain);
  WriteFileBytes(dir_.path() / "earlier.out", {'o', 'l', 'd'});

  for (const char* output : {"earlier.out", "new.out"}) {
    SCOPED_TRACE(output);
    const ToolRun run =
        RunTarncrypt({"-e", "plain.dat", output}, dir_.path(), 4096);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find(std::string("cannot write '") + output + "'"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ListDir(dir_.path()),
              (std::vector<std::string>{"earlier.out", "plain.dat"}));
    EXPECT_EQ(ReadFileText(dir_.path() / "earlier.out"), "old");
  }
}

}  // namespace
