// The fixture of tests that convert real files: a fresh temporary folder
// holding the input "cheats.dat" and the output folder "out", which starts
// empty. Removed with everything in it after each test.
#ifndef TARN2LUMORA_TESTS_SUPPORT_OUTPUT_FOLDER_FIXTURE_H_
#define TARN2LUMORA_TESTS_SUPPORT_OUTPUT_FOLDER_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tarn2lumora/platform.h"

#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora::testing {

class OutputFolderFixture : public ::testing::Test {
 protected:
  OutputFolderFixture() { std::filesystem::create_directory(out_dir()); }

  std::string out_dir() const { return temp_.Join("out"); }
  // The path of `name` in the output folder.
  // As the run names it: the folder, the platform's separator, the name.
  std::string out(const std::string& name) const {
    return out_dir() + tarn2lumora::kPathSeparator + name;
  }
  std::string input() const { return temp_.Join("cheats.dat"); }

  // Writes the database to input().
  void WriteDatabase(const DatabaseBuilder& db) const {
    WriteFileBytes(input(), db.Build());
  }

  ScopedTempDir temp_;
};

}  // namespace tarn2lumora::testing

#endif  // TARN2LUMORA_TESTS_SUPPORT_OUTPUT_FOLDER_FIXTURE_H_
