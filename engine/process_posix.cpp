#include "engine/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace tarn2lumora {
namespace {

ProcessOutcome NotStarted(std::string error) {
  ProcessOutcome outcome;
  outcome.kind = ProcessOutcome::Kind::kNotStarted;
  outcome.error = std::move(error);
  return outcome;
}

}  // namespace

ProcessOutcome ProcessLauncher::Launch(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::string& working_dir) {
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

  posix_spawn_file_actions_t actions;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) return NotStarted(std::strerror(rc));
  if (!working_dir.empty()) {
    rc = posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    if (rc != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return NotStarted(std::strerror(rc));
    }
  }
  pid_t pid = 0;
  rc = posix_spawn(&pid, program_path.c_str(), &actions, nullptr, argv.data(),
                   environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return NotStarted(std::strerror(rc));

  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited == -1 && errno == EINTR);

  ProcessOutcome outcome;
  if (waited == -1) {
    // The child was started but cannot be waited for (for example, SIGCHLD is
    // ignored and it was reaped already); its result is unknown.
    outcome.kind = ProcessOutcome::Kind::kNotStarted;
    outcome.error =
        std::string("cannot be waited for: ") + std::strerror(errno);
  } else if (WIFEXITED(status)) {
    outcome.kind = ProcessOutcome::Kind::kExited;
    outcome.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.kind = ProcessOutcome::Kind::kSignaled;
    outcome.signal = WTERMSIG(status);
  } else {
    outcome.kind = ProcessOutcome::Kind::kNotStarted;
    outcome.error = "ended in an unknown way";
  }
  return outcome;
}

std::string CurrentExecutablePath() {
  std::error_code ec;
  const std::filesystem::path path =
      std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

}  // namespace tarn2lumora
