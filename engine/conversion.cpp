/*
 * Loads a database file for a conversion or a listing. It reads the file whole, rejects it when it
 * is shorter than kMinDatabaseSize and, when its enciphered flag is set, replaces the bytes with
 * the deciphering program's output. RunConversion then hands the bytes to ConvertDatabase with a
 * FolderStore on the output folder, and ListGames hands them to ListDatabase. When loading fails,
 * the result holds only the error.
 */
#include "engine/conversion.h"

#include <cstdint>
#include <vector>

#include "engine/converter.h"
#include "engine/database.h"
#include "engine/decipher.h"
#include "engine/file_io.h"

namespace tarn2lumora {
namespace {

Status CheckDatabaseSize(const std::vector<std::uint8_t>& data,
                         const std::string& path) {
  if (data.size() >= kMinDatabaseSize) return Status::Ok();
  return Status::Error("not a cheat database: '" + path + "' holds " +
                       std::to_string(data.size()) +
                       " bytes, fewer than its header and first index entry (" +
                       std::to_string(kMinDatabaseSize) + " bytes)");
}

// Reads the database and, when its enciphered flag is set, replaces it with
// the deciphered copy.
Status LoadDatabase(const ConversionRequest& request, const std::string& prefix,
                    ProcessLauncher& launcher,
                    std::vector<std::uint8_t>* data) {
  Status status = ReadWholeFile(request.input_path, data);
  if (!status.ok()) return status;
  status = CheckDatabaseSize(*data, request.input_path);
  if (!status.ok()) return status;
  // A plain database is used as it was read.
  if (!IsEnciphered(*data)) return Status::Ok();

  // A program given in the request is run without any look-up.
  const std::string program = request.decipher_program.empty()
                                  ? FindDecipherProgram(request.startup_dir)
                                  : request.decipher_program;
  // Decipher replaces `*data`, so the size is checked again; the error then names the input path
  // with ".out" added.
  status = Decipher(program, request.input_path, prefix, launcher, data);
  if (!status.ok()) return status;
  return CheckDatabaseSize(*data, request.input_path + ".out");
}

}  // namespace

ConversionResult RunConversion(const ConversionRequest& request,
                               ProcessLauncher& launcher) {
  // The same prefix is the deciphering program's working directory and the base that FolderStore
  // joins each file name onto.
  const std::string prefix = request.output_folder + kPathSeparator;
  std::vector<std::uint8_t> data;
  Status loaded = LoadDatabase(request, prefix, launcher, &data);
  if (!loaded.ok()) {
    ConversionResult result;
    result.error = std::move(loaded);
    return result;
  }
  FolderStore store(prefix);
  return ConvertDatabase(data, store);
}

ListingResult ListGames(const ConversionRequest& request,
                        ProcessLauncher& launcher) {
  const std::string prefix = request.output_folder + kPathSeparator;
  std::vector<std::uint8_t> data;
  Status loaded = LoadDatabase(request, prefix, launcher, &data);
  if (!loaded.ok()) {
    ListingResult result;
    result.error = std::move(loaded);
    return result;
  }
  // Nothing is stored here; only the game summaries and warnings come back.
  return ListDatabase(data);
}

}  // namespace tarn2lumora
