// tarn2lumora: converts a Tarn cheat database into Lumora cheat files.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "arguments.h"
#include "listing.h"
#include "options.h"
#include "progress.h"
#include "standard_output.h"
#include "tarn2lumora/conversion.h"
#include "tarn2lumora/platform.h"
#include "tarn2lumora/process.h"

namespace {

using tarn2lumora::ConversionRequest;
using tarn2lumora::cli::kProgram;

constexpr int kDone = tarn2lumora::cli::kExitDone;
constexpr int kEndedEarly = tarn2lumora::cli::kExitEndedEarly;
constexpr int kUsage = tarn2lumora::cli::kExitUsage;
constexpr int kWarned = tarn2lumora::cli::kExitWarned;

void PrintError(const std::string& message) {
  tarn2lumora::cli::PrintError(kProgram, message);
}

bool Flushed(const std::string& what) {
  return tarn2lumora::cli::Flushed(kProgram, what);
}

int List(ConversionRequest request, const tarn2lumora::cli::Options& options) {
  const auto launcher = tarn2lumora::MakeSystemLauncher();
  tarn2lumora::cli::ListingPrinter printer(std::cout, options.json,
                                          options.quiet);
  // The listing ends at the first line that cannot be written.
  request.stop = printer.failed_flag();
  const tarn2lumora::ListingResult listing =
      tarn2lumora::ListGames(request, *launcher, printer);
  if (printer.failed()) {
    PrintError("cannot write the listing to standard output: " +
               tarn2lumora::cli::WriteFailure(printer.write_error()));
    return kEndedEarly;
  }
  const bool flushed = Flushed("the listing");
  if (!listing.ok()) {
    PrintError(listing.error.message());
    return kEndedEarly;
  }
  if (!flushed) return kEndedEarly;
  return options.strict && listing.warning_count != 0 ? kWarned : kDone;
}

int Convert(const ConversionRequest& request,
            const tarn2lumora::cli::Options& options) {
  const auto launcher = tarn2lumora::MakeSystemLauncher();
  tarn2lumora::cli::ProgressReporter reporter(
      std::cerr, options.quiet,
      tarn2lumora::cli::StandardErrorProgressStyle(options.quiet));
  const tarn2lumora::ConversionResult result =
      tarn2lumora::RunConversion(request, *launcher, &reporter);
  reporter.Finish();
  if (result.created_output_folder && !options.quiet) {
    std::cout << "created folder '" << request.output_folder << "'\n";
  }
  if (!result.ok()) {
    PrintError(result.error.message());
    const std::string written = tarn2lumora::DescribeWrittenBeforeError(result);
    if (!written.empty()) {
      PrintError(written + " into '" + request.output_folder +
                 "' before the error, each file whole");
    }
    return kEndedEarly;
  }
  if (!options.quiet) {
    std::cout << tarn2lumora::DescribeRun(result, request.output_folder,
                                          "use --replace to update")
              << '\n';
  }
  if (!Flushed("the summary")) return kEndedEarly;
  return options.strict && result.warning_count != 0 ? kWarned : kDone;
}

}  // namespace

int main(int argc, char** argv) {
  tarn2lumora::PrepareProcessSignals(
      &tarn2lumora::cli::ClearProgressLineOnSignal);
  tarn2lumora::cli::PrepareUtf8Output();

  tarn2lumora::cli::Options options;
  ConversionRequest request;
  const int parsed = tarn2lumora::cli::ParseProgramArguments(
      argc, argv, &tarn2lumora::cli::ParseOptions, &options);
  if (parsed > 0) return kUsage;
  if (parsed == 0) return Flushed("") ? kDone : kEndedEarly;

  request.input_path = options.input;
  // "D:" is the current folder of drive D:, which a separator appended to
  // it would turn into the drive's root.
  request.output_folder = tarn2lumora::ResolveDriveRelative(options.output_folder);
  request.decipher_program = options.decipher_program;
  request.game_patterns = options.games;
  request.replace = options.replace;
  // A folder to be made is named on the command line: a mistyped parent
  // stays an error, as the run makes one level only.
  request.create_output_folder = true;
  if (options.quiet) request.warnings_kept = 0;
  request.startup_dir = tarn2lumora::StartupDirectory();

  if (options.list) {
    // The deciphering program, if one is needed, works in the current folder.
    request.output_folder.assign(1, '.');  // GCC 12's -Wrestrict misfires on = "."
    return List(request, options);
  }
  return Convert(request, options);
}
