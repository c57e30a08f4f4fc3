#include "engine/converter.h"

#include <cstdio>

#include "engine/cheat_file.h"
#include "engine/database.h"
#include "engine/file_io.h"

namespace tarn2lumora {
namespace {

// "game 'ABCD' (id 00002a1f)", with unprintable code bytes escaped.
std::string GameLabel(const IndexEntry& entry) {
  std::string label = "game '";
  for (std::uint8_t c : entry.code) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '\'') {
      label += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      label += escaped;
    }
  }
  char id[24];
  std::snprintf(id, sizeof id, "' (id %08x)", static_cast<unsigned>(entry.id));
  return label + id;
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(value));
  return text;
}

// What went wrong in a game's walk, or empty when nothing did.
std::string DescribeWalk(const GameWalk& walk, std::uint32_t record_position) {
  const std::string item =
      "item " + std::to_string(walk.failed_item + 1) + " of " +
      std::to_string(walk.item_count) + " at " + Hex(walk.failed_position);
  switch (walk.end) {
    case GameWalk::End::kComplete:
      return {};
    case GameWalk::End::kNameUnreadable:
      return "name at " + Hex(record_position) +
             " reaches past the end of the data; no file written";
    case GameWalk::End::kCountUnreadable:
      return "item count reaches past the end of the data; no items written";
    case GameWalk::End::kItemTruncated:
      return item +
             " reaches past the end of the data; it and the rest not written";
    case GameWalk::End::kUnknownType:
      return item + " has the unknown type " + Hex(walk.failed_type) +
             "; it and the rest not written";
  }
  return {};
}

std::string IndexTruncated(const IndexReader& index) {
  return "index entry at " + Hex(index.offset()) +
         " reaches past the end of the data; the index ends there";
}

Status CheckSize(std::span<const std::uint8_t> data) {
  if (data.size() >= kMinDatabaseSize) return Status::Ok();
  return Status::Error("not a cheat database: " + std::to_string(data.size()) +
                       " bytes, shorter than its header and first index "
                       "entry (" + std::to_string(kMinDatabaseSize) +
                       " bytes)");
}

class IgnoreItems : public ItemVisitor {
 public:
  void Folder(std::string_view) override {}
  void Cheat(std::string_view, std::span<const std::uint8_t>, bool) override {}
};

}  // namespace

bool FolderStore::Exists(const std::string& name) {
  return EntryExists(prefix_ + name);
}

Status FolderStore::Store(const std::string& name, std::string_view bytes) {
  return WriteWholeFile(prefix_ + name, bytes);
}

Status MemoryStore::Store(const std::string& name, std::string_view bytes) {
  if (bytes.size() > capacity_ - stored_) {
    return Status::Error("cannot write '" + name + "': the store is full");
  }
  stored_ += bytes.size();
  files_[name].assign(bytes);
  return Status::Ok();
}

ConversionResult ConvertDatabase(std::span<const std::uint8_t> data,
                                 CheatFileStore& store) {
  ConversionResult result;
  result.error = CheckSize(data);
  if (!result.error.ok()) return result;
  CheatFileWriter writer;
  const ZeroIndex zeros(data);
  IndexReader index(data);
  while (auto entry = index.Next()) {
    writer.Clear();
    const GameWalk walk = WalkGame(data, zeros, entry->record_position, writer);
    if (walk.end != GameWalk::End::kComplete) {
      result.warnings.push_back(GameLabel(*entry) + ": " +
                                DescribeWalk(walk, entry->record_position));
    }
    if (walk.end == GameWalk::End::kNameUnreadable) continue;
    writer.GameInfo(walk.name, entry->code, entry->id);

    std::string name = CheatFileName(entry->code, entry->id);
    if (store.Exists(name)) name += ".bak";
    Status stored = store.Store(name, writer.text());
    if (!stored.ok()) {
      result.error = std::move(stored);
      break;
    }
    ++result.games_written;
    result.files_written.push_back(store.PathOf(name));
  }
  if (index.truncated()) result.warnings.push_back(IndexTruncated(index));
  return result;
}

ListingResult ListDatabase(std::span<const std::uint8_t> data) {
  ListingResult result;
  result.error = CheckSize(data);
  if (!result.error.ok()) return result;
  IgnoreItems ignore;
  const ZeroIndex zeros(data);
  IndexReader index(data);
  while (auto entry = index.Next()) {
    const GameWalk walk = WalkGame(data, zeros, entry->record_position, ignore);
    if (walk.end != GameWalk::End::kComplete) {
      result.warnings.push_back(GameLabel(*entry) + ": " +
                                DescribeWalk(walk, entry->record_position));
    }
    if (walk.end == GameWalk::End::kNameUnreadable) continue;
    result.games.push_back(
        {entry->code, entry->id, walk.item_count, std::string(walk.name)});
  }
  if (index.truncated()) result.warnings.push_back(IndexTruncated(index));
  return result;
}

}  // namespace tarn2lumora
