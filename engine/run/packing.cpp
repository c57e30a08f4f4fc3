#include "tarn2lumora/packing.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/cipher/cipher_program.h"
#include "engine/io/files.h"
#include "engine/run/file_packer.h"
#include "engine/run/input_files.h"
#include "engine/run/warnings.h"
#include "engine/store/folder_store.h"
#include "engine/tarn/database.h"
#include "engine/tarn/database_writer.h"
#include "tarn2lumora/platform.h"
#include "tarn2lumora/process.h"

namespace tarn2lumora {
namespace {

// The system's folder for temporary files. An empty TMPDIR is taken as
// unset, as POSIX says of an empty variable that names a path.
std::filesystem::path TemporaryFolder(std::error_code* ec) {
  if constexpr (!kWindows) {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir == nullptr || *tmpdir == '\0') return "/tmp";
  }
  return std::filesystem::temp_directory_path(*ec);
}

std::string IdText(std::uint32_t id) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(id));
  return text;
}

class Packing {
 public:
  Packing(const PackingRequest& request, ProcessLauncher& launcher)
      : request_(request),
        launcher_(launcher),
        output_(ResolveDriveRelative(request.output_path)) {}

  PackingResult Run();

 private:
  // What the output names is something the database may be written to.
  Status CheckOutput() const;
  Status ReadHeader();
  // The cheat files of every input, in order, each input's starting at
  // its number in *input_starts, which ends with where they end. Shows
  // *packing each file as it is found.
  Status ListFiles(std::vector<InputFile>* files, std::vector<std::size_t>* input_starts,
                   FilePacking* packing);
  // The games of the files packed, in order, added to the writer.
  Status AddGames(const std::vector<InputFile>& files,
                  std::vector<PackedFile>* packed);
  Status FindEncipherProgram(std::string* program) const;
  // Replaces the plain database's pieces with the one piece of the
  // enciphered database, held in *enciphered.
  Status Encipher(std::vector<std::string_view>* pieces, FileBytes* enciphered);
  Status Store(FolderStore::Pieces pieces);
  // What Store would find, found without writing: a missing folder, or an
  // output that is there and not to be replaced.
  Status CheckStorable();
  // A fault of one input: the run's error, or a warning that it was left
  // out.
  Status Skip(Status fault);
  void Warn(std::string warning) { warnings_.Add(std::move(warning)); }
  // The result with the warnings in it.
  PackingResult Finish(Status error);

  const PackingRequest& request_;
  ProcessLauncher& launcher_;
  // The output path, a drive's current folder resolved.
  const std::string output_;
  PackingResult result_;
  WarningSink warnings_{nullptr, request_.warnings_kept};
  DatabaseWriter writer_;
};

Status Packing::Skip(Status fault) {
  if (!request_.keep_going) return fault;
  ++result_.files_skipped;
  Warn(fault.message() + "; left out");
  return Status::Ok();
}

// Only a file (or a link, which is replaced, never written through) gives
// way to the database: a device, a named pipe or a socket stays what it is.
Status CheckReplaceable(const std::filesystem::file_status& there,
                        const std::string& shown) {
  if (!std::filesystem::exists(there) || std::filesystem::is_regular_file(there) ||
      std::filesystem::is_symlink(there) || std::filesystem::is_directory(there)) {
    return Status::Ok();
  }
  return Status::Error("cannot write '" + shown +
                       "': it is not a regular file (a device, a named pipe or a "
                       "socket), and is not replaced by one");
}

Status Packing::CheckOutput() const {
  const std::string& shown = request_.output_path;
  if (IsCheatFileName(output_)) {
    return Status::Error("'" + shown +
                         "' is a cheat file's name; the database is never "
                         "written over a cheat file, so name it *.dat");
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(ToFsPath(output_), ec)) return Status::Ok();
  for (const std::string& input : request_.inputs) {
    if (IsDatabaseName(input)) {
      return Status::Error(
          "'" + shown + "' is a folder and '" + input +
          "' a database: the inputs and the output look swapped; the cheat "
          "files or folders come first, the database to write last");
    }
  }
  return Status::Error("'" + shown +
                       "' is a folder; the output is the database file to "
                       "write, such as '" + shown + ".dat'");
}

Status Packing::ReadHeader() {
  if (request_.header_from.empty()) return Status::Ok();
  FileBytes header;
  const std::string path = ResolveDriveRelative(request_.header_from);
  if (Status s = ReadFileStart(path, kDatabaseHeaderSize, &header); !s.ok()) {
    return s;
  }
  if (header.size() < kDatabaseHeaderSize) {
    return Status::Error("'" + request_.header_from +
                         "' is too short to give a header: " +
                         std::to_string(header.size()) + " bytes of 256");
  }
  writer_.SetHeader(header);
  return Status::Ok();
}

Status Packing::ListFiles(std::vector<InputFile>* files,
                          std::vector<std::size_t>* input_starts, FilePacking* packing) {
  for (const std::string& input : request_.inputs) {
    const std::size_t number = input_starts->size();
    input_starts->push_back(files->size());
    std::vector<std::string> warnings;
    Status listed = CheatFilesOf(input, files, &warnings, [&](const InputFile& file) {
      packing->Found(number, file);
    });
    for (std::string& warning : warnings) Warn(std::move(warning));
    if (listed.ok()) continue;
    if (Status s = Skip(std::move(listed)); !s.ok()) return s;
  }
  input_starts->push_back(files->size());
  return Status::Ok();
}

Status Packing::AddGames(const std::vector<InputFile>& files,
                         std::vector<PackedFile>* packed) {
  writer_.ReserveGames(files.size());
  // The files packed, by code and identifier, then by their order: each
  // file's first of its game is the first of its run.
  struct Game {
    std::uint64_t key;
    std::size_t file;
    bool operator<(const Game& other) const {
      return key != other.key ? key < other.key : file < other.file;
    }
  };
  std::vector<Game> games;
  games.reserve(packed->size());
  for (std::size_t i = 0; i < packed->size(); ++i) {
    const PackedFile& file = (*packed)[i];
    if (!file.fault.ok()) continue;
    std::uint32_t code = 0;
    for (const std::uint8_t byte : file.code) code = code << 8 | byte;
    games.push_back({std::uint64_t{code} << 32 | file.id, i});
  }
  // A converted folder's files, CODE_ID.cht, come in this order already.
  if (!std::is_sorted(games.begin(), games.end())) std::sort(games.begin(), games.end());
  // The first file of the same game, for every file packed.
  std::vector<std::size_t> first(packed->size());
  for (std::size_t g = 0; g < games.size(); ++g) {
    first[games[g].file] =
        g > 0 && games[g - 1].key == games[g].key ? first[games[g - 1].file] : games[g].file;
  }
  for (std::size_t i = 0; i < packed->size(); ++i) {
    PackedFile& file = (*packed)[i];
    if (!file.fault.ok()) {
      if (Status s = Skip(std::move(file.fault)); !s.ok()) return s;
      continue;
    }
    for (std::string& warning : file.warnings) Warn(std::move(warning));
    if (first[i] != i) {
      Warn("'" + files[i].path + "' holds the game of '" + files[first[i]].path +
           "', code '" + EscapedCode(file.code) + "' and id " + IdText(file.id) +
           "; both are packed, and a converter writes the second to a .cht.bak");
    }
    writer_.AddRecord(file.code, file.id, file.record);
  }
  return Status::Ok();
}

Status Packing::FindEncipherProgram(std::string* program) const {
  Status found = FindDecipherProgram(request_.startup_dir, program, "enciphering");
  if (found.ok()) return found;
  return Status::Error("cannot encipher: " + found.message());
}

Status Packing::Encipher(std::vector<std::string_view>* pieces, FileBytes* database) {
  std::string program = request_.encipher_program;
  if (program.empty()) {
    if (Status s = FindEncipherProgram(&program); !s.ok()) return s;
  }
  // The program works from file to file. The plain database is a
  // temporary file of ours, which it enciphers in place: the store removes
  // it however the run ends, and a later run the one that a killed run
  // left.
  std::error_code ec;
  const std::filesystem::path temp = TemporaryFolder(&ec);
  if (ec) return Status::Error("cannot find a temporary folder: " + ec.message());
  const std::string folder = FromFsPath(temp);
  std::unique_ptr<FolderStore> store;
  std::unique_ptr<TemporaryFile> file;
  Status kept = FolderStore::Open(folder, &store);
  if (kept.ok()) kept = store->StoreTemporary(*pieces, &file);
  if (!kept.ok()) {
    return Status::Error("cannot keep the plain database in the temporary folder '" +
                         folder + "': " + kept.message());
  }
  if (Status s = tarn2lumora::Encipher(program, file->path(), folder, launcher_, database);
      !s.ok()) {
    return s;
  }
  pieces->assign(1, std::string_view(reinterpret_cast<const char*>(database->data()),
                                     database->size()));
  return Status::Ok();
}

Status Packing::Store(FolderStore::Pieces bytes) {
  const std::filesystem::path output = ToFsPath(output_);
  const std::string name = FromFsPath(output.filename());
  if (name.empty() || name == "." || name == "..") {
    return Status::Error("'" + request_.output_path + "' names no file");
  }
  std::string folder = FromFsPath(output.parent_path());
  if (folder.empty()) folder.assign(1, '.');  // GCC 12's -Wrestrict misfires on = "."
  std::unique_ptr<FolderStore> store;
  if (Status s = FolderStore::Open(folder, &store); !s.ok()) return s;
  if (request_.replace) {
    std::error_code ec;
    if (Status s = CheckReplaceable(std::filesystem::symlink_status(output, ec),
                                    request_.output_path);
        !s.ok()) {
      return s;
    }
    return store->StoreReplacing(name, bytes);
  }
  bool taken = false;
  if (Status s = store->StoreNew(name, bytes, &taken); !s.ok()) return s;
  if (taken) {
    result_.output_taken = true;
    return Status::Error("'" + request_.output_path +
                         "' exists and was left as it is");
  }
  return Status::Ok();
}

Status Packing::CheckStorable() {
  const std::filesystem::path output = ToFsPath(output_);
  std::filesystem::path folder = output.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    return Status::Error("output folder '" + FromFsPath(folder) + "' does not exist");
  }
  const std::filesystem::file_status there = std::filesystem::symlink_status(output, ec);
  if (!std::filesystem::exists(there)) return Status::Ok();
  if (!request_.replace) {
    result_.output_taken = true;
    return Status::Error("'" + request_.output_path + "' exists and would be left as it is");
  }
  return CheckReplaceable(there, request_.output_path);
}

PackingResult Packing::Finish(Status error) {
  result_.error = std::move(error);
  result_.warnings = warnings_.TakeKept();
  result_.warning_count = warnings_.count();
  return std::move(result_);
}

PackingResult Packing::Run() {
  const auto fail = [this](Status error) { return Finish(std::move(error)); };
  const bool to_output = !(request_.check && request_.output_path.empty());
  if (to_output) {
    if (Status s = CheckOutput(); !s.ok()) return fail(std::move(s));
  }
  if (Status s = ReadHeader(); !s.ok()) return fail(std::move(s));
  // Packing begins while the inputs are listed; its records are written
  // from where they lie.
  FilePacking packing(request_.keep_going);
  {
    std::vector<InputFile> files;
    std::vector<std::size_t> input_starts;
    if (Status s = ListFiles(&files, &input_starts, &packing); !s.ok()) {
      return fail(std::move(s));
    }
    std::vector<PackedFile> packed;
    packing.Finish(files, input_starts, &packed);
    if (Status s = AddGames(files, &packed); !s.ok()) return fail(std::move(s));
  }
  const std::uint64_t games = writer_.games();
  if (games == 0) {
    return fail(Status::Error("no game to pack; nothing was written"));
  }
  // Written from where the records lie, without a copy of them.
  FileBytes head;
  std::vector<std::span<const std::uint8_t>> records;
  if (Status s = writer_.FinishInPieces(&head, &records); !s.ok()) return fail(std::move(s));
  std::vector<std::string_view> pieces;
  std::uint64_t bytes = 0;
  for (const auto& piece : records) {
    pieces.emplace_back(reinterpret_cast<const char*>(piece.data()), piece.size());
    bytes += piece.size();
  }
  FileBytes enciphered;
  if (request_.check) {
    if (to_output) {
      if (Status s = CheckStorable(); !s.ok()) return fail(std::move(s));
    }
    std::string program;
    if (request_.encipher && request_.encipher_program.empty()) {
      if (Status s = FindEncipherProgram(&program); !s.ok()) return fail(std::move(s));
    }
  } else {
    if (request_.encipher) {
      if (Status s = Encipher(&pieces, &enciphered); !s.ok()) return fail(std::move(s));
      bytes = enciphered.size();
    }
    if (Status s = Store(pieces); !s.ok()) return fail(std::move(s));
  }
  result_.games = games;
  result_.bytes = bytes;
  return Finish(Status::Ok());
}

}  // namespace

bool IsCheatFileName(std::string_view path) {
  return EndsWithIgnoringCase(path, ".cht") || EndsWithIgnoringCase(path, ".cht.bak");
}

bool IsDatabaseName(std::string_view path) {
  return EndsWithIgnoringCase(path, ".dat");
}

PackingResult RunPacking(const PackingRequest& request,
                         ProcessLauncher& launcher) {
  try {
    return Packing(request, launcher).Run();
  } catch (const std::bad_alloc&) {
    PackingResult result;
    result.error = Status::Error("out of memory while packing the cheat files");
    return result;
  }
}

}  // namespace tarn2lumora
