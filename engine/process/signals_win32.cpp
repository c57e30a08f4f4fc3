// What ends a front-end's process on Windows, and the deciphering program
// it may be running: Windows has no signals, but console control events.
#include <windows.h>

#include "engine/process.h"

namespace tarn2lumora {
namespace {

BOOL WINAPI EndProgramOnControl(DWORD) {
  EndRunningProgram();
  return FALSE;  // and then what the system does by default: end this process
}

}  // namespace

void PrepareProcessSignals() {
  // Ctrl+C, Ctrl+Break and a closed console first end the running
  // deciphering program. Were this process ended outright, closing its
  // handle of the job would end the program too.
  SetConsoleCtrlHandler(&EndProgramOnControl, TRUE);
  // A drive without a disk is an ordinary error, not a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace tarn2lumora
