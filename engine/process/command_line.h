// A Windows command line for an argument vector. Windows hands a program
// one string, which the program splits itself; Microsoft's C runtime and
// CommandLineToArgvW split it by the same rules, which this follows, so that
// every argument arrives as it was given, blanks, quotes and backslashes
// included. Plain text, so that it is tested on every system.
#ifndef TARN2LUMORA_ENGINE_PROCESS_COMMAND_LINE_H_
#define TARN2LUMORA_ENGINE_PROCESS_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace tarn2lumora {

// The command line whose split gives back `argv`, the program's path first.
// Arguments are quoted when empty or holding a blank, tab, line break or
// quote; within quotes a quote is escaped with a backslash, and backslashes
// are doubled where they come before a quote (an escaped one or the closing
// one). The program's path is read by simpler rules (up to the closing
// quote, no escapes) and always quoted: it cannot hold a quote.
std::string WindowsCommandLine(const std::vector<std::string>& argv);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_PROCESS_COMMAND_LINE_H_
