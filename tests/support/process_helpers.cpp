/*
 * Helpers for process tests: writing a shell script, polling a condition, reading a process's
 * state from /proc, and loading a folder's files.
 */
#include "tests/support/process_helpers.h"

#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tarn2lumora::testing {

namespace fs = std::filesystem;

std::string WriteScript(const fs::path& path, const std::string& body) {
  const std::string text = "#!/bin/sh\n" + body + "\n";
  WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  fs::permissions(path, fs::perms::owner_all);
  return path.string();
}

void WaitUntil(const std::function<bool()>& done) {
  // 1000 checks 10 ms apart make the ten-second cap; a condition already true returns without
  // sleeping.
  for (int i = 0; i < 1000 && !done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Ended(pid_t pid) {
  std::error_code ec;
  const fs::path stat = "/proc/" + std::to_string(pid) + "/stat";
  if (!fs::exists(stat, ec)) return true;
  const std::string text = ReadFileText(stat);
  // The command name in parentheses may itself hold ')', so the state letter is taken two
  // characters after the last one.
  const auto close = text.rfind(')');
  return close != std::string::npos && text.substr(close + 2, 1) == "Z";
}

std::map<std::string, std::string> ReadFolder(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : ListDir(dir)) {
    files[name] = ReadFileText(dir / name);
  }
  return files;
}

}  // namespace tarn2lumora::testing
