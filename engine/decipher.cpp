#include "engine/decipher.h"

#include <filesystem>
#include <system_error>

#include "engine/file_io.h"

namespace tarn2lumora {

std::string FindDecipherProgram(const std::string& startup_dir) {
  const std::string in_startup_dir =
      startup_dir + kPathSeparator + kDecipherProgramName;
  if (EntryExists(in_startup_dir)) return in_startup_dir;

  const std::string executable = CurrentExecutablePath();
  if (!executable.empty()) {
    const std::string beside_executable =
        (std::filesystem::path(executable).parent_path() / kDecipherProgramName)
            .string();
    if (EntryExists(beside_executable)) return beside_executable;
  }
  return in_startup_dir;
}

Status Decipher(const std::string& program, const std::string& input_path,
                const std::string& working_dir, ProcessLauncher& launcher,
                std::vector<std::uint8_t>* deciphered) {
  deciphered->clear();

  // The program runs in `working_dir`, so relative paths would name other
  // files there than the ones this process reads.
  std::error_code ec;
  const std::filesystem::path absolute_input =
      std::filesystem::absolute(input_path, ec);
  if (ec) {
    return Status::Error("cannot find the full path of '" + input_path +
                         "': " + ec.message());
  }
  const std::string input = absolute_input.string();
  const std::string output = input + ".out";

  // A copy left by an earlier run must not pass for this run's result when
  // the program writes nothing.
  std::filesystem::remove(output, ec);
  if (ec) {
    return Status::Error("cannot remove the earlier deciphered file '" +
                         output + "': " + ec.message());
  }

  const ProcessOutcome outcome =
      launcher.Launch(program, {"-d", input, output}, working_dir);
  if (!outcome.succeeded()) {
    return Status::Error("deciphering program '" + program + "' " +
                         outcome.Describe());
  }
  if (!EntryExists(output)) {
    return Status::Error("deciphering program '" + program +
                         "' left no deciphered file '" + output + "'");
  }
  Status read = ReadWholeFile(output, deciphered);
  if (!read.ok()) deciphered->clear();
  return read;
}

}  // namespace tarn2lumora
