#include "engine/run/file_packer.h"

#include <algorithm>
#include <atomic>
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
// Files found while listing that the listing hands over at once.
constexpr std::size_t kFoundRun = 16;
// Found files that may wait for the second thread: enough for it to go on
// with while the listing puts the files in order at its end.
constexpr std::size_t kMostWaiting = 4096;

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

FilePacking::FilePacking(bool keep_going) : keep_going_(keep_going) {
  packers_.emplace_back();
}

FilePacking::~FilePacking() {
  if (!second_.joinable()) return;
  listed_.store(true, std::memory_order_relaxed);
  SetPhase(Phase::kQuit);
  second_.join();
}

void FilePacking::SetPhase(Phase phase) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    phase_ = phase;
  }
  changed_.notify_all();
}

bool FilePacking::WaitFor(Phase phase) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return phase_ == phase || phase_ == Phase::kQuit; });
  return phase_ == phase;
}

void FilePacking::StartSecond(Phase phase) {
  second_asked_ = true;
  if (std::thread::hardware_concurrency() == 1) return;
  phase_ = phase;
  packers_.emplace_back();
  try {
    second_ = std::thread(&FilePacking::Second, this);
  } catch (const std::system_error&) {
    // No second thread to be had: this one does all.
    packers_.pop_back();
  }
}

void FilePacking::Found(std::size_t input, const InputFile& file) {
  if (!second_.joinable()) {
    if (second_asked_) return;  // no second thread to be had
    StartSecond(Phase::kListing);
    if (!second_.joinable()) return;
  }
  // The listing runs far ahead of packing: the rest wait their turn in
  // order.
  if (waiting_.load(std::memory_order_relaxed) >= kMostWaiting) return;
  batch_.push_back({input, file});
  waiting_.fetch_add(1, std::memory_order_relaxed);
  if (batch_.size() < kFoundRun) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(batch_));
  }
  changed_.notify_all();
  batch_.clear();
}

void FilePacking::Second() {
  FilePacker& packer = packers_[1];
  try {
    for (;;) {
      std::vector<FoundFile> batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || phase_ != Phase::kListing; });
        if (phase_ != Phase::kListing) break;
        batch = std::move(queue_.front());
        queue_.pop_front();
      }
      waiting_.fetch_sub(batch.size(), std::memory_order_relaxed);
      for (FoundFile& found : batch) {
        // Without keep_going, the files after a faulty one are of no use;
        // once all are listed, the rest are packed in order.
        if (found_fault_ || listed_.load(std::memory_order_relaxed)) break;
        PackedFound& done = packed_found_.emplace_back();
        done.input = found.input;
        done.file = std::move(found.file);
        packer.Pack(done.file, &done.packed);
        packed_as_found_.fetch_add(1);
        found_fault_ = !done.packed.fault.ok() && !keep_going_;
      }
    }
  } catch (const std::bad_alloc&) {
    out_of_memory_.store(true);
  }
  // Found files are taken no more: the listing's end is waited for (when
  // memory ran out before it), and answered.
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return phase_ != Phase::kListing; });
    if (phase_ == Phase::kListed) phase_ = Phase::kStopped;
  }
  changed_.notify_all();
  if (!WaitFor(Phase::kInOrder) || out_of_memory_.load()) return;
  try {
    PackInOrder(packer);
  } catch (const std::bad_alloc&) {
    out_of_memory_.store(true);
    NoteFault(0);
  }
}

void FilePacking::NoteFault(std::size_t at) {
  std::size_t first = first_fault_.load();
  while (at < first && !first_fault_.compare_exchange_weak(first, at)) {
  }
}

void FilePacking::PackInOrder(FilePacker& packer) {
  const std::vector<InputFile>& files = *files_;
  for (;;) {
    const std::size_t first = next_.fetch_add(kRun);
    const std::size_t end = std::min({first + kRun, files.size(), first_fault_.load()});
    if (first >= end) return;
    for (std::size_t i = first; i < end; ++i) {
      // A fault the other thread found ends this run too.
      if (i >= first_fault_.load(std::memory_order_relaxed)) break;
      if (done_[i]) continue;
      PackedFile& file = (*packed_)[i];
      packer.Pack(files[i], &file);
      if (!file.fault.ok() && !keep_going_) {
        NoteFault(i);
        break;
      }
    }
  }
}

void FilePacking::Finish(const std::vector<InputFile>& files,
                         const std::vector<std::size_t>& input_starts,
                         std::vector<PackedFile>* packed) {
  packed->clear();
  packed->resize(files.size());
  files_ = &files;
  packed_ = packed;
  done_.assign(files.size(), false);
  first_fault_.store(files.size());
  if (second_.joinable()) {
    listed_.store(true, std::memory_order_relaxed);
    SetPhase(Phase::kListed);
    WaitFor(Phase::kStopped);
    // What the second thread packed as it was found goes to its place.
    for (PackedFound& found : packed_found_) {
      const auto begin = files.begin() + static_cast<std::ptrdiff_t>(input_starts[found.input]);
      const auto end = files.begin() + static_cast<std::ptrdiff_t>(input_starts[found.input + 1]);
      const std::string& path = found.file.path;
      const auto at = std::lower_bound(
          begin, end, path,
          [](const InputFile& file, const std::string& p) { return file.path < p; });
      if (at == end || at->path != path) continue;
      const auto i = static_cast<std::size_t>(at - files.begin());
      (*packed)[i] = std::move(found.packed);
      done_[i] = true;
      if (!(*packed)[i].fault.ok() && !keep_going_) NoteFault(i);
    }
    packed_found_.clear();
    if (out_of_memory_.load()) throw std::bad_alloc();
    SetPhase(Phase::kInOrder);
  } else if (files.size() > 1 && !second_asked_) {
    StartSecond(Phase::kInOrder);
  }
  try {
    PackInOrder(packers_[0]);
  } catch (const std::bad_alloc&) {
    out_of_memory_.store(true);
    NoteFault(0);
  }
  if (second_.joinable()) second_.join();
  if (out_of_memory_.load()) throw std::bad_alloc();
}

}  // namespace tarn2lumora
