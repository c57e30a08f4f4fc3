// End-to-end runs of lumora2tarn on real files, with the real tarn2lumora
// and tarncrypt on either side.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::DatabaseBuilder;
using testing::ListDir;
using testing::ProgramRun;
using testing::ReadFileText;
using testing::RunProgram;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

void WriteText(const fs::path& path, const std::string& text) {
  WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string GameFile(const std::string& code, const std::string& id,
                     const std::string& body = "") {
  return body + "[GameInfo]\r\nName=" + code + " game\r\ngamecode=" + code +
         "\r\ngameid=0x" + id + "\r\n";
}

class PackingCliTest : public ::testing::Test {
 protected:
  ProgramRun Pack(const std::vector<std::string>& args) {
    return RunProgram(LUMORA2TARN_PATH, args, temp_.path());
  }
  ProgramRun Convert(const std::vector<std::string>& args) {
    return RunProgram(TARN2LUMORA_CLI_PATH, args, temp_.path());
  }
  fs::path at(const std::string& name) const { return temp_.path() / name; }
  // The files of a folder, by name.
  std::vector<std::pair<std::string, std::string>> Contents(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> contents;
    for (const std::string& name : ListDir(at(dir))) {
      contents.emplace_back(name, ReadFileText(at(dir) / name));
    }
    return contents;
  }

  ScopedTempDir temp_;
};

TEST_F(PackingCliTest, AFolderTheConverterWroteComesBackTheSame) {
  std::string all;
  for (int c = 1; c < 256; ++c) {
    if (c != '\n') all += static_cast<char>(c);
  }
  // Three games of one name: the converter keeps the first as .cht and the
  // third as .cht.bak, which is packed when named.
  WriteFileBytes(at("in.dat"), DatabaseBuilder()
                                   .Game("SAME", 1, "first")
                                   .Folder("f", 3)
                                   .Cheat("a=b", {0, 0x12345678})
                                   .Cheat("[c]", {})
                                   .Game("EMPT", 2, "")
                                   .Game("SAME", 1, "second")
                                   .Game("BYTE", 3, all)
                                   .Folder(all, 1)
                                   .Cheat(all, {1})
                                   .Cheat(all, {2})
                                   .Game("SAME", 1, "third")
                                   .Cheat("x", {3})
                                   .Build());
  fs::create_directory(at("first"));
  fs::create_directory(at("second"));
  ASSERT_EQ(Convert({"in.dat", "first"}).exit_code, 0);
  const ProgramRun packed = Pack({"first", "first/SAME_00000001.cht.bak", "packed.dat"});
  EXPECT_EQ(packed.exit_code, 0) << packed.err;
  EXPECT_EQ(packed.out, "packed 4 games into 'packed.dat' (" +
                            std::to_string(fs::file_size(at("packed.dat"))) +
                            " bytes, 0 warnings)\n");
  EXPECT_EQ(packed.err, "");
  ASSERT_EQ(Convert({"packed.dat", "second"}).exit_code, 0);
  EXPECT_THAT(ListDir(at("second")),
              ElementsAre("BYTE_00000003.cht", "EMPT_00000002.cht",
                          "SAME_00000001.cht", "SAME_00000001.cht.bak"));
  EXPECT_EQ(Contents("second"), Contents("first"));
}

TEST_F(PackingCliTest, AFolderGivesItsCheatFilesInNameOrderAndNoBakFiles) {
  fs::create_directory(at("in"));
  WriteText(at("in/b.cht"), GameFile("BBBB", "00000002"));
  WriteText(at("in/a.cht"), GameFile("AAAA", "00000001"));
  WriteText(at("in/c.cht.bak"), GameFile("CCCC", "00000003"));
  WriteText(at("in/notes.txt"), "not a cheat file");
  ASSERT_EQ(Pack({"in", "out.dat"}).exit_code, 0);
  const ProgramRun listing = Convert({"--list", "out.dat"});
  EXPECT_EQ(listing.exit_code, 0) << listing.err;
  EXPECT_THAT(listing.out, StartsWith("AAAA\t00000001\t0\tAAAA game\n"
                                      "BBBB\t00000002\t0\tBBBB game\n"));
}

TEST_F(PackingCliTest, AFaultNamesFileLineAndColumnAndNothingIsWritten) {
  WriteText(at("good.cht"), GameFile("GOOD", "00000001"));
  WriteText(at("bad.cht"),
            GameFile("BADD", "00000002", "[c]\r\nON=ffffffff,1,0,0,0,1,2,3;\r\n"));
  const ProgramRun run = Pack({"good.cht", "bad.cht", "out.dat"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "lumora2tarn: bad.cht:2:26: expected the code bytes in fours, found 3\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists(at("out.dat")));
}

TEST_F(PackingCliTest, KeepGoingLeavesOutFaultyFilesWithAWarning) {
  WriteText(at("good.cht"), GameFile("GOOD", "00000001"));
  WriteText(at("bad.cht"), "[GameInfo]\r\nName=x\r\n");
  struct Case {
    std::vector<std::string> flags;
    int exit_code;
  };
  for (const Case& c : {Case{{"--keep-going"}, 0}, Case{{"--keep-going", "--strict"}, 3}}) {
    std::vector<std::string> args = c.flags;
    args.insert(args.end(), {"--replace", "bad.cht", "missing.cht", "good.cht", "out.dat"});
    const ProgramRun run = Pack(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_THAT(run.err, HasSubstr("lumora2tarn: warning: bad.cht:1:1: expected "
                                   "gamecode= in [GameInfo]; left out\n"));
    EXPECT_THAT(run.err, HasSubstr("lumora2tarn: warning: 'missing.cht' does not exist; left out\n"));
    EXPECT_THAT(run.out, HasSubstr("packed 1 game into 'out.dat' ("));
    EXPECT_THAT(run.out, HasSubstr(", 2 files left out, 2 warnings)\n"));
    EXPECT_THAT(Convert({"--list", "out.dat"}).out, StartsWith("GOOD\t00000001\t"));
  }
}

TEST_F(PackingCliTest, AnExistingOutputIsReplacedOnlyWithReplace) {
  WriteText(at("a.cht"), GameFile("AAAA", "00000001"));
  WriteText(at("out.dat"), "earlier");
  const ProgramRun refused = Pack({"a.cht", "out.dat"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err,
            "lumora2tarn: 'out.dat' exists and was left as it is; use --replace "
            "to replace it\n");
  EXPECT_EQ(ReadFileText(at("out.dat")), "earlier");
  const ProgramRun replaced = Pack({"--replace", "-q", "a.cht", "out.dat"});
  EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(replaced.out, "");
  EXPECT_THAT(Convert({"--list", "out.dat"}).out, StartsWith("AAAA\t00000001\t"));
}

TEST_F(PackingCliTest, TheHeaderIsZeroOrCopied) {
  WriteText(at("a.cht"), GameFile("AAAA", "00000001"));
  std::vector<std::uint8_t> source = DatabaseBuilder().Game("SRC1", 9, "s").Build();
  for (std::size_t i = 0; i < 256; ++i) source[i] = static_cast<std::uint8_t>(i ^ 0x5a);
  WriteFileBytes(at("source.dat"), source);
  ASSERT_EQ(Pack({"a.cht", "zero.dat"}).exit_code, 0);
  ASSERT_EQ(Pack({"--header-from", "source.dat", "a.cht", "copied.dat"}).exit_code, 0);
  const std::string zero = ReadFileText(at("zero.dat"));
  const std::string copied = ReadFileText(at("copied.dat"));
  EXPECT_EQ(zero.substr(0, 256), std::string(256, '\0'));
  EXPECT_EQ(copied.substr(0, 256),
            std::string(reinterpret_cast<const char*>(source.data()), 256));
  EXPECT_EQ(copied.substr(256), zero.substr(256));

  WriteText(at("short.dat"), "too short");
  const ProgramRun run = Pack({"--header-from", "short.dat", "a.cht", "x.dat"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "lumora2tarn: 'short.dat' is too short to give a header: 9 bytes of 256\n");
  EXPECT_FALSE(fs::exists(at("x.dat")));
}

TEST_F(PackingCliTest, EncipherPassesTheDatabaseThroughTarncrypt) {
  WriteText(at("a.cht"), GameFile("AAAA", "00000001", "[c]\r\nON=ffffffff,1,0,0,0,1,2,3,4;\r\n"));
  ASSERT_EQ(Pack({"a.cht", "plain.dat"}).exit_code, 0);
  const ProgramRun run =
      Pack({"--encipher", "--encipher-program", TARNCRYPT_PATH, "a.cht", "ciphered.dat"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(ReadFileText(at("ciphered.dat")), ReadFileText(at("plain.dat")));
  ASSERT_EQ(RunProgram(TARNCRYPT_PATH, {"-d", "ciphered.dat", "back.dat"}, temp_.path())
                .exit_code,
            0);
  EXPECT_EQ(ReadFileText(at("back.dat")), ReadFileText(at("plain.dat")));
  // Found beside lumora2tarn, as the converter finds it.
  ASSERT_EQ(Pack({"--encipher", "a.cht", "found.dat"}).exit_code, 0);
  EXPECT_EQ(ReadFileText(at("found.dat")), ReadFileText(at("ciphered.dat")));

  const ProgramRun failing =
      Pack({"--encipher", "--encipher-program", "./no-such-program", "a.cht", "x.dat"});
  EXPECT_EQ(failing.exit_code, 1);
  EXPECT_THAT(failing.err, StartsWith("lumora2tarn: enciphering program './no-such-program' "));
  EXPECT_FALSE(fs::exists(at("x.dat")));
}

TEST_F(PackingCliTest, UsageErrorsExitWithTwo) {
  WriteText(at("a.cht"), GameFile("AAAA", "00000001"));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{}, "missing INPUT, the cheat files or folders to pack, and OUTPUT.dat"},
      {{"a.cht"}, "missing OUTPUT.dat, the database to write, after the cheat files"},
      {{"out.dat", "a.cht"},
       "the last argument, 'a.cht', is the database to write, not a cheat file; "
       "give OUTPUT.dat after the inputs"},
      {{"--keep-goin", "a.cht", "o.dat"},
       "unknown option '--keep-goin'; did you mean '--keep-going'?"},
      {{"--encipher-program", "x", "a.cht", "o.dat"},
       "--encipher-program goes with --encipher"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Pack(c.args);
    EXPECT_EQ(run.exit_code, 2) << c.error;
    EXPECT_EQ(run.err, "lumora2tarn: " + c.error +
                           "\nUsage: lumora2tarn [OPTIONS] INPUT... OUTPUT.dat\n"
                           "Run 'lumora2tarn --help' for more.\n");
  }
  EXPECT_TRUE(ListDir(temp_.path()) == std::vector<std::string>{"a.cht"});
  const ProgramRun help = Pack({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.out, StartsWith("Packs Lumora cheat files"));
  EXPECT_THAT(help.out, HasSubstr("--header-from DB"));
  EXPECT_THAT(help.out, HasSubstr("\n  INPUT ..."));
  EXPECT_THAT(help.out, Not(HasSubstr("REQUIRED")));
  EXPECT_THAT(Pack({"-V"}).out, StartsWith("lumora2tarn "));
}

}  // namespace
}  // namespace tarn2lumora
