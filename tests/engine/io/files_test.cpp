/*
 * Exercises the file helpers: reading a whole file into a byte buffer, listing a folder's entries
 * with their kinds, taking an entry's identity, and testing for an executable regular file. Each
 * test builds what it needs inside a ScopedTempDir, making regular files, folders, symbolic links
 * and named pipes with std::filesystem and mkfifo, then calls a helper and checks its result.
 * Failing reads and listings must return a status whose message names the path, and must leave the
 * output container empty whatever it held before.
 */
#include "engine/io/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

TEST(ReadWholeFileTest, ReadsTheWholeFileAndReplacesTheBuffer) {
  ScopedTempDir temp;
  // Below a large page, and past some large pages without filling the last.
  const std::size_t sizes[] = {100000, 2 * kLargePage + 12345};
  for (const std::size_t size : sizes) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // Mixes the byte index with its 4096-byte block number, so bytes differ within and between
      // blocks and a chunk read into the wrong place would not compare equal.
      bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    }
    WriteFileBytes(temp.Join("f"), bytes);
    // Starts with three bytes so the comparison shows the buffer is replaced, not appended to.
    FileBytes data = {1, 2, 3};
    ASSERT_TRUE(ReadWholeFile(temp.Join("f"), &data).ok()) << size;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin(), bytes.end()))
        << size;
    // Reading an empty file right after a full one must succeed and leave the buffer empty, so a
    // read of zero bytes still clears what was there.
    WriteFileBytes(temp.Join("empty"), {});
    ASSERT_TRUE(ReadWholeFile(temp.Join("empty"), &data).ok()) << size;
    EXPECT_TRUE(data.empty()) << size;
  }
}

TEST(ReadWholeFileTest, FailuresNameTheFileAndLeaveNoData) {
  ScopedTempDir temp;
  // Opening a named pipe for reading blocks until a writer comes, so this case shows the pipe is
  // refused before any such wait.
  ASSERT_EQ(::mkfifo(temp.Join("fifo").c_str(), 0600), 0);
  WriteFileBytes(temp.Join("file"), {1, 2});
  fs::create_symlink(temp.Join("file"), temp.Join("link"));
  // A relative target is resolved against the link's folder, where no entry 'nowhere' exists, so
  // the link dangles.
  fs::create_symlink("nowhere", temp.Join("dangling.cht"));
  const std::string folder = temp.path().string();
  const struct {
    const char* name;
    std::string path;
    bool no_follow;
    std::string message;
  } cases[] = {
      {"missing", temp.Join("missing"), false,
       testing::Quoted(temp.Join("missing")) + " does not exist"},
      {"a link to nothing", temp.Join("dangling.cht"), false,
       testing::Quoted(temp.Join("dangling.cht")) +
           " is a link to 'nowhere', which does not exist"},
      {"empty path", "", false, "the input path is empty"},
      {"a folder", folder, false, "'" + folder + "' is a folder, not a database"},
      {"a named pipe, refused without waiting", temp.Join("fifo"), false,
       "cannot read '" + temp.Join("fifo") + "': not a regular file"},
      {"a link where links are refused", temp.Join("link"), true,
       "not a regular file"},
  };
  for (const auto& c : cases) {
    // Non-empty on entry, so each failure must clear it.
    FileBytes data = {1};
    const Status status = ReadWholeFile(c.path, &data, c.no_follow);
    EXPECT_FALSE(status.ok()) << c.name;
    EXPECT_THAT(status.message(), HasSubstr(c.message)) << c.name;
    EXPECT_TRUE(data.empty()) << c.name;
  }
  FileBytes data;
  EXPECT_TRUE(ReadWholeFile(temp.Join("link"), &data).ok())
      << "a link is followed unless refused";
}

// Each entry once, "." and ".." not, each with its kind where the file
// system's listing tells it (a few never do: then kUnknown).
TEST(ListFolderTest, ListsEveryEntryWithItsKind) {
  ScopedTempDir temp;
  WriteFileBytes(temp.path() / "file.cht", {'x'});
  fs::create_directory(temp.path() / "folder.cht");
  fs::create_symlink(temp.path() / "file.cht", temp.path() / "link.cht");
  ASSERT_EQ(::mkfifo(temp.Join("pipe.cht").c_str(), 0600), 0);
  using Kind = FolderEntry::Kind;
  // A prior entry shows that ListFolder appends to the vector rather than replacing it.
  std::vector<FolderEntry> entries = {{"earlier", Kind::kOther}};
  ASSERT_TRUE(ListFolder(temp.path().string(), &entries).ok());
  // Listing order is not fixed, so only the appended entries are sorted, leaving the prior one
  // first.
  std::sort(entries.begin() + 1, entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  const std::pair<const char*, Kind> expected[] = {
      {"earlier", Kind::kOther},  {"file.cht", Kind::kRegular}, {"folder.cht", Kind::kFolder},
      {"link.cht", Kind::kLink}, {"pipe.cht", Kind::kOther},
  };
  ASSERT_EQ(entries.size(), std::size(expected));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].first);
    // The prior entry's kind was set by the test, so it is always checked; a listed entry
    // reporting kUnknown is accepted for any expected kind.
    if (i == 0 || entries[i].kind != Kind::kUnknown) {
      EXPECT_EQ(entries[i].kind, expected[i].second) << entries[i].name;
    }
  }
  std::vector<FolderEntry> none;
  const Status missing = ListFolder(temp.Join("missing"), &none);
  EXPECT_FALSE(missing.ok());
  EXPECT_THAT(missing.message(), HasSubstr("cannot list the folder '" + temp.Join("missing")));
  EXPECT_TRUE(none.empty());
  const Status file = ListFolder(temp.Join("file.cht"), &none);
  EXPECT_FALSE(file.ok());
  EXPECT_TRUE(none.empty());
}

TEST(IdentityOfTest, ChangesWhenTheEntryIsReplacedOrRewritten) {
  ScopedTempDir temp;
  const std::string path = temp.Join("f");
  EXPECT_EQ(IdentityOf(path), std::nullopt);
  WriteFileBytes(path, {1});
  const auto first = IdentityOf(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(IdentityOf(path), first) << "looking changes nothing";

  WriteFileBytes(temp.Join("g"), {1});
  // Renaming a fresh file over the path puts a different inode there with the same one-byte size,
  // and the identity must change.
  fs::rename(temp.Join("g"), path);
  const auto replaced = IdentityOf(path);
  EXPECT_NE(replaced, first);

  // The same inode written again, with the same size.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The sleep above lets the file's times move on; the identity must change even though inode and
  // size stay the same.
  WriteFileBytes(path, {2});
  EXPECT_NE(IdentityOf(path), replaced);
}

TEST(IdentityOfTest, LooksAtALinkItselfNotItsTarget) {
  ScopedTempDir temp;
  WriteFileBytes(temp.Join("target"), {1});
  fs::create_symlink(temp.Join("target"), temp.Join("link"));
  const auto link = IdentityOf(temp.Join("link"));
  ASSERT_TRUE(link);
  EXPECT_NE(link, IdentityOf(temp.Join("target")));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  WriteFileBytes(temp.Join("target"), {2, 3});
  EXPECT_EQ(IdentityOf(temp.Join("link")), link)
      << "writing through a link leaves the link itself as it was";
}

TEST(IsExecutableFileTest, OnlyAnExecutableRegularFileCounts) {
  ScopedTempDir temp;
  WriteFileBytes(temp.Join("program"), {});
  fs::permissions(temp.Join("program"), fs::perms::owner_all);
  WriteFileBytes(temp.Join("data"), {});
  fs::permissions(temp.Join("data"), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(temp.Join("folder"));
  fs::create_symlink(temp.Join("program"), temp.Join("link to program"));
  fs::create_symlink(temp.Join("missing"), temp.Join("dangling"));
  EXPECT_TRUE(IsExecutableFile(temp.Join("program")));
  // A link to an executable file counts, so links are followed here, unlike in IdentityOf.
  EXPECT_TRUE(IsExecutableFile(temp.Join("link to program")));
  EXPECT_FALSE(IsExecutableFile(temp.Join("data")));
  EXPECT_FALSE(IsExecutableFile(temp.Join("folder")));
  EXPECT_FALSE(IsExecutableFile(temp.Join("dangling")));
  EXPECT_FALSE(IsExecutableFile(temp.Join("missing")));
}

}  // namespace
}  // namespace tarn2lumora
