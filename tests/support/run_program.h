// Runs one of the project's programs as a user would, capturing its output.
#ifndef TARN2LUMORA_TESTS_SUPPORT_RUN_PROGRAM_H_
#define TARN2LUMORA_TESTS_SUPPORT_RUN_PROGRAM_H_

#include <filesystem>
#include <string>
#include <vector>

namespace tarn2lumora::testing {

struct ProgramRun {
  int exit_code = -1;  // -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

// Runs `program` with `args` (no shell) in the folder `cwd` and waits for
// it. A non-negative `file_size_limit` caps the size of every file it
// writes, as a full disk would: writes past it fail with EFBIG.
// REQUIRES: file_size_limit < 0 where CanLimitFileSize() is false.
ProgramRun RunProgram(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::filesystem::path& cwd,
                      long file_size_limit = -1);

// Whether RunProgram can cap file sizes on this system: POSIX has a
// per-process limit (RLIMIT_FSIZE), Windows has none.
bool CanLimitFileSize();

}  // namespace tarn2lumora::testing

#endif  // TARN2LUMORA_TESTS_SUPPORT_RUN_PROGRAM_H_
