#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/process/last_line.h"
#include "tarn2lumora/process.h"

extern char** environ;

namespace tarn2lumora {
namespace {

// The process group of the program being run, or 0; read by signal handlers.
std::atomic<pid_t> running_group{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// How often a wait looks at the caller's stop flag.
constexpr int kStopPollMilliseconds = 50;
// How long a stopped program may take to end after SIGTERM before SIGKILL.
constexpr auto kTermGrace = std::chrono::seconds(2);
// The most a pipe holds unread: Linux's default upper limit for a pipe's
// size (/proc/sys/fs/pipe-max-size).
constexpr std::size_t kMostLeftInPipe = 1024 * 1024;

ProcessOutcome NotStarted(std::string error) {
  ProcessOutcome outcome;
  outcome.kind = ProcessOutcome::Kind::kNotStarted;
  outcome.error = std::move(error);
  return outcome;
}

// Blocks every signal for as long as it lives: none arrives between the
// start of a program and the note of its group, and no handler of this
// process runs in the new process before it executes the program.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};


// What the new process does between fork and exec, prepared beforehand:
// there it may call only async-signal-safe functions, and allocates nothing.
struct ChildPlan {
  const char* program_path;
  char* const* argv;
  const char* working_dir;  // null: the caller's
  int stderr_write;         // the pipe that carries its standard error
  int report_write;         // where a failed step is reported; close-on-exec
  pid_t parent;
};

// A step of the new process that failed before the program ran, and its
// errno, sent through the report pipe.
struct ChildFailure {
  enum Step : int { kDeathSignal, kWorkingDir, kExec } step;
  int error;
};

// The signals the program starts with at their default action even when
// this process ignores them: those the front-ends ignore or handle, and
// SIGCHLD, which a program that runs its own programs needs.
constexpr int kDefaultInProgram[] = {SIGINT,  SIGTERM, SIGHUP,
                                     SIGPIPE, SIGXFSZ, SIGCHLD};

[[noreturn]] void FailInChild(const ChildPlan& plan, ChildFailure::Step step) {
  const ChildFailure failure{step, errno};
  // Nothing to do if the report cannot be written: the caller then sees
  // the program end with status 127.
  [[maybe_unused]] const ssize_t n =
      ::write(plan.report_write, &failure, sizeof failure);
  ::_exit(127);
}

// Runs in the new process, every signal blocked.
[[noreturn]] void RunChild(const ChildPlan& plan) {
  // A group of its own: ending the group ends whatever the program started.
  ::setpgid(0, 0);
  // It is sent SIGTERM when the thread that started it ends, however this
  // process ends, even by SIGKILL: the program can remove what it was
  // writing. A parent that died before this call is noticed by the check.
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
    FailInChild(plan, ChildFailure::kDeathSignal);
  }
  if (::getppid() != plan.parent) ::_exit(127);
  // Its standard output would mix with a listing: it goes to standard error.
  // Its standard output and standard error both go into the pipe, so that
  // its last line is kept and nothing of it reaches this process's output.
  if (::dup2(plan.stderr_write, STDOUT_FILENO) < 0 ||
      ::dup2(plan.stderr_write, STDERR_FILENO) < 0) {
    ::_exit(127);
  }
  if (plan.working_dir != nullptr && ::chdir(plan.working_dir) != 0) {
    FailInChild(plan, ChildFailure::kWorkingDir);
  }
  // No handler of this process may run here once signals are let through;
  // exec would reset them anyway.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction current {};
    if (sig == SIGKILL || sig == SIGSTOP ||
        ::sigaction(sig, nullptr, &current) != 0) {
      continue;
    }
    bool to_default = current.sa_handler != SIG_IGN;
    for (int listed : kDefaultInProgram) to_default |= sig == listed;
    if (to_default && current.sa_handler != SIG_DFL) {
      ::sigaction(sig, &default_action, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan.program_path, plan.argv, environ);
  FailInChild(plan, ChildFailure::kExec);
}

// Starts the new process; returns its id, or -1 with errno set.
pid_t StartChild(const ChildPlan& plan) {
  const pid_t pid = ::fork();
  if (pid == 0) RunChild(plan);
  return pid;
}

class PosixLauncher : public ProcessLauncher {
 public:
  ProcessOutcome Launch(const std::string& program,
                        const std::vector<std::string>& args,
                        const std::string& working_dir,
                        const std::atomic<bool>* stop) override;
};

// Ends the group of the program `pid`: SIGTERM, so that the program may
// clean up, then SIGKILL for whatever is left once the program has ended or
// the grace time has passed. Reaps the program only after the last signal,
// so that the group's number cannot pass to another process meanwhile.
void EndGroup(pid_t pid) {
  ::killpg(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kTermGrace;
  for (;;) {
    siginfo_t info{};
    const int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info,
                            WEXITED | WNOHANG | WNOWAIT);
    if ((rc == 0 && info.si_pid == pid) || (rc == -1 && errno != EINTR) ||
        std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::killpg(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
}

bool StopRequested(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

ProcessOutcome PosixLauncher::Launch(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::string& working_dir,
                                     const std::atomic<bool>* stop) {
  // The child changes directory before it executes the program, so a
  // relative program path would otherwise be taken from the new directory.
  std::string program_path = program;
  if (!working_dir.empty() && !program.empty() && program.front() != '/') {
    std::error_code ec;
    const std::filesystem::path absolute =
        std::filesystem::absolute(program, ec);
    if (ec) return NotStarted(ec.message());
    program_path = absolute.string();
  }

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return NotStarted(std::strerror(errno));
  const int read_end = pipe_fds[0];
  const int write_end = pipe_fds[1];
  int report_fds[2];
  if (::pipe2(report_fds, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(read_end);
    ::close(write_end);
    return NotStarted(std::strerror(error));
  }

  ChildPlan plan;
  plan.program_path = program_path.c_str();
  plan.argv = argv.data();
  plan.working_dir = working_dir.empty() ? nullptr : working_dir.c_str();
  plan.stderr_write = write_end;
  plan.report_write = report_fds[1];
  plan.parent = ::getpid();
  pid_t pid;
  int start_error = 0;
  {
    AllSignalsBlocked blocked;
    pid = StartChild(plan);
    if (pid > 0) {
      // Also here, so that the group exists before the note; fails
      // harmlessly once the program runs.
      ::setpgid(pid, pid);
      running_group.store(pid);
    } else {
      start_error = errno;
    }
  }
  ::close(write_end);
  ::close(report_fds[1]);
  if (pid < 0) {
    ::close(read_end);
    ::close(report_fds[0]);
    return NotStarted(std::strerror(start_error));
  }

  // The report pipe closes at the exec; a failed step sends its errno first.
  ChildFailure failure{};
  ssize_t got;
  do {
    got = ::read(report_fds[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report_fds[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    ::close(read_end);
    running_group.store(0);
    int status = 0;
    while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    switch (failure.step) {
      case ChildFailure::kWorkingDir:
        return NotStarted("working directory '" + working_dir +
                          "': " + std::strerror(failure.error));
      case ChildFailure::kDeathSignal:
        return NotStarted(std::string("PR_SET_PDEATHSIG: ") +
                          std::strerror(failure.error));
      case ChildFailure::kExec:
        break;
    }
    return NotStarted(std::strerror(failure.error));
  }

  // Reads its output until the program has ended, looking at the stop flag
  // meanwhile. The end of the program, not of its output, ends the wait: a
  // process it left behind may hold the pipe open for as long as it lives.
  // Waits without reaping, so that the group's number cannot pass to
  // another process while it is still used to end the group.
  LastLineKeeper output;
  bool stopped = false;
  bool pipe_open = true;
  for (;;) {
    if (StopRequested(stop)) {
      stopped = true;
      break;
    }
    siginfo_t info{};
    const int rc_wait = ::waitid(P_PID, static_cast<id_t>(pid), &info,
                                 WEXITED | WNOHANG | WNOWAIT);
    if (rc_wait == -1 && errno != EINTR) break;
    if (rc_wait == 0 && info.si_pid == pid) break;
    pollfd poll_fd{read_end, POLLIN, 0};
    const int ready =
        ::poll(&poll_fd, pipe_open ? 1 : 0, kStopPollMilliseconds);
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(read_end, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // It closed its output early and runs on: waited for all the same.
      pipe_open = false;
      continue;
    }
    output.Take(buffer, static_cast<std::size_t>(n));
  }
  // What it wrote before it ended is in the pipe already: read that much,
  // without waiting, and no more than a pipe can hold, for a process it
  // left behind may write on.
  if (pipe_open && !stopped &&
      ::fcntl(read_end, F_SETFL, ::fcntl(read_end, F_GETFL) | O_NONBLOCK) ==
          0) {
    char buffer[4096];
    for (std::size_t taken = 0; taken < kMostLeftInPipe;) {
      const ssize_t n = ::read(read_end, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      output.Take(buffer, static_cast<std::size_t>(n));
      taken += static_cast<std::size_t>(n);
    }
  }
  ::close(read_end);

  ProcessOutcome outcome;
  outcome.last_message = output.Get();
  if (stopped) {
    running_group.store(0);
    EndGroup(pid);
    outcome.kind = ProcessOutcome::Kind::kStopped;
    return outcome;
  }
  // Anything the program left running in its group ends with it.
  ::killpg(pid, SIGKILL);
  running_group.store(0);
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited == -1 && errno == EINTR);

  if (waited == -1) {
    // For example, SIGCHLD is ignored and the child was reaped already: its
    // result is unknown.
    outcome.kind = ProcessOutcome::Kind::kNotWaited;
    outcome.error = std::strerror(errno);
  } else if (WIFEXITED(status)) {
    outcome.kind = ProcessOutcome::Kind::kExited;
    outcome.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.kind = ProcessOutcome::Kind::kSignaled;
    outcome.signal = WTERMSIG(status);
  } else {
    outcome.kind = ProcessOutcome::Kind::kNotWaited;
    outcome.error = "it ended in an unknown way";
  }
  return outcome;
}

}  // namespace

std::unique_ptr<ProcessLauncher> MakeSystemLauncher() {
  return std::make_unique<PosixLauncher>();
}

void EndRunningProgram() {
  const pid_t group = running_group.load();
  if (group > 0) ::killpg(group, SIGTERM);
}

std::string CurrentExecutablePath() {
  std::error_code ec;
  const std::filesystem::path path =
      std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

}  // namespace tarn2lumora
