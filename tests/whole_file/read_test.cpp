#include "whole_file/read.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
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
  data->assign(static_cast<std::size_t>(reader.size()), 0);
  return reader.ReadAll(data->data(), check_growth);
}

TEST(FileReaderTest, EachStepThatStopsAReadIsTold) {
  ScopedTempDir temp;
  ASSERT_EQ(::mkfifo(temp.Join("fifo").c_str(), 0600), 0);
  WriteFileBytes(temp.Join("file"), {1, 2, 3});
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
    const ReadResult result = ReadAt(c.path, c.no_follow, true, &data);
    EXPECT_EQ(result.step, c.step) << c.name;
    if (c.step == ReadStep::kDone) {
      EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 2, 3})) << c.name;
    }
  }
}

// A file of /proc tells a size of 0 and has more to read.
TEST(FileReaderTest, FileLongerThanItsSizeIsToldOnlyWhenGrowthIsChecked) {
  std::vector<std::uint8_t> data;
  EXPECT_EQ(ReadAt("/proc/self/status", false, true, &data).step,
            ReadStep::kGrew);
  EXPECT_TRUE(ReadAt("/proc/self/status", false, false, &data).ok());
  EXPECT_TRUE(data.empty());
}

}  // namespace
}  // namespace whole_file
