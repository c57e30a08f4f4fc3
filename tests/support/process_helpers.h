// Helpers for tests that start programs and look at what they leave: shell
// scripts standing in for a program, waiting for a condition, whether a
// process still runs, and a folder's files.
#ifndef TARN2LUMORA_TESTS_SUPPORT_PROCESS_HELPERS_H_
#define TARN2LUMORA_TESTS_SUPPORT_PROCESS_HELPERS_H_

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace tarn2lumora::testing {

// Writes an executable "#!/bin/sh" script with `body` at `path` and returns
// its path.
std::string WriteScript(const std::filesystem::path& path,
                        const std::string& body);

// Returns once `done` is true, or after about ten seconds.
void WaitUntil(const std::function<bool()>& done);

// True when the process `pid` runs no more: it is gone, or a zombie that
// nobody has reaped yet.
bool Ended(pid_t pid);

// Every file in `dir` by name, with its content.
std::map<std::string, std::string> ReadFolder(const std::filesystem::path& dir);

}  // namespace tarn2lumora::testing

#endif  // TARN2LUMORA_TESTS_SUPPORT_PROCESS_HELPERS_H_
