#include "engine/tarn/database_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "engine/tarn/database.h"

namespace tarn2lumora {
namespace {

std::size_t Padded4(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// Copies `n` bytes in at most two moves of 16, 8 or 4 bytes, which may
// overlap, without calling out: a record's names and values are mostly
// shorter than 40 bytes, and too many for a call each to cost nothing.
void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  const auto move = [&](auto word_tag, std::size_t at) {
    decltype(word_tag) word;
    std::memcpy(&word, from + at, sizeof word);
    std::memcpy(to + at, &word, sizeof word);
  };
  struct Word16 {
    std::uint64_t low;
    std::uint64_t high;
  };
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    move(Word16{}, 0);
    move(Word16{}, n - 16);
  } else if (n >= 8) {
    move(std::uint64_t{}, 0);
    move(std::uint64_t{}, n - 8);
  } else if (n >= 4) {
    move(std::uint32_t{}, 0);
    move(std::uint32_t{}, n - 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// Writes at a place of a record known to have room.
class RecordOut {
 public:
  explicit RecordOut(std::uint8_t* at) : at_(at) {}

  void PutU32Le(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) *at_++ = static_cast<std::uint8_t>(value >> (8 * i));
  }
  void Put(std::span<const std::uint8_t> bytes) {
    CopyBytes(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }
  // `text`, then `zeros` zero bytes (its terminator, and an empty note's),
  // then zero bytes up to the next multiple of 4 counted from `text`'s
  // start: what comes before it in a record always ends on one.
  // REQUIRES: zeros is 1 or 2.
  void PutTextPadded(std::string_view text, std::size_t zeros) {
    const std::size_t padded = Padded4(text.size() + zeros);
    // The last four bytes first: the zeros and the padding are the bytes
    // after the text, in them but for one when there are five.
    std::memset(at_ + padded - 4, 0, 4);
    CopyBytes(at_, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    at_[text.size()] = 0;
    at_[text.size() + zeros - 1] = 0;
    at_ += padded;
  }
  void PutZeros(std::size_t n) {
    std::memset(at_, 0, n);
    at_ += n;
  }
  std::uint8_t* at() const { return at_; }

 private:
  std::uint8_t* at_;
};

}  // namespace

std::span<std::uint8_t> RecordBlocks::Take(std::size_t size) {
  if (size > left_) Reserve(size);
  const std::span<std::uint8_t> room(free_, size);
  free_ += size;
  left_ -= size;
  return room;
}

void RecordBlocks::FreeBlock::operator()(std::uint8_t* block) const {
  ::operator delete(block);
}

void RecordBlocks::Reserve(std::size_t size) {
  if (size <= left_) return;
  const std::size_t block = std::max(size, kBlockSize);
  auto* memory = static_cast<std::uint8_t*>(::operator new(block));
  blocks_.emplace_back(memory);
  free_ = memory;
  left_ = block;
}

void RecordBlocks::Clear() {
  blocks_.clear();
  free_ = nullptr;
  left_ = 0;
}

void DatabaseWriter::SetHeader(std::span<const std::uint8_t> header) {
  std::copy_n(header.begin(), kDatabaseHeaderSize, header_.begin());
}

void DatabaseWriter::ReserveGames(std::uint64_t games) {
  if (games <= std::numeric_limits<std::size_t>::max() / sizeof(IndexEntry)) {
    index_.reserve(static_cast<std::size_t>(games));
  }
}

void DatabaseWriter::ReserveRecordBytes(std::size_t bytes) { blocks_.Reserve(bytes); }

std::size_t DatabaseWriter::RecordSize(const PackedGame& game) {
  std::size_t size = Padded4(game.name.size() + 1) + kRecordHeadSize;
  for (const PackedItem& item : game.items) {
    // The header, the name and the empty note, padded, then a cheat's values.
    size += 4 + Padded4(item.name.size() + 2) + (item.folder ? 0 : item.values_size);
  }
  return size;
}

void DatabaseWriter::LayOutRecord(const PackedGame& game, std::span<std::uint8_t> out) {
  RecordOut record(out.data());
  record.PutTextPadded(game.name, 1);
  record.PutU32Le(static_cast<std::uint32_t>(game.items.size()));
  record.PutZeros(kRecordHeadSize - 4);
  for (const PackedItem& item : game.items) {
    const std::uint32_t type = item.folder ? kFolderType : kCheatType;
    record.PutU32Le(type << 24 | (item.folder ? item.folder_count : 0));
    record.PutTextPadded(item.name, 2);
    if (!item.folder) record.Put(game.ValuesOf(item));
  }
}

void DatabaseWriter::Add(const PackedGame& game) {
  const std::span<std::uint8_t> record = blocks_.Take(RecordSize(game));
  LayOutRecord(game, record);
  AddRecord(game.code, game.id, record);
}

void DatabaseWriter::AddRecord(const std::array<std::uint8_t, 4>& code,
                               std::uint32_t id,
                               std::span<const std::uint8_t> record) {
  index_.push_back({code, id, record});
}

Status DatabaseWriter::FinishInPieces(
    FileBytes* head, std::vector<std::span<const std::uint8_t>>* pieces) {
  head->clear();
  pieces->clear();
  const std::size_t records_start =
      kDatabaseHeaderSize + kIndexEntrySize * (index_.size() + 1);
  std::uint64_t size = records_start;
  std::uint64_t last_start = 0;
  for (const IndexEntry& game : index_) {
    last_start = size;
    size += game.record.size();
  }
  if (last_start > std::numeric_limits<std::uint32_t>::max() ||
      size > std::numeric_limits<std::size_t>::max()) {
    return Status::Error(
        "the database would pass 4 GiB, past what its 32-bit record "
        "positions reach");
  }
  head->resize(records_start);
  RecordOut out(head->data());
  out.Put(header_);
  std::uint64_t position = records_start;
  for (const IndexEntry& game : index_) {
    out.Put(game.code);
    out.PutU32Le(game.id);
    out.PutU32Le(static_cast<std::uint32_t>(position));
    out.PutU32Le(0);
    position += game.record.size();
  }
  out.PutZeros(kIndexEntrySize);
  pieces->emplace_back(head->data(), head->size());
  std::span<const std::uint8_t> run;
  for (const IndexEntry& game : index_) {
    if (game.record.empty()) continue;
    if (!run.empty() && run.data() + run.size() == game.record.data()) {
      run = std::span<const std::uint8_t>(run.data(), run.size() + game.record.size());
      continue;
    }
    if (!run.empty()) pieces->push_back(run);
    run = game.record;
  }
  if (!run.empty()) pieces->push_back(run);
  index_.clear();
  index_.shrink_to_fit();
  return Status::Ok();
}

Status DatabaseWriter::Finish(FileBytes* database) {
  database->clear();
  FileBytes head;
  std::vector<std::span<const std::uint8_t>> pieces;
  if (Status s = FinishInPieces(&head, &pieces); !s.ok()) return s;
  std::size_t size = 0;
  for (const auto& piece : pieces) size += piece.size();
  // Every byte of it is written right after.
  FileBytes bytes;
  bytes.resize(size);
  RecordOut out(bytes.data());
  for (const auto& piece : pieces) out.Put(piece);
  *database = std::move(bytes);
  blocks_.Clear();
  return Status::Ok();
}

}  // namespace tarn2lumora
