#include "engine/pack/database_writer.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "engine/reader/database.h"

namespace tarn2lumora {
namespace {

void PutU32Le(std::uint32_t value, std::vector<std::uint8_t>* out) {
  for (int shift = 0; shift < 32; shift += 8) {
    out->push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void PutText(std::string_view text, std::vector<std::uint8_t>* out) {
  out->insert(out->end(), text.begin(), text.end());
  out->push_back(0);
}

// Records start on a multiple of 4 within the records, and the records on a
// multiple of 16 in the file, so padding here is padding in the file.
void PadTo4(std::vector<std::uint8_t>* out) {
  out->resize((out->size() + 3) & ~std::size_t{3}, 0);
}

}  // namespace

void DatabaseWriter::SetHeader(std::span<const std::uint8_t> header) {
  std::copy_n(header.begin(), kDatabaseHeaderSize, header_.begin());
}

void DatabaseWriter::Add(const PackedGame& game) {
  index_.push_back({game.code, game.id, records_.size()});
  PutText(game.name, &records_);
  PadTo4(&records_);
  PutU32Le(static_cast<std::uint32_t>(game.items.size()), &records_);
  records_.resize(records_.size() + kRecordHeadSize - 4, 0);
  for (const PackedItem& item : game.items) {
    const std::uint32_t type = item.folder ? kFolderType : kCheatType;
    PutU32Le(type << 24 | (item.folder ? item.folder_count : 0), &records_);
    PutText(item.name, &records_);
    PutText("", &records_);
    PadTo4(&records_);
    if (!item.folder) {
      records_.insert(records_.end(), item.values.begin(), item.values.end());
    }
  }
}

Status DatabaseWriter::Finish(std::vector<std::uint8_t>* database) const {
  database->clear();
  const std::uint64_t records_start =
      kIndexOffset + kIndexEntrySize * (index_.size() + 1);
  if (!index_.empty() && records_start + index_.back().record_offset >
                             std::numeric_limits<std::uint32_t>::max()) {
    return Status::Error(
        "the database would pass 4 GiB, past what its 32-bit record "
        "positions reach");
  }
  database->reserve(records_start + records_.size());
  database->insert(database->end(), header_.begin(), header_.end());
  for (const IndexEntry& entry : index_) {
    database->insert(database->end(), entry.code.begin(), entry.code.end());
    PutU32Le(entry.id, database);
    PutU32Le(static_cast<std::uint32_t>(records_start + entry.record_offset),
             database);
    PutU32Le(0, database);
  }
  database->resize(records_start, 0);
  database->insert(database->end(), records_.begin(), records_.end());
  return Status::Ok();
}

}  // namespace tarn2lumora
