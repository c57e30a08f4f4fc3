// What ends a front-end's process on Windows, and the deciphering program
// it may be running: Windows has no signals, but console control events.
#include "tarn2lumora/process.h"
#include "whole_file/replace_file.h"

namespace tarn2lumora {
namespace {

// Set once, before the handler is installed.
void (*front_end_before_ending)() = nullptr;

void EndFrontEndAndProgram() {
  if (front_end_before_ending != nullptr) front_end_before_ending();
  EndRunningProgram();
}

}  // namespace

void PrepareProcessSignals(void (*before_ending)()) {
  front_end_before_ending = before_ending;
  // Ctrl+C, Ctrl+Break and a closed console first end the running
  // deciphering program (were this process ended outright, closing its
  // handle of the job would end the program too), with the tool's one
  // set-up, which also makes a drive without a disk an ordinary error.
  whole_file::PrepareSignals(&EndFrontEndAndProgram);
}

}  // namespace tarn2lumora
