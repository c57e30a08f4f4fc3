// Starting an external program and waiting for it: one interface, with the
// platform's implementation behind it (fork, exec and waitpid here,
// CreateProcess on Windows). Tests substitute their own launcher where a
// real program adds nothing.
#ifndef TARN2LUMORA_PROCESS_H_
#define TARN2LUMORA_PROCESS_H_

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace tarn2lumora {

struct ProcessOutcome {
  enum class Kind {
    kNotStarted,  // the program could not be started; `error` says why
    kNotWaited,   // it was started but could not be waited for; `error` says why
    kExited,      // the program ended by itself; `exit_code` holds its status
    kSignaled,    // the program was ended by a signal; `signal` holds it
    kStopped,     // the caller asked to stop, and the program was ended
  };
  Kind kind = Kind::kNotStarted;
  int exit_code = 0;
  int signal = 0;
  std::string error;
  // The last line the program wrote to its standard output or standard
  // error, without its line break, at most a few hundred bytes, its control
  // bytes and DEL as "\xNN"; empty when it wrote none. The caller shows it
  // where it tells why the program failed.
  std::string last_message;

  // True when the program ran and exited with status 0.
  bool succeeded() const { return kind == Kind::kExited && exit_code == 0; }
  // A lower-case description, e.g. "exited with status 1",
  // "was ended by signal 9", "cannot be started: No such file or directory".
  std::string Describe() const;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;

  // Starts `program` with the argument list `args` (not including the
  // program itself), never through a shell, with `working_dir` as its
  // current directory (empty: the caller's), and waits without a time limit
  // until it has ended. Standard input is inherited; what the program writes
  // to its standard output and standard error is read, never shown (its last
  // line is kept in the outcome), so that it can reach neither the caller's
  // output nor the user twice. When `stop` becomes true, the
  // program and whatever it started are ended, and the outcome is kStopped.
  // On Windows a current folder cannot be longer than 258 characters: a
  // longer `working_dir` (which must exist all the same) gives way to the
  // nearest folder above it that can be one, so a program that is to run
  // in such a folder must be given full paths.
  virtual ProcessOutcome Launch(const std::string& program,
                                const std::vector<std::string>& args,
                                const std::string& working_dir,
                                const std::atomic<bool>* stop) = 0;
};

// The platform's launcher. It runs the program in a process group (on
// Windows, a job) of its own, so that ending it ends everything it started.
// On Linux the program is sent SIGTERM should this process end while it
// runs, however it ends, SIGKILL included (PR_SET_PDEATHSIG: strictly, when
// the thread that called Launch ends, which cannot be before Launch returns).
std::unique_ptr<ProcessLauncher> MakeSystemLauncher();

// Ends the program that a system launcher is running, if any, and what it
// started. Safe to call from a signal handler; a front-end calls it when it
// is interrupted, so that no program is left running behind it.
void EndRunningProgram();

// Prepares a front-end's process for what ends or limits it, once, at the
// start of main: SIGINT, SIGTERM and SIGHUP (Ctrl+C, kill, a closed
// terminal) first remove the temporary files of the output folder that the
// run is writing and end the running deciphering program, then this process
// as they would have; a file size limit or a closed pipe becomes an
// ordinary write error instead of ending it mid-write; SIGCHLD is put back
// to its default, so that a started program can be waited for even when
// whoever started this process ignored it. `before_ending`, when given, is
// called first when one of those signals (on Windows, a console control
// event) ends the process: it must be async-signal-safe, such as a write(2)
// that clears a terminal line.
void PrepareProcessSignals(void (*before_ending)() = nullptr);

// The full path of the running executable, or empty when it cannot be found.
std::string CurrentExecutablePath();

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_PROCESS_H_
