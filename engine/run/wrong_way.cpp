/*
 * Catches inputs given the wrong way round and returns an error that names the mix-up; any other
 * input returns ok. CheckOutputFolderKind judges by what stands at the output path.
 * CheckNotCheatFile judges by the file's name and its first bytes.
 */
#include "engine/run/wrong_way.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/tarn/database.h"
#include "tarn2lumora/packing.h"
#include "tarn2lumora/platform.h"
#include "whole_file/messages.h"

namespace tarn2lumora {

Status CheckOutputFolderKind(const std::string& input_path,
                             const std::string& output_folder) {
  std::error_code ec;
  const std::filesystem::file_status output =
      std::filesystem::status(ToFsPath(output_folder), ec);
  // A missing path, a folder, or a status that could not be read passes here; only a regular file
  // fails.
  if (!std::filesystem::is_regular_file(output)) return Status::Ok();
  // A failing query leaves this false, so the plain "not a folder" error follows.
  if (std::filesystem::is_directory(ToFsPath(input_path), ec)) {
    return Status::Error("'" + input_path + "' is a folder and '" + output_folder +
                         "' a file: the database and the output folder look "
                         "swapped; the database comes first, the folder for "
                         "the cheat files last");
  }
  return Status::Error("output folder " + whole_file::Quoted(output_folder) +
                       " is not a folder but a file; the cheat files go into a "
                       "folder, which is made when it is missing");
}

Status CheckNotCheatFile(const std::string& path,
                         std::span<const std::uint8_t> data) {
  // A database's header and first index entry: a plain one has zero bytes
  // there (its enciphered flag), a cheat file none anywhere.
  const std::string_view start(reinterpret_cast<const char*>(data.data()),
                               data.size() < kMinDatabaseSize ? data.size() : kMinDatabaseSize);
  // Only the first kMinDatabaseSize bytes are scanned; shorter data is scanned whole.
  std::string_view text = start;
  // A UTF-8 byte order mark is skipped, so "\xEF\xBB\xBF  [Game]" still finds '[' first.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  const bool opens_with_heading = first != std::string_view::npos && text[first] == '[' &&
                                  start.find('\0') == std::string_view::npos;
  // Either sign alone is enough to reject the file.
  if (!IsCheatFileName(path) && !opens_with_heading) return Status::Ok();
  return Status::Error("'" + path +
                       "' is a Lumora cheat file, not a Tarn database; "
                       "lumora2tarn packs cheat files into a database");
}

}  // namespace tarn2lumora
