#include "engine/run/repeated_names.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "engine/io/system_names.h"
#include "engine/tarn/database.h"
#include "tarn2lumora/platform.h"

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

// MurmurHash3's 64-bit finaliser: it spreads keys evenly over the 64 bits
// and is a bijection, so a mixed key stands for the key itself and gives
// it back through Unmix.
constexpr std::uint64_t kMix1 = 0xff51afd7ed558ccdULL;
constexpr std::uint64_t kMix2 = 0xc4ceb9fe1a85ec53ULL;

// The inverse of an odd number modulo 2^64 (Newton's iteration: each step
// doubles the bits that are right, from 3).
constexpr std::uint64_t InverseOf(std::uint64_t odd) {
  std::uint64_t inverse = odd;
  for (int i = 0; i < 6; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}

constexpr std::uint64_t Mix(std::uint64_t key) {
  key ^= key >> 33;
  key *= kMix1;
  key ^= key >> 33;
  key *= kMix2;
  key ^= key >> 33;
  return key;
}

constexpr std::uint64_t Unmix(std::uint64_t mixed) {
  mixed ^= mixed >> 33;  // a shift of 33 or more undoes itself
  mixed *= InverseOf(kMix2);
  mixed ^= mixed >> 33;
  mixed *= InverseOf(kMix1);
  mixed ^= mixed >> 33;
  return mixed;
}

static_assert(Unmix(Mix(0x0123456789abcdefULL)) == 0x0123456789abcdefULL);
static_assert(Unmix(Mix(0)) == 0 && Unmix(Mix(~0ULL)) == ~0ULL);

// Mix(key ^ kSecondSalt) spreads keys independently of Mix(key): keys that
// share a bucket of the one seldom share one of the other.
constexpr std::uint64_t kSecondSalt = 0x9e3779b97f4a7c15ULL;

// The passes read and write their tables at random places: they take the
// keys of this many games at a time, ask for every place first, then use
// them, so that the processor waits for many reads at once rather than one
// after another.
constexpr std::size_t kBatch = 32;

inline void Prefetch(const void* at) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(at);
#else
  (void)at;
#endif
}

// Takes every entry.
struct EveryEntry {
  bool operator()(const IndexEntry&) const { return true; }
};

// Calls `visit` with the index entry of every game that `filter` passes, in
// index order: IndexReader's walk, without its checks for each entry.
// `first` is asked before the filter, which may read a name and compare
// patterns: entries it is false for are passed over at once.
template <typename Visit, typename First = EveryEntry>
void ForEachGame(std::span<const std::uint8_t> data, const ZeroIndex& zeros,
                 const GameFilter& filter, Visit&& visit, First first = {}) {
  const std::uint8_t* const begin = data.data();
  std::uint64_t end = kIndexOffset;  // of the whole entries
  if (data.size() >= kIndexOffset) {
    end += (data.size() - kIndexOffset) / kIndexEntrySize * kIndexEntrySize;
  }
  for (std::uint64_t at = kIndexOffset; at < end; at += kIndexEntrySize) {
    const std::uint8_t* p = begin + at;
    if (DecodeU32Le(p) == 0) return;  // the end of the index
    IndexEntry entry;
    entry.code = {p[0], p[1], p[2], p[3]};
    entry.id = DecodeU32Le(p + 4);
    entry.record_position = DecodeU32Le(p + 8);
    entry.number = static_cast<std::uint32_t>((at - kIndexOffset) / kIndexEntrySize);
    if (!first(entry)) continue;
    if (!filter.empty() && !filter.Passes(data, zeros, entry)) continue;
    visit(entry);
  }
}

// A name key as a table lookup for each code byte, for the millions of
// keys a pass works out. `key` is NameKey or AlikeNameKey, which take each
// code byte on its own, the same way in each place, and keep the
// identifier as it is.
class KeyTable {
 public:
  template <typename Key>
  explicit KeyTable(Key key) {
    for (unsigned c = 0; c < 256; ++c) {
      const auto b = static_cast<std::uint8_t>(c);
      bytes_[c] = static_cast<std::uint8_t>(key({b, b, b, b}, 0) >> 56);
    }
  }
  std::uint64_t operator()(const IndexEntry& entry) const {
    std::uint64_t key = 0;
    for (const std::uint8_t c : entry.code) key = key << 8 | bytes_[c];
    return key << 32 | entry.id;
  }
  std::uint8_t Byte(std::uint8_t c) const { return bytes_[c]; }

 private:
  std::array<std::uint8_t, 256> bytes_;
};

// The index as the survey first sees it, whatever the filter.
struct IndexShape {
  std::uint64_t entries = 0;
  // Every game's code gives the same bytes to both keys, so that NameKey
  // and AlikeNameKey tell the same games apart (codes in capitals and
  // digits, as most are).
  bool keys_agree = true;
};

IndexShape ShapeOf(std::span<const std::uint8_t> data, const KeyTable& name_key,
                   const KeyTable& alike_key) {
  IndexShape shape;
  unsigned differ = 0;
  for (std::uint64_t at = kIndexOffset; at + kIndexEntrySize <= data.size();
       at += kIndexEntrySize) {
    const std::uint8_t* p = data.data() + at;
    if (DecodeU32Le(p) == 0) break;
    ++shape.entries;
    for (int i = 0; i < 4; ++i) {
      differ |= static_cast<unsigned>(name_key.Byte(p[i]) ^ alike_key.Byte(p[i]));
    }
  }
  shape.keys_agree = differ == 0;
  return shape;
}

// One bit a bucket, in fresh zero pages (calloc): a bit that is only ever
// read costs no memory, and a page takes room once a bit in it is set.
class BucketBits {
 public:
  explicit BucketBits(std::uint64_t buckets)
      : size_(static_cast<std::size_t>((buckets + 63) / 64)),
        words_(static_cast<std::uint64_t*>(
            std::calloc(size_, sizeof(std::uint64_t)))) {
    if (words_ == nullptr) throw std::bad_alloc();
  }
  ~BucketBits() { std::free(words_); }
  BucketBits(const BucketBits&) = delete;
  BucketBits& operator=(const BucketBits&) = delete;

  bool Test(std::uint64_t bucket) const {
    return (words_[bucket / 64] >> (bucket % 64) & 1) != 0;
  }
  const std::uint64_t* WordOf(std::uint64_t bucket) const {
    return words_ + bucket / 64;
  }
  void Set(std::uint64_t bucket) {
    words_[bucket / 64] |= std::uint64_t{1} << (bucket % 64);
  }
  std::span<const std::uint64_t> words() const { return {words_, size_}; }
  std::uint64_t* data() { return words_; }

  // Keeps the words at odd places, and gives the others' memory back.
  void KeepOddWords() {
    size_ /= 2;
    for (std::size_t i = 0; i < size_; ++i) words_[i] = words_[2 * i + 1];
    if (void* smaller = std::realloc(words_, size_ * sizeof(std::uint64_t))) {
      words_ = static_cast<std::uint64_t*>(smaller);
    }
  }

 private:
  std::size_t size_;
  std::uint64_t* words_;
};

// At least 2^10 buckets.
constexpr int kMinBucketBits = 10;

// About four buckets a game, within what `room` allows.
int BucketBitsFor(std::uint64_t entries, const SurveyRoom& room) {
  return std::clamp(
      static_cast<int>(std::bit_width(std::max<std::uint64_t>(4 * entries, 1) - 1)),
      std::min(kMinBucketBits, room.max_bucket_bits), room.max_bucket_bits);
}

// The buckets that two games or more fall into, by the top `bits` bits of
// their mixed keys (Mix(key ^ salt)): where the keys that repeat are, among
// a few others.
class SharedBuckets {
 public:
  // One pass over the index, over the games that `filter` passes and, when
  // `within` is given, whose keys fall in its shared buckets (mixed
  // without salt); `games` gets their number.
  SharedBuckets(std::span<const std::uint8_t> data, const ZeroIndex& zeros,
                const GameFilter& filter, const KeyTable& key_of, int bits,
                std::uint64_t salt, const SharedBuckets* within,
                std::uint64_t* games)
      : bits_(bits),
        // Two words for each 64 buckets (or fewer), to begin with.
        twice_(2 * std::max<std::uint64_t>(std::uint64_t{1} << bits_, 64)) {
    // For each 64 buckets, the word of those seen once, then the word of
    // those seen twice, in one cache line; the first words go after.
    std::uint64_t* const words = twice_.data();
    std::uint64_t count = 0;
    std::array<std::uint64_t, kBatch> keys;
    std::size_t batched = 0;
    const auto add_batch = [&] {
      if (within != nullptr) {
        for (std::size_t i = 0; i < batched; ++i) Prefetch(within->WordOf(Mix(keys[i])));
        std::size_t kept = 0;
        for (std::size_t i = 0; i < batched; ++i) {
          if (within->Has(Mix(keys[i]))) keys[kept++] = keys[i];
        }
        batched = kept;
      }
      std::array<std::uint64_t, kBatch> buckets;
      for (std::size_t i = 0; i < batched; ++i) {
        buckets[i] = Mix(keys[i] ^ salt) >> (64 - bits_);
        Prefetch(words + buckets[i] / 64 * 2);
      }
      for (std::size_t i = 0; i < batched; ++i) {
        std::uint64_t* const pair = words + buckets[i] / 64 * 2;
        const std::uint64_t bit = std::uint64_t{1} << (buckets[i] % 64);
        pair[1] |= pair[0] & bit;
        pair[0] |= bit;
      }
      count += batched;
      batched = 0;
    };
    ForEachGame(data, zeros, filter, [&](const IndexEntry& entry) {
      keys[batched++] = key_of(entry);
      if (batched == kBatch) add_batch();
    });
    add_batch();
    twice_.KeepOddWords();
    *games = count;
  }

  const std::uint64_t* WordOf(std::uint64_t mixed) const {
    return twice_.WordOf(mixed >> (64 - bits_));
  }

  bool Has(std::uint64_t mixed) const {
    return twice_.Test(mixed >> (64 - bits_));
  }

  // Where ranges of mixed keys begin (after the first, from 0) so that
  // each holds about `per_range` of the buckets; empty when one range
  // holds them all, and nullopt when there are none.
  std::optional<std::vector<std::uint64_t>> RangeStarts(
      std::uint64_t per_range) const {
    std::vector<std::uint64_t> starts;
    std::uint64_t in_range = 0;
    std::uint64_t total = 0;
    const auto words = twice_.words();
    for (std::size_t word = 0; word < words.size(); ++word) {
      const auto set = static_cast<std::uint64_t>(std::popcount(words[word]));
      if (in_range != 0 && in_range + set > per_range) {
        starts.push_back(std::uint64_t{word} * 64 << (64 - bits_));
        in_range = 0;
      }
      in_range += set;
      total += set;
    }
    if (total == 0) return std::nullopt;
    return starts;
  }

 private:
  int bits_;
  BucketBits twice_;
};

// Mixed keys found to repeat in the pass at hand, by their low bits: a key
// that millions of games have is then passed over at once.
constexpr std::size_t kKnownSlots = 4096;
// The room a pass starts with, grown up to SurveyRoom::pass_keys when it
// fills with keys seen once.
constexpr std::size_t kFirstRoom = 4096;

// The keys (`key_of` of their entries) that more than one game that
// `filter` passes has, each once and sorted, compared whole. Only games for
// whose entry `take` is true and whose mixed key (Mix(key ^ salt)) falls in
// a shared bucket of `buckets` (when given) are looked at: every key that
// repeats must be among them. The passes take the ranges of mixed keys
// that `starts` begins, and more when a range holds more keys than a room.
template <typename Take>
std::vector<std::uint64_t> RepeatedAmong(std::span<const std::uint8_t> data,
                                         const ZeroIndex& zeros,
                                         const GameFilter& filter,
                                         const KeyTable& key_of,
                                         std::uint64_t salt, Take take,
                                         const SharedBuckets* buckets,
                                         const std::vector<std::uint64_t>& starts,
                                         const SurveyRoom& limits) {
  const std::size_t most = std::max<std::size_t>(limits.pass_keys, 16);
  std::vector<std::uint64_t> found;  // mixed, perhaps more than once
  std::vector<std::uint64_t> room;   // mixed keys of the pass, seen once
  room.reserve(std::min(kFirstRoom, most));
  std::vector<std::uint64_t> known(kKnownSlots);
  std::vector<bool> known_set(kKnownSlots);
  // A key found again (its slot of `known` taken by another) is found once
  // more: `found` is sorted and made unique whenever it doubles.
  std::size_t found_limit = std::min(kFirstRoom, most);
  // Sorts the room, moves the keys it holds more than once to `found`, and
  // keeps the others once.
  auto compact = [&] {
    std::sort(room.begin(), room.end());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < room.size();) {
      std::size_t next = i + 1;
      while (next < room.size() && room[next] == room[i]) ++next;
      if (next - i > 1) {
        found.push_back(room[i]);
        known[room[i] % kKnownSlots] = room[i];
        known_set[room[i] % kKnownSlots] = true;
      } else {
        room[kept++] = room[i];
      }
      i = next;
    }
    room.resize(kept);
    if (found.size() >= found_limit) {
      std::sort(found.begin(), found.end());
      found.erase(std::unique(found.begin(), found.end()), found.end());
      found_limit = std::max(2 * found.size(), std::min(kFirstRoom, most));
    }
  };

  std::uint64_t low = 0;
  for (;;) {
    // The pass takes [low, high), or [low, 2^64) when `to_end`.
    const auto next = std::upper_bound(starts.begin(), starts.end(), low);
    bool to_end = next == starts.end();
    std::uint64_t high = to_end ? 0 : *next;
    // mixed - low for the last key of the range: one comparison, which a
    // processor predicts well, tells whether a key lies in it.
    std::uint64_t last = to_end ? ~low : high - 1 - low;
    room.clear();
    std::fill(known_set.begin(), known_set.end(), false);
    std::uint64_t mixed = 0;  // of the entry at hand
    const auto in_pass = [&](const IndexEntry& entry) {
      mixed = Mix(key_of(entry) ^ salt);
      return mixed - low <= last && take(entry);
    };
    // Adds a key of the range to the room.
    const auto add = [&](std::uint64_t key) {
      if (key - low > last) return;  // the range has shrunk since
      const std::size_t slot = key % kKnownSlots;
      if (known_set[slot] && known[slot] == key) return;
      if (room.size() == room.capacity()) {
        compact();
        if (room.size() > room.capacity() / 4 * 3) {
          if (room.capacity() < most) {
            room.reserve(std::min(2 * room.capacity(), most));
          } else {
            // More keys than a room: this pass keeps the lowest quarter
            // of them, and the next begins where it ends.
            high = room[room.size() / 4];
            to_end = false;
            last = high - 1 - low;
            room.erase(std::lower_bound(room.begin(), room.end(), high),
                       room.end());
            if (key >= high) return;
          }
        }
      }
      room.push_back(key);
    };
    std::array<std::uint64_t, kBatch> keys;
    std::size_t batched = 0;
    const auto add_batch = [&] {
      if (buckets != nullptr) {
        for (std::size_t i = 0; i < batched; ++i) Prefetch(buckets->WordOf(keys[i]));
      }
      for (std::size_t i = 0; i < batched; ++i) {
        if (buckets == nullptr || buckets->Has(keys[i])) add(keys[i]);
      }
      batched = 0;
    };
    ForEachGame(
        data, zeros, filter,
        [&](const IndexEntry&) {
          keys[batched++] = mixed;
          if (batched == kBatch) add_batch();
        },
        in_pass);
    add_batch();
    compact();
    if (to_end) break;
    low = high;
  }
  for (std::uint64_t& key : found) key = Unmix(key) ^ salt;
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// The keys that more than one game has: a pass for the shared buckets, then
// the exact passes over the games in them. When those are too many for one
// exact pass, a second pass first finds, among their games, the buckets of
// an independent hash that two share, half as many buckets in the room the
// first pass's second bits leave: the games in those are fewer, and need
// fewer exact passes.
std::vector<std::uint64_t> RepeatedKeys(std::span<const std::uint8_t> data,
                                        const ZeroIndex& zeros,
                                        const GameFilter& filter,
                                        std::uint64_t entries,
                                        const KeyTable& key_of,
                                        const SurveyRoom& limits,
                                        std::uint64_t* games) {
  const int bits = BucketBitsFor(entries, limits);
  auto shared = std::make_unique<SharedBuckets>(data, zeros, filter, key_of,
                                                bits, 0, nullptr, games);
  // A bucket that two games share holds one key twice or two keys once
  // each, seldom more: the room holds a pass's keys seen once.
  auto starts = shared->RangeStarts(limits.pass_keys / 3 + 1);
  if (!starts) return {};
  if (starts->empty()) {
    return RepeatedAmong(data, zeros, filter, key_of, 0, EveryEntry(),
                         shared.get(), *starts, limits);
  }
  std::uint64_t games_in_shared = 0;
  const SharedBuckets second(data, zeros, filter, key_of,
                             std::max(bits - 1, 1), kSecondSalt, shared.get(),
                             &games_in_shared);
  shared.reset();
  // Besides the two keys or so that share a bucket of the second kind, a
  // game that the first pass left out may fall in it.
  starts = second.RangeStarts(limits.pass_keys / 4 + 1);
  if (!starts) return {};
  return RepeatedAmong(data, zeros, filter, key_of, kSecondSalt, EveryEntry(),
                       &second, *starts, limits);
}

}  // namespace

IndexSurvey SurveyIndex(std::span<const std::uint8_t> data,
                        const ZeroIndex& zeros, const GameFilter& filter,
                        bool folds_case) {
  return SurveyIndexWithin(data, zeros, filter, SurveyRoom(), folds_case);
}

IndexSurvey SurveyIndexWithin(std::span<const std::uint8_t> data,
                              const ZeroIndex& zeros, const GameFilter& filter,
                              const SurveyRoom& limits, bool folds_case) {
  IndexSurvey survey;
  survey.folds_case = folds_case;
  const KeyTable name_key([folds_case](const std::array<std::uint8_t, 4>& code,
                                       std::uint32_t id) {
    return NameKey(code, id, folds_case);
  });
  const KeyTable alike_key([](const std::array<std::uint8_t, 4>& code,
                              std::uint32_t id) { return AlikeNameKey(code, id); });
  const IndexShape shape = ShapeOf(data, name_key, alike_key);
  survey.alike = RepeatedKeys(data, zeros, filter, shape.entries, alike_key,
                              limits, &survey.games);
  // Games of one name are alike: with no alike names, no name repeats; and
  // where the two keys agree for every game, the same games repeat.
  if (survey.alike.empty()) return survey;
  if (shape.keys_agree) {
    survey.repeated = survey.alike;
    return survey;
  }
  if (survey.alike.size() > limits.few_alike) {
    std::uint64_t games = 0;
    survey.repeated = RepeatedKeys(data, zeros, filter, shape.entries,
                                   name_key, limits, &games);
    return survey;
  }
  // A few alike keys: only their games are looked at, with a bit for each
  // of 2^20 buckets of their mixed keys to pass the others over quickly.
  BucketBits alike_buckets(std::uint64_t{1} << 20);
  for (const std::uint64_t key : survey.alike) alike_buckets.Set(Mix(key) >> 44);
  survey.repeated = RepeatedAmong(
      data, zeros, filter, name_key, 0,
      [&](const IndexEntry& entry) {
        const std::uint64_t alike = alike_key(entry);
        return alike_buckets.Test(Mix(alike) >> 44) &&
               std::binary_search(survey.alike.begin(), survey.alike.end(),
                                  alike);
      },
      nullptr, {}, limits);
  return survey;
}

}  // namespace tarn2lumora
