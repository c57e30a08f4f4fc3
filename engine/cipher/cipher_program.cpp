#include "engine/cipher/cipher_program.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/io/files.h"
#include "engine/io/system_names.h"
#include "engine/tarn/database.h"
#include "tarn2lumora/platform.h"

namespace tarn2lumora {

Status FindDecipherProgram(const std::string& startup_dir,
                           std::string* program, std::string_view role) {
  // The program beside our own comes first: the current folder may be one
  // that a database was unpacked into, with anything beside it.
  std::vector<std::string> places;
  const std::string executable = CurrentExecutablePath();
  if (!executable.empty()) {
    places.push_back(FromFsPath(ToFsPath(executable).parent_path()));
  }
  if (!startup_dir.empty()) {
    // Started from its own folder, it looks there once.
    std::error_code ec;
    const bool same = !places.empty() &&
                      (places.front() == startup_dir ||
                       std::filesystem::equivalent(ToFsPath(places.front()),
                                                   ToFsPath(startup_dir), ec));
    if (!same) places.push_back(startup_dir);
  }
  for (const std::string& place : places) {
    const std::string candidate =
        place + kPathSeparator + DecipherProgramName();
    if (IsExecutableFile(candidate)) {
      *program = candidate;
      return Status::Ok();
    }
  }
  std::string where;
  for (const std::string& place : places) {
    where += (where.empty() ? "'" : " or '") + place + "'";
  }
  if (where.empty()) where = "no folder";
  return Status::Error("cannot find the " + std::string(role) + " program " +
                       DecipherProgramName() + " (looked in " + where + ")");
}

namespace {

// The error of a run of the cipher program that did not succeed, naming it
// by its `role`: "deciphering program 'P' exited with status 2", then what
// the status means for this run (`not_its_form`, for kExitNotItsForm) and
// the program's own last line. A stop is a stop, not an error.
Status ProgramFailure(std::string_view role, const std::string& program,
                      const ProcessOutcome& outcome, std::string_view not_its_form) {
  std::string message = std::string(role) + " program '" + program + "' " + outcome.Describe();
  if (!not_its_form.empty() && outcome.kind == ProcessOutcome::Kind::kExited &&
      outcome.exit_code == kExitNotItsForm) {
    message += ": ";
    message += not_its_form;
  }
  if (!outcome.last_message.empty()) message += ": " + outcome.last_message;
  if (outcome.kind == ProcessOutcome::Kind::kStopped) {
    return Status::Stopped(std::move(message));
  }
  return Status::Error(std::move(message));
}

}  // namespace

Status Decipher(const std::string& program, const std::string& input_path,
                const std::string& working_dir, ProcessLauncher& launcher,
                const std::atomic<bool>* stop,
                FileBytes* deciphered, const std::string& copy_path) {
  deciphered->clear();

  // The program runs in `working_dir`, so relative paths would name other
  // files there than the ones this process reads.
  std::error_code ec;
  const std::filesystem::path absolute_input =
      std::filesystem::absolute(ToFsPath(input_path), ec);
  if (ec) {
    return Status::Error("cannot find the full path of '" + input_path +
                         "': " + ec.message());
  }
  const std::string input = FromFsPath(absolute_input);
  std::string output = input + ".out";
  if (!copy_path.empty()) {
    const std::filesystem::path absolute_copy =
        std::filesystem::absolute(ToFsPath(copy_path), ec);
    if (ec) {
      return Status::Error("cannot find the full path of '" + copy_path +
                           "': " + ec.message());
    }
    output = FromFsPath(absolute_copy);
  }

  const std::optional<FileIdentity> before = IdentityOf(output);
  const ProcessOutcome outcome =
      launcher.Launch(program, {"-d", input, output}, working_dir, stop);
  if (outcome.kind == ProcessOutcome::Kind::kExited &&
      outcome.exit_code == kExitNotItsForm) {
    return Status::Error("'" + input_path +
                         "' is either not a Tarn cheat database or enciphered "
                         "in a form that the deciphering program '" + program +
                         "' cannot read");
  }
  if (!outcome.succeeded()) return ProgramFailure("deciphering", program, outcome, {});
  const std::optional<FileIdentity> after = IdentityOf(output);
  if (!after) {
    return Status::Error("deciphering program '" + program +
                         "' left no deciphered file '" + output + "'");
  }
  if (before && *before == *after) {
    return Status::Error("deciphering program '" + program +
                         "' left no new deciphered file; '" + output +
                         "' is from before and was not read");
  }
  return ReadWholeFile(output, deciphered, /*no_follow=*/true);
}

Status Encipher(const std::string& program, const std::string& path,
                const std::string& working_dir, ProcessLauncher& launcher,
                FileBytes* enciphered) {
  const ProcessOutcome outcome =
      launcher.Launch(program, {"-e", path, path}, working_dir, nullptr);
  if (!outcome.succeeded()) {
    // Its way of saying that what it was given is not a plain database.
    return ProgramFailure("enciphering", program, outcome,
                          "it did not take the packed database for a plain one to encipher");
  }
  if (Status s = ReadWholeFile(path, enciphered, /*no_follow=*/true); !s.ok()) {
    return Status::Error("enciphering program '" + program +
                         "' left no enciphered file: " + s.message());
  }
  if (enciphered->size() < kMinDatabaseSize || !IsEnciphered(*enciphered)) {
    return Status::Error("enciphering program '" + program +
                         "' exited with status 0 but left the database plain");
  }
  return Status::Ok();
}

}  // namespace tarn2lumora
