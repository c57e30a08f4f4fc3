// What ends a front-end's process on Windows, and the deciphering program
// it may be running: Windows has no signals, but console control events.
#include <windows.h>

#include "tarn2lumora/process.h"

namespace tarn2lumora {
namespace {

// Set once, before the handler is installed.
void (*front_end_before_ending)() = nullptr;

BOOL WINAPI EndProgramOnControl(DWORD) {
  if (front_end_before_ending != nullptr) front_end_before_ending();
  EndRunningProgram();
  return FALSE;  // and then what the system does by default: end this process
}

}  // namespace

void PrepareProcessSignals(void (*before_ending)()) {
  front_end_before_ending = before_ending;
  // Ctrl+C, Ctrl+Break and a closed console first end the running
  // deciphering program. Were this process ended outright, closing its
  // handle of the job would end the program too.
  SetConsoleCtrlHandler(&EndProgramOnControl, TRUE);
  // A drive without a disk is an ordinary error, not a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace tarn2lumora
