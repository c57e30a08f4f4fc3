#include "engine/run/file_packer.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/run/warnings.h"
#include "engine/tarn/database.h"

namespace tarn2lumora {
namespace {

// Files a thread takes at once: their records lie one after another in its
// blocks, so that the database is written in a few large pieces rather
// than one a file; few enough that the two threads share the work evenly.
constexpr std::size_t kRun = 64;

// A cheat file holds no zero byte; a Tarn database, plain or enciphered,
// is full of them. Asked only of a file that did not read as a cheat file.
bool IsDatabase(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kMinDatabaseSize ||
      std::find(bytes.begin(), bytes.end(), 0) == bytes.end()) {
    return false;
  }
  return IsEnciphered(bytes) || CheckDatabase(bytes, "").ok();
}

}  // namespace

void FilePacker::Pack(const InputFile& file, PackedFile* packed) {
  const std::string& path = file.path;
  if (Status s = file.listed_regular ? ReadListedFile(path, &bytes_) : ReadWholeFile(path, &bytes_);
      !s.ok()) {
    packed->fault = std::move(s);
    return;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes_.data()),
                              bytes_.size());
  if (Status s = reader_.Read(path, text, &game_, &packed->warnings); !s.ok()) {
    packed->fault =
        IsDatabase(bytes_)
            ? Status::Error("'" + path +
                            "' is a Tarn cheat database, not a cheat file; "
                            "tarn2lumora converts a database into cheat files")
            : std::move(s);
    return;
  }
  const std::span<std::uint8_t> record =
      blocks_.Take(DatabaseWriter::RecordSize(game_));
  DatabaseWriter::LayOutRecord(game_, record);
  packed->code = game_.code;
  packed->id = game_.id;
  packed->record = record;
}

void PackFiles(const std::vector<InputFile>& files, bool keep_going,
               std::deque<FilePacker>* packers, std::vector<PackedFile>* packed) {
  packed->resize(files.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> out_of_memory{false};
  const auto work = [&](FilePacker& packer) {
    try {
      while (!stop.load(std::memory_order_relaxed)) {
        const std::size_t first = next.fetch_add(kRun) ;
        if (first >= files.size()) return;
        const std::size_t end = std::min(first + kRun, files.size());
        for (std::size_t i = first; i < end; ++i) {
          PackedFile& file = (*packed)[i];
          packer.Pack(files[i], &file);
          if (!file.fault.ok() && !keep_going) {
            stop.store(true);
            break;
          }
        }
      }
    } catch (const std::bad_alloc&) {
      out_of_memory.store(true);
      stop.store(true);
    }
  };
  const bool two = files.size() > 1 && std::thread::hardware_concurrency() != 1;
  while (packers->size() < (two ? 2u : 1u)) packers->emplace_back();
  std::thread second;
  if (two) {
    try {
      second = std::thread(work, std::ref((*packers)[1]));
    } catch (const std::system_error&) {
      // No second thread to be had: one does all.
    }
  }
  work((*packers)[0]);
  if (second.joinable()) second.join();
  if (out_of_memory.load()) throw std::bad_alloc();
}

}  // namespace tarn2lumora
