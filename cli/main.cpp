// tarn2lumora: converts a Tarn cheat database into Lumora cheat files.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "engine/cheat_file.h"
#include "engine/conversion.h"
#include "engine/process.h"

namespace {

using tarn2lumora::ConversionRequest;

// Exit codes.
constexpr int kDone = 0;
constexpr int kEndedEarly = 1;
constexpr int kUsage = 2;

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

void PrintWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    std::cerr << "warning: " << warning << '\n';
  }
}

int List(const ConversionRequest& request, bool quiet) {
  tarn2lumora::ProcessLauncher launcher;
  const tarn2lumora::ListingResult listing =
      tarn2lumora::ListGames(request, launcher);
  if (!quiet) PrintWarnings(listing.warnings);
  if (!listing.ok()) {
    std::cerr << "error: " << listing.error.message() << '\n';
    return kEndedEarly;
  }
  for (const tarn2lumora::GameSummary& game : listing.games) {
    // The code as it appears in the file name, the identifier as hex.
    const std::string file_name = tarn2lumora::CheatFileName(game.code, game.id);
    std::cout << file_name.substr(0, 4) << '\t' << file_name.substr(5, 8)
              << '\t' << game.item_count << '\t' << game.name << '\n';
  }
  return kDone;
}

int Convert(const ConversionRequest& request, bool quiet) {
  tarn2lumora::ProcessLauncher launcher;
  const tarn2lumora::ConversionResult result =
      tarn2lumora::RunConversion(request, launcher);
  if (!quiet) {
    PrintWarnings(result.warnings);
    std::cout << "wrote " << Plural(result.games_written, "game") << " into '"
              << request.output_folder << "' ("
              << Plural(result.warnings.size(), "warning") << ")\n";
  }
  if (!result.ok()) {
    std::cerr << "error: " << result.error.message() << '\n';
    return kEndedEarly;
  }
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Converts a Tarn cheat database (*.dat) into Lumora cheat files "
      "(*.cht), one per game, written into OUTDIR.",
      "tarn2lumora");
  app.footer(
      "Also: tarn2lumora --list INPUT\n\n"
      "A game whose .cht name is taken already is written to that name plus\n"
      ".bak. An enciphered database is first deciphered by tarncrypt, looked\n"
      "for in the current folder, then beside this program.\n\n"
      "Exit codes: 0 done, 1 the run ended early, 2 wrong usage.");
  app.get_formatter()->column_width(28);

  ConversionRequest request;
  bool list = false;
  bool quiet = false;
  app.add_option("INPUT", request.input_path, "the cheat database to convert")
      ->required()
      ->type_name("");
  auto* outdir = app.add_option("OUTDIR", request.output_folder,
                                "the folder that receives the cheat files")
                     ->type_name("");
  app.add_flag("-l,--list", list,
               "list the games of INPUT (code, identifier, item count, "
               "name); write nothing");
  app.add_flag("-q,--quiet", quiet, "print errors only");
  app.add_option("--decipher-program", request.decipher_program,
                 "run PATH to decipher an enciphered database, instead of "
                 "looking for tarncrypt")
      ->type_name("PATH");
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", "tarn2lumora " TARN2LUMORA_VERSION,
                       "print the version and exit");

  try {
    app.parse(argc, argv);
    if (list && outdir->count() != 0) {
      throw CLI::ValidationError("--list takes INPUT alone");
    }
    if (!list && outdir->count() == 0) {
      throw CLI::RequiredError("OUTDIR");
    }
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "tarn2lumora: " << e.what() << '\n'
              << "Usage: tarn2lumora [OPTIONS] INPUT OUTDIR\n"
              << "       tarn2lumora --list INPUT\n"
              << "Run 'tarn2lumora --help' for more.\n";
    return kUsage;
  }

  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  if (!ec) request.startup_dir = current.string();

  if (list) {
    // The deciphering program, if one is needed, works in the current folder.
    request.output_folder = ".";
    return List(request, quiet);
  }
  return Convert(request, quiet);
}
