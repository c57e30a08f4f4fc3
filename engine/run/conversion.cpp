#include "tarn2lumora/conversion.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "engine/cipher/cipher_program.h"
#include "engine/io/files.h"
#include "engine/run/file_kind.h"
#include "engine/run/listing.h"
#include "engine/run/loading.h"
#include "engine/run/pipeline.h"
#include "engine/run/warnings.h"
#include "engine/run/wrong_way.h"
#include "engine/store/folder_store.h"
#include "engine/tarn/database.h"
#include "tarn2lumora/platform.h"

namespace tarn2lumora {

void RunObserver::FileStored(const GameSummary&, Placement,
                             const std::string&) {}
void RunObserver::Warning(const std::string&) {}
void RunObserver::Progress(std::uint64_t, std::uint64_t) {}
void RunObserver::Listed(const GameSummary&) {}

namespace {

// Where the deciphered copy of `input_path` goes: empty for beside it, as
// ".out"; a new name in the temporary folder when its folder cannot be
// written (a CD, a read-only share).
std::string DecipheredCopyPath(const std::string& input_path) {
  const std::string folder = FromFsPath(ToFsPath(input_path).parent_path());
  if (FolderCanBeWritten(folder)) return std::string();
  std::random_device random;
  char name[64];
  std::snprintf(name, sizeof name, "tarn2lumora-%08x%08x.dat.out", random(),
                random());
  return TemporaryFolder() + kPathSeparator + name;
}

}  // namespace

// Reads the database as it stands.
Status ReadInput(const ConversionRequest& request, LoadedDatabase* loaded) {
  loaded->path = request.input_path;
  Status status = ReadWholeFile(request.input_path, &loaded->data);
  if (!status.ok()) return status;
  status = CheckNotCheatFile(request.input_path, loaded->data);
  if (!status.ok()) return status;
  status = CheckDatabaseSize(loaded->data.size(), loaded->path);
  if (!status.ok()) return status;
  // Said here rather than by the deciphering program, which could only say
  // that the flag holds no form it knows.
  if (const char* kind = IsEnciphered(loaded->data)
                             ? OtherKindOfFile(loaded->data)
                             : nullptr) {
    return Status::Error("'" + request.input_path +
                         "' is not a Tarn cheat database (it is " + kind + ")");
  }
  return Status::Ok();
}

// When the database read has its enciphered flag set, replaces it with the
// deciphered copy. The deciphering program runs in `working_dir`.
Status DecipherInput(const ConversionRequest& request,
                     const std::string& working_dir, ProcessLauncher& launcher,
                     LoadedDatabase* loaded) {
  if (!IsEnciphered(loaded->data)) return Status::Ok();
  std::string program = request.decipher_program;
  Status status;
  if (program.empty()) {
    status = FindDecipherProgram(request.startup_dir, &program);
    if (!status.ok()) return status;
  }
  const std::string copy = DecipheredCopyPath(request.input_path);
  // Removed first should a signal end the run meanwhile.
  std::optional<TemporaryFileNote> note;
  if (!copy.empty()) note.emplace(copy);
  status = Decipher(program, request.input_path, working_dir, launcher,
                    request.stop, &loaded->data, copy);
  if (!copy.empty()) {
    // Read or not, it goes: nothing of ours stays in the temporary folder,
    // or the user is told where it stays.
    std::error_code ec;
    if (!std::filesystem::remove(ToFsPath(copy), ec) && ec) {
      const std::string left = "cannot remove the temporary deciphered copy '" +
                               copy + "': " + ec.message();
      if (!status.ok()) return Status::Error(status.message() + "; " + left);
      loaded->warnings.push_back(left);
    }
    loaded->in_temporary_file = true;
  }
  if (!status.ok()) return status;
  loaded->path = copy.empty() ? request.input_path + ".out" : copy;
  status = CheckDatabaseSize(loaded->data.size(), loaded->path);
  if (!status.ok()) return status;
  if (IsEnciphered(loaded->data)) {
    loaded->warnings.push_back("the deciphered copy '" + loaded->path +
                      "' still has its enciphered flag set; the deciphering "
                      "program may have left it enciphered");
  }
  return Status::Ok();
}

namespace {

// Makes `folder` when it is missing and the folder it would stand in is
// there; sets `*created` when it did. A missing parent is left for the
// store to report, as a folder that does not exist, and so is an entry that
// stands there and is no folder (a file, a device): the store says so.
Status CreateMissingFolder(const std::string& folder, bool* created) {
  std::error_code ec;
  // Not followed, so that a link there is never made into a folder
  // somewhere else.
  *created = std::filesystem::create_directory(ToFsPath(folder), ec);
  if (ec && ec != std::errc::no_such_file_or_directory &&
      ec != std::errc::file_exists) {
    return Status::Error("cannot create the output folder '" + folder +
                         "': " + ec.message());
  }
  return Status::Ok();
}

// True when nothing stands at `folder`, not even a link, and the folder it
// would stand in is there: a run asked to would make it.
bool FolderCanBeMade(const std::string& folder) {
  std::filesystem::path path = ToFsPath(folder);
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (status.type() != std::filesystem::file_type::not_found) return false;
  if (!path.has_filename()) path = path.parent_path();  // "new/"
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  return std::filesystem::is_directory(parent, ec);
}

// Removes the folder `folder` if it is empty; true when it is gone.
bool RemoveEmptyFolder(const std::string& folder) {
  std::error_code ec;
  return std::filesystem::remove(ToFsPath(folder), ec) && !ec;
}

// Puts `warnings` first among the result's warnings, in their order.
template <typename Result>
void AddFirstWarnings(const std::vector<std::string>& warnings,
                      std::size_t kept, Result* result) {
  result->warning_count += warnings.size();
  result->warnings.insert(result->warnings.begin(), warnings.begin(),
                          warnings.end());
  if (result->warnings.size() > kept) result->warnings.resize(kept);
}

}  // namespace

Status OutputFolder::Prepare(const ConversionRequest& request) {
  to_be_made = request.create_output_folder && !request.output_folder.empty() &&
               FolderCanBeMade(request.output_folder);
  if (to_be_made) return Status::Ok();
  return FolderStore::Open(request.output_folder, &store);
}

std::string OutputFolder::WorkingDir(const ConversionRequest& request) const {
  return to_be_made ? std::string() : request.output_folder + kPathSeparator;
}

ConversionResult ConvertLoaded(const ConversionRequest& request,
                               const LoadedDatabase& loaded,
                               OutputFolder& output,
                               const std::vector<bool>* chosen_entries,
                               RunObserver* observer) {
  ConversionResult result;
  bool created = false;
  if (output.to_be_made) {
    result.error = CheckDatabase(loaded.data, loaded.path);
    if (!result.error.ok()) return result;
    result.error = CreateMissingFolder(request.output_folder, &created);
    if (result.error.ok()) {
      result.error = FolderStore::Open(request.output_folder, &output.store);
    }
    if (!result.error.ok()) {
      if (created) RemoveEmptyFolder(request.output_folder);
      return result;
    }
  }
  if (observer != nullptr) {
    for (const std::string& warning : loaded.warnings) {
      observer->Warning(warning);
    }
  }
  PipelineOptions options;
  options.stop = request.stop;
  options.warnings_kept = request.warnings_kept;
  options.game_patterns = request.game_patterns;
  options.chosen_entries = chosen_entries;
  options.replace = request.replace;
  result = ConvertDatabase(loaded.data, *output.store, observer, options,
                           loaded.path);
  output.store.reset();
  // A folder this run made and wrote nothing into (no game chosen, a
  // stop, the first file failing) goes again.
  if (created && result.games_written() == 0 &&
      RemoveEmptyFolder(request.output_folder)) {
    created = false;
  }
  result.created_output_folder = created;
  result.deciphered_in_temporary_file = loaded.in_temporary_file;
  AddFirstWarnings(loaded.warnings, request.warnings_kept, &result);
  return result;
}

ConversionResult RunConversion(const ConversionRequest& request,
                               ProcessLauncher& launcher,
                               RunObserver* observer) {
  ConversionResult result;
  try {
    // A file where the folder should be, or the two given the other way
    // round, is named as such first. Then the input, so that a missing one
    // is named as such whatever the folder; then the folder, before anything
    // runs. A folder to be made is made only for a database that is there to
    // be converted.
    result.error = CheckOutputFolderKind(request.input_path, request.output_folder);
    if (!result.error.ok()) return result;
    LoadedDatabase loaded;
    result.error = ReadInput(request, &loaded);
    if (!result.error.ok()) return result;
    OutputFolder output;
    result.error = output.Prepare(request);
    if (!result.error.ok()) return result;
    // Until the folder is there, the deciphering program runs in this
    // process's current folder; it is handed full paths either way.
    result.error = DecipherInput(request, output.WorkingDir(request), launcher,
                                 &loaded);
    if (!result.error.ok()) return result;
    result = ConvertLoaded(request, loaded, output, nullptr, observer);
  } catch (const std::bad_alloc&) {
    result.error = Status::Error("out of memory");
  }
  return result;
}

ListingResult ListGames(const ConversionRequest& request,
                        ProcessLauncher& launcher, RunObserver& observer) {
  ListingResult result;
  try {
    LoadedDatabase loaded;
    const std::string working_dir =
        request.output_folder.empty() ? std::string()
                                      : request.output_folder + kPathSeparator;
    result.error = ReadInput(request, &loaded);
    if (!result.error.ok()) return result;
    result.error = DecipherInput(request, working_dir, launcher, &loaded);
    if (!result.error.ok()) return result;
    for (const std::string& warning : loaded.warnings) {
      observer.Warning(warning);
    }
    result = ListDatabase(loaded.data, observer, request.game_patterns,
                          request.warnings_kept, loaded.path, request.stop);
    AddFirstWarnings(loaded.warnings, request.warnings_kept, &result);
  } catch (const std::bad_alloc&) {
    result.error = Status::Error("out of memory");
  }
  return result;
}

}  // namespace tarn2lumora
