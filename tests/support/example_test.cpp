// The shipped example is the one the builder makes, and it converts cleanly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/run/pipeline.h"
#include "engine/store/cheat_file_store.h"
#include "tests/support/example_database.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worked_example.h"

namespace tarn2lumora {
namespace {

TEST(ExampleTest, ShippedExampleMatchesTheBuilder) {
  // The macro and the literal join into one path at compile time.
  const std::string shipped = testing::ReadFileText(TARN2LUMORA_SOURCE_DIR "/examples/sample.dat");
  const std::vector<std::uint8_t> built = testing::ExampleDatabase();
  // Compared as strings of bytes. On a mismatch, the message gives the command that writes the
  // file again.
  EXPECT_EQ(shipped, std::string(built.begin(), built.end()))
      << "run make_example_database examples/sample.dat";
}

TEST(ExampleTest, ExampleConvertsWithoutWarnings) {
  MemoryStore store;
  const ConversionResult result = ConvertDatabase(testing::ExampleDatabase(), store, nullptr);
  ASSERT_TRUE(result.ok());
  // The worked example plus KRTX and PZL3.
  EXPECT_EQ(result.games_written(), 3u);
  EXPECT_EQ(result.warning_count, 0u);
  EXPECT_EQ(store.files().size(), 3u);
  EXPECT_EQ(store.files().at(testing::kWorkedExampleFileName), testing::kWorkedExampleText);
  // The values are the count word 2 and the words 0x0213B000 and 0x00000063 as little-endian bytes
  // in lowercase hex: 2,0,0,0 then 0,b0,13,2 then 63,0,0,0.
  EXPECT_THAT(store.files().at("KRTX_00c0ffee.cht"),
              ::testing::HasSubstr("[Party]\r\nLevel 99=ffffffff,2,0,0,0,0,b0,13,2,63,0,0,0;\r\n"));
}

}  // namespace
}  // namespace tarn2lumora
