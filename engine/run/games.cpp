/*
 * Opens a database once, so that a chooser can show its games, and later converts the games chosen
 * from it. Open reads and deciphers the input, then Impl::List walks every index entry. For each
 * game it keeps a ListedGame with its entry number and the offset and size of its name inside the
 * loaded bytes, so names, summaries and single cheat files come later from those bytes without a
 * second listing. Convert turns a choice of one flag per listed game into one flag per index entry
 * and hands the loaded bytes to ConvertLoaded. GameMatcher tests a game by search text against its
 * name, code or hex id.
 */
#include "engine/games.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "engine/reader/byte_reader.h"
#include "engine/reader/database.h"
#include "engine/run/game_filter.h"
#include "engine/run/loading.h"
#include "engine/run/warnings.h"
#include "engine/run/wrong_way.h"
#include "engine/writer/cheat_file.h"

namespace tarn2lumora {
namespace {

// Counts the cheats a walk meets, for ListedGame::cheat_count; folders are passed over.
class CountCheats : public ItemVisitor {
 public:
  void Folder(std::string_view) override {}
  void Cheat(std::string_view, std::span<const std::uint8_t>, bool) override {
    ++cheats;
  }
  std::uint32_t cheats = 0;
};

// Lowers ASCII letters only: 'Q' (81) becomes 'q' (113), while bytes outside A to Z, those of
// UTF-8 sequences among them, come back as they are.
unsigned char Lower(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32)
                                    : byte;
}

}  // namespace

// Owns the loaded bytes, into which both the ZeroIndex and the views that Name returns point, so
// loaded.data must keep its place while the database is open.
struct OpenedDatabase::Impl {
  std::string input_path;
  LoadedDatabase loaded;
  // Built over loaded.data, which stays where it is from then on.
  std::optional<ZeroIndex> zeros;
  std::vector<ListedGame> games;
  // The entries of the index, the games left out among them.
  std::uint32_t entries = 0;
  std::vector<std::string> warnings;
  std::uint64_t warning_count = 0;

  std::span<const std::uint8_t> data() const { return loaded.data; }

  // Lists the games as ListDatabase does, each with its place.
  Status List(std::size_t warnings_kept, const std::atomic<bool>* stop) {
    Status status = CheckDatabase(data(), loaded.path);
    if (!status.ok()) return status;
    // Built only after CheckDatabase has passed, and used by every walk that follows, here and in
    // CheatFile.
    zeros.emplace(data());
    WarningSink sink(nullptr, warnings_kept);
    // Warnings from loading go into the sink first, so they are kept ahead of the walk's own when
    // only warnings_kept are kept.
    for (const std::string& warning : loaded.warnings) sink.Add(warning);
    IndexReader index(data());
    while (const auto entry = index.Next()) {
      // Checked once per index entry; on a stop the games listed so far go with the Impl, as Open
      // then returns with no OpenedDatabase.
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
        return Status::Stopped("stopped while listing the games of '" +
                               input_path + "'");
      }
      // Ends as the last entry's number plus one, so it also covers games left out below; Convert
      // sizes its per-entry flags by it. For example, with entries 0 to 9 and entry 4 unreadable,
      // nine games are listed and entries is 10.
      entries = entry->number + 1;
      CountCheats count;
      const GameWalk walk =
          WalkGame(data(), *zeros, entry->record_position, count);
      std::string warning = WalkWarning(*entry, walk);
      if (!warning.empty()) sink.Add(std::move(warning));
      // Such a game has been warned of but gets no ListedGame, so it can never be chosen and games
      // holds fewer items than entries.
      if (walk.end == GameWalk::End::kNameUnreadable) continue;
      ListedGame& game = games.emplace_back();
      game.code = entry->code;
      game.id = entry->id;
      game.item_count = walk.item_count;
      game.cheat_count = count.cheats;
      game.entry = entry->number;
      // The name stands at the start of the record.
      game.name_offset = entry->record_position;
      game.name_size = static_cast<std::uint32_t>(walk.name.size());
    }
    if (index.truncated()) sink.Add(IndexTruncatedWarning(index));
    // The list grows no more, so the spare capacity left by emplace_back is given back for the
    // life of the opened database.
    games.shrink_to_fit();
    warnings = sink.TakeKept();
    warning_count = sink.count();
    return Status::Ok();
  }
};

OpenedDatabase::OpenedDatabase(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

OpenedDatabase::~OpenedDatabase() = default;

Status OpenedDatabase::Open(const ConversionRequest& request,
                            ProcessLauncher& launcher,
                            std::unique_ptr<OpenedDatabase>* opened) {
  try {
    auto impl = std::make_unique<Impl>();
    impl->input_path = request.input_path;
    // The three steps must come in this order: DecipherInput works on what ReadInput put in
    // loaded, and List needs the deciphered data.
    Status status = ReadInput(request, &impl->loaded);
    if (!status.ok()) return status;
    status = DecipherInput(request, std::string(), launcher, &impl->loaded);
    if (!status.ok()) return status;
    status = impl->List(request.warnings_kept, request.stop);
    if (!status.ok()) return status;
    // An OpenedDatabase is made only when every step passed; on any error *opened is left as it
    // was.
    opened->reset(new OpenedDatabase(std::move(impl)));
    return Status::Ok();
  } catch (const std::bad_alloc&) {
    return Status::Error("cannot list the games of '" + request.input_path +
                         "': out of memory");
  }
}

const std::string& OpenedDatabase::InputPath() const {
  return impl_->input_path;
}

const std::string& OpenedDatabase::BytesPath() const {
  return impl_->loaded.path;
}

std::size_t OpenedDatabase::GameCount() const { return impl_->games.size(); }

const ListedGame& OpenedDatabase::Game(std::size_t game) const {
  return impl_->games[game];
}

std::string_view OpenedDatabase::Name(std::size_t game) const {
  const ListedGame& listed = impl_->games[game];
  // The view points into the loaded bytes and no copy is made, so it is valid only while this
  // OpenedDatabase lives.
  return {reinterpret_cast<const char*>(impl_->loaded.data.data()) +
              listed.name_offset,
          listed.name_size};
}

GameSummary OpenedDatabase::Summary(std::size_t game) const {
  const ListedGame& listed = impl_->games[game];
  GameSummary summary;
  summary.code = listed.code;
  summary.id = listed.id;
  summary.item_count = listed.item_count;
  summary.name.assign(Name(game));
  return summary;
}

std::string OpenedDatabase::CheatFile(std::size_t game) const {
  const ListedGame& listed = impl_->games[game];
  CheatFileWriter writer;
  writer.SetSource(impl_->data());
  // Walks the record again from the name's offset, which is the record's position, with the writer
  // as the visitor; GameInfo is called after the walk with the name that the walk read.
  const GameWalk walk =
      WalkGame(impl_->data(), *impl_->zeros, listed.name_offset, writer);
  writer.GameInfo(walk.name, listed.code, listed.id);
  return std::string(writer.text());
}

const std::vector<std::string>& OpenedDatabase::Warnings() const {
  return impl_->warnings;
}

std::uint64_t OpenedDatabase::WarningCount() const {
  return impl_->warning_count;
}

ConversionResult OpenedDatabase::Convert(const ConversionRequest& request,
                                         const std::vector<bool>& chosen,
                                         RunObserver* observer) const {
  ConversionResult result;
  try {
    const std::vector<ListedGame>& games = impl_->games;
    // chosen must hold one flag per listed game, in the order of Game(i).
    if (chosen.size() != games.size()) {
      result.error = Status::Error(
          "the games chosen are not those of '" + impl_->input_path + "'");
      return result;
    }
    // For example, 3 of 5 flags true gives a count of 3; a count of zero is refused before the
    // output folder is touched.
    const auto count =
        static_cast<std::uint64_t>(std::count(chosen.begin(), chosen.end(), true));
    if (count == 0) {
      result.error = Status::Error("no game of '" + impl_->input_path +
                                   "' is chosen; nothing was written");
      return result;
    }
    // The folder is checked and prepared before either way of converting, so both ways fail alike.
    result.error =
        CheckOutputFolderKind(impl_->input_path, request.output_folder);
    if (!result.error.ok()) return result;
    OutputFolder output;
    result.error = output.Prepare(request);
    if (!result.error.ok()) return result;
    // Every game chosen is the whole database, the games whose names
    // cannot be read included, as a run converts it.
    if (count == games.size()) {
      return ConvertLoaded(request, impl_->loaded, output, nullptr, observer);
    }
    // The flags are per index entry, not per listed game: listed game i sets
    // entries[games[i].entry], and entries with unreadable names stay false and are left out.
    std::vector<bool> entries(impl_->entries, false);
    for (std::size_t i = 0; i < games.size(); ++i) {
      if (chosen[i]) entries[games[i].entry] = true;
    }
    result = ConvertLoaded(request, impl_->loaded, output, &entries, observer);
    // Set only for a partial choice; when every game is chosen, ConvertLoaded's result is returned
    // as it is.
    result.games_in_database = games.size();
  } catch (const std::bad_alloc&) {
    result.error = Status::Error("out of memory");
  }
  return result;
}

struct GameMatcher::Impl {
  // The text without the blanks around it; for a text without wildcards,
  // its ASCII letters in lower case.
  std::string text;
  bool wildcard = false;
  // The text may be part of an identifier: eight hex digits at most.
  bool hex = false;
  // Made only for a wildcard text, from the trimmed text with its case kept.
  std::optional<GameFilter> filter;

  // `text` (in lower case) stands somewhere in `haystack`, ASCII letters
  // in any case. Names are short: a look at each byte for the first
  // letter, then the rest compared.
  bool Holds(std::string_view haystack) const {
    // Needs a non-empty text, as text[0] is read; Matches returns before any call when it is
    // empty. For example, "mar" in "Super MARIO": only index 6, whose byte lowers to 'm', goes on
    // to the compare, and "AR" lowered matches "ar".
    if (haystack.size() < text.size()) return false;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    // The last start that leaves room for the whole text: 11 - 3 = 8 in the example.
    const std::size_t last = haystack.size() - text.size();
    for (std::size_t at = 0; at <= last; ++at) {
      if (Lower(static_cast<unsigned char>(haystack[at])) != first) continue;
      std::size_t i = 1;
      while (i < text.size() &&
             Lower(static_cast<unsigned char>(haystack[at + i])) ==
                 static_cast<unsigned char>(text[i])) {
        ++i;
      }
      if (i == text.size()) return true;
    }
    return false;
  }
};

GameMatcher::GameMatcher(std::string_view text) : impl_(std::make_unique<Impl>()) {
  // Only spaces and tabs are trimmed; a text of blanks alone leaves text empty, and the matcher
  // then matches every game.
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return;
  text = text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
  // Any '*' or '?' makes the whole text one GameFilter pattern, and the name, code and id tests
  // below are then not used.
  impl_->wildcard = text.find_first_of("*?") != std::string_view::npos;
  if (impl_->wildcard) {
    impl_->text.assign(text);
    impl_->filter.emplace(std::vector<std::string>{impl_->text});
    return;
  }
  impl_->text.reserve(text.size());
  for (const char c : text) {
    impl_->text += static_cast<char>(Lower(static_cast<unsigned char>(c)));
  }
  // A text is hex only when, once lowered, it has at most eight characters, all hex digits: "1A2B"
  // becomes "1a2b" and may match an id, while "mario" and "123456789" may not.
  impl_->hex = impl_->text.size() <= 8 &&
               impl_->text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

GameMatcher::~GameMatcher() = default;
GameMatcher::GameMatcher(GameMatcher&&) noexcept = default;
GameMatcher& GameMatcher::operator=(GameMatcher&&) noexcept = default;

bool GameMatcher::empty() const { return impl_->text.empty(); }

bool GameMatcher::Matches(const std::array<std::uint8_t, 4>& code,
                          std::uint32_t id, std::string_view name) const {
  if (impl_->text.empty()) return true;
  // filter is set whenever wildcard is, as the constructor emplaces it in that branch.
  if (impl_->wildcard) return impl_->filter->Matches(code, id, name);
  if (impl_->Holds(name)) return true;
  // A code is four bytes, so a longer text cannot stand in it and the scan is skipped.
  if (impl_->text.size() <= code.size() &&
      impl_->Holds(std::string_view(reinterpret_cast<const char*>(code.data()),
                                    code.size()))) {
    return true;
  }
  if (!impl_->hex) return false;
  static constexpr char kDigits[] = "0123456789abcdef";
  char hex[8];
  // The id as eight lowercase hex digits, the most significant first: 0x00ABCDEF gives "00abcdef",
  // which "abc" matches, and so does "00".
  for (int i = 0; i < 8; ++i) hex[i] = kDigits[(id >> (28 - 4 * i)) & 0xF];
  return impl_->Holds(std::string_view(hex, sizeof hex));
}

// True when every game this matcher matches is also matched by earlier: a text that holds the
// earlier one is found wherever this one is found, in a name, in a code or in the id's digits.
// With a wildcard on either side, false is returned.
bool GameMatcher::Narrows(const GameMatcher& earlier) const {
  if (earlier.empty()) return true;
  if (impl_->wildcard || earlier.impl_->wildcard) return false;
  return impl_->text.find(earlier.impl_->text) != std::string::npos;
}

// Puts a comma before each group of three digits counted from the right: 1234567 gives
// "1,234,567", and 999 gets no comma.
std::string WithThousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

}  // namespace tarn2lumora
