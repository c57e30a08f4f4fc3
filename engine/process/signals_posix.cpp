// What ends or limits a front-end's process, and the deciphering program
// it may be running.
#include <signal.h>

#include "tarn2lumora/process.h"
#include "whole_file/replace_file.h"

namespace tarn2lumora {
namespace {

// Set once, before any handler is installed.
void (*front_end_before_ending)() = nullptr;

void EndFrontEndAndProgram() {
  if (front_end_before_ending != nullptr) front_end_before_ending();
  EndRunningProgram();
}

}  // namespace

void PrepareProcessSignals(void (*before_ending)()) {
  front_end_before_ending = before_ending;
  // Ignored, it would have the system reap the deciphering program before
  // its end could be waited for; whoever started us may have ignored it.
  ::signal(SIGCHLD, SIG_DFL);
  // The tool's one set-up: the stores' temporary files go, and the
  // deciphering program ends, before the process does.
  whole_file::PrepareSignals(&EndFrontEndAndProgram);
}

}  // namespace tarn2lumora
