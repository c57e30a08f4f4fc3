// Keeps the last line of a program's output as it passes, for the error
// that tells why the program failed. Platform-free; each launcher feeds it
// what it reads from the program's standard error.
#ifndef TARN2LUMORA_ENGINE_PROCESS_LAST_LINE_H_
#define TARN2LUMORA_ENGINE_PROCESS_LAST_LINE_H_

#include <cstddef>
#include <string>

#include "whole_file/messages.h"

namespace tarn2lumora {

class LastLineKeeper {
 public:
  // Longest line kept; the rest of a longer line is dropped.
  static constexpr std::size_t kMax = 400;

  void Take(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      const char c = bytes[i];
      if (c == '\n') {
        if (!current_.empty()) last_ = std::move(current_);
        current_.clear();
      } else if (c != '\r' && current_.size() < kMax) {
        current_ += c;
      }
    }
  }
  // The last line that was not empty, without its line break, with its
  // control bytes escaped (whole_file::EscapeControls; its backslashes, a
  // Windows path's separators, kept): the program's words are shown in a
  // message, and may be anything.
  std::string Get() const {
    return whole_file::EscapeControls(current_.empty() ? last_ : current_,
                                      /*backslash=*/false);
  }

 private:
  std::string current_;
  std::string last_;
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_PROCESS_LAST_LINE_H_
