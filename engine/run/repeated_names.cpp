#include "engine/run/repeated_names.h"

#include <algorithm>

#include "engine/platform.h"
#include "engine/reader/database.h"

namespace tarn2lumora {

namespace {

// The byte of a file name that a code byte gives, as the folder compares it.
std::uint8_t NameByte(std::uint8_t c) {
  if (IsForbiddenInFileName(c)) c = '_';
  return FoldNameCase(c);
}

// The four code bytes, each through `fold`, above the id.
template <typename Fold>
std::uint64_t KeyOf(const std::array<std::uint8_t, 4>& code, std::uint32_t id,
                    Fold fold) {
  std::uint64_t key = 0;
  for (const std::uint8_t c : code) key = key << 8 | fold(c);
  return key << 32 | id;
}

}  // namespace

std::uint64_t NameKey(const std::array<std::uint8_t, 4>& code,
                      std::uint32_t id, bool folds_case) {
  if (folds_case && !kWindows) return AlikeNameKey(code, id);
  return KeyOf(code, id, NameByte);
}

std::uint64_t AlikeNameKey(const std::array<std::uint8_t, 4>& code,
                           std::uint32_t id) {
  return KeyOf(code, id, [](std::uint8_t c) {
    c = NameByte(c);
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 32);
    if (c >= 0x80) c = 0x80;
    return c;
  });
}

bool IndexSurvey::IsRepeated(std::uint64_t key) const {
  return std::binary_search(repeated.begin(), repeated.end(), key);
}

bool IndexSurvey::IsAlike(std::uint64_t alike_key) const {
  return std::binary_search(alike.begin(), alike.end(), alike_key);
}

namespace {

// The keys that `keys` holds more than once, each once, sorted.
std::vector<std::uint64_t> Repeats(std::vector<std::uint64_t>& keys) {
  std::sort(keys.begin(), keys.end());
  std::vector<std::uint64_t> repeats;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (keys[i] == keys[i - 1] && (repeats.empty() || repeats.back() != keys[i])) {
      repeats.push_back(keys[i]);
    }
  }
  return repeats;
}

}  // namespace

IndexSurvey SurveyIndex(std::span<const std::uint8_t> data,
                        const ZeroIndex& zeros, const GameFilter& filter,
                        bool folds_case) {
  std::vector<std::uint64_t> keys;
  std::vector<std::uint64_t> alike_keys;
  IndexReader index(data);
  while (auto entry = index.Next()) {
    std::string_view name;
    if (filter.needs_names()) {
      ByteReader reader(data, entry->record_position, &zeros);
      const auto read = reader.ReadZeroTerminated();
      if (!read) continue;  // no file: its name cannot be read
      name = *read;
    }
    if (filter.Matches(entry->code, entry->id, name)) {
      keys.push_back(NameKey(entry->code, entry->id, folds_case));
      alike_keys.push_back(AlikeNameKey(entry->code, entry->id));
    }
  }
  IndexSurvey survey;
  survey.folds_case = folds_case;
  survey.games = keys.size();
  survey.repeated = Repeats(keys);
  survey.alike = Repeats(alike_keys);
  return survey;
}

}  // namespace tarn2lumora
