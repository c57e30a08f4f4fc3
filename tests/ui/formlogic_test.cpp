// What both windows decide without a toolkit: the same answers on Linux and
// on Windows.
#include "ui/formlogic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/process.h"
#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tarn2lumora::ConversionResult;
using tarn2lumora::testing::DatabaseBuilder;
using tarn2lumora::testing::ListDir;
using tarn2lumora::testing::ScopedCurrentDir;
using tarn2lumora::testing::ScopedTempDir;
using tarn2lumora::testing::WriteFileBytes;

std::string utf8(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST(FormLogicTest, TrimControlCharsStripsCodesUpTo32AtBothEnds)
{
    const struct {
        const char *name;
        std::string path;
        std::string trimmed;
    } cases[] = {
        {"leading blank, trailing tab", " /data/out\t", "/data/out"},
        {"control characters at both ends", "\x01\x1f\r\n/data\x0b\x1f", "/data"},
        {"code 160 kept", "/data/out\u00a0", "/data/out\u00a0"},
        {"code 127 kept", "\x7f/data\x7f", "\x7f/data\x7f"},
        {"codes above 127 kept", "\u00e9/data\u00ff", "\u00e9/data\u00ff"},
        {"letters of other scripts kept", "\u0434\u0430\u043d\u043d\u044b\u0435 ",
         "\u0434\u0430\u043d\u043d\u044b\u0435"},
        {"inner blanks kept", "/my data/\tout", "/my data/\tout"},
        {"root keeps its separator", "C:\\ ", "C:\\"},
        {"all blank", " \t \r\n", ""},
        {"empty", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trimControlChars(c.path), c.trimmed) << c.name;
}

TEST(FormLogicTest, FolderChoiceReplacesFieldOnlyWhenSomethingIsLeft)
{
    const struct {
        const char *name;
        std::string current;
        std::string selected;
        std::string expected;
    } cases[] = {
        {"trimmed choice replaces field", "/old", " /new\t", "/new"},
        {"all-blank choice keeps field", "/old", " \t ", "/old"},
        {"empty choice keeps field", "/old", "", "/old"},
        {"drive root keeps its backslash", "c:\\", "d:\\", "d:\\"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(outputFolderAfterChoice(c.current, c.selected), c.expected) << c.name;
}

TEST(FormLogicTest, SummaryTellsGamesFolderWarningsOrError)
{
    const struct {
        const char *name;
        int games;
        std::size_t warnings;
        std::string error;
        std::string summary;
    } cases[] = {
        {"one game, no warnings", 1, 0, "", "1 game written into /out, 0 warnings"},
        {"two games, one warning", 2, 1, "", "2 games written into /out, 1 warning"},
        {"no games, three warnings", 0, 3, "", "0 games written into /out, 3 warnings"},
        {"failed before any game", 0, 0, "cannot open 'x.dat': No such file or directory",
         "Conversion failed: cannot open 'x.dat': No such file or directory"},
        {"stopped after some games", 2, 1, "cannot write '/out/B.cht': No space left on device",
         "Conversion stopped after 2 games written into /out, 1 warning: "
         "cannot write '/out/B.cht': No space left on device"},
    };
    for (const auto &c : cases) {
        ConversionResult result;
        result.written_cht = c.games;
        result.warnings.assign(c.warnings, "game ABCD 00000001: item 2 runs past the end");
        result.warning_count = c.warnings;
        if (!c.error.empty())
            result.error = tarn2lumora::Status::Error(c.error);
        EXPECT_EQ(conversionSummary(result, "/out"), c.summary) << c.name;
    }
}

TEST(FormLogicTest, WarningLinesAreOneALine)
{
    ConversionResult result;
    EXPECT_EQ(warningLines(result), "");
    result.warnings = {"game AAAA 00000001: first", "game BBBB 00000002: second"};
    EXPECT_EQ(warningLines(result), "game AAAA 00000001: first\ngame BBBB 00000002: second");
}

TEST(FormLogicTest, DefaultOutputFolderIsDriveCOnWindowsAndHomeElsewhere)
{
#ifdef _WIN32
    EXPECT_EQ(defaultOutputFolder(), "c:\\");
#else
    const char *home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(defaultOutputFolder(), home);
#endif
}

TEST(FormLogicTest, StartupDirIsTheCurrentDirectoryInUtf8)
{
    ScopedTempDir dir;
    // Letters outside any one ANSI code page: only UTF-8 (or UTF-16) holds
    // them all.
    const fs::path folder = dir.path() / fs::path(u8"\u0434\u0430\u043d\u043d\u044b\u0435 \u00e9\u4e2d");
    fs::create_directory(folder);
    ScopedCurrentDir in_folder(folder);
    const std::string startupDir = readStartupDir();
    EXPECT_EQ(startupDir, utf8(fs::current_path()));
    EXPECT_EQ(fs::path(std::u8string(startupDir.begin(), startupDir.end())),
              fs::canonical(folder));
}

TEST(FormLogicTest, StartupDirIsEmptyWhenTheCurrentDirectoryCannotBeRead)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows does not remove a folder that is some process's current directory";
#else
    ScopedTempDir dir;
    const fs::path gone = dir.path() / "gone";
    fs::create_directory(gone);
    ScopedCurrentDir in_gone(gone);
    fs::remove(gone);
    std::error_code error;
    static_cast<void>(fs::current_path(error));
    if (!error)
        GTEST_SKIP() << "this system still reads a removed current directory";
    EXPECT_EQ(readStartupDir(), "");
#endif
}

TEST(FormLogicTest, RunTakesTheFieldsAsTheyStand)
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat",
                   DatabaseBuilder().Game("ABCD", 0x2a1f, "Game").Cheat("c", {1}).Build());
    // A folder whose name begins with a blank (Windows drops trailing ones):
    // the field is not trimmed.
    fs::create_directory(dir.path() / " out");
    fs::create_directory(dir.path() / "out");
    ScopedCurrentDir in_dir(dir.path());
    const auto launcher = tarn2lumora::MakeSystemLauncher();

    const ConversionResult result = runConversion("in.dat", " out", utf8(dir.path()), *launcher);
    ASSERT_TRUE(result.ok()) << result.error.message();
    EXPECT_EQ(result.games_written(), 1u);
    EXPECT_THAT(ListDir(dir.path() / " out"), ::testing::ElementsAre("ABCD_00002a1f.cht"));
    EXPECT_THAT(ListDir(dir.path() / "out"), ::testing::IsEmpty());
}

TEST(FormLogicTest, RunWithEmptyFieldsEndsAtOnceAndSaysWhy)
{
    const auto launcher = tarn2lumora::MakeSystemLauncher();
    const ConversionResult result = runConversion("", "", "", *launcher);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.games_written(), 0u);
    EXPECT_THAT(conversionSummary(result, ""), ::testing::StartsWith("Conversion failed: "));
}

}  // namespace
