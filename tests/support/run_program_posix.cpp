#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/temp_dir.h"

namespace tarn2lumora::testing {

StartedProgram::StartedProgram(const std::string& program,
                               const std::vector<std::string>& args,
                               const std::filesystem::path& cwd,
                               const ProgramOptions& options)
    : capture_(std::make_unique<ScopedTempDir>()),
      out_path_(options.stdout_path.empty() ? capture_->Join("stdout")
                                            : options.stdout_path),
      err_path_(capture_->Join("stderr")) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  // The capture files are made before the program starts, so that they
  // are there to read even when it is killed at once. A given path for
  // standard output may be a named pipe, whose opening waits for a reader:
  // the program opens that itself.
  const bool own_out = options.stdout_path.empty();
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  const int out = own_out ? open(out_path_.c_str(), flags, 0644) : -1;
  const int err = open(err_path_.c_str(), flags, 0644);
  pid_ = fork();
  if (pid_ == 0) {
    const int child_out = own_out ? out : open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (child_out < 0 || err < 0 || dup2(child_out, 1) < 0 || dup2(err, 2) < 0) _exit(125);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // As a shell starts a program: every signal at its default action, none
    // blocked, whatever the test runner set for itself.
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    }
    for (int sig : options.ignored_signals) signal(sig, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.file_size_limit >= 0) {
      const rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                            static_cast<rlim_t>(options.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (out >= 0) close(out);
  if (err >= 0) close(err);
}

StartedProgram::~StartedProgram() {
  if (pid_ > 0 && !waited_) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

ProgramRun StartedProgram::Wait() {
  ProgramRun run;
  int status = 0;
  if (pid_ > 0 && !waited_) {
    pid_t waited;
    do {
      waited = waitpid(pid_, &status, 0);
    } while (waited == -1 && errno == EINTR);
    waited_ = true;
    if (waited == pid_ && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    if (waited == pid_ && WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  }
  if (out_path_ == capture_->Join("stdout")) run.out = ReadFileText(out_path_);
  run.err = ReadFileText(err_path_);
  return run;
}

ProgramRun RunProgram(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, long file_size_limit) {
  ProgramOptions options;
  options.file_size_limit = file_size_limit;
  return StartedProgram(program, args, cwd, options).Wait();
}

bool CanLimitFileSize() { return true; }

}  // namespace tarn2lumora::testing
