// Starting an external program and waiting for it: a small layer over the
// platform's call (posix_spawn and waitpid here, CreateProcess on Windows).
#ifndef TARN2LUMORA_ENGINE_PROCESS_H_
#define TARN2LUMORA_ENGINE_PROCESS_H_

#include <string>
#include <vector>

namespace tarn2lumora {

struct ProcessOutcome {
  enum class Kind {
    kNotStarted,  // the program could not be started; `error` says why
    kExited,      // the program ended by itself; `exit_code` holds its status
    kSignaled,    // the program was ended by a signal; `signal` holds it
  };
  Kind kind = Kind::kNotStarted;
  int exit_code = 0;
  int signal = 0;
  std::string error;

  // True when the program ran and exited with status 0.
  bool succeeded() const { return kind == Kind::kExited && exit_code == 0; }
  // A lower-case description, e.g. "exited with status 1",
  // "was ended by signal 9", "cannot be started: No such file or directory".
  std::string Describe() const;
};

class ProcessLauncher {
 public:
  // Starts `program` with the argument list `args` (not including the
  // program itself), never through a shell, with `working_dir` as its
  // current directory (empty: the caller's), and waits without a time limit
  // until it has ended. Standard input, output and error are inherited.
  ProcessOutcome Launch(const std::string& program,
                        const std::vector<std::string>& args,
                        const std::string& working_dir);
};

// The full path of the running executable, or empty when it cannot be found.
std::string CurrentExecutablePath();

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_PROCESS_H_
