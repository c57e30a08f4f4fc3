// What the window's tests share: a database big enough that a run can be
// watched and stopped midway, and a stand-in deciphering program that
// hangs.
#ifndef TARN2LUMORA_TESTS_UI_FIXTURES_H_
#define TARN2LUMORA_TESTS_UI_FIXTURES_H_

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/process_helpers.h"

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

// Three games for the games list, two of them Zelda's ("ZELD"), each with
// one cheat.
inline std::vector<std::uint8_t> ThreeGameDatabase()
{
    DatabaseBuilder db;
    db.Game("ZELD", 0x11, "Zelda Sword").Cheat("Max HP", {0x02001234, 0x3e7});
    db.Game("MARI", 0x22, "Mario").Cheat("Moon jump", {0x02000010, 0x1});
    db.Game("ZELD", 0x44, "Zelda Shield").Cheat("Shield", {0x1});
    return db.Build();
}

// A program at `path` that writes its process id into `pidFile` (whole, by
// a rename) and then hangs, as a deciphering program stuck on a slow disk.
inline void WriteHangingProgram(const std::filesystem::path &path,
                                const std::filesystem::path &pidFile)
{
    std::string pid = "'";
    pid += pidFile.string();
    pid += '\'';
    std::string body = "echo $$ > ";
    body += pid + ".part; mv " + pid + ".part " + pid + "; exec sleep 600";
    WriteScript(path, body);
}

}  // namespace tarn2lumora::testing

#endif  // TARN2LUMORA_TESTS_UI_FIXTURES_H_
