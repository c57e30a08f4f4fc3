// The lines of a listing: text for people and simple scripts, or one JSON
// object a game.
#ifndef TARN2LUMORA_CLI_LISTING_H_
#define TARN2LUMORA_CLI_LISTING_H_

#include <ostream>
#include <string>
#include <string_view>

#include "engine/conversion.h"

namespace tarn2lumora::cli {

// `text` byte for byte, but with control bytes, DEL and the backslash as
// "\xNN", so that one game stays one line and nothing reaches a terminal as
// a control sequence.
std::string EscapeControls(std::string_view text);

// `bytes` as a JSON string: valid UTF-8 stays as it is (escaped where JSON
// wants it); other bytes are taken as the code points 0x80-0xFF.
std::string JsonString(std::string_view bytes);

// `bytes` as lowercase hex digits, two a byte.
std::string HexBytes(std::string_view bytes);

// One listing line of `game`, without the line break.
std::string TextLine(const GameSummary& game);
std::string JsonLine(const GameSummary& game);

// Prints each game as it is listed, and the warnings to standard error.
class ListingPrinter : public RunObserver {
 public:
  ListingPrinter(std::ostream& out, bool json, bool quiet)
      : out_(out), json_(json), quiet_(quiet) {}

  void Listed(const GameSummary& game) override;
  void Warning(const std::string& warning) override;

 private:
  std::ostream& out_;
  bool json_;
  bool quiet_;
};

}  // namespace tarn2lumora::cli

#endif  // TARN2LUMORA_CLI_LISTING_H_
