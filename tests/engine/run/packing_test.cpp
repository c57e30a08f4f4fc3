/*
 * Runs RunPacking, which packs cheat files into one database file through a system process
 * launcher. The fixture writes one cheat file, a.cht, and an empty folder into a temporary
 * directory. Pack builds a request from a.cht alone with the given output, replace and check
 * flags. The tests check three things: outputs named like cheat files, or naming a folder, are
 * refused without touching anything; a check reports what a pack would, yet writes nothing; and a
 * folder's entries are read according to their kind.
 */
#include "tarn2lumora/packing.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tarn2lumora/process.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ListDir;
using testing::ReadFileText;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

constexpr char kGame[] = "[GameInfo]\r\nName=G\r\ngamecode=ABCD\r\ngameid=0x1\r\n";

class PackingTest : public ::testing::Test {
 protected:
  PackingTest() {
    // sizeof kGame - 1 leaves out the array's terminating zero byte, so a.cht holds only the text.
    WriteFileBytes(temp_.path() / "a.cht", std::vector<std::uint8_t>(kGame, kGame + sizeof kGame - 1));
    fs::create_directory(temp_.path() / "folder");
  }
  // Packs only a.cht into `output`; a check is off unless asked for.
  PackingResult Pack(const std::string& output, bool replace, bool check = false) {
    PackingRequest request;
    request.inputs = {temp_.Join("a.cht")};
    request.output_path = output;
    request.replace = replace;
    request.check = check;
    return RunPacking(request, *launcher_);
  }

  ScopedTempDir temp_;
  std::unique_ptr<ProcessLauncher> launcher_ = MakeSystemLauncher();
};

// What the window hands the engine is checked there too: a cheat file is
// never the output, in any letter case, nor is a folder.
TEST_F(PackingTest, NoCheatFileNorFolderIsEverTheOutput) {
  WriteFileBytes(temp_.path() / "keep.CHT", {'k'});
  struct Case {
    std::string output;
    std::string error;
  };
  const Case cases[] = {
      {temp_.Join("keep.CHT"), "is a cheat file's name"},
      {temp_.Join("new.Cht"), "is a cheat file's name"},
      {temp_.Join("x.cht.BAK"), "is a cheat file's name"},
      {temp_.Join("folder"), "is a folder; the output is the database file to write"},
  };
  // Each case is tried under all four combinations of replace and check, so neither flag lets a
  // refused output through.
  for (const bool replace : {false, true}) {
    for (const bool check : {false, true}) {
      for (const Case& c : cases) {
        const PackingResult result = Pack(c.output, replace, check);
        EXPECT_FALSE(result.ok()) << c.output;
        EXPECT_THAT(result.error.message(), HasSubstr(c.error)) << c.output;
      }
    }
  }
  // After all sixteen refused runs, keep.CHT still holds its one byte and the directory holds only
  // what the fixture and this test wrote.
  EXPECT_EQ(ReadFileText(temp_.path() / "keep.CHT"), "k");
  EXPECT_THAT(ListDir(temp_.path()), ElementsAre("a.cht", "folder", "keep.CHT"));
  EXPECT_TRUE(ListDir(temp_.path() / "folder").empty());
}

TEST_F(PackingTest, ACheckReportsAsAPackAndWritesNothing) {
  const PackingResult checked = Pack(temp_.Join("out.dat"), false, /*check=*/true);
  ASSERT_TRUE(checked.ok()) << checked.error.message();
  EXPECT_FALSE(fs::exists(temp_.path() / "out.dat"));
  const PackingResult packed = Pack(temp_.Join("out.dat"), false);
  ASSERT_TRUE(packed.ok()) << packed.error.message();
  EXPECT_EQ(checked.games, packed.games);
  EXPECT_EQ(checked.bytes, packed.bytes);
  // The reported byte count is the written file's size, and the earlier check reported the same
  // figure without writing.
  EXPECT_EQ(fs::file_size(temp_.path() / "out.dat"), packed.bytes);
  // Now that out.dat exists, a check without replace fails and marks the output as taken.
  const PackingResult taken = Pack(temp_.Join("out.dat"), false, /*check=*/true);
  EXPECT_FALSE(taken.ok());
  EXPECT_TRUE(taken.output_taken);
}

#ifndef _WIN32
// A folder's regular files are read as its listing shows them; a link is
// followed, a folder or a link to one passed over, and a named pipe named
// as a cheat file is left out, named in a warning, without waiting for a
// writer.
TEST_F(PackingTest, AFoldersFilesAreReadAsTheirKindsAllow) {
  const fs::path folder = temp_.path() / "folder";
  const auto game = [](const char* code) {
    const std::string text = std::string("[GameInfo]\nName=G\ngamecode=") + code + "\ngameid=0x1\n";
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  WriteFileBytes(folder / "a.cht", game("A"));
  WriteFileBytes(temp_.path() / "elsewhere", game("B"));
  fs::create_symlink(temp_.path() / "elsewhere", folder / "b.cht");
  // mkfifo returns 0 on success; mode 0600 gives only the owner read and write.
  ASSERT_EQ(::mkfifo((folder / "c.cht").c_str(), 0600), 0);
  WriteFileBytes(folder / "d.cht", game("D"));
  fs::create_directory(folder / "e.cht");
  fs::create_directory_symlink(folder / "e.cht", folder / "f.cht");
  PackingRequest request;
  request.inputs = {folder.string()};
  request.output_path = temp_.Join("out.dat");
  request.keep_going = true;
  const PackingResult result = RunPacking(request, *launcher_);
  ASSERT_TRUE(result.ok()) << result.error.message();
  // a.cht, d.cht and b.cht through its link give three games; only the pipe counts as skipped,
  // while the folder e.cht and its link f.cht add neither a skip nor a warning.
  EXPECT_EQ(result.games, 3u);
  EXPECT_EQ(result.files_skipped, 1u);
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_THAT(result.warnings[0], HasSubstr("c.cht': not a regular file"));
}
#endif

}  // namespace
}  // namespace tarn2lumora
