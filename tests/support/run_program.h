// Runs one of the project's programs as a user would, capturing its output.
// The program starts with the signal dispositions of a user's shell: none
// ignored that a shell would not ignore.
#ifndef TARN2LUMORA_TESTS_SUPPORT_RUN_PROGRAM_H_
#define TARN2LUMORA_TESTS_SUPPORT_RUN_PROGRAM_H_

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarn2lumora::testing {

class ScopedTempDir;

// What a program wrote, its text lines ended by "\n" (on Windows, whose
// programs end them with "\r\n", as they were read back in text mode).
struct ProgramRun {
  int exit_code = -1;  // -1 when the program did not exit by itself
  int signal = 0;      // the signal that ended it, or 0
  std::string out;
  std::string err;
};

struct ProgramOptions {
  // A non-negative limit caps the size of every file the program writes, as
  // a full disk would. REQUIRES: negative where CanLimitFileSize() is false.
  long file_size_limit = -1;
  // Where standard output goes instead of being captured (e.g. /dev/full).
  std::string stdout_path;
  // Signals the program starts with ignored, as when its parent ignored
  // them (POSIX only).
  std::vector<int> ignored_signals;
};

// A program started and not yet waited for.
class StartedProgram {
 public:
  StartedProgram(const std::string& program,
                 const std::vector<std::string>& args,
                 const std::filesystem::path& cwd,
                 const ProgramOptions& options = {});
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the program to end and collects what it wrote.
  ProgramRun Wait();

 private:
  std::unique_ptr<ScopedTempDir> capture_;
  std::string out_path_;
  std::string err_path_;
  pid_t pid_ = -1;
  void* process_ = nullptr;  // on Windows, the process's handle
  bool waited_ = false;
};

// Runs `program` with `args` (no shell) in the folder `cwd` and waits for it.
ProgramRun RunProgram(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::filesystem::path& cwd,
                      long file_size_limit = -1);

// Whether this system can cap the size of a program's files: POSIX has a
// per-process limit (RLIMIT_FSIZE), Windows has none.
bool CanLimitFileSize();

}  // namespace tarn2lumora::testing

#endif  // TARN2LUMORA_TESTS_SUPPORT_RUN_PROGRAM_H_
