// End-to-end runs of lumora2tarn on real files, with the real tarn2lumora
// and tarncrypt on either side.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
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
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using testing::DatabaseBuilder;
using testing::ListDir;
using testing::ProgramRun;
using testing::ReadFileText;
using testing::RunProgram;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Writes the string's bytes unchanged, with no newline translation, so the "\r\n" line ends the
// tests spell out reach the file as given.
void WriteText(const fs::path& path, const std::string& text) {
  WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A path of a folder's file, as lumora2tarn makes it and shows it: with
// the system's separator.
std::string Native(std::string path) {
#ifdef _WIN32
  // On Windows every '/' becomes '\\', so an expected message matches a path the packer built by
  // joining a folder with a file it found there. Elsewhere the path is returned as it came.
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

// The body goes before the [GameInfo] section, so its lines are counted first. For example,
// GameFile("AAAA", "00000001") is "[GameInfo]\r\nName=AAAA
// game\r\ngamecode=AAAA\r\ngameid=0x00000001\r\n".
std::string GameFile(const std::string& code, const std::string& id,
                     const std::string& body = "") {
  return body + "[GameInfo]\r\nName=" + code + " game\r\ngamecode=" + code +
         "\r\ngameid=0x" + id + "\r\n";
}

// Each test gets a fresh temporary folder. Both programs run with that folder as their working
// folder, so every relative name in args and messages resolves inside it.
class PackingCliTest : public ::testing::Test {
 protected:
  ProgramRun Pack(const std::vector<std::string>& args) {
    return RunProgram(LUMORA2TARN_PATH, args, temp_.path());
  }
  ProgramRun Convert(const std::vector<std::string>& args) {
    return RunProgram(TARN2LUMORA_CLI_PATH, args, temp_.path());
  }
  // A name inside the test's temporary folder; nested names such as "in/a.cht" work too.
  fs::path at(const std::string& name) const { return temp_.path() / name; }
  // The files of a folder, by name.
  std::vector<std::pair<std::string, std::string>> Contents(const std::string& dir) {
    // Pairs come in ListDir's order, so two folders compare equal only when they hold the same
    // names with the same bytes.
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
  // Every byte value from 1 to 255 except the newline: 254 characters. It is used as a game name,
  // a folder name and cheat names to test that they survive a round trip.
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
  // A folder alone gives no .cht.bak files, so the .bak is named too. That makes 4 games: SAME
  // "first", EMPT, BYTE, and SAME "third" from the .bak. SAME "second" was never written by the
  // converter.
  const ProgramRun packed = Pack({"first", "first/SAME_00000001.cht.bak", "packed.dat"});
  EXPECT_EQ(packed.exit_code, 0) << packed.err;
  // The byte count is read from the written file, so the expected line follows whatever size
  // packing gives.
  EXPECT_EQ(packed.out, "packed 4 games into 'packed.dat' (" +
                            std::to_string(fs::file_size(at("packed.dat"))) +
                            " bytes, 1 warning)\n");
  // The .bak keeps the spelling it was given on the command line. The .cht was found by walking
  // "first" and is shown with the system's separator.
  EXPECT_EQ(packed.err,
            "lumora2tarn: warning: 'first/SAME_00000001.cht.bak' holds the game of '" +
                Native("first/SAME_00000001.cht") +
                "', code 'SAME' and id 00000001; both are packed, and a converter writes "
                "the second to a .cht.bak\n");
  // Converting the packed database must rebuild the same four names and bytes, the .bak included.
  // That shows nothing of the first folder was lost in packing.
  ASSERT_EQ(Convert({"packed.dat", "second"}).exit_code, 0);
  EXPECT_THAT(ListDir(at("second")),
              ElementsAre("BYTE_00000003.cht", "EMPT_00000002.cht",
                          "SAME_00000001.cht", "SAME_00000001.cht.bak"));
  EXPECT_EQ(Contents("second"), Contents("first"));
}

// The files are written in reverse name order, and the listing must still put AAAA before BBBB.
// The .cht.bak and the .txt give no game.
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

// bad.cht has Name= but no gamecode=, and missing.cht does not exist. Both are left out with a
// warning while good.cht is packed.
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

// Without --replace an existing output keeps its bytes and the run exits 1. With --replace and -q
// the output is replaced and nothing is printed.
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

#ifndef _WIN32
  // Only the header is read: a database of 64 GiB (sparse) gives its own.
  fs::copy_file(at("source.dat"), at("huge.dat"));
  // 64 << 30 bytes is 64 GiB. The copied header stays at the front and the rest is a sparse hole,
  // so the run only finishes as expected if the packer reads just the first 256 bytes.
  fs::resize_file(at("huge.dat"), std::uintmax_t{64} << 30);
  ASSERT_EQ(Pack({"--header-from", "huge.dat", "a.cht", "from_huge.dat"}).exit_code, 0);
  EXPECT_EQ(ReadFileText(at("from_huge.dat")), copied);
#endif

  // "too short" is 9 bytes, fewer than the 256 a header needs. The run fails naming both counts
  // and writes no output.
  WriteText(at("short.dat"), "too short");
  const ProgramRun run = Pack({"--header-from", "short.dat", "a.cht", "x.dat"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "lumora2tarn: 'short.dat' is too short to give a header: 9 bytes of 256\n");
  EXPECT_FALSE(fs::exists(at("x.dat")));
}

TEST_F(PackingCliTest, EncipherPassesTheDatabaseThroughTarncrypt) {
  WriteText(at("a.cht"), GameFile("AAAA", "00000001", "[c]\r\nON=ffffffff,1,0,0,0,1,2,3,4;\r\n"));
  ASSERT_EQ(Pack({"a.cht", "plain.dat"}).exit_code, 0);
  // The enciphered output must differ from plain.dat, and tarncrypt -d must turn it back into
  // plain.dat exactly.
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
  // Packing with the tarncrypt found beside lumora2tarn must give the same bytes as naming it with
  // --encipher-program.
  EXPECT_EQ(ReadFileText(at("found.dat")), ReadFileText(at("ciphered.dat")));

  // A program that cannot be run fails the pack with exit 1, names the program, and leaves no
  // x.dat.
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
  // The last argument is always the output. One that ends in .cht or .cht.bak, in any letter case,
  // is refused rather than written over.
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
      // A cheat file is never written over, whatever the case of its end.
      {{"a.cht", "keep.CHT"},
       "the last argument, 'keep.CHT', is the database to write, not a cheat file; "
       "give OUTPUT.dat after the inputs"},
      {{"a.cht", "b.Cht"},
       "the last argument, 'b.Cht', is the database to write, not a cheat file; "
       "give OUTPUT.dat after the inputs"},
      {{"a.cht", "b.CHT.Bak"},
       "the last argument, 'b.CHT.Bak', is the database to write, not a cheat file; "
       "give OUTPUT.dat after the inputs"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Pack(c.args);
    EXPECT_EQ(run.exit_code, 2) << c.error;
    EXPECT_EQ(run.err, "lumora2tarn: " + c.error +
                           "\nUsage: lumora2tarn [OPTIONS] INPUT... OUTPUT.dat\n"
                           "Run 'lumora2tarn --help' for more.\n");
  }
  EXPECT_TRUE(ListDir(temp_.path()) == std::vector<std::string>{"a.cht"});
  // --help exits 0 and goes to standard output.
  const ProgramRun help = Pack({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.out, StartsWith("Packs Lumora cheat files"));
  EXPECT_THAT(help.out, HasSubstr("--header-from DB"));
  EXPECT_THAT(help.out, HasSubstr("\n  INPUT ..."));
  EXPECT_THAT(help.out, Not(HasSubstr("REQUIRED")));
  EXPECT_THAT(Pack({"-V"}).out, StartsWith("lumora2tarn "));
}

// Inputs and outputs given the wrong way are named by what they are, and
// nothing is written.
TEST_F(PackingCliTest, WrongWayInputsAreNamedByWhatTheyAre) {
  // These mistakes are found by looking at what the named files are, not by parsing. They exit 1,
  // not the 2 of usage errors, and print nothing to standard output.
  WriteText(at("a.cht"), GameFile("AAAA", "00000001"));
  WriteFileBytes(at("sample.dat"), DatabaseBuilder().Game("SMPL", 1, "s").Build());
  fs::create_directory(at("cheats"));
  WriteText(at("cheats/b.cht"), GameFile("BBBB", "00000002"));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"sample.dat", "out.dat"},
       "'sample.dat' is a Tarn cheat database, not a cheat file; tarn2lumora "
       "converts a database into cheat files"},
      {{"a.cht", "cheats"},
       "'cheats' is a folder; the output is the database file to write, such as "
       "'cheats.dat'"},
      {{"--replace", "a.cht", "cheats"},
       "'cheats' is a folder; the output is the database file to write, such as "
       "'cheats.dat'"},
      {{"sample.dat", "cheats"},
       "'cheats' is a folder and 'sample.dat' a database: the inputs and the output "
       "look swapped; the cheat files or folders come first, the database to write "
       "last"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Pack(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.error;
    EXPECT_EQ(run.err, "lumora2tarn: " + c.error + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(at("out.dat")));
  // The folder given as output is left holding only its own file.
  EXPECT_THAT(ListDir(at("cheats")), ElementsAre("b.cht"));
}

#ifndef _WIN32
// A named pipe at OUTPUT is no file to replace: it stays a pipe, whatever
// the options (as root, a device such as /dev/null would be next).
TEST_F(PackingCliTest, AnOutputThatIsNoFileIsLeftAsItIs) {
  WriteText(at("a.cht"), GameFile("AAAA", "00000001"));
  // A FIFO stands in for a file that is not a regular file. Without --replace it counts as an
  // existing output; with --replace, and also with --check, it is refused as not a regular file.
  ASSERT_EQ(::mkfifo(at("pipe.dat").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::string kNoFile =
      "cannot write 'pipe.dat': it is not a regular file (a device, a named pipe or a "
      "socket), and is not replaced by one";
  const Case cases[] = {
      {{"a.cht", "pipe.dat"}, "'pipe.dat' exists and was left as it is"},
      {{"--replace", "a.cht", "pipe.dat"}, kNoFile},
      {{"--check", "--replace", "a.cht", "pipe.dat"}, kNoFile},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Pack(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.error;
    EXPECT_THAT(run.err, HasSubstr(c.error));
    // The pipe must still be a pipe after every case, so the run never removed it or put a file in
    // its place.
    EXPECT_TRUE(fs::is_fifo(at("pipe.dat"))) << c.error;
  }
}
#endif

// The converter names them too: a cheat file as its database, a file as
// its output folder, and the two swapped.
TEST_F(PackingCliTest, TheConverterNamesWrongWayInputsByWhatTheyAre) {
  // notes.txt starts with a UTF-8 byte order mark and an [Items] section. The converter must still
  // recognise it as a cheat file by its contents, although its name ends in .txt.
  WriteText(at("ABCD_00002a1f.cht"), GameFile("ABCD", "00002a1f"));
  WriteText(at("notes.txt"), "\xEF\xBB\xBF[Items]\r\n" + GameFile("ABCD", "00002a1f"));
  WriteFileBytes(at("sample.dat"), DatabaseBuilder().Game("SMPL", 1, "s").Build());
  fs::create_directory(at("cheats"));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::string kCheatFile =
      "' is a Lumora cheat file, not a Tarn database; lumora2tarn packs cheat files "
      "into a database";
  const Case cases[] = {
      {{"ABCD_00002a1f.cht", "out"}, "'ABCD_00002a1f.cht" + kCheatFile},
      {{"notes.txt", "out"}, "'notes.txt" + kCheatFile},
      {{"--list", "ABCD_00002a1f.cht"}, "'ABCD_00002a1f.cht" + kCheatFile},
      {{"cheats", "sample.dat"},
       "'cheats' is a folder and 'sample.dat' a file: the database and the output folder "
       "look swapped; the database comes first, the folder for the cheat files last"},
      {{"sample.dat", "notes.txt"},
       "output folder 'notes.txt' is not a folder but a file; the cheat files go into a "
       "folder, which is made when it is missing"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Convert(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.error;
    EXPECT_EQ(run.err, "tarn2lumora: " + c.error + "\n");
  }
  EXPECT_TRUE(ListDir(at("cheats")).empty());
  // The file taken for an output folder must keep its bytes.
  EXPECT_EQ(ReadFileText(at("notes.txt")), "\xEF\xBB\xBF[Items]\r\n" + GameFile("ABCD", "00002a1f"));
}

TEST_F(PackingCliTest, FilesThatLookLikeCheatFilesAreNamedWhenLeftOut) {
  fs::create_directory(at("in"));
  WriteText(at("in/ABCD_00002a1f.cht"), GameFile("ABCD", "00002a1f"));
  // What Notepad's "save as text" makes of an edited file.
  WriteText(at("in/ABCD_00002a1f.cht.txt"), GameFile("ABCD", "00002a1f"));
  WriteText(at("in/ABCD_00002a1f - Copy.CHT.TXT"), GameFile("ABCD", "00002a1f"));
  // Recognised by content, like the .cht.txt files above, despite its BOM, the blank line and the
  // [Items] section before [GameInfo].
  WriteText(at("in/edited.txt"), "\xEF\xBB\xBF\r\n[Items]\r\n" + GameFile("EDIT", "1"));
  // Ours, or plainly no cheat file: left out without a word.
  WriteText(at("in/ABCD_00002a1f.cht.bak"), GameFile("ABCD", "00002a1f"));
  WriteText(at("in/notes.txt"), "remember [this]\r\n");
  // Only in/ABCD_00002a1f.cht is packed. The three .txt files each give a warning, while the
  // .cht.bak and notes.txt are left out silently.
  const ProgramRun run = Pack({"in", "out.dat"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string why =
      "' looks like a cheat file but its name does not end in .cht, so it was left "
      "out; to pack it, rename it to end in .cht or give the file itself as an input\n";
  // The warnings follow name order: " - Copy.CHT.TXT" comes before ".cht.txt" because a space
  // sorts before a dot, and "edited.txt" comes last.
  EXPECT_EQ(run.err, "lumora2tarn: warning: '" + Native("in/ABCD_00002a1f - Copy.CHT.TXT") +
                         why + "lumora2tarn: warning: '" + Native("in/ABCD_00002a1f.cht.txt") +
                         why + "lumora2tarn: warning: '" + Native("in/edited.txt") + why);
  EXPECT_THAT(run.out, HasSubstr("packed 1 game into 'out.dat' ("));
  EXPECT_THAT(run.out, HasSubstr(", 3 warnings)\n"));
  // With --strict, a warning is an exit status of its own.
  EXPECT_EQ(Pack({"--strict", "--replace", "in", "out.dat"}).exit_code, 3);
}

// Both files are packed, and the warning names the first as the holder of the game. Packing two
// games means a converter would write the second to a .cht.bak.
TEST_F(PackingCliTest, TwoFilesOfOneGameAreBothPackedWithAWarning) {
  WriteText(at("ABCD_00002a1f.cht"), GameFile("ABCD", "00002a1f"));
  WriteText(at("ABCD_copy.cht"), GameFile("ABCD", "00002a1f"));
  const ProgramRun run = Pack({"ABCD_00002a1f.cht", "ABCD_copy.cht", "out.dat"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err,
            "lumora2tarn: warning: 'ABCD_copy.cht' holds the game of "
            "'ABCD_00002a1f.cht', code 'ABCD' and id 00002a1f; both are packed, and a "
            "converter writes the second to a .cht.bak\n");
  EXPECT_THAT(run.out, HasSubstr("packed 2 games into 'out.dat' ("));
}

// The first faulty file in the files' order is the one named, however the
// two threads that read them went.
TEST_F(PackingCliTest, TheFirstFaultInNameOrderIsNamed) {
  fs::create_directory(at("in"));
  for (int i = 0; i < 200; ++i) {
    char name[32];
    char code[8];
    // "%03d" gives G000 to G199; the zero padding keeps name order equal to number order.
    std::snprintf(name, sizeof name, "in/G%03d.cht", i);
    std::snprintf(code, sizeof code, "G%03d", i);
    // Each faulty file holds only "[GameInfo]\r\n", so its first fault is the missing Name= at
    // 1:1. Five runs must all name G057, the earliest of the three faulty files, whichever reading
    // thread gets to it first.
    const bool faulty = i == 57 || i == 58 || i == 150;
    WriteText(at(name), faulty ? std::string("[GameInfo]\r\n") : GameFile(code, "1"));
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    const ProgramRun run = Pack({"in", "out.dat"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err,
              "lumora2tarn: " + Native("in/G057.cht") + ":1:1: expected Name= in [GameInfo]\n");
  }
  EXPECT_FALSE(fs::exists(at("out.dat")));
}

#ifndef _WIN32  // where a file's name may hold control bytes
TEST_F(PackingCliTest, NamesFromAFolderReachTheTerminalEscaped) {
  fs::create_directory(at("in"));
  // A name that would set the terminal's title and clear the screen.
  const std::string hostile = "x\x1b]0;owned\x07\x1b[2J\n.cht";
  WriteText(at("in") / hostile, "[GameInfo]\r\n");
  const ProgramRun run = Pack({"in", "out.dat"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "lumora2tarn: in/x\\x1b]0;owned\\x07\\x1b[2J\\x0a.cht:1:1: expected Name= "
            "in [GameInfo]\n");
}
#endif

TEST_F(PackingCliTest, CheckReadsAndReportsAndWritesNothing) {
  fs::create_directory(at("in"));
  WriteText(at("in/a.cht"), GameFile("AAAA", "00000001"));
  WriteText(at("in/a.cht.txt"), GameFile("AAAA", "00000001"));
  // A real pack first, so its byte count can be compared with what --check reports. a.cht.txt
  // supplies the warning in every case.
  ASSERT_EQ(Pack({"-q", "in", "packed.dat"}).exit_code, 0);
  const std::string size = std::to_string(fs::file_size(at("packed.dat")));
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
  };
  const Case cases[] = {
      {{"--check", "in"}, 0, "checked 1 game (" + size + " bytes, 1 warning); nothing was written\n"},
      {{"--check", "in", "new.dat"}, 0,
       "checked 1 game to pack into 'new.dat' (" + size + " bytes, 1 warning); nothing was written\n"},
      {{"--check", "--replace", "in", "packed.dat"}, 0,
       "checked 1 game to pack into 'packed.dat' (" + size +
           " bytes, 1 warning); nothing was written\n"},
      // As packing would: an output that is there is not replaced.
      {{"--check", "in", "packed.dat"}, 1, ""},
      {{"--check", "--strict", "in"}, 3,
       "checked 1 game (" + size + " bytes, 1 warning); nothing was written\n"},
  };
  const std::string left_out = Native("in/a.cht.txt") + "' looks like a cheat file";
  for (const Case& c : cases) {
    const ProgramRun run = Pack(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args.back() << run.err;
    EXPECT_EQ(run.out, c.out) << c.args.back();
    EXPECT_THAT(run.err, HasSubstr(left_out));
  }
  EXPECT_THAT(Pack({"--check", "in", "packed.dat"}).err,
              HasSubstr("lumora2tarn: 'packed.dat' exists and would be left as it is; "
                        "use --replace to replace it\n"));
  EXPECT_THAT(ListDir(temp_.path()), ElementsAre("in", "packed.dat"));
  EXPECT_THAT(ListDir(at("in")), ElementsAre("a.cht", "a.cht.txt"));
}

TEST_F(PackingCliTest, EncipherSpeaksOfEnciphering) {
  // A copy of lumora2tarn with no tarncrypt beside it or in the current
  // folder.
  fs::create_directory(at("alone"));
  // A copy of lumora2tarn in a folder of its own, so no tarncrypt sits beside it. The run must
  // fail with a message about enciphering and say where it looked.
  const fs::path alone = at("alone") / fs::path(LUMORA2TARN_PATH).filename();
  fs::copy_file(LUMORA2TARN_PATH, alone);
  WriteText(at("a.cht"), GameFile("AAAA", "00000001"));
  const ProgramRun run =
      RunProgram(alone.string(), {"--encipher", "a.cht", "x.dat"}, temp_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.err, StartsWith("lumora2tarn: cannot encipher: cannot find the enciphering "
                                  "program tarncrypt"));
  EXPECT_THAT(run.err, HasSubstr(" (looked in '"));
  EXPECT_FALSE(fs::exists(at("x.dat")));
}

#ifndef _WIN32
// The plain database of --encipher is a temporary file of ours: a run
// ended by Ctrl+C, TERM or HUP removes it, and the one that a run killed
// outright leaves is removed by the next run.
TEST_F(PackingCliTest, EncipherLeavesNoPlainDatabaseHoweverItEnds) {
  WriteText(at("a.cht"), GameFile("AAAA", "00000001"));
  fs::create_directory(at("tmp"));
  // Passed through /usr/bin/env, so only the child's TMPDIR changes and the test's own environment
  // is left alone.
  const std::string tmpdir = "TMPDIR=" + at("tmp").string();
  // An enciphering program that takes its time: the run ends meanwhile.
  WriteText(at("slow"), "#!/bin/sh\nexec sleep 30\n");
  // Making the script executable for its owner lets it be run as the enciphering program.
  fs::permissions(at("slow"), fs::perms::owner_all);
  const auto left = [&] { return ListDir(at("tmp")); };
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    testing::StartedProgram run("/usr/bin/env",
                                {tmpdir, LUMORA2TARN_PATH, "--encipher", "--encipher-program",
                                 at("slow").string(), "a.cht", "x.dat"},
                                temp_.path());
    // Polls every 10 ms, for up to 10 s, until the plain database appears in tmp. The signal then
    // lands while it exists.
    for (int waited = 0; waited < 1000 && left().empty(); ++waited) ::usleep(10000);
    ASSERT_EQ(left().size(), 1u) << sig;
    ::kill(run.pid(), sig);
    EXPECT_EQ(run.Wait().signal, sig);
    if (sig != SIGKILL) {
      EXPECT_THAT(left(), IsEmpty()) << sig;
    }
  }
  ASSERT_EQ(left().size(), 1u);
  // A later --encipher run with the same TMPDIR must remove the file the killed run left and
  // succeed.
  const ProgramRun next =
      RunProgram("/usr/bin/env",
                 {tmpdir, LUMORA2TARN_PATH, "--encipher", "--encipher-program", TARNCRYPT_PATH,
                  "a.cht", "y.dat"},
                 temp_.path());
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_THAT(left(), IsEmpty());
  // None of the interrupted runs may have written x.dat.
  EXPECT_FALSE(fs::exists(at("x.dat")));
}

// An empty TMPDIR is taken as unset: the plain database goes to /tmp.
TEST_F(PackingCliTest, EncipherTakesAnEmptyTmpdirAsUnset) {
  WriteText(at("a.cht"), GameFile("AAAA", "00000001"));
  // With "TMPDIR=" the run must still succeed and write x.dat; the plain database then goes to
  // /tmp instead.
  const ProgramRun run =
      RunProgram("/usr/bin/env", {"TMPDIR=", LUMORA2TARN_PATH, "--encipher", "--encipher-program",
                                  TARNCRYPT_PATH, "a.cht", "x.dat"},
                 temp_.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::exists(at("x.dat")));
}
#endif

#ifdef _WIN32
// "D:" and "D:sub" name a drive's current folder, as the converter takes
// them: the files are read from there, and the database is written there,
// not into the drive's root.
TEST_F(PackingCliTest, ADrivesCurrentFolderIsResolvedAsTheConverterResolvesIt) {
  fs::create_directories(at("work/in"));
  WriteText(at("work/in/a.cht"), GameFile("AAAA", "00000001"));
  WriteText(at("work/b.cht"), GameFile("BBBB", "00000002"));
  const std::string drive = temp_.path().root_name().string();
  struct Case {
    std::vector<std::string> args;
    std::string written;  // relative to work
    std::string listed;
  };
  // "C:" reads b.cht from work itself and writes work/here.dat. "C:in" reads in/a.cht and writes
  // work/in/sub.dat.
  const Case cases[] = {
      {{drive, drive + "here.dat"}, "here.dat", "BBBB\t00000002\t"},
      {{drive + "in", drive + "in\\sub.dat"}, "in/sub.dat", "AAAA\t00000001\t"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(LUMORA2TARN_PATH, c.args, at("work"));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Only the text before " (" is compared, so the byte count and warnings do not matter. The
    // output must be named as it was typed.
    EXPECT_EQ(run.out.substr(0, run.out.find(" (")),
              "packed 1 game into '" + c.args.back() + "'");
    ASSERT_TRUE(fs::exists(at("work") / c.written)) << c.written;
    EXPECT_THAT(RunProgram(TARN2LUMORA_CLI_PATH, {"--list", c.written}, at("work")).out,
                StartsWith(c.listed));
  }
}
#endif

}  // namespace
}  // namespace tarn2lumora
