// tarncrypt: enciphers and deciphers Tarn cheat databases.
//
//   tarncrypt -d INPUT OUTPUT   writes the deciphered INPUT to OUTPUT
//   tarncrypt -e INPUT OUTPUT   writes the enciphered INPUT to OUTPUT
//
// Exit status: 0 done, 1 the file could not be read, converted or written,
// 2 bad usage. Every failure is one line on standard error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "cipher.h"
#include "files.h"
#include "whole_file/messages.h"
#include "whole_file/replace_file.h"

#ifndef TARNCRYPT_VERSION
#define TARNCRYPT_VERSION "unknown"
#endif

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// INPUT is not in the form the command takes: not enciphered in this
// program's form for -d, not a plain database for -e. The converter reads
// this status to tell such a file from other failures.
constexpr int kExitNotItsForm = 3;

constexpr char kHelp[] =
    "usage: tarncrypt -d INPUT OUTPUT   decipher INPUT into OUTPUT\n"
    "       tarncrypt -e INPUT OUTPUT   encipher INPUT into OUTPUT\n"
    "       tarncrypt -h | --help       print this help\n"
    "       tarncrypt -V | --version    print the version\n"
    "\n"
    "Enciphers and deciphers Tarn cheat databases. The enciphered form is\n"
    "obfuscation, not security.\n"
    "\n"
    "INPUT must be a regular file; OUTPUT a regular file, a link or a new\n"
    "name, never a folder, a device or a named pipe. OUTPUT is replaced only\n"
    "once the whole result is written; after a failure or an interruption it\n"
    "is left as it was. INPUT and OUTPUT may be the same file. A lone - is\n"
    "not standard input or output: write ./- for a file named -, and put --\n"
    "before names that begin with a dash.\n"
    "\n"
    "Exit status: 0 done, 1 failure, 2 bad usage, 3 INPUT is not in the form\n"
    "the command takes (not enciphered by this program for -d, not a plain\n"
    "database for -e).\n";

enum class Mode { kDecipher, kEncipher };

struct Command {
  bool help = false;
  bool version = false;
  std::optional<Mode> mode;
  std::vector<std::string> names;
};

struct UsageError {
  std::string problem;
  bool point_to_help = true;
};

using whole_file::Quoted;

#ifdef _WIN32
// The "-" or "--" form of `arg` when it is the "/" form of an option
// ("/d", "/help"); else `arg` itself.
std::string_view DashForm(std::string_view arg) {
  static constexpr std::string_view kOptions[] = {
      "-d", "-e", "-h", "--help", "-V", "--version"};
  if (arg.size() < 2 || arg[0] != '/') return arg;
  for (const std::string_view option : kOptions) {
    if (option.substr(option.find_first_not_of('-')) == arg.substr(1)) {
      return option;
    }
  }
  return arg;
}
#endif

// Parses the arguments; returns the problem when they make no command.
std::optional<UsageError> Parse(const std::vector<std::string_view>& args,
                                Command* command) {
  bool options_done = false;
  for (std::string_view arg : args) {
#ifdef _WIN32
    // Windows programs give their help for /?; no file there is named "?".
    if (!options_done && arg == "/?") {
      command->help = true;
      continue;
    }
    // Each option is understood in its "/" form too (/d, /help); any other
    // name that begins with "/" is a path.
    if (!options_done) arg = DashForm(arg);
#endif
    const bool is_option = !options_done && arg.size() > 1 && arg[0] == '-';
    if (!is_option) {
      command->names.emplace_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      command->help = true;
    } else if (arg == "-V" || arg == "--version") {
      command->version = true;
    } else if (arg == "-d" || arg == "-e") {
      const Mode mode = arg == "-d" ? Mode::kDecipher : Mode::kEncipher;
      if (command->mode.has_value() && *command->mode != mode) {
        return UsageError{"give one of -d and -e, not both"};
      }
      command->mode = mode;
    } else {
      return UsageError{"unknown option " + Quoted(std::string(arg))};
    }
  }
  if (command->help || command->version) {
    if (args.size() > 1) {
      return UsageError{Quoted(command->help ? "--help" : "--version") +
                        " takes no other arguments"};
    }
    return std::nullopt;
  }
  if (!command->mode.has_value()) {
    return UsageError{args.empty()
                          ? "expected -d or -e, an input and an output"
                          : "expected -d or -e"};
  }
  if (command->names.size() != 2) {
    const std::size_t count = command->names.size();
    return UsageError{"expected an input and an output, got " +
                      std::to_string(count) + " file name" +
                      (count == 1 ? "" : "s")};
  }
  for (const std::string& name : command->names) {
    if (name == "-") {
      return UsageError{"'-' is not a file name; use ./- for a file named -",
                        false};
    }
  }
  return std::nullopt;
}

void PrintError(const std::string& message) {
  std::fprintf(stderr, "tarncrypt: %s\n", message.c_str());
}

// Prints `text` to standard output; a failed write (a full disk, a closed
// pipe) is a failure of the program.
int PrintToStandardOutput(const char* text) {
  errno = 0;
  std::fputs(text, stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintError(std::string("cannot write to standard output: ") +
               (errno != 0 ? std::strerror(errno) : "write failed"));
    return kExitFailure;
  }
  return kExitDone;
}

int Run(const std::vector<std::string_view>& args) {
  Command command;
  if (const std::optional<UsageError> usage = Parse(args, &command)) {
    std::string line = usage->problem;
    if (usage->point_to_help) line += ". Run 'tarncrypt --help' for more.";
    PrintError(line);
    return kExitUsage;
  }
  if (command.help) return PrintToStandardOutput(kHelp);
  if (command.version) {
    return PrintToStandardOutput("tarncrypt " TARNCRYPT_VERSION "\n");
  }

  const bool decipher = *command.mode == Mode::kDecipher;
  const std::string& input = command.names[0];
  const std::string& output = command.names[1];
  std::vector<std::uint8_t> data;
  std::string error;
  if (!tarncrypt::OutputCanBeWritten(output, &error) ||
      !tarncrypt::ReadWholeFile(input, &data, &error)) {
    PrintError(error);
    return kExitFailure;
  }
  const bool converted = decipher ? tarncrypt::Decipher(data, &error)
                                  : tarncrypt::Encipher(data, &error);
  if (!converted) {
    PrintError(std::string("cannot ") + (decipher ? "decipher " : "encipher ") +
               Quoted(input) + ": " + error);
    return kExitNotItsForm;
  }
  if (!tarncrypt::WriteWholeFile(output, data, &error)) {
    PrintError(error);
    return kExitFailure;
  }
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  whole_file::PrepareSignals();
  // Nothing is expected to throw past Run; should anything, it still ends
  // as a failure with one line, never as an abort.
  try {
    const std::vector<std::string> args = tarncrypt::ProgramArguments(argc, argv);
    return Run(std::vector<std::string_view>(args.begin(), args.end()));
  } catch (const std::bad_alloc&) {
    std::fputs("tarncrypt: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarncrypt: %s\n", e.what());
  }
  return kExitFailure;
}
