/*
 * Packs cheat files into one database. Run gathers the files that each input gives, reads them and
 * lays out each game's record on up to two threads, then hands the records to a DatabaseWriter in
 * the files' order. Optionally the result is enciphered through an external program, and it is
 * stored at the output path. A faulty input or file ends the run, or with keep_going becomes a
 * warning and a skipped count. The packers that hold the records live until the writer has
 * finished, and running out of memory anywhere becomes the run's error.
 */
#include "engine/packing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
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
                      // Only `name`'s letters are folded. For example, the tail of "A.CHT" is
                      // ".CHT", which folds to ".cht".
                      return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
                    });
}

// What packing one file gave: its game's record, or the fault that left it
// out.
struct PackedFile {
  // When ok, the other fields describe the packed game; otherwise they stay as they were.
  Status fault;
  std::vector<std::string> warnings;
  std::array<std::uint8_t, 4> code{};
  std::uint32_t id = 0;
  // Points into the blocks of the FilePacker that packed it, so it stays valid only while that
  // packer lives.
  std::span<const std::uint8_t> record;
};

// Reads cheat files and lays out their games' records, one file after
// another, keeping its storage from one to the next. The records stay in
// its blocks for as long as it lives.
class FilePacker {
 public:
  void Pack(const std::string& path, PackedFile* packed);

 private:
  CheatFileReader reader_;
  FileBytes bytes_;
  PackedGame game_;
  RecordBlocks blocks_;
};

// bytes_, game_ and reader_ are reused for each file, so memory is not gathered afresh for each
// one.
void FilePacker::Pack(const std::string& path, PackedFile* packed) {
  if (Status s = ReadWholeFile(path, &bytes_); !s.ok()) {
    packed->fault = std::move(s);
    return;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes_.data()),
                              bytes_.size());
  // Warnings the reader gave before a fault stay in `packed`; Run passes on only those of files
  // that were packed.
  if (Status s = reader_.Read(path, text, &game_, &packed->warnings); !s.ok()) {
    packed->fault = std::move(s);
    return;
  }
  // Room of the record's size is taken from blocks_, which keep it for the packer's life, and the
  // record is laid out in place.
  const std::span<std::uint8_t> record =
      blocks_.Take(DatabaseWriter::RecordSize(game_));
  DatabaseWriter::LayOutRecord(game_, record);
  packed->code = game_.code;
  packed->id = game_.id;
  packed->record = record;
}

// Packs `files` into `packed` (one for each), on two threads where there
// are two cores: each takes the next file not yet taken. Without
// `keep_going`, no file is taken after one is faulty; every file before it
// is packed all the same, so that the first fault in the files' order is
// known. `packers` keeps the records.
void PackFiles(const std::vector<std::string>& files, bool keep_going,
               std::deque<FilePacker>* packers, std::vector<PackedFile>* packed) {
  // Sized up front: each thread writes only the slot of the index it took, so no lock is needed.
  packed->resize(files.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> out_of_memory{false};
  const auto work = [&](FilePacker& packer) {
    try {
      while (!stop.load(std::memory_order_relaxed)) {
        // fetch_add gives each index to exactly one thread, and indices are taken in rising order.
        const std::size_t i = next.fetch_add(1);
        if (i >= files.size()) return;
        PackedFile& file = (*packed)[i];
        packer.Pack(files[i], &file);
        // stop is looked at only before an index is taken. So every file before a faulty one,
        // having been taken earlier, is packed to its end.
        if (!file.fault.ok() && !keep_going) stop.store(true);
      }
    } catch (const std::bad_alloc&) {
      // An exception must not leave a thread's function, so it is noted here and thrown again on
      // the calling thread once both are done.
      out_of_memory.store(true);
      stop.store(true);
    }
  };
  // hardware_concurrency() gives 0 when the count is unknown, which is taken as more than one
  // core.
  const bool two = files.size() > 1 && std::thread::hardware_concurrency() != 1;
  while (packers->size() < (two ? 2u : 1u)) packers->emplace_back();
  std::thread second;
  if (two) {
    try {
      // std::ref hands the thread the packer in the deque itself; a deque keeps references to its
      // elements valid as it grows.
      second = std::thread(work, std::ref((*packers)[1]));
    } catch (const std::system_error&) {
      // No second thread to be had: one does all.
    }
  }
  // The calling thread works too, on the first packer.
  work((*packers)[0]);
  // Joined before any result in `packed` is read.
  if (second.joinable()) second.join();
  if (out_of_memory.load()) throw std::bad_alloc();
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
  Status Encipher(FileBytes* database);
  Status Store(const FileBytes& database);
  // A fault of one input: the run's error, or a warning that it was left
  // out.
  Status Skip(Status fault);
  void Warn(std::string warning) {
    ++result_.warning_count;
    // Every warning is counted, but only the first warnings_kept are kept.
    if (result_.warnings.size() < request_.warnings_kept) {
      result_.warnings.push_back(std::move(warning));
    }
  }

  const PackingRequest& request_;
  ProcessLauncher& launcher_;
  PackingResult result_;
  DatabaseWriter writer_;
};

Status Packing::Skip(Status fault) {
  // With keep_going, the fault is counted and its message becomes a warning ending in "; left
  // out", and Ok lets the run go on.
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
    // A name whose kind cannot be told gives false from is_directory, so it is kept.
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
  // Sorted so that the files are packed in name order, whatever order the folder is listed in.
  std::sort(names.begin(), names.end());
  const bool ends_in_separator =
      input.back() == '/' || input.back() == kPathSeparator;
  for (const std::string& name : names) {
    files->push_back(input + (ends_in_separator ? "" : std::string(1, kPathSeparator)) + name);
  }
  return Status::Ok();
}

Status Packing::Encipher(FileBytes* database) {
  std::string program = request_.encipher_program;
  // When no program is named, one is looked for from the startup folder.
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
  // create_directory gives false without an error when the name exists, so a new random name is
  // tried, up to 101 in all.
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
    // Runs on every return below, success or failure, removing both files with the folder; errors
    // in removing are ignored.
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
  // The program's arguments are "-e", the plain file and the enciphered file, and it runs in the
  // work folder.
  const ProcessOutcome outcome = launcher_.Launch(
      program, {"-e", plain_path, enciphered_path}, FromFsPath(work), nullptr);
  if (!outcome.succeeded()) {
    std::string message = "enciphering program '" + program + "' " + outcome.Describe();
    if (!outcome.last_message.empty()) message += ": " + outcome.last_message;
    return Status::Error(std::move(message));
  }
  // The enciphered file's bytes are read into *database before `remove` deletes the folder.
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
  // A path ending in a separator, or ending in "." or "..", has no file name to write.
  if (name.empty() || name == "." || name == "..") {
    return Status::Error("'" + request_.output_path + "' names no file");
  }
  std::string folder = FromFsPath(output.parent_path());
  // A bare file name is stored in the current folder.
  if (folder.empty()) folder.assign(1, '.');  // GCC 12's -Wrestrict misfires on = "."
  std::unique_ptr<FolderStore> store;
  if (Status s = FolderStore::Open(folder, &store); !s.ok()) return s;
  const std::string_view bytes(reinterpret_cast<const char*>(database.data()),
                               database.size());
  if (request_.replace) return store->StoreReplacing(name, bytes);
  bool taken = false;
  if (Status s = store->StoreNew(name, bytes, &taken); !s.ok()) return s;
  // StoreNew leaves an existing file alone and says so through `taken`; output_taken lets the
  // caller tell this case from the others.
  if (taken) {
    result_.output_taken = true;
    return Status::Error("'" + request_.output_path +
                         "' exists and was left as it is");
  }
  return Status::Ok();
}

PackingResult Packing::Run() {
  // Moves result_ out, so a Packing runs once.
  const auto fail = [this](Status error) {
    result_.error = std::move(error);
    return std::move(result_);
  };
  if (!request_.header_from.empty()) {
    FileBytes header;
    if (Status s = ReadWholeFile(request_.header_from, &header); !s.ok()) {
      return fail(std::move(s));
    }
    // Only the first 256 bytes are used; a longer file is fine.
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
  std::deque<FilePacker> packers;
  std::vector<PackedFile> packed;
  // Every file is read before any record is added, so that with keep_going false the first fault
  // in the files' order is the one that ends the run.
  PackFiles(files, request_.keep_going, &packers, &packed);
  // Room for every file's index entry is reserved before the first record, so the records need not
  // move; skipped files leave their room unused.
  writer_.ReserveGames(files.size());
  for (PackedFile& file : packed) {
    if (!file.fault.ok()) {
      if (Status s = Skip(std::move(file.fault)); !s.ok()) return fail(std::move(s));
      continue;
    }
    for (std::string& warning : file.warnings) Warn(std::move(warning));
    writer_.AddRecord(file.code, file.id, file.record);
  }
  // Frees the list; the records themselves stay in the packers' blocks.
  packed = {};
  const std::uint64_t games = writer_.games();
  // With keep_going, every file may have been skipped.
  if (games == 0) {
    return fail(Status::Error("no game to pack; nothing was written"));
  }
  FileBytes database;
  if (Status s = writer_.Finish(&database); !s.ok()) return fail(std::move(s));
  // The records are needed only until Finish has put them into `database`.
  packers.clear();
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
    // bad_alloc from any step, including the one thrown again by PackFiles, becomes the run's
    // error, with nothing stored.
    return Packing(request, launcher).Run();
  } catch (const std::bad_alloc&) {
    PackingResult result;
    result.error = Status::Error("out of memory while packing the cheat files");
    return result;
  }
}

}  // namespace tarn2lumora
