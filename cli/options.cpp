/*
 * Builds tarn2lumora's CLI11 app over an Options struct, hands it to ParseCommandLine, and turns
 * the parser's errors into messages about INPUT, OUTDIR and the options. The check lambda runs
 * after the parse and throws for combinations the option declarations do not refuse, such as
 * OUTDIR with --list; UsageMessage words those and the parser's own errors, reading the Options
 * and the app's leftover arguments. ClosestOption, used by ScanOptions, picks the nearest known
 * option name by edit distance.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <utility>

#include "option_scan.h"

namespace tarn2lumora::cli {
namespace {

constexpr char kUsage[] =
    "Usage: tarn2lumora [OPTIONS] INPUT OUTDIR\n"
    "       tarn2lumora --list [--json] [OPTIONS] INPUT\n";

// CLI11's help with our usage lines in place of its own.
// Levenshtein distance, small strings only.
std::size_t Distance(const std::string& a, const std::string& b) {
  // One row of the edit-distance table, overwritten in place: after pass i, row[j] is the distance
  // from a's first i characters to b's first j. Example: "--quite" to "--quiet" is 2.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// What was wrong with the command line, in our words rather than the
// parser's.
std::string UsageMessage(const CLI::ParseError& error, const CLI::App& app,
                         const Options& options) {
  // INPUT is required by the app and OUTDIR by the check, both as RequiredError; an INPUT still
  // empty tells that it is the one missing.
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    return options.input.empty()
               ? "missing INPUT, the database to read"
               : "missing OUTDIR, the folder to write the cheat files into";
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    // remaining() gives the arguments the parse placed nowhere; the first is quoted, or nothing
    // when the list is empty.
    const std::vector<std::string> extras = app.remaining();
    const std::string extra = extras.empty() ? "" : " '" + extras.front() + "'";
    return options.list ? "unexpected argument" + extra + ": --list takes INPUT alone"
                        : "unexpected argument" + extra + " after INPUT and OUTDIR";
  }
  std::string message = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // "--game: 1 required PATTERN missing": the option lacks its value.
    const std::size_t colon = message.find(':');
    // sizeof " missing" is 9, its 8 characters and the terminator, so size - 9 is the last
    // character of the word before " missing"; "--game: 1 required PATTERN missing" yields
    // "'--game' needs a PATTERN".
    const std::size_t value = message.rfind(' ', message.size() - sizeof " missing");
    if (colon != std::string::npos && value != std::string::npos) {
      return "'" + message.substr(0, colon) + "' needs a " +
             message.substr(value + 1, message.size() - value - sizeof " missing");
    }
  }
  return InOurShape(std::move(message));
}

}  // namespace

std::string ClosestOption(const std::string& given,
                          const std::vector<std::string>& known) {
  std::string best;
  // Only distances 0 to 2 are suggested; on a tie the earliest in `known` stays, as the comparison
  // is strict.
  std::size_t best_distance = 3;  // farther than this is no suggestion
  for (const std::string& option : known) {
    // A prefix of an option is what a user most likely meant.
    std::size_t distance =
        option.rfind(given, 0) == 0 && given.size() > 2 ? 1 : Distance(given, option);
    if (distance < best_distance) {
      best_distance = distance;
      best = option;
    }
  }
  return best;
}

int ParseOptions(int argc, char** argv, Options* options) {
  CLI::App app(
      "Converts a Tarn cheat database (*.dat) into Lumora cheat files\n"
      "(*.cht), one per game, written into OUTDIR.",
      kProgram);
  UseOurHelp(app, kUsage);
  // ScanOptions translates slash forms of known names only, so CLI11 must take any other "/"
  // argument, such as a path, as an operand.
  app.allow_windows_style_options(false);
  app.footer(
      "A game whose .cht name is taken is written to that name plus .bak,\n"
      "or, with --replace, takes the .cht name while the earlier .cht\n"
      "becomes the .bak. An enciphered database is first deciphered by\n"
      "tarncrypt, looked for beside this program, then in the current\n"
      "folder.\n\n"
      "--list prints a line per game: CODE (4 characters, a byte that is\n"
      "not printable ASCII and the backslash as \\xNN), ID (8 hex digits),\n"
      "ITEMS (folders and cheats), NAME (control bytes as \\xNN), split by\n"
      "tabs. --json prints a JSON object per line instead.\n\n"
      "Exit codes: 0 done, 1 the run ended early or no game matched,\n"
      "2 wrong usage, 3 warnings were given and --strict is set.");

  app.add_option("INPUT", options->input, "the cheat database")
      ->required()
      ->type_name("");
  // OUTDIR is optional to CLI11 because --list goes without it; its absence without --list is
  // refused in the check.
  auto* outdir = app.add_option("OUTDIR", options->output_folder,
                                "the folder that receives the files")
                     ->type_name("");
  app.add_flag("-l,--list", options->list, "list the games; write nothing");
  auto* json = app.add_flag("--json", options->json,
                            "with --list: one JSON object a game");
  app.add_option("--game", options->games,
                 "only games whose code (ZELD), code and id\n"
                 "(ZELD_00000011), whole name or, with * and ?,\n"
                 "name (*sword*) matches, in any case; repeatable")
      ->type_name("PATTERN")
      ->allow_extra_args(false);
  auto* replace = app.add_flag(
      "--replace", options->replace,
      "an existing .cht becomes .cht.bak and the\nnew file takes its name");
  app.add_flag("-q,--quiet", options->quiet, "print errors only");
  app.add_flag("--strict", options->strict, "exit with 3 when there are warnings");
  app.add_option("--decipher-program", options->decipher_program,
                 "decipher with PATH instead of tarncrypt")
      ->type_name("PATH");
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("-V,--version", "tarn2lumora " TARN2LUMORA_VERSION,
                       "print the version and exit");

  const CommandLineWords words{
      kProgram, kUsage, [&app, options](const CLI::ParseError& e) {
        return UsageMessage(e, app, *options);
      }};
  return ParseCommandLine(app, argc, argv, words, [&] {
    // The checks run after the parse, so count() tells whether an operand or flag was given; their
    // order picks the refusal shown first: "--list --json in out" is refused for OUTDIR.
    if (options->list && outdir->count() != 0) {
      throw CLI::ValidationError("--list takes INPUT alone");
    }
    if (!options->list && json->count() != 0) {
      throw CLI::ValidationError("--json goes with --list");
    }
    if (options->list && replace->count() != 0) {
      throw CLI::ValidationError("--replace does not go with --list");
    }
    if (!options->list && outdir->count() == 0) {
      // Thrown as RequiredError so that UsageMessage words it as the missing OUTDIR.
      throw CLI::RequiredError("OUTDIR");
    }
    if (!options->list && options->output_folder.empty()) {
      // An OUTDIR given as "" counts as given, so it needs its own check.
      throw CLI::ValidationError("OUTDIR is empty; give a folder, such as .");
    }
    for (const std::string& pattern : options->games) {
      if (pattern.empty()) throw CLI::ValidationError("--game: the pattern is empty");
    }
  });
}

}  // namespace tarn2lumora::cli
