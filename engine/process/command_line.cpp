#include "engine/process/command_line.h"

namespace tarn2lumora {
namespace {

void AppendArgument(const std::string& arg, std::string* line) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    *line += arg;
    return;
  }
  *line += '"';
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: 2n + 1 of them give n and the
    // quote itself.
    line->append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    *line += c;
  }
  // Before the closing quote, 2n give n.
  line->append(2 * backslashes, '\\');
  *line += '"';
}

}  // namespace

std::string WindowsCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i == 0) {
      line += '"' + argv[0] + '"';
    } else {
      line += ' ';
      AppendArgument(argv[i], &line);
    }
  }
  return line;
}

}  // namespace tarn2lumora
