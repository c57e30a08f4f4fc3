#include <string>

#include "engine/conversion.h"

namespace tarn2lumora {
namespace {

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string DescribeRun(const ConversionResult& result,
                        const std::string& output_folder,
                        const std::string& update_hint) {
  const std::uint64_t games = result.games_written();
  std::string text = result.stopped() ? "stopped after " : "wrote ";
  text += Count(games, "game", "games");
  text += result.stopped() ? " written into '" : " into '";
  text += output_folder + "'";

  const std::uint64_t bak_existed = result.written_bak - result.repeated_bak;
  if (result.written_bak != 0 || result.replaced_cht != 0) {
    text += ": " + std::to_string(result.written_cht) + " as .cht";
    if (result.replaced_cht != 0) {
      text += ", " + std::to_string(result.replaced_cht) +
              " as .cht in place of the earlier .cht, now .cht.bak";
    }
    if (bak_existed != 0) {
      text += ", " + std::to_string(bak_existed) + " as .cht.bak (the .cht existed";
      if (!update_hint.empty()) text += "; " + update_hint;
      text += ")";
    }
    if (result.repeated_bak != 0) {
      text += ", " + std::to_string(result.repeated_bak) +
              " as .cht.bak (repeated in the database";
      if (result.repeated_replaced != 0) {
        text += "; " + std::to_string(result.repeated_replaced) +
                " replaced a .bak of this run";
      }
      text += ")";
    }
  }
  text += " (" + Count(result.warning_count, "warning", "warnings") + ")";
  return text;
}

}  // namespace tarn2lumora
