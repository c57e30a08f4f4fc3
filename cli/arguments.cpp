/*
 * Picks at compile time how arguments are read and how output is set up. On Windows the arguments
 * come from whole_file::Utf8CommandLine, and the console's output code page is switched to UTF-8
 * and put back at exit. Elsewhere argv is copied as it is.
 */
#include "arguments.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>

#include "whole_file/utf16_win32.h"
#endif

namespace tarn2lumora::cli {

#ifdef _WIN32

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return whole_file::Utf8CommandLine(argc, argv);
}

namespace {

UINT console_output_page = 0;

void RestoreConsoleOutputPage() { SetConsoleOutputCP(console_output_page); }

}  // namespace

void PrepareUtf8Output() {
  // Only the console's code page changes, never the process's ANSI one.
  console_output_page = GetConsoleOutputCP();
  // A page of 0 means GetConsoleOutputCP failed. The restore is registered only after a successful
  // switch, so the page is never set back to one it did not have.
  if (console_output_page != 0 && console_output_page != CP_UTF8 &&
      SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(&RestoreConsoleOutputPage);
  }
}

#else

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void PrepareUtf8Output() {}

#endif

}  // namespace tarn2lumora::cli
