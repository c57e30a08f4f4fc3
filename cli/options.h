// The converter's command line.
#ifndef TARN2LUMORA_CLI_OPTIONS_H_
#define TARN2LUMORA_CLI_OPTIONS_H_

#include <string>
#include <vector>

namespace tarn2lumora::cli {

inline constexpr char kProgram[] = "tarn2lumora";

struct Options {
  std::string input;
  std::string output_folder;
  std::string decipher_program;
  std::vector<std::string> games;
  bool list = false;
  bool json = false;
  bool quiet = false;
  bool strict = false;
  bool replace = false;
};

// Parses the command line into *options. Returns -1 when the program is to
// go on; otherwise it has printed what there was to print (help, the
// version, or a usage error on standard error) and returns 0 after help or
// the version, 1 after a usage error.
int ParseOptions(int argc, char** argv, Options* options);

// The closest of `known` to `given`, or empty when none is close.
std::string ClosestOption(const std::string& given,
                          const std::vector<std::string>& known);

}  // namespace tarn2lumora::cli

#endif  // TARN2LUMORA_CLI_OPTIONS_H_
