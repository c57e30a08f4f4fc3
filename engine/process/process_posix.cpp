#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/process.h"
#include "engine/process/last_line.h"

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

ProcessOutcome NotStarted(std::string error) {
  ProcessOutcome outcome;
  outcome.kind = ProcessOutcome::Kind::kNotStarted;
  outcome.error = std::move(error);
  return outcome;
}

// Blocks the signals a front-end handles, for as long as it lives, so that
// none arrives between the start of a program and the note of its group.
class BlockedTerminationSignals {
 public:
  BlockedTerminationSignals() {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, sig);
    pthread_sigmask(SIG_BLOCK, &block, &previous_);
  }
  ~BlockedTerminationSignals() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  BlockedTerminationSignals(const BlockedTerminationSignals&) = delete;
  BlockedTerminationSignals& operator=(const BlockedTerminationSignals&) =
      delete;

 private:
  sigset_t previous_;
};

// Keeps the last line of what passes through, and passes everything on to
// this process's standard error.
class StderrTee {
 public:
  void Pass(const char* bytes, std::size_t size) {
    for (std::size_t written = 0; written < size;) {
      const ssize_t n = ::write(STDERR_FILENO, bytes + written, size - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // nowhere to show it; the last line is still kept
      written += static_cast<std::size_t>(n);
    }
    last_line_.Take(bytes, size);
  }
  std::string LastLine() const { return last_line_.Get(); }

 private:
  LastLineKeeper last_line_;
};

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

  // posix_spawn reports a failed chdir and a failed exec with the same kind
  // of error number; checking the folder first lets the message say which.
  if (!working_dir.empty()) {
    struct stat info;
    if (::stat(working_dir.c_str(), &info) != 0) {
      return NotStarted("working directory '" + working_dir +
                        "': " + std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
      return NotStarted("working directory '" + working_dir +
                        "': " + std::strerror(ENOTDIR));
    }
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

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // Its standard output would mix with a listing: it goes to standard error.
  // Its standard error comes through the pipe, so that its last line is kept.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, write_end, STDERR_FILENO);
  if (!working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  }
  // A group of its own: ending the group ends whatever the program started.
  // It starts with no signal blocked and the default action for the signals
  // the front-ends ignore or handle.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
    sigaddset(&defaults, sig);
  }
  sigset_t no_signals;
  sigemptyset(&no_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP |
                                            POSIX_SPAWN_SETSIGDEF |
                                            POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &no_signals);

  pid_t pid = 0;
  int rc;
  {
    BlockedTerminationSignals blocked;
    rc = posix_spawn(&pid, program_path.c_str(), &actions, &attributes,
                     argv.data(), environ);
    if (rc == 0) running_group.store(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(write_end);
  if (rc != 0) {
    ::close(read_end);
    return NotStarted(std::strerror(rc));
  }

  // Pass its standard error on until the pipe closes, looking at the stop
  // flag meanwhile. A program that closes its standard error early and runs
  // on is waited for below.
  StderrTee tee;
  bool stopped = false;
  for (;;) {
    if (StopRequested(stop)) {
      stopped = true;
      break;
    }
    pollfd poll_fd{read_end, POLLIN, 0};
    const int ready = ::poll(&poll_fd, 1, kStopPollMilliseconds);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(read_end, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    tee.Pass(buffer, static_cast<std::size_t>(n));
  }
  ::close(read_end);

  ProcessOutcome outcome;
  outcome.last_message = tee.LastLine();
  // Waits for the end without reaping, so that the group's number cannot
  // pass to another process while it is still used to end the group.
  bool ended = false;
  while (!stopped && !ended) {
    siginfo_t info{};
    const int rc_wait = ::waitid(P_PID, static_cast<id_t>(pid), &info,
                                 WEXITED | WNOHANG | WNOWAIT);
    if (rc_wait == -1 && errno != EINTR) break;
    if (rc_wait == 0 && info.si_pid == pid) {
      ended = true;
    } else if (StopRequested(stop)) {
      stopped = true;
    } else {
      std::this_thread::sleep_for(
          std::chrono::milliseconds(kStopPollMilliseconds));
    }
  }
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
