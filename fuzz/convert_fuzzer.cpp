// Feeds arbitrary bytes to the conversion as a database, with the cheat files
// going to memory, and aborts when a file breaks what holds for any input:
// its name stays inside the output folder, its text holds no zero byte, and
// it ends with a complete game information block for the game it is named
// after. What the observer hears must match the files and the result, and a
// listing of the same bytes must name the same games and give the same
// warnings about the data. Half the inputs are converted and listed with
// --game patterns taken from their own bytes, and the two must still agree.
// Reads outside the data, crashes, hangs and runaway memory are caught by the
// sanitizers and by libFuzzer's -timeout and -rss_limit_mb. The walk
// overlapped on a second thread must come to the same result as in turn.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/run/listing.h"
#include "engine/run/pipeline.h"
#include "engine/store/cheat_file_store.h"
#include "engine/tarn/byte_reader.h"
#include "tarn2lumora/conversion.h"

namespace {

// Few, so that most inputs with warnings have more than are kept.
constexpr std::size_t kWarningsKept = 3;

// Caps what one input may make the store hold: index entries that all point
// at one large record multiply the output, and the run must end when the
// store is full rather than grow without bound.
constexpr std::size_t kStoreCapacity = std::size_t{32} << 20;

constexpr std::string_view kInfoHead = "[GameInfo]\r\nName=";
constexpr std::string_view kCodeKey = "\r\ngamecode=";
constexpr std::string_view kIdKey = "\r\ngameid=0x";
// "\r\ngameid=0x", eight hex digits, "\r\n".
constexpr std::size_t kIdLineSize = kIdKey.size() + 8 + 2;
// Four code bytes, each LF written as CR LF.
constexpr std::size_t kMaxCodeText = 8;

[[noreturn]] void Fail(const std::string& name, std::string_view text,
                       const char* why) {
  std::fprintf(stderr, "cheat file '%s' (%zu bytes) %s\n", name.c_str(),
               text.size(), why);
  const std::size_t tail = text.size() < 200 ? text.size() : 200;
  std::fwrite(text.data() + text.size() - tail, 1, tail, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

bool IsLowerHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// `name` is "CCCC_iiiiiiii.cht" or that plus ".bak".
void CheckName(const std::string& name) {
  const bool plain = name.size() == 17;
  if (!plain && !(name.size() == 21 && name.ends_with(".cht.bak"))) {
    Fail(name, {}, "has a name of the wrong shape");
  }
  for (char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      Fail(name, {}, "has a name that leaves the output folder");
    }
  }
  if (name[4] != '_' || name.compare(13, 4, ".cht") != 0) {
    Fail(name, {}, "has a name of the wrong shape");
  }
}

void CheckFile(const std::string& name, std::string_view text) {
  CheckName(name);
  if (text.find('\0') != std::string_view::npos) {
    Fail(name, text, "holds a zero byte");
  }
  // The last line: the identifier, the same as in the file name.
  if (text.size() < kInfoHead.size() + kCodeKey.size() + kIdLineSize ||
      !text.ends_with("\r\n")) {
    Fail(name, text, "does not end with a game information block");
  }
  const std::size_t id_line = text.size() - kIdLineSize;
  if (text.substr(id_line, kIdKey.size()) != kIdKey) {
    Fail(name, text, "does not end with its gameid line");
  }
  const std::string_view id = text.substr(id_line + kIdKey.size(), 8);
  for (char c : id) {
    if (!IsLowerHex(c)) Fail(name, text, "has a gameid that is not 8 hex digits");
  }
  if (id != std::string_view(name).substr(5, 8)) {
    Fail(name, text, "has a gameid other than its name's");
  }
  // The gamecode line just before: at most four code bytes, each the one
  // the file name holds at its place, or "_" there for a byte a name cannot
  // hold.
  const std::size_t code_key = text.rfind(kCodeKey, id_line - kCodeKey.size());
  if (code_key == std::string_view::npos ||
      id_line - code_key - kCodeKey.size() > kMaxCodeText) {
    Fail(name, text, "has no gamecode line before its gameid line");
  }
  std::string code;
  for (std::size_t i = code_key + kCodeKey.size(); i < id_line; ++i) {
    if (text[i] == '\r' && i + 1 < id_line && text[i + 1] == '\n') continue;
    code += text[i];
  }
  if (code.size() > 4) Fail(name, text, "has a gamecode longer than 4 bytes");
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (name[i] != code[i] && name[i] != '_') {
      Fail(name, text, "has a gamecode other than its name's");
    }
  }
  // Then the block's head, before the game's name.
  if (text.rfind(kInfoHead, code_key) == std::string_view::npos) {
    Fail(name, text, "has no [GameInfo] heading before its gamecode line");
  }
}

// Writes down what a run or a listing tells.
class Recorder : public tarn2lumora::RunObserver {
 public:
  void FileStored(const tarn2lumora::GameSummary& game,
                  tarn2lumora::Placement placement,
                  const std::string& path) override {
    stored.emplace_back(path, placement);
    games.push_back(game.FileName());
  }
  void Warning(const std::string& warning) override {
    warnings.push_back(warning);
  }
  void Listed(const tarn2lumora::GameSummary& game) override {
    games.push_back(game.FileName());
  }

  std::vector<std::pair<std::string, tarn2lumora::Placement>> stored;
  // The file name of each game stored or listed, in the order told.
  std::vector<std::string> games;
  std::vector<std::string> warnings;
};

// Every element of `part` is in `whole`, in the same order.
bool IsSubsequence(const std::vector<std::string>& part,
                   const std::vector<std::string>& whole) {
  std::size_t next = 0;
  for (const std::string& item : whole) {
    if (next < part.size() && part[next] == item) ++next;
  }
  return next == part.size();
}

[[noreturn]] void Abort(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

// The result keeps the first warnings heard and counts them all.
void CheckWarnings(const std::vector<std::string>& kept, std::uint64_t count,
                   const std::vector<std::string>& heard) {
  if (count != heard.size()) Abort("the warning count is not what was heard");
  const std::size_t expected = heard.size() < kWarningsKept ? heard.size() : kWarningsKept;
  if (kept.size() != expected ||
      !std::equal(kept.begin(), kept.end(), heard.begin())) {
    Abort("the kept warnings are not the first ones heard");
  }
}

// --game patterns taken from the input's own bytes, its last byte
// choosing: none for half the inputs; "*"; the code, or the code and
// identifier, of one of the first eight index entries; or a few bytes of
// that game's name between wildcards. The code may come with a name
// pattern besides, so that names are read even where the code decides.
std::vector<std::string> PatternsOf(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  const std::uint8_t choice = bytes.back();
  const std::size_t entry = 0x100 + 16 * (choice >> 3 & 7);
  if (choice % 8 < 4) return {};
  if (choice % 8 == 4 || entry + 16 > bytes.size()) return {"*"};
  const auto text = [&](std::size_t at, std::size_t n) {
    n = at < bytes.size() ? std::min(n, bytes.size() - at) : 0;
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), n);
  };
  const std::string code = text(entry, 4);
  std::vector<std::string> patterns;
  switch (choice % 8) {
    case 5:
      patterns.push_back(code);
      break;
    case 6: {
      char id[10];
      std::snprintf(id, sizeof id, "_%08x",
                    static_cast<unsigned>(
                        tarn2lumora::DecodeU32Le(bytes.data() + entry + 4)));
      patterns.push_back(code + id);
      break;
    }
    default: {
      const std::size_t record =
          tarn2lumora::DecodeU32Le(bytes.data() + entry + 8);
      patterns.push_back("*" + text(record, 3) + "*");
      break;
    }
  }
  if ((choice & 0x80) != 0) patterns.push_back("?*?");
  return patterns;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using tarn2lumora::Overlap;
  using tarn2lumora::Placement;
  const std::span<const std::uint8_t> bytes(data, size);
  tarn2lumora::PipelineOptions options;
  options.overlap = Overlap::kNever;
  options.writers = 1;
  options.warnings_kept = kWarningsKept;
  options.game_patterns = PatternsOf(bytes);

  tarn2lumora::MemoryStore store(kStoreCapacity);
  Recorder heard;
  const tarn2lumora::ConversionResult result =
      tarn2lumora::ConvertDatabase(bytes, store, &heard, options);
  if (heard.stored.size() != result.games_written() ||
      result.written_bak + result.written_cht != result.games_written()) {
    std::fprintf(stderr, "%llu games written, %zu files heard of\n",
                 static_cast<unsigned long long>(result.games_written()),
                 heard.stored.size());
    std::abort();
  }
  for (std::size_t i = 0; i < heard.stored.size(); ++i) {
    const auto& [path, placement] = heard.stored[i];
    if (store.files().count(path) == 0) {
      std::fprintf(stderr, "'%s' heard of as stored but not stored\n", path.c_str());
      std::abort();
    }
    const std::string expected =
        placement == Placement::kBak ? heard.games[i] + ".bak" : heard.games[i];
    if (placement == Placement::kReplacedCht || path != expected) {
      std::fprintf(stderr, "'%s' stored for the game of '%s'\n", path.c_str(),
                   heard.games[i].c_str());
      std::abort();
    }
  }
  CheckWarnings(result.warnings, result.warning_count, heard.warnings);
  for (const auto& [name, text] : store.files()) CheckFile(name, text);

  // A listing walks the same index and takes the same games: when the run
  // went to its end, the same games in the same order, and the same
  // warnings of the data; the same error when the data is no database or
  // no game matches.
  const bool store_filled =
      result.error.message().find("the store is full") != std::string::npos;
  Recorder listed;
  const tarn2lumora::ListingResult listing = tarn2lumora::ListDatabase(
      bytes, listed, options.game_patterns, kWarningsKept);
  if ((!listing.ok() || !store_filled) &&
      listing.error.message() != result.error.message()) {
    Abort("the listing failed otherwise than the run");
  }
  if (result.ok()) {
    if (listed.games != heard.games || listing.games != result.games_written()) {
      Abort("the listing names other games than the run stored");
    }
    // Besides, the run warns of each game whose file replaced a .bak that
    // this run wrote, and of each game whose code its file cannot hold.
    const auto code_warnings = static_cast<std::size_t>(std::count_if(
        heard.warnings.begin(), heard.warnings.end(), [](const std::string& warning) {
          return warning.find(", which its cheat file cannot hold as it is;") != std::string::npos;
        }));
    if (!IsSubsequence(listed.warnings, heard.warnings) ||
        listed.warnings.size() + result.repeated_replaced + code_warnings !=
            heard.warnings.size()) {
      Abort("the listing warns otherwise than the run");
    }
    CheckWarnings(listing.warnings, listing.warning_count, listed.warnings);
  }

  // The walk on a thread of its own, with two writers, must come to the
  // very same result, unless the store filled up: which file that happens
  // to depends on the order two writers store in. Starting a thread under
  // the sanitizers costs a hundred runs or so, so one input in 256 is
  // checked so, chosen by its own bytes to stay reproducible.
  if (size == 0 || data[size / 2] != 0x5a || store_filled) return 0;
  tarn2lumora::MemoryStore overlapped_store(kStoreCapacity);
  Recorder overlapped_heard;
  options.overlap = Overlap::kAlways;
  options.writers = 2;
  const tarn2lumora::ConversionResult overlapped = tarn2lumora::ConvertDatabase(
      bytes, overlapped_store, &overlapped_heard, options);
  if (overlapped_heard.stored != heard.stored ||
      overlapped_heard.warnings != heard.warnings ||
      overlapped.warnings != result.warnings ||
      overlapped.warning_count != result.warning_count ||
      overlapped.written_cht != result.written_cht ||
      overlapped.written_bak != result.written_bak ||
      overlapped.repeated_bak != result.repeated_bak ||
      overlapped.repeated_replaced != result.repeated_replaced ||
      overlapped.error.message() != result.error.message() ||
      overlapped_store.files() != store.files()) {
    Abort("the overlapped walk came to another result");
  }
  return 0;
}
