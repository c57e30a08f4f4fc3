/*
 * Tests the engine's file helpers against a fresh temporary folder per test. ReadWholeFile must
 * fill the caller's buffer with exactly the file's bytes, and leave it empty on failure.
 * EntryExists must look at the entry itself. WriteNewFile must report through `taken` when any
 * entry of the name already stands, and leave that entry alone. WriteWholeFile must leave either
 * the full bytes or no file at all.
 */
#include "engine/file_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::ReadFileText;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

TEST(FileIoTest, ReadsTheWholeFileAndReplacesTheBuffer) {
  ScopedTempDir temp;
  std::vector<std::uint8_t> bytes(100000);
  // The cast keeps only the low byte, so the pattern repeats without being constant: i = 37 gives
  // 259, stored as 3. A misplaced chunk would change the bytes at its offset.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  WriteFileBytes(temp.Join("f"), bytes);
  // Prefilled so that a read which appended instead of replacing would fail both the large and the
  // empty comparison.
  std::vector<std::uint8_t> data = {1, 2, 3};
  ASSERT_TRUE(ReadWholeFile(temp.Join("f"), &data).ok());
  EXPECT_EQ(data, bytes);
  WriteFileBytes(temp.Join("empty"), {});
  ASSERT_TRUE(ReadWholeFile(temp.Join("empty"), &data).ok());
  EXPECT_TRUE(data.empty());
}

TEST(FileIoTest, ReadFailuresNameTheFileAndLeaveNoData) {
  ScopedTempDir temp;
  std::vector<std::uint8_t> data = {1};
  Status status = ReadWholeFile(temp.Join("missing"), &data);
  EXPECT_FALSE(status.ok());
  EXPECT_THAT(status.message(), HasSubstr("cannot open '" + temp.Join("missing") + "'"));
  EXPECT_TRUE(data.empty());
  data = {1};
  // A folder opens on many systems, so this checks that the type check refuses it.
  status = ReadWholeFile(temp.path().string(), &data);
  EXPECT_THAT(status.message(), HasSubstr("not a regular file"));
  EXPECT_TRUE(data.empty());
}

TEST(FileIoTest, EveryKindOfEntryExists) {
  ScopedTempDir temp;
  WriteFileBytes(temp.Join("file"), {1});
  fs::create_directory(temp.Join("dir"));
  // The link points at a name that never exists, so only a check of the link itself can find the
  // entry.
  fs::create_symlink(temp.Join("missing"), temp.Join("dangling"));
  EXPECT_TRUE(EntryExists(temp.Join("file")));
  EXPECT_TRUE(EntryExists(temp.Join("dir")));
  EXPECT_TRUE(EntryExists(temp.Join("dangling")));
  EXPECT_FALSE(EntryExists(temp.Join("missing")));
  // A missing parent folder counts as absent and is not an error.
  EXPECT_FALSE(EntryExists(temp.Join("missing/below")));
}

TEST(FileIoTest, NewFileIsWrittenOnlyWhereNoEntryOfItsNameIs) {
  ScopedTempDir temp;
  WriteFileBytes(temp.Join("file"), {'o', 'l', 'd'});
  fs::create_directory(temp.Join("dir"));
  fs::create_symlink(temp.Join("missing"), temp.Join("dangling"));
  ASSERT_EQ(::mkfifo(temp.Join("fifo").c_str(), 0600), 0);
  // Each kind of entry must set `taken`, including a fifo. Opening a fifo for writing would wait
  // for a reader, and a dangling link could be followed to its target.
  for (const char* name : {"file", "dir", "dangling", "fifo"}) {
    bool taken = false;
    const Status status = WriteNewFile(temp.Join(name), "new", &taken);
    EXPECT_TRUE(status.ok()) << name << ": " << status.message();
    EXPECT_TRUE(taken) << name;
  }
  EXPECT_EQ(ReadFileText(temp.Join("file")), "old");
  // The dangling link was not followed, so its target was never created.
  EXPECT_FALSE(fs::exists(temp.Join("missing")));

  bool taken = true;
  ASSERT_TRUE(WriteNewFile(temp.Join("fresh"), "new", &taken).ok());
  EXPECT_FALSE(taken);
  EXPECT_EQ(ReadFileText(temp.Join("fresh")), "new");

  // A missing parent folder is a real failure: `taken` stays false and the message names the path.
  const Status status = WriteNewFile(temp.Join("no/fresh"), "new", &taken);
  EXPECT_FALSE(taken);
  EXPECT_THAT(status.message(), HasSubstr("cannot create '" + temp.Join("no/fresh") + "'"));
}

TEST(FileIoTest, WriteCreatesOrEmptiesAndStoresTheBytes) {
  ScopedTempDir temp;
  const std::string path = temp.Join("f.cht");
  ASSERT_TRUE(WriteWholeFile(path, std::string(5000, 'x')).ok());
  // The second, shorter write must cut the file to its own length; leftover 'x' bytes from the
  // first write would show in the text.
  ASSERT_TRUE(WriteWholeFile(path, "short\r\n").ok());
  EXPECT_EQ(ReadFileText(path), "short\r\n");
}

TEST(FileIoTest, WriteErrorsNameTheFileAndLeaveNoPartialFile) {
  ScopedTempDir temp;
  Status status = WriteWholeFile(temp.Join("no/f.cht"), "x");
  EXPECT_THAT(status.message(), HasSubstr("cannot create '" + temp.Join("no/f.cht") + "'"));
  // Every write to /dev/full fails with "no space", so the open succeeds and the write fails. The
  // link makes that failure appear under a .cht name.
  if (fs::exists("/dev/full")) {
    fs::create_symlink("/dev/full", temp.Join("full.cht"));
    status = WriteWholeFile(temp.Join("full.cht"), std::string(100, 'x'));
    EXPECT_THAT(status.message(), HasSubstr("cannot write '" + temp.Join("full.cht") + "'"));
    // After the failed write, even the link standing at that name is gone, so no partial file
    // remains.
    EXPECT_FALSE(EntryExists(temp.Join("full.cht")));
  }
}

}  // namespace
}  // namespace tarn2lumora
