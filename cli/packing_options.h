// The command line of lumora2tarn, which packs cheat files into a database.
#ifndef TARN2LUMORA_CLI_PACKING_OPTIONS_H_
#define TARN2LUMORA_CLI_PACKING_OPTIONS_H_

#include <string>
#include <vector>

namespace tarn2lumora::cli {

inline constexpr char kPackingProgram[] = "lumora2tarn";

struct PackingOptions {
  std::vector<std::string> inputs;
  std::string output;
  std::string header_from;
  std::string encipher_program;
  bool encipher = false;
  bool replace = false;
  bool keep_going = false;
  bool quiet = false;
  bool strict = false;
  // Read and report, write nothing. `output` may then be empty.
  bool check = false;
};

// Parses the command line into *options. Returns -1 when the program is to
// go on; otherwise it has printed what there was to print (help, the
// version, or a usage error on standard error) and returns 0 after help or
// the version, 1 after a usage error.
int ParsePackingOptions(int argc, char** argv, PackingOptions* options);

}  // namespace tarn2lumora::cli

#endif  // TARN2LUMORA_CLI_PACKING_OPTIONS_H_
