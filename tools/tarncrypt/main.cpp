// tarncrypt: enciphers and deciphers Tarn cheat databases.
//
//   tarncrypt -d INPUT OUTPUT   writes the deciphered INPUT to OUTPUT
//   tarncrypt -e INPUT OUTPUT   writes the enciphered INPUT to OUTPUT
//
// Exit status: 0 done, 1 the file could not be read, converted or written,
// 2 bad usage.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tarncrypt/cipher.h"
#include "tools/tarncrypt/whole_file.h"

#ifndef TARNCRYPT_VERSION
#define TARNCRYPT_VERSION "unknown"
#endif

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: tarncrypt -d INPUT OUTPUT   decipher INPUT into OUTPUT\n"
      "       tarncrypt -e INPUT OUTPUT   encipher INPUT into OUTPUT\n"
      "       tarncrypt --help | --version\n"
      "\n"
      "Enciphers and deciphers Tarn cheat databases. The enciphered form is\n"
      "obfuscation, not security. OUTPUT is replaced only when the whole\n"
      "result has been written; on failure it is left as it was.\n"
      "Exit status: 0 done, 1 failure, 2 bad usage.\n",
      out);
}

int Run(const std::vector<std::string_view>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    PrintUsage(stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::puts("tarncrypt " TARNCRYPT_VERSION);
    return 0;
  }
  const bool valid_mode = !args.empty() && (args[0] == "-d" || args[0] == "-e");
  if (!valid_mode || args.size() != 3) {
    std::string problem;
    if (args.empty()) {
      problem = "expected a mode, an input and an output";
    } else if (args[0] == "--help" || args[0] == "-h" ||
               args[0] == "--version") {
      problem = "'" + std::string(args[0]) + "' takes no other arguments";
    } else if (!valid_mode) {
      problem = "unknown mode '" + std::string(args[0]) +
                "' (expected -d or -e)";
    } else {
      problem = "expected a mode, an input and an output, got " +
                std::to_string(args.size()) + " argument" +
                (args.size() == 1 ? "" : "s");
    }
    std::fprintf(stderr, "tarncrypt: %s\n", problem.c_str());
    PrintUsage(stderr);
    return kExitUsage;
  }

  const bool decipher = args[0] == "-d";
  const std::string input(args[1]);
  const std::string output(args[2]);
  std::vector<std::uint8_t> data;
  std::string error;
  if (!tarncrypt::ReadWholeFile(input, &data, &error)) {
    std::fprintf(stderr, "tarncrypt: %s\n", error.c_str());
    return kExitFailure;
  }
  const bool converted = decipher ? tarncrypt::Decipher(data, &error)
                                  : tarncrypt::Encipher(data, &error);
  if (!converted) {
    std::fprintf(stderr, "tarncrypt: cannot %s '%s': %s\n",
                 decipher ? "decipher" : "encipher", input.c_str(),
                 error.c_str());
    return kExitFailure;
  }
  if (!tarncrypt::WriteWholeFile(output, data, &error)) {
    std::fprintf(stderr, "tarncrypt: %s\n", error.c_str());
    return kExitFailure;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tarncrypt::PrepareSignals();
  // Nothing is expected to throw past Run; should anything, it still ends
  // as a failure with one line, never as an abort.
  try {
    return Run(std::vector<std::string_view>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    std::fputs("tarncrypt: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarncrypt: %s\n", e.what());
  }
  return kExitFailure;
}
