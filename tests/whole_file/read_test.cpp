/*
 * Tests FileReader by the ReadStep its result names for each path: where a read stops, or kDone
 * when it finishes. The reader is first opened with Open, where the caller chooses whether links
 * are followed, or with OpenListed, which always follows them. After that, size() gives the buffer
 * length and ReadAll fills the buffer. ReadAll's growth flag decides whether bytes past that size
 * are reported as kGrew.
 */
#include "whole_file/read.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace whole_file {
namespace {

using tarn2lumora::testing::ScopedTempDir;
using tarn2lumora::testing::WriteFileBytes;

// Opens `path` and, when that succeeds, reads it whole into `*data`.
ReadResult ReadAt(const std::string& path, bool no_follow, bool check_growth,
                  std::vector<std::uint8_t>* data) {
  FileReader reader;
  ReadResult result = reader.Open(path, no_follow);
  if (!result.ok()) return result;
  // ReadAll takes no length, so the buffer must be sized from the size the open found; a zero size
  // gives an empty buffer.
  data->assign(static_cast<std::size_t>(reader.size()), 0);
  return reader.ReadAll(data->data(), check_growth);
}

TEST(FileReaderTest, EachStepThatStopsAReadIsTold) {
  ScopedTempDir temp;
  // A named pipe makes a non-regular file. Opened for reading, it could wait for a writer, so this
  // case also checks that the open returns at once.
  ASSERT_EQ(::mkfifo(temp.Join("fifo").c_str(), 0600), 0);
  WriteFileBytes(temp.Join("file"), {1, 2, 3});
  // The link points at "file", so following it reads the same three bytes, while refusing links
  // makes it kNotRegular.
  std::filesystem::create_symlink(temp.Join("file"), temp.Join("link"));
  const struct {
    const char* name;
    std::string path;
    bool no_follow;
    ReadStep step;
  } cases[] = {
      {"missing", temp.Join("missing"), false, ReadStep::kMissing},
      {"below a file", temp.Join("file") + "/x", false, ReadStep::kLook},
      {"a folder", temp.path().string(), false, ReadStep::kFolder},
      {"a named pipe, without waiting", temp.Join("fifo"), false,
       ReadStep::kNotRegular},
      {"a link where links are refused", temp.Join("link"), true,
       ReadStep::kNotRegular},
      {"a link followed", temp.Join("link"), false, ReadStep::kDone},
      {"a file", temp.Join("file"), true, ReadStep::kDone},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> data;
    // Growth is checked here; the bytes of a plain file match their size, so kDone still holds.
    const ReadResult result = ReadAt(c.path, c.no_follow, true, &data);
    EXPECT_EQ(result.step, c.step) << c.name;
    // Data is compared only when the read finished; on any other step the buffer is left
    // unchecked.
    if (c.step == ReadStep::kDone) {
      EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 2, 3})) << c.name;
    }
  }
}

// A file opened as a listing showed it, without a look first: whatever
// stands at the name by then is told as Open would tell it, a link followed
// and a named pipe refused without waiting for a writer.
TEST(FileReaderTest, AListedFileIsReadOrRefusedAsAnOpenWouldTell) {
  ScopedTempDir temp;
  ASSERT_EQ(::mkfifo(temp.Join("fifo").c_str(), 0600), 0);
  WriteFileBytes(temp.Join("file"), {1, 2, 3});
  WriteFileBytes(temp.Join("unreadable"), {1});
  ASSERT_EQ(::chmod(temp.Join("unreadable").c_str(), 0), 0);
  std::filesystem::create_symlink(temp.Join("file"), temp.Join("link"));
  std::filesystem::create_symlink(temp.Join("fifo"), temp.Join("link to fifo"));
  std::filesystem::create_symlink(temp.Join("missing"), temp.Join("dangling"));
  // A bound socket leaves a socket entry at its path, which is all this test needs; it is never
  // listened on.
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = temp.Join("socket");
  // sun_path is a fixed array that must also hold the closing zero, which the memcpy below copies
  // with the size + 1.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const struct {
    const char* name;
    std::string path;
    ReadStep step;
  } cases[] = {
      {"a file", temp.Join("file"), ReadStep::kDone},
      {"a link, followed", temp.Join("link"), ReadStep::kDone},
      {"missing", temp.Join("missing"), ReadStep::kMissing},
      {"a dangling link", temp.Join("dangling"), ReadStep::kMissing},
      {"a folder", temp.path().string(), ReadStep::kFolder},
      {"a named pipe, without waiting", temp.Join("fifo"), ReadStep::kNotRegular},
      {"a link to a named pipe", temp.Join("link to fifo"), ReadStep::kNotRegular},
      {"a socket", socket_path, ReadStep::kNotRegular},
      {"below a file", temp.Join("file") + "/x", ReadStep::kLook},
  };
  for (const auto& c : cases) {
    FileReader reader;
    ReadResult result = reader.OpenListed(c.path);
    std::vector<std::uint8_t> data;
    // ReadAll runs only after a successful open, so a refused case keeps the open's step.
    if (result.ok()) {
      data.assign(static_cast<std::size_t>(reader.size()), 0);
      result = reader.ReadAll(data.data(), true);
    }
    EXPECT_EQ(result.step, c.step) << c.name;
    if (c.step == ReadStep::kDone) {
      EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 2, 3})) << c.name;
    }
  }
  // Root reads any file; others are refused at the open.
  if (::geteuid() != 0) {
    // Mode 0 denies reading to everyone but root, so OpenListed stops at kOpen with EACCES.
    FileReader reader;
    const ReadResult result = reader.OpenListed(temp.Join("unreadable"));
    EXPECT_EQ(result.step, ReadStep::kOpen);
    EXPECT_EQ(result.error, EACCES);
  }
  ::close(server);
}

// A file of /proc tells a size of 0 and has more to read.
TEST(FileReaderTest, FileLongerThanItsSizeIsToldOnlyWhenGrowthIsChecked) {
  std::vector<std::uint8_t> data;
  // The told size is 0, so the buffer is empty and the growth check finds the bytes beyond it.
  EXPECT_EQ(ReadAt("/proc/self/status", false, true, &data).step,
            ReadStep::kGrew);
  // Without the check, reading zero bytes succeeds and the data stays empty.
  EXPECT_TRUE(ReadAt("/proc/self/status", false, false, &data).ok());
  EXPECT_TRUE(data.empty());
}

}  // namespace
}  // namespace whole_file
