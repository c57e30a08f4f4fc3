/*
 * Gives a game's summary its display texts: the code with control bytes escaped, the id as eight
 * lowercase hex digits, and its cheat file name.
 */
#include <cstdio>

#include "engine/lumora/cheat_file_writer.h"
#include "engine/run/warnings.h"
#include "tarn2lumora/conversion.h"
#include "whole_file/messages.h"

namespace tarn2lumora {

std::string EscapeControls(std::string_view text) {
  return whole_file::EscapeControls(text);
}

std::string GameSummary::CodeText() const { return EscapedCode(code); }

std::string GameSummary::IdText() const {
  char text[16];
  // For example, an id of 0x1A2B gives "00001a2b"; the 16-byte buffer holds the eight digits and
  // the terminator.
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(id));
  return text;
}

std::string GameSummary::FileName() const { return CheatFileName(code, id); }

}  // namespace tarn2lumora
