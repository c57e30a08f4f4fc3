/*
 * Builds the project's failure messages: FailureText joins the caller's verb, the quoted path and
 * the system's words, and EscapeControls turns control bytes into hex so that outside text stays
 * on one line.
 */
#include "whole_file/messages.h"

#include <cstdio>

namespace whole_file {

std::string EscapeControls(std::string_view text, bool backslash) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    // Bytes 0x80 and up pass through unchanged, so UTF-8 sequences stay whole.
    if (c < 0x20 || c == 0x7F || (backslash && c == '\\')) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      escaped += code;
    } else {
      escaped += byte;
    }
  }
  return escaped;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string FailureText(const std::string& what, const std::string& path,
                        SystemError error) {
  return what + " " + Quoted(path) + ": " + SystemErrorText(error);
}

}  // namespace whole_file
