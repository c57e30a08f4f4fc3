// Feeds arbitrary bytes to the conversion as a database, with the cheat files
// going to memory, and aborts when a file breaks what holds for any input:
// its name stays inside the output folder, its text holds no zero byte, and
// it ends with a complete game information block for the game it is named
// after. Reads outside the data, crashes, hangs and runaway memory are caught
// by the sanitizers and by libFuzzer's -timeout and -rss_limit_mb. The walk
// overlapped on a second thread must come to the same result as in turn.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "engine/converter.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using tarn2lumora::Overlap;
  tarn2lumora::MemoryStore store(kStoreCapacity);
  const tarn2lumora::ConversionResult result =
      tarn2lumora::ConvertDatabase(std::span(data, size), store, Overlap::kNever);
  if (result.files_written.size() !=
      static_cast<std::size_t>(result.games_written)) {
    std::fprintf(stderr, "%d games written, %zu files listed\n",
                 result.games_written, result.files_written.size());
    std::abort();
  }
  for (const std::string& path : result.files_written) {
    if (store.files().count(path) == 0) {
      std::fprintf(stderr, "'%s' listed as written but not stored\n",
                   path.c_str());
      std::abort();
    }
  }
  for (const auto& [name, text] : store.files()) CheckFile(name, text);

  // The walk on a thread of its own must come to the very same result.
  // Starting a thread under the sanitizers costs a hundred runs or so, so
  // one input in 256 is checked so, chosen by its own bytes to stay
  // reproducible.
  if (size == 0 || data[size / 2] != 0x5a) return 0;
  tarn2lumora::MemoryStore overlapped_store(kStoreCapacity);
  const tarn2lumora::ConversionResult overlapped = tarn2lumora::ConvertDatabase(
      std::span(data, size), overlapped_store, Overlap::kAlways);
  if (overlapped.files_written != result.files_written ||
      overlapped.warnings != result.warnings ||
      overlapped.error.message() != result.error.message() ||
      overlapped_store.files() != store.files()) {
    std::fprintf(stderr, "the overlapped walk came to another result\n");
    std::abort();
  }
  return 0;
}
