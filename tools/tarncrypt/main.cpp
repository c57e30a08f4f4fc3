// tarncrypt: enciphers and deciphers Tarn cheat databases.
//
//   tarncrypt -d INPUT OUTPUT   writes the deciphered INPUT to OUTPUT
//   tarncrypt -e INPUT OUTPUT   writes the enciphered INPUT to OUTPUT
//
// Exit status: 0 done, 1 the file could not be read, converted or written,
// 2 bad usage.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tools/tarncrypt/cipher.h"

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

std::string ErrnoText(int error_number) { return std::strerror(error_number); }

bool ReadFile(const std::string& path, std::vector<std::uint8_t>* data,
              std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read '" + path + "': " + ErrnoText(errno);
    return false;
  }
  data->clear();
  std::uint8_t chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    data->insert(data->end(), chunk, chunk + got);
  }
  const int read_errno = errno;
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = "cannot read '" + path + "': " + ErrnoText(read_errno);
    return false;
  }
  return true;
}

// Writes `bytes` to a fresh file beside `path` and renames it over `path`
// once every byte has been written and the file closed, so that `path`
// never holds a part of the result. The fresh file is removed on failure.
bool WriteFileWhole(const std::string& path,
                    const std::vector<std::uint8_t>& bytes,
                    std::string* error) {
  std::random_device random;
  std::string temp_path;
  std::FILE* file = nullptr;
  for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tarncrypt-%08x",
                  static_cast<unsigned>(random()));
    temp_path = path + suffix;
    // "x": fail rather than reuse a file that happens to have this name.
    file = std::fopen(temp_path.c_str(), "wbx");
    if (file == nullptr && errno != EEXIST) break;
  }
  if (file == nullptr) {
    *error = "cannot write '" + path + "': " + ErrnoText(errno);
    return false;
  }

  errno = 0;
  bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  written = written && std::fflush(file) == 0;
  int write_errno = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    write_errno = errno;
  }
  std::error_code ec;
  if (written) {
    std::filesystem::rename(temp_path, path, ec);
    if (!ec) return true;
    *error = "cannot write '" + path + "': " + ec.message();
  } else {
    *error = "cannot write '" + path + "': " +
             (write_errno != 0 ? ErrnoText(write_errno) : "write failed");
  }
  std::filesystem::remove(temp_path, ec);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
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
  if (!ReadFile(input, &data, &error)) {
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
  if (!WriteFileWhole(output, data, &error)) {
    std::fprintf(stderr, "tarncrypt: %s\n", error.c_str());
    return kExitFailure;
  }
  return 0;
}
