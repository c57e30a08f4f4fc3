// What both command lines check before CLI11 parses them: an option that
// is not known is named first, with the one most likely meant, rather than
// in CLI11's words after some other complaint.
#ifndef TARN2LUMORA_CLI_OPTION_SCAN_H_
#define TARN2LUMORA_CLI_OPTION_SCAN_H_

#include <CLI/CLI.hpp>

#include <deque>
#include <functional>
#include <string>

#include "tarn2lumora/platform.h"

namespace tarn2lumora::cli {

struct OptionScan {
  // "unknown option '--x'; did you mean '--y'?"; empty when every option
  // is known.
  std::string unknown;
  // "/?" came (on Windows, where it asks for the help) before any unknown
  // option and before "--".
  bool help = false;
  // The arguments that ScanOptions put in place of "/" forms; argv points
  // into them for as long as the scan lives.
  std::deque<std::string> translated;
};

// Looks through argv[1..argc) for options `app` does not know. The value
// of an option that takes one is passed over, even when it begins with
// "-"; grouped short flags (-lq) are known by their first; nothing after
// "--" is an option.
//
// With `slash_options` (on Windows, as its programs take them), an
// argument that is "/" and one of the program's own option names, with or
// without ":VALUE" ("/replace", "/q", "/game:ZELD"), is that option: argv
// is changed to its "--" or "-" form ("--game=ZELD"), held by the scan,
// which must outlive the parse. Any other argument that begins with "/",
// such as "/cheats.dat", stays as it is: a path.
OptionScan ScanOptions(const CLI::App& app, int argc, char** argv,
                       bool slash_options = kWindows);

// Lays out `app`'s help as both command lines show it: `usage` (whole
// lines, each ending in a newline) for the parser's usage line, the
// options' first column 26 wide, and no word of the parser's ("REQUIRED")
// beside an operand, which `usage` already shows.
void UseOurHelp(CLI::App& app, const char* usage);

// The help or the version that `e` calls for, written to std::cout
// unflushed, so that the caller's flush meets any write error and learns
// its cause. Returns 0, or 1 when CLI11 took `e` for an error.
int PrintHelpOrVersion(const CLI::App& app, const CLI::Error& e);

// What a command line's program says of it: the program's name, its usage
// line (a whole line, ending in a newline) and how a refused command line
// is worded.
struct CommandLineWords {
  const char* program;
  const char* usage;
  // A parse error in our words rather than the parser's.
  std::function<std::string(const CLI::ParseError&)> message;
};

// Parses argv[0..argc) with `app`, as both command lines do: options it
// does not know are named first (ScanOptions), then `app` parses, then
// `check` refuses what the options cannot mean together by throwing a
// CLI::ParseError. Returns -1 when the program goes on with what `app`
// set; 0 after the help or the version was written (PrintHelpOrVersion;
// 1 when CLI11 took the call for an error); 1 after a refusal was told on
// standard error with the usage line.
int ParseCommandLine(CLI::App& app, int argc, char** argv,
                     const CommandLineWords& words,
                     const std::function<void()>& check);

// A message of the parser's in our shape: a sentence of its begins with a
// capital, which becomes lower-case; a name such as OUTDIR stays.
std::string InOurShape(std::string parser_message);

}  // namespace tarn2lumora::cli

#endif  // TARN2LUMORA_CLI_OPTION_SCAN_H_
