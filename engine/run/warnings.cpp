/*
 * Builds the text of the warnings and errors that a run reports about a cheat database, and
 * gathers those warnings. Small helpers format a number in hex and label a game by its escaped
 * code and eight-digit id. The public builders put that label in front of a description, or return
 * an empty string when there is nothing to report. The database checks reject an empty or
 * too-short file first, then one whose first game's name does not lie within the data. WarningSink
 * passes each warning to the observer, keeps only the first few and counts them all.
 */
#include "engine/run/warnings.h"

#include <algorithm>
#include <cstdio>

namespace tarn2lumora {
namespace {

// Twenty-four bytes hold the longest result: "0x" plus 16 hex digits for a 64-bit value plus the
// terminating zero.
std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(value));
  return text;
}

// "game 'ABCD' (id 00002a1f)".
std::string GameLabel(const std::array<std::uint8_t, 4>& code,
                      std::uint32_t id) {
  char id_text[16];
  // A 32-bit id never needs more than eight hex digits, so "%08x" always gives exactly eight, with
  // leading zeros.
  std::snprintf(id_text, sizeof id_text, "%08x", static_cast<unsigned>(id));
  return "game '" + EscapedCode(code) + "' (id " + id_text + ")";
}

// What went wrong in a game's walk.
std::string DescribeWalk(const GameWalk& walk, std::uint32_t record_position) {
  // failed_item counts from zero, so failed_item 2 with item_count 5 reads "item 3 of 5". The text
  // is built before the switch even for the cases that do not use it.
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
  // Reached only when `end` holds a value that the switch does not list.
  return {};
}

}  // namespace

std::string EscapedCode(const std::array<std::uint8_t, 4>& code) {
  std::string text;
  for (std::uint8_t c : code) {
    // The backslash is escaped too, so that every "\x" in the text starts an escape; byte 0x5C
    // becomes "\x5c". The five-byte buffer holds those four characters and the terminating zero.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    }
  }
  return text;
}

std::string WalkWarning(const IndexEntry& entry, const GameWalk& walk) {
  if (walk.end == GameWalk::End::kComplete) return {};
  return GameLabel(entry.code, entry.id) + ": " +
         DescribeWalk(walk, entry.record_position);
}

std::string CodeWarning(const std::array<std::uint8_t, 4>& code,
                        std::uint32_t id) {
  // The file holds the code up to its first zero byte: zeros at its end
  // come back, as the code is filled up with them, but no byte after one.
  const auto first_zero = std::find(code.begin(), code.end(), 0);
  const char* what = nullptr;
  // The checks run in order and the first match wins. For {'A',0,'B',0}, the first zero is at
  // index 1, "A" holds no line feed, and 'B' follows a zero, so the code "holds a zero byte before
  // its end". {'A','B',0,0} gives no warning.
  if (first_zero == code.begin()) {
    what = "begins with a zero byte";
  } else if (std::find(code.begin(), first_zero, '\n') != first_zero) {
    // A line feed ends the file's line; a carriage return alone stays in
    // it and comes back.
    what = "holds a line break";
  } else if (std::find_if(first_zero, code.end(), [](std::uint8_t c) {
               return c != 0;
             }) != code.end()) {
    what = "holds a zero byte before its end";
  }
  if (what == nullptr) return {};
  return GameLabel(code, id) + ": its code " + what +
         ", which its cheat file cannot hold as it is; packed back, the game "
         "will not have this code";
}

std::string RepeatedGameWarning(const std::array<std::uint8_t, 4>& code,
                                std::uint32_t id, const char* suffix) {
  return GameLabel(code, id) +
         " repeats an earlier game of this database; its file replaced the " +
         suffix + " that an earlier game of the same name wrote in this run";
}

std::string IndexTruncatedWarning(const IndexReader& index) {
  return "index entry at " + Hex(index.offset()) +
         " reaches past the end of the data; the index ends there";
}

Status CheckDatabaseSize(std::size_t size, const std::string& what) {
  // An empty file gets its own message before the size comparison.
  if (size == 0) return Status::Error("'" + what + "' is empty");
  if (size >= kMinDatabaseSize) return Status::Ok();
  return Status::Error("not a cheat database: '" + what + "' holds " +
                       std::to_string(size) +
                       " bytes, fewer than its header and first index entry (" +
                       std::to_string(kMinDatabaseSize) + " bytes)");
}

Status CheckDatabase(std::span<const std::uint8_t> data,
                     const std::string& what) {
  Status status = CheckDatabaseSize(data.size(), what);
  if (!status.ok()) return status;
  const std::optional<IndexEntry> first = ReadIndexEntry(data, kIndexOffset);
  // When the first entry cannot be read, or its code word is zero, nothing further is checked and
  // the data passes.
  if (!first || first->code_word() == 0) return Status::Ok();
  ByteReader name(data, first->record_position);
  // The name counts as lying within the data when ReadZeroTerminated, started at the record
  // position, returns a value.
  if (name.ReadZeroTerminated()) return Status::Ok();
  return Status::Error("not a cheat database: the first game of '" + what +
                       "' has its record at " + Hex(first->record_position) +
                       ", and its name does not lie within the file's " +
                       std::to_string(data.size()) + " bytes");
}

void WarningSink::Add(std::string warning) {
  // Every warning is counted and shown to the observer, even beyond `kept_`. With kept 0, nothing
  // is stored but the count stays exact.
  ++count_;
  if (observer_ != nullptr) observer_->Warning(warning);
  // The move comes after the observer call, which would otherwise see an emptied string.
  if (warnings_.size() < kept_) warnings_.push_back(std::move(warning));
}

}  // namespace tarn2lumora
