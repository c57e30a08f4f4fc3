/*
 * Gives the program's arguments as UTF-8 strings, without the program name.
 */
#include "arguments.h"

#ifdef _WIN32
#include "whole_file/utf16_win32.h"
#endif

namespace tarncrypt {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
#ifdef _WIN32
  return whole_file::Utf8Arguments(argc, argv);
#else
  // Starting at argv + 1 drops the name; argc of 1 yields an empty vector.
  return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

}  // namespace tarncrypt
