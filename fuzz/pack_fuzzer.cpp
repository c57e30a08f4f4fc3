// Feeds arbitrary bytes to the cheat-file reader as a cheat file and, when
// they read, packs the game into a database and converts it back, with the
// cheat file going to memory. Aborts when what holds for any file breaks:
// the converted file reads again, keeps the game's code, identifier, name
// and every cheat's values in order, and, being in the converter's form,
// comes back as the very bytes it was read from when packed and converted
// once more. What editors add reads as what they were given: a byte-order
// mark before any file that reads, and blanks after the headings' ']' and
// the values' ';' of a converted file.
// Reads outside the text, crashes and hangs are caught by the sanitizers
// and by libFuzzer's -timeout.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lumora/cheat_file_reader.h"
#include "engine/run/pipeline.h"
#include "engine/store/cheat_file_store.h"
#include "engine/tarn/database_writer.h"

namespace {

[[noreturn]] void Abort(const char* why, std::string_view text) {
  std::fprintf(stderr, "%s\n", why);
  std::fwrite(text.data(), 1, text.size() < 400 ? text.size() : 400, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// The game packed into a database and converted back: the one file's text.
std::string Repack(const tarn2lumora::PackedGame& game) {
  tarn2lumora::DatabaseWriter writer;
  writer.Add(game);
  tarn2lumora::FileBytes database;
  if (!writer.Finish(&database).ok()) Abort("a small database did not finish", {});
  tarn2lumora::MemoryStore store;
  tarn2lumora::PipelineOptions options;
  options.overlap = tarn2lumora::Overlap::kNever;
  options.writers = 1;
  const tarn2lumora::ConversionResult result =
      tarn2lumora::ConvertDatabase(database, store, nullptr, options);
  if (!result.ok() || result.warning_count != 0 || store.files().size() != 1) {
    Abort("a packed database did not convert to one file without warnings",
          result.error.message());
  }
  return store.files().begin()->second;
}

// The converted file `text` with blanks before the line break of each
// heading and of each cheat's line: every line up to the game information
// block's heading, which is the converted file's last line that is
// "[GameInfo]" (a game's name may end in those bytes too).
std::string WithBlanksAtLineEnds(const std::string& text) {
  const std::size_t line_before = text.rfind("\n[GameInfo]\r\n");
  const std::size_t info = line_before == std::string::npos ? 0 : line_before + 1;
  std::string blanked;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (at <= info + 10 && text.compare(at, 2, "\r\n") == 0) blanked += " \t";
    blanked += text[at];
  }
  return blanked;
}

std::vector<std::vector<std::uint8_t>> CheatValues(const tarn2lumora::PackedGame& game) {
  std::vector<std::vector<std::uint8_t>> values;
  for (const tarn2lumora::PackedItem& item : game.items) {
    if (!item.folder) {
      const std::span<const std::uint8_t> cheat = game.ValuesOf(item);
      values.emplace_back(cheat.begin(), cheat.end());
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tarn2lumora::PackedGame game;
  std::vector<std::string> warnings;
  const tarn2lumora::Status status =
      tarn2lumora::ReadCheatFile("fuzz.cht", text, &game, &warnings);
  if (!status.ok()) {
    if (status.message().rfind("fuzz.cht:", 0) != 0) {
      Abort("an error that does not name the file", status.message());
    }
    return 0;
  }
  const std::string converted = Repack(game);

  if (text.substr(0, 3) != "\xEF\xBB\xBF") {
    const std::string marked = "\xEF\xBB\xBF" + std::string(text);
    tarn2lumora::PackedGame same;
    if (!tarn2lumora::ReadCheatFile("marked.cht", marked, &same, &warnings).ok() ||
        Repack(same) != converted) {
      Abort("a byte-order mark changed what the file reads as", text);
    }
  }
  {
    const std::string blanked = WithBlanksAtLineEnds(converted);
    tarn2lumora::PackedGame same;
    if (!tarn2lumora::ReadCheatFile("blanked.cht", blanked, &same, &warnings).ok() ||
        Repack(same) != converted) {
      Abort("blanks at line ends changed what the file reads as", blanked);
    }
  }

  tarn2lumora::PackedGame again;
  const tarn2lumora::Status reread =
      tarn2lumora::ReadCheatFile("converted.cht", converted, &again, &warnings);
  if (!reread.ok()) Abort("the converted file does not read", reread.message());
  if (again.code != game.code || again.id != game.id || again.name != game.name) {
    Abort("the game information changed", converted);
  }
  if (CheatValues(again) != CheatValues(game)) Abort("the cheats' values changed", converted);
  if (Repack(again) != converted) Abort("the converted file is no fixed point", converted);
  return 0;
}
