// lumora2tarn: packs Lumora cheat files into a Tarn cheat database.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "listing.h"
#include "packing_options.h"
#include "standard_output.h"
#include "tarn2lumora/packing.h"
#include "tarn2lumora/platform.h"
#include "tarn2lumora/process.h"

namespace {

using tarn2lumora::cli::kPackingProgram;

constexpr int kDone = tarn2lumora::cli::kExitDone;
constexpr int kEndedEarly = tarn2lumora::cli::kExitEndedEarly;
constexpr int kUsage = tarn2lumora::cli::kExitUsage;
constexpr int kWarned = tarn2lumora::cli::kExitWarned;

// A message as --list shows a name: its control bytes escaped, so that a
// file's name reaches the terminal as text and never as a control
// sequence. A backslash on Windows is a path's separator, and stays one.
std::string Shown(const std::string& message) {
  using tarn2lumora::cli::EscapeControls;
  // On POSIX the whole message is escaped, backslashes included; only Windows reaches the loop
  // below.
  if constexpr (!tarn2lumora::kWindows) return EscapeControls(message);
  std::string shown;
  // Escapes each piece between backslashes and puts the backslashes back unescaped. For
  // "C:\dir\a.cht", the pieces C:, dir and a.cht are each escaped. When no separator is left,
  // substr's count of npos minus start simply reaches the end.
  for (std::size_t start = 0;;) {
    const std::size_t separator = message.find('\\', start);
    shown += EscapeControls(std::string_view(message).substr(start, separator - start));
    if (separator == std::string::npos) return shown;
    shown += '\\';
    start = separator + 1;
  }
}

void PrintError(const std::string& message) {
  tarn2lumora::cli::PrintError(kPackingProgram, Shown(message));
}

bool Flushed(const std::string& what) {
  return tarn2lumora::cli::Flushed(kPackingProgram, what);
}

// Count(1, "game", "games") gives "1 game"; Count(0, ...) gives "0 games".
std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

int Pack(const tarn2lumora::PackingRequest& request,
         const tarn2lumora::cli::PackingOptions& options) {
  const auto launcher = tarn2lumora::MakeSystemLauncher();
  const tarn2lumora::PackingResult result =
      tarn2lumora::RunPacking(request, *launcher);
  for (const std::string& warning : result.warnings) {
    std::cerr << kPackingProgram << ": warning: " << Shown(warning) << '\n';
  }
  // warnings holds only the kept ones while warning_count counts all. So 120 counted with 100 kept
  // prints "20 more warnings not shown".
  if (result.warning_count > result.warnings.size() && !options.quiet) {
    std::cerr << kPackingProgram << ": "
              << Count(result.warning_count - result.warnings.size(),
                       "more warning", "more warnings")
              << " not shown\n";
  }
  if (!result.ok()) {
    // When result.output_taken is set, the message points the user at --replace.
    PrintError(result.error.message() +
               (result.output_taken ? "; use --replace to replace it" : ""));
    return kEndedEarly;
  }
  if (!options.quiet) {
    // A check run reports what it would pack, naming the output only when one was given.
    if (request.check) {
      std::cout << "checked " << Count(result.games, "game", "games");
      if (!request.output_path.empty()) {
        std::cout << " to pack into '" << Shown(request.output_path) << "'";
      }
      std::cout << " (" << Count(result.bytes, "byte", "bytes");
    } else {
      std::cout << "packed " << Count(result.games, "game", "games") << " into '"
                << Shown(request.output_path) << "' ("
                << Count(result.bytes, "byte", "bytes");
    }
    if (result.files_skipped != 0) {
      std::cout << ", " << Count(result.files_skipped, "file", "files")
                << " left out";
    }
    std::cout << ", " << Count(result.warning_count, "warning", "warnings") << ")"
              << (request.check ? "; nothing was written\n" : "\n");
  }
  // The summary's flush is checked before the exit code is chosen. A failed write ends the run
  // with kEndedEarly even after a successful pack.
  if (!Flushed("the summary")) return kEndedEarly;
  // With strict, any warning gives kWarned instead of kDone.
  return options.strict && result.warning_count != 0 ? kWarned : kDone;
}

}  // namespace

int main(int argc, char** argv) {
  // Signals and console output are set up before any argument is parsed or anything printed.
  tarn2lumora::PrepareProcessSignals();
  tarn2lumora::cli::PrepareUtf8Output();

  tarn2lumora::cli::PackingOptions options;
  const int parsed = tarn2lumora::cli::ParseProgramArguments(
      argc, argv, &tarn2lumora::cli::ParsePackingOptions, &options);
  // A positive result is a usage error. 0 means the run ends after parsing, yet its exit code
  // still depends on standard output flushing. Any other value goes on to pack.
  if (parsed > 0) return kUsage;
  if (parsed == 0) return Flushed("") ? kDone : kEndedEarly;

  tarn2lumora::PackingRequest request;
  request.inputs = options.inputs;
  request.output_path = options.output;
  request.header_from = options.header_from;
  request.replace = options.replace;
  request.keep_going = options.keep_going;
  request.encipher = options.encipher;
  request.encipher_program = options.encipher_program;
  request.check = options.check;
  // With quiet, no warning text is kept; result.warning_count still decides the strict exit code.
  if (options.quiet) request.warnings_kept = 0;
  request.startup_dir = tarn2lumora::StartupDirectory();
  return Pack(request, options);
}
