// What the window's tests share: a database big enough that a run can be
// watched and stopped midway, a folder's files read back, and a stand-in
// deciphering program that hangs.
#ifndef TARN2LUMORA_TESTS_UI_FIXTURES_H_
#define TARN2LUMORA_TESTS_UI_FIXTURES_H_

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora::testing {

// `games` games, each with a folder and two cheats of some size, and a
// file name of its own. A run of 20000 takes about a second on the
// machines the project runs on: long enough to be stopped midway from its
// first progress report.
inline std::vector<std::uint8_t> ManyGameDatabase(std::uint32_t games)
{
    DatabaseBuilder db;
    for (std::uint32_t i = 0; i < games; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "G%03u", i % 900 + 100);
        db.Game(code, i, "game " + std::to_string(i))
            .Folder("f", 2)
            .Cheat("a", std::vector<std::uint32_t>(8 + i % 64, i))
            .Cheat("b", {i});
    }
    return db.Build();
}

// Every entry of `dir` by name, with its content.
inline std::map<std::string, std::string> ReadFolder(const std::filesystem::path &dir)
{
    std::map<std::string, std::string> files;
    for (const std::string &name : ListDir(dir))
        files[name] = ReadFileText(dir / name);
    return files;
}

#ifndef _WIN32
// An executable shell script at `path` that writes its process id into
// `pidFile` and then hangs, as a deciphering program stuck on a slow disk.
inline void WriteHangingProgram(const std::filesystem::path &path,
                                const std::filesystem::path &pidFile)
{
    const std::string text =
        "#!/bin/sh\necho $$ > '" + pidFile.string() + ".part'\nmv '" + pidFile.string()
        + ".part' '" + pidFile.string() + "'\nexec sleep 600\n";
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// True when the process `pid` runs no more (gone, or a zombie that nobody
// reaps).
inline bool ProcessEnded(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto close = text.rfind(')');
    return close == std::string::npos || text.substr(close + 2, 1) == "Z";
}
#endif

}  // namespace tarn2lumora::testing

#endif  // TARN2LUMORA_TESTS_UI_FIXTURES_H_
