#include "engine/packing.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/decipher/decipher.h"
#include "engine/io/files.h"
#include "engine/pack/cheat_file_reader.h"
#include "engine/pack/database_writer.h"
#include "engine/platform.h"
#include "engine/process.h"
#include "engine/store/folder_store.h"

namespace tarn2lumora {
namespace {

constexpr std::string_view kCheatFileSuffix = ".cht";

bool EndsWithCheatSuffix(const std::string& name) {
  if (name.size() < kCheatFileSuffix.size()) return false;
  const std::string_view tail =
      std::string_view(name).substr(name.size() - kCheatFileSuffix.size());
  return std::equal(tail.begin(), tail.end(), kCheatFileSuffix.begin(),
                    [](char a, char b) {
                      return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
                    });
}

class Packing {
 public:
  Packing(const PackingRequest& request, ProcessLauncher& launcher)
      : request_(request), launcher_(launcher) {}

  PackingResult Run();

 private:
  // The files an input gives, in order; a fault is an error or, with
  // keep_going, a warning and no files.
  Status FilesOf(const std::string& input, std::vector<std::string>* files);
  // Packs the file, the `done`th of `total`.
  Status PackFile(const std::string& path, std::size_t done, std::size_t total);
  Status Encipher(FileBytes* database);
  Status Store(const FileBytes& database);
  // A fault of one input: the run's error, or a warning that it was left
  // out.
  Status Skip(Status fault);
  void Warn(std::string warning) {
    ++result_.warning_count;
    if (result_.warnings.size() < request_.warnings_kept) {
      result_.warnings.push_back(std::move(warning));
    }
  }

  const PackingRequest& request_;
  ProcessLauncher& launcher_;
  PackingResult result_;
  DatabaseWriter writer_;
  // Kept from one file to the next, with their storage.
  CheatFileReader reader_;
  FileBytes bytes_;
  PackedGame game_;
};

Status Packing::Skip(Status fault) {
  if (!request_.keep_going) return fault;
  ++result_.files_skipped;
  Warn(fault.message() + "; left out");
  return Status::Ok();
}

Status Packing::FilesOf(const std::string& input,
                        std::vector<std::string>* files) {
  std::error_code ec;
  const std::filesystem::path path = ToFsPath(input);
  if (!std::filesystem::is_directory(path, ec)) {
    files->push_back(input);
    return Status::Ok();
  }
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = FromFsPath(it->path().filename());
    std::error_code type_ec;
    if (EndsWithCheatSuffix(name) && !it->is_directory(type_ec)) {
      names.push_back(name);
    }
  }
  if (ec) {
    return Skip(Status::Error("cannot list the folder '" + input +
                              "': " + ec.message()));
  }
  if (names.empty()) {
    return Skip(Status::Error("the folder '" + input + "' holds no .cht file"));
  }
  std::sort(names.begin(), names.end());
  const bool ends_in_separator =
      input.back() == '/' || input.back() == kPathSeparator;
  for (const std::string& name : names) {
    files->push_back(input + (ends_in_separator ? "" : std::string(1, kPathSeparator)) + name);
  }
  return Status::Ok();
}

Status Packing::PackFile(const std::string& path, std::size_t done,
                         std::size_t total) {
  if (Status s = ReadWholeFile(path, &bytes_); !s.ok()) return Skip(std::move(s));
  std::vector<std::string> warnings;
  const std::string_view text(reinterpret_cast<const char*>(bytes_.data()),
                              bytes_.size());
  if (Status s = reader_.Read(path, text, &game_, &warnings); !s.ok()) {
    return Skip(std::move(s));
  }
  for (std::string& warning : warnings) Warn(std::move(warning));
  // Room for the whole database, as far as the files so far tell, and half
  // as much again: it grows once or twice rather than a step at a time.
  if (done > 1) {
    const std::size_t projected = writer_.record_bytes() / (done - 1) * total;
    if (projected > writer_.record_capacity()) {
      writer_.ReserveRecordBytes(projected / 2 * 3);
    }
  }
  writer_.Add(game_);
  return Status::Ok();
}

Status Packing::Encipher(FileBytes* database) {
  std::string program = request_.encipher_program;
  if (program.empty()) {
    if (Status s = FindDecipherProgram(request_.startup_dir, &program); !s.ok()) {
      return Status::Error("cannot encipher: " + s.message());
    }
  }
  // The program works from file to file: a folder of this run's own holds
  // both, and goes with the run.
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) return Status::Error("cannot find a temporary folder: " + ec.message());
  std::filesystem::path work;
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    work = temp / ("lumora2tarn-" + std::to_string(random()));
    if (std::filesystem::create_directory(work, ec)) break;
    if (ec || attempt == 100) {
      return Status::Error("cannot make a temporary folder in '" +
                           FromFsPath(temp) + "': " + ec.message());
    }
  }
  struct RemoveWhenDone {
    std::filesystem::path path;
    ~RemoveWhenDone() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } remove{work};

  std::unique_ptr<FolderStore> store;
  if (Status s = FolderStore::Open(FromFsPath(work), &store); !s.ok()) return s;
  bool taken = false;
  const std::string_view plain(reinterpret_cast<const char*>(database->data()),
                               database->size());
  if (Status s = store->StoreNew("plain.dat", plain, &taken); !s.ok()) return s;
  const std::string plain_path = store->PathOf("plain.dat");
  const std::string enciphered_path = store->PathOf("enciphered.dat");
  const ProcessOutcome outcome = launcher_.Launch(
      program, {"-e", plain_path, enciphered_path}, FromFsPath(work), nullptr);
  if (!outcome.succeeded()) {
    std::string message = "enciphering program '" + program + "' " + outcome.Describe();
    if (!outcome.last_message.empty()) message += ": " + outcome.last_message;
    return Status::Error(std::move(message));
  }
  if (Status s = ReadWholeFile(enciphered_path, database, /*no_follow=*/true);
      !s.ok()) {
    return Status::Error("enciphering program '" + program +
                         "' left no enciphered file: " + s.message());
  }
  return Status::Ok();
}

Status Packing::Store(const FileBytes& database) {
  const std::filesystem::path output = ToFsPath(request_.output_path);
  const std::string name = FromFsPath(output.filename());
  if (name.empty() || name == "." || name == "..") {
    return Status::Error("'" + request_.output_path + "' names no file");
  }
  std::string folder = FromFsPath(output.parent_path());
  if (folder.empty()) folder.assign(1, '.');  // GCC 12's -Wrestrict misfires on = "."
  std::unique_ptr<FolderStore> store;
  if (Status s = FolderStore::Open(folder, &store); !s.ok()) return s;
  const std::string_view bytes(reinterpret_cast<const char*>(database.data()),
                               database.size());
  if (request_.replace) return store->StoreReplacing(name, bytes);
  bool taken = false;
  if (Status s = store->StoreNew(name, bytes, &taken); !s.ok()) return s;
  if (taken) {
    result_.output_taken = true;
    return Status::Error("'" + request_.output_path +
                         "' exists and was left as it is");
  }
  return Status::Ok();
}

PackingResult Packing::Run() {
  const auto fail = [this](Status error) {
    result_.error = std::move(error);
    return std::move(result_);
  };
  if (!request_.header_from.empty()) {
    FileBytes header;
    if (Status s = ReadWholeFile(request_.header_from, &header); !s.ok()) {
      return fail(std::move(s));
    }
    if (header.size() < kDatabaseHeaderSize) {
      return fail(Status::Error(
          "'" + request_.header_from + "' is too short to give a header: " +
          std::to_string(header.size()) + " bytes of 256"));
    }
    writer_.SetHeader(header);
  }
  std::vector<std::string> files;
  for (const std::string& input : request_.inputs) {
    if (Status s = FilesOf(input, &files); !s.ok()) return fail(std::move(s));
  }
  writer_.ReserveGames(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (Status s = PackFile(files[i], i + 1, files.size()); !s.ok()) {
      return fail(std::move(s));
    }
  }
  const std::uint64_t games = writer_.games();
  if (games == 0) {
    return fail(Status::Error("no game to pack; nothing was written"));
  }
  FileBytes database;
  if (Status s = writer_.Finish(&database); !s.ok()) return fail(std::move(s));
  if (request_.encipher) {
    if (Status s = Encipher(&database); !s.ok()) return fail(std::move(s));
  }
  if (Status s = Store(database); !s.ok()) return fail(std::move(s));
  result_.games = games;
  result_.bytes = database.size();
  return std::move(result_);
}

}  // namespace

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
