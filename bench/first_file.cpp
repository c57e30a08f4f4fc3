// Runs a command that writes files into FOLDER and reports, on one line:
//   first=SECONDS total=SECONDS cpu=SECONDS peak_kib=KIB status=STATUS
// the time from its start to the first file named in FOLDER (inotify), to
// its exit, the processor time it took (user and system: on a busy machine
// steadier than the others), and its peak resident memory (wait4's
// ru_maxrss). With
// --stop-after-first, the command is sent SIGINT once the first file is
// there (the converter then stops after the game at hand): for runs whose
// files are too many to write.
//
// Usage: first_file [--stop-after-first] FOLDER COMMAND [ARGS...]
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  int arg = 1;
  bool stop_after_first = false;
  if (arg < argc && std::strcmp(argv[arg], "--stop-after-first") == 0) {
    stop_after_first = true;
    ++arg;
  }
  if (argc - arg < 2) {
    std::fprintf(stderr,
                 "usage: first_file [--stop-after-first] FOLDER COMMAND [ARGS...]\n");
    return 2;
  }
  const char* folder = argv[arg++];
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 ||
      inotify_add_watch(watch, folder, IN_CREATE | IN_MOVED_TO) < 0) {
    std::perror("first_file: inotify");
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("first_file: fork");
    return 1;
  }
  if (child == 0) {
    execvp(argv[arg], argv + arg);
    std::perror("first_file: exec");
    _exit(127);
  }
  double first = -1;
  int status = 0;
  rusage usage{};
  for (;;) {
    if (first < 0) {
      pollfd p{watch, POLLIN, 0};
      if (poll(&p, 1, 1) > 0) {
        alignas(inotify_event) char buffer[4096];
        if (read(watch, buffer, sizeof buffer) > 0) {
          first = std::chrono::duration<double>(Clock::now() - start).count();
          if (stop_after_first) kill(child, SIGINT);
        }
      }
    } else {
      usleep(1000);
    }
    const pid_t done = wait4(child, &status, WNOHANG, &usage);
    if (done == child) break;
  }
  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("first=%.3f total=%.3f cpu=%.3f peak_kib=%ld status=%d\n", first, total,
              cpu, usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
