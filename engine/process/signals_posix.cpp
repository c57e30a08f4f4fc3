// What ends or limits a front-end's process, and the deciphering program
// it may be running.
#include <signal.h>

#include <cerrno>

#include "tarn2lumora/process.h"
#include "whole_file/temp_record_posix.h"

namespace tarn2lumora {
namespace {

// Set once, before any handler is installed.
void (*front_end_before_ending)() = nullptr;

extern "C" void EndProgramThenProcess(int sig) {
  const int saved_errno = errno;
  if (front_end_before_ending != nullptr) front_end_before_ending();
  // The temporary files the stores are writing at this moment.
  whole_file::RemoveRecordedTempFiles();
  EndRunningProgram();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = saved_errno;
}

}  // namespace

void PrepareProcessSignals(void (*before_ending)()) {
  front_end_before_ending = before_ending;
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  // Ignored, it would have the system reap the deciphering program before
  // its end could be waited for; whoever started us may have ignored it.
  ::signal(SIGCHLD, SIG_DFL);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    // A signal that whoever started us ignores stays ignored.
    if (::sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
      continue;
    }
    action = {};
    action.sa_handler = EndProgramThenProcess;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace tarn2lumora
