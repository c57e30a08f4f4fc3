/*
 * Builds lumora2tarn's CLI11 app and parses it through ParseCommandLine. INPUT collects every
 * operand into one local list, and the check lambda splits that list after the parse: the last
 * entry becomes the output database unless --check is set and it is not a database name, and then
 * the result is validated. UsageMessage words the missing-operand case and lower-cases the
 * parser's other messages.
 */
#include "packing_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "option_scan.h"
#include "options.h"
#include "tarn2lumora/packing.h"

namespace tarn2lumora::cli {
namespace {

constexpr char kUsage[] = "Usage: lumora2tarn [OPTIONS] INPUT... OUTPUT.dat\n";

// What was wrong with the command line, in our words rather than the
// parser's.
std::string UsageMessage(const CLI::ParseError& error) {
  // Only INPUT is required, so a RequiredError here means no operand at all.
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    return "missing INPUT, the cheat files or folders to pack, and OUTPUT.dat";
  }
  return InOurShape(error.what());
}

}  // namespace

int ParsePackingOptions(int argc, char** argv, PackingOptions* options) {
  CLI::App app(
      "Packs Lumora cheat files (*.cht), one game each, into one Tarn cheat\n"
      "database (*.dat).",
      kPackingProgram);
  UseOurHelp(app, kUsage);
  app.allow_windows_style_options(false);
  app.footer(
      "Each INPUT is a cheat file or a folder; a folder gives its .cht files\n"
      "in name order (a .cht.bak only when named itself). The games go into\n"
      "the database in that order. A fault in a cheat file is reported as\n"
      "FILE:LINE:COLUMN and nothing is written, unless --keep-going is set.\n"
      "OUTPUT.dat is written whole or not at all, and an existing one is\n"
      "replaced only with --replace. --encipher has tarncrypt encipher it,\n"
      "looked for beside this program, then in the current folder. --check\n"
      "reads and reports as packing would and writes nothing; OUTPUT.dat may\n"
      "then be left out.\n\n"
      "Exit codes: 0 done, 1 nothing was written, 2 wrong usage, 3 warnings\n"
      "were given and --strict is set.");

  // Inputs and output together; the output is split off in the check, once every operand is in.
  std::vector<std::string> paths;
  app.add_option("INPUT", paths, "cheat files and folders, then OUTPUT.dat")
      ->required()
      ->type_name("");
  app.add_option("--header-from", options->header_from,
                 "copy the 256-byte header of database DB")
      ->type_name("DB");
  app.add_flag("--replace", options->replace, "replace OUTPUT.dat if it exists");
  app.add_flag("--keep-going", options->keep_going,
               "leave out faulty files with a warning");
  app.add_flag("--encipher", options->encipher,
               "write the database enciphered, by tarncrypt");
  app.add_option("--encipher-program", options->encipher_program,
                 "with --encipher: run PATH instead of tarncrypt")
      ->type_name("PATH");
  app.add_flag("--check", options->check, "read and report, write nothing");
  app.add_flag("-q,--quiet", options->quiet, "print errors only");
  app.add_flag("--strict", options->strict, "exit with 3 when there are warnings");
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("-V,--version", "lumora2tarn " TARN2LUMORA_VERSION,
                       "print the version and exit");

  // This UsageMessage needs neither the app nor the options, so a plain function fills the
  // std::function.
  const CommandLineWords words{kPackingProgram, kUsage, &UsageMessage};
  return ParseCommandLine(app, argc, argv, words, [&] {
    // A check needs no database to write: its last argument is one only
    // when it is named so.
    const bool all_inputs =
        options->check && !paths.back().empty() &&
        !(paths.size() >= 2 && IsDatabaseName(paths.back()));
    // Without --check a single operand gives inputs but no output: "a.cht" alone is refused.
    if (paths.size() < 2 && !all_inputs) {
      throw CLI::ValidationError(
          "missing OUTPUT.dat, the database to write, after the cheat files");
    }
    if (!all_inputs) {
      // "a.cht dir out.dat" gives output out.dat and inputs a.cht and dir.
      options->output = paths.back();
      paths.pop_back();
    }
    options->inputs = std::move(paths);
    if (!all_inputs && options->output.empty()) {
      throw CLI::ValidationError("OUTPUT.dat is empty; give the database to write");
    }
    // Packing over a cheat file that was meant as an input would lose it.
    if (IsCheatFileName(options->output)) {
      throw CLI::ValidationError(
          "the last argument, '" + options->output +
          "', is the database to write, not a cheat file; give OUTPUT.dat "
          "after the inputs");
    }
    for (const std::string& input : options->inputs) {
      if (input.empty()) throw CLI::ValidationError("an INPUT is empty");
    }
    // encipher_program stays empty unless given, so giving it without --encipher is refused rather
    // than ignored.
    if (!options->encipher && !options->encipher_program.empty()) {
      throw CLI::ValidationError("--encipher-program goes with --encipher");
    }
  });
}

}  // namespace tarn2lumora::cli
