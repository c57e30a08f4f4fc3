#include "engine/run/repeated_names.h"

#include <algorithm>

#include "engine/platform.h"
#include "engine/reader/database.h"

namespace tarn2lumora {

std::uint64_t NameKey(const std::array<std::uint8_t, 4>& code,
                      std::uint32_t id) {
  std::uint64_t key = 0;
  for (std::uint8_t c : code) {
    if (IsForbiddenInFileName(c)) c = '_';
    c = FoldNameCase(c);
    key = key << 8 | c;
  }
  return key << 32 | id;
}

bool IndexSurvey::IsRepeated(std::uint64_t key) const {
  return std::binary_search(repeated.begin(), repeated.end(), key);
}

IndexSurvey SurveyIndex(std::span<const std::uint8_t> data,
                        const ZeroIndex& zeros, const GameFilter& filter) {
  std::vector<std::uint64_t> keys;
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
      keys.push_back(NameKey(entry->code, entry->id));
    }
  }
  IndexSurvey survey;
  survey.games = keys.size();
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (keys[i] == keys[i - 1] &&
        (survey.repeated.empty() || survey.repeated.back() != keys[i])) {
      survey.repeated.push_back(keys[i]);
    }
  }
  return survey;
}

}  // namespace tarn2lumora
