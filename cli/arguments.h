// The program's arguments in the tool's one encoding: as given on POSIX;
// on Windows read as UTF-16 from the system and converted to UTF-8, so that
// a path in any script arrives whole (the narrow argv holds only what the
// ANSI code page can spell).
#ifndef TARN2LUMORA_CLI_ARGUMENTS_H_
#define TARN2LUMORA_CLI_ARGUMENTS_H_

#include <string>
#include <vector>

namespace tarn2lumora::cli {

// The arguments, the program's name first. `argc` and `argv` are main's.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// `parse` (ParseOptions, ParsePackingOptions) on main's arguments as
// ProgramArguments gives them, into `*options`; returns what `parse` does.
template <typename Options>
int ParseProgramArguments(int argc, char** argv,
                          int (*parse)(int, char**, Options*),
                          Options* options) {
  std::vector<std::string> args = ProgramArguments(argc, argv);
  std::vector<char*> pointers;
  pointers.reserve(args.size() + 1);
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return parse(static_cast<int>(args.size()), pointers.data(), options);
}

// Prepares standard output and standard error for UTF-8 text: on Windows a
// console shows it in the UTF-8 code page until the program ends. Does
// nothing elsewhere.
void PrepareUtf8Output();

}  // namespace tarn2lumora::cli

#endif  // TARN2LUMORA_CLI_ARGUMENTS_H_
