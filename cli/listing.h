// The lines of a listing: text for people and simple scripts, or one JSON
// object a game.
#ifndef TARN2LUMORA_CLI_LISTING_H_
#define TARN2LUMORA_CLI_LISTING_H_

#include <atomic>
#include <ostream>
#include <string>
#include <string_view>

#include "tarn2lumora/conversion.h"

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
// The first line is flushed at once, so that it shows while the rest of the
// listing is made; the later ones go out as `out`'s buffer fills.
class ListingPrinter : public RunObserver {
 public:
  ListingPrinter(std::ostream& out, bool json, bool quiet)
      : out_(out), json_(json), quiet_(quiet) {}

  void Listed(const GameSummary& game) override;
  void Warning(const std::string& warning) override;

  // Becomes true at the first line that cannot be written; the listing's
  // stop flag, so that it ends there.
  const std::atomic<bool>* failed_flag() const { return &failed_; }
  bool failed() const { return failed_.load(); }
  // The errno of the failed write, or 0 when it is unknown.
  int write_error() const { return write_error_; }

 private:
  std::ostream& out_;
  bool json_;
  bool quiet_;
  bool first_ = true;
  std::atomic<bool> failed_{false};
  int write_error_ = 0;
};

}  // namespace tarn2lumora::cli

#endif  // TARN2LUMORA_CLI_LISTING_H_
