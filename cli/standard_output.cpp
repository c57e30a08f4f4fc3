#include "standard_output.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <poll.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace tarn2lumora::cli {

#ifdef SIGPIPE
namespace {

// Whether standard output is a pipe or socket whose reader has gone. The
// errno of a failed write is not always at hand: std::cerr flushes
// std::cout before each warning, and a failure there leaves no trace but
// the stream's state.
bool ReaderGone() {
  struct stat info;
  if (::fstat(STDOUT_FILENO, &info) != 0 ||
      !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
    return false;
  }
  pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace
#endif

std::string WriteFailure(int error_number) {
#ifdef SIGPIPE
  if (error_number == EPIPE || ReaderGone()) {
    // SIGPIPE is ignored from the start so that a write fails instead of
    // ending the program midway; now that one has, end as it would have.
    std::fflush(stderr);
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
    std::raise(SIGPIPE);
    std::_Exit(1);  // not reached
  }
#endif
  return error_number != 0 ? std::strerror(error_number) : "write failed";
}

bool FlushStandardOutput(std::string* error) {
  errno = 0;
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout) &&
                       static_cast<bool>(std::cout);
  if (!flushed) {
    *error = WriteFailure(errno);
    return false;
  }
#ifndef _WIN32
  // Network file systems report some write errors only when the file is
  // closed, and they do so at the close of any of its descriptors: close a
  // copy, which leaves standard output itself open for the exit.
  const int copy = ::dup(STDOUT_FILENO);
  if (copy >= 0 && ::close(copy) != 0 && errno != EINTR) {
    *error = WriteFailure(errno);
    return false;
  }
#endif
  return true;
}

void PrintError(std::string_view program, const std::string& message) {
  std::cerr << program << ": " << message << '\n';
}

bool Flushed(std::string_view program, const std::string& what) {
  std::string error;
  if (FlushStandardOutput(&error)) return true;
  PrintError(program, "cannot write " + (what.empty() ? what : what + " ") +
                          "to standard output: " + error);
  return false;
}

}  // namespace tarn2lumora::cli
