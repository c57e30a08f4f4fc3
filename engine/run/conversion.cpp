#include "engine/conversion.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "engine/decipher/decipher.h"
#include "engine/io/files.h"
#include "engine/platform.h"
#include "engine/reader/database.h"
#include "engine/reader/file_kind.h"
#include "engine/run/listing.h"
#include "engine/run/pipeline.h"
#include "engine/run/warnings.h"
#include "engine/store/folder_store.h"

namespace tarn2lumora {

void RunObserver::FileStored(const GameSummary&, Placement,
                             const std::string&) {}
void RunObserver::Warning(const std::string&) {}
void RunObserver::Progress(std::uint64_t, std::uint64_t) {}
void RunObserver::Listed(const GameSummary&) {}

namespace {

// The database as loaded: the input, or its deciphered copy.
struct LoadedDatabase {
  FileBytes data;
  // The file the bytes came from, for messages.
  std::string path;
  // Set when the deciphered copy still says it is enciphered.
  std::string warning;
};

// Reads the database and, when its enciphered flag is set, replaces it with
// the deciphered copy. The deciphering program runs in `working_dir`.
Status LoadDatabase(const ConversionRequest& request,
                    const std::string& working_dir, ProcessLauncher& launcher,
                    LoadedDatabase* loaded) {
  loaded->path = request.input_path;
  Status status = ReadWholeFile(request.input_path, &loaded->data);
  if (!status.ok()) return status;
  status = CheckDatabaseSize(loaded->data.size(), loaded->path);
  if (!status.ok()) return status;
  if (!IsEnciphered(loaded->data)) return Status::Ok();
  // Said here rather than by the deciphering program, which could only say
  // that the flag holds no form it knows.
  if (const char* kind = OtherKindOfFile(loaded->data)) {
    return Status::Error("'" + request.input_path +
                         "' is not a Tarn cheat database (it is " + kind + ")");
  }

  std::string program = request.decipher_program;
  if (program.empty()) {
    status = FindDecipherProgram(request.startup_dir, &program);
    if (!status.ok()) return status;
  }
  status = Decipher(program, request.input_path, working_dir, launcher,
                    request.stop, &loaded->data);
  if (!status.ok()) return status;
  loaded->path = request.input_path + ".out";
  status = CheckDatabaseSize(loaded->data.size(), loaded->path);
  if (!status.ok()) return status;
  if (IsEnciphered(loaded->data)) {
    loaded->warning = "the deciphered copy '" + loaded->path +
                      "' still has its enciphered flag set; the deciphering "
                      "program may have left it enciphered";
  }
  return Status::Ok();
}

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

// Puts `warning` first among the result's warnings.
template <typename Result>
void AddFirstWarning(const std::string& warning, std::size_t kept,
                     Result* result) {
  if (warning.empty()) return;
  ++result->warning_count;
  if (kept == 0) return;
  result->warnings.insert(result->warnings.begin(), warning);
  if (result->warnings.size() > kept) result->warnings.pop_back();
}

}  // namespace

ConversionResult RunConversion(const ConversionRequest& request,
                               ProcessLauncher& launcher,
                               RunObserver* observer) {
  ConversionResult result;
  try {
    // The folder is checked before anything runs.
    bool created = false;
    if (request.create_output_folder && !request.output_folder.empty()) {
      result.error = CreateMissingFolder(request.output_folder, &created);
      if (!result.error.ok()) return result;
    }
    result.created_output_folder = created;
    std::unique_ptr<FolderStore> store;
    result.error = FolderStore::Open(request.output_folder, &store);
    if (!result.error.ok()) return result;

    LoadedDatabase loaded;
    result.error = LoadDatabase(
        request, request.output_folder + kPathSeparator, launcher, &loaded);
    if (!result.error.ok()) return result;
    if (!loaded.warning.empty() && observer != nullptr) {
      observer->Warning(loaded.warning);
    }
    PipelineOptions options;
    options.stop = request.stop;
    options.warnings_kept = request.warnings_kept;
    options.game_patterns = request.game_patterns;
    options.replace = request.replace;
    result = ConvertDatabase(loaded.data, *store, observer, options,
                             loaded.path);
    result.created_output_folder = created;
    AddFirstWarning(loaded.warning, request.warnings_kept, &result);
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
    result.error = LoadDatabase(request, working_dir, launcher, &loaded);
    if (!result.error.ok()) return result;
    if (!loaded.warning.empty()) observer.Warning(loaded.warning);
    result = ListDatabase(loaded.data, observer, request.game_patterns,
                          request.warnings_kept, loaded.path, request.stop);
    AddFirstWarning(loaded.warning, request.warnings_kept, &result);
  } catch (const std::bad_alloc&) {
    result.error = Status::Error("out of memory");
  }
  return result;
}

}  // namespace tarn2lumora
