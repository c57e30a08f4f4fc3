// What both windows decide without a toolkit: the same answers on Linux and
// on Windows.
#include "ui/formlogic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tarn2lumora::ConversionResult;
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

TEST(FormLogicTest, EmptyFieldSaysWhatToChooseFirst)
{
    const struct {
        const char *name;
        std::string input;
        std::string output;
        std::string message;
    } cases[] = {
        {"both empty", "", "", "Choose a database first"},
        {"input empty", "", "/out", "Choose a database first"},
        {"output empty", "in.dat", "", "Choose an output folder first"},
        {"both filled", "in.dat", "/out", ""},
        {"blanks are a name", " ", " ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(emptyFieldMessage(c.input, c.output), c.message) << c.name;
}

TEST(FormLogicTest, SummaryTellsTheRunStoppedOrFailed)
{
    const struct {
        const char *name;
        std::uint64_t cht;
        std::uint64_t bak;
        std::uint64_t warnings;
        bool stopped;
        std::string error;
        std::string summary;
    } cases[] = {
        {"finished", 1, 0, 0, false, "", "Wrote 1 game into '/out' (0 warnings)"},
        {"finished with .bak files", 0, 2, 1, false, "",
         "Wrote 2 games into '/out': 0 as .cht, 2 as .cht.bak (the .cht existed) (1 warning)"},
        {"stopped", 2, 0, 0, true, "the run was stopped", "Stopped after 2 games written into '/out' (0 warnings)"},
        {"stopped while deciphering", 0, 0, 0, true, "the deciphering program was stopped",
         "Stopped after 0 games written into '/out' (0 warnings)"},
        {"failed before any game", 0, 0, 0, false, "output folder '/out' does not exist",
         "Conversion failed: output folder '/out' does not exist"},
        {"failed after one game", 1, 0, 0, false, "cannot write '/out/B.cht': No space left on device",
         "Conversion failed: cannot write '/out/B.cht': No space left on device "
         "(1 game was written before it, each file whole)"},
        {"failed after some games", 2, 1, 4, false, "cannot write '/out/B.cht': Disk quota exceeded",
         "Conversion failed: cannot write '/out/B.cht': Disk quota exceeded "
         "(3 games were written before it, each file whole)"},
    };
    for (const auto &c : cases) {
        ConversionResult result;
        result.written_cht = c.cht;
        result.written_bak = c.bak;
        result.warning_count = c.warnings;
        if (c.stopped)
            result.error = tarn2lumora::Status::Stopped(c.error);
        else if (!c.error.empty())
            result.error = tarn2lumora::Status::Error(c.error);
        EXPECT_EQ(conversionSummary(result, "/out"), c.summary) << c.name;
    }
}

TEST(FormLogicTest, DetailsHoldTheSummaryTheKeptWarningsAndHowManyMore)
{
    ConversionResult result;
    result.warnings = {"game AAAA 00000001: first", "game BBBB 00000002: second"};
    result.warning_count = 2;
    EXPECT_EQ(detailsText(result, "Wrote 2 games"),
              "Wrote 2 games\n\ngame AAAA 00000001: first\ngame BBBB 00000002: second\n");

    result.warning_count = 1002;
    EXPECT_EQ(detailsText(result, "Wrote 2 games"),
              "Wrote 2 games\n\ngame AAAA 00000001: first\ngame BBBB 00000002: second\n"
              "... and 1000 more warnings (only the first 2 are kept)\n");

    result.warning_count = 3;
    EXPECT_THAT(detailsText(result, "Wrote 2 games"),
                ::testing::EndsWith("... and 1 more warning (only the first 2 are kept)\n"));

    EXPECT_EQ(detailsText(ConversionResult(), "Wrote 0 games"), "Wrote 0 games\n");
}

TEST(FormLogicTest, ElideMiddleKeepsBothEndsAndWholeCharacters)
{
    const struct {
        const char *name;
        std::string text;
        std::size_t maxChars;
        std::string elided;
    } cases[] = {
        {"shorter stays", "/home/ann", 20, "/home/ann"},
        {"as long stays", "/home/ann", 9, "/home/ann"},
        {"one too long", "/home/ann", 8, "/hom\u2026ann"},
        {"head gets the odd character", "/home/ann/cheats", 10, "/home\u2026eats"},
        {"only the mark", "/home/ann", 1, "\u2026"},
        {"nothing", "/home/ann", 0, ""},
        // Two bytes a letter: counted and cut as letters.
        {"letters of two bytes", "\u0434\u0430\u043d\u043d\u044b\u0435\u0434\u0430", 5,
         "\u0434\u0430\u2026\u0434\u0430"},
        {"letters of three bytes", "\u4e2d\u6587\u4e2d\u6587\u4e2d", 4, "\u4e2d\u6587\u2026\u4e2d"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(elideMiddle(c.text, c.maxChars), c.elided) << c.name;
}

// The measure of a window whose status line holds `chars` characters.
std::function<bool(const std::string &)> holds(std::size_t chars)
{
    return [chars](const std::string &text) {
        std::size_t count = 0;
        for (unsigned char c : text)
            count += (c & 0xC0) != 0x80;
        return count <= chars;
    };
}

TEST(FormLogicTest, StatusTextShortensPathsFirstThenTheWholeText)
{
    const std::string folder = "/home/ann/" + std::string(100, 'f') + "/cheats";
    const std::string input = "/home/ann/" + std::string(100, 'i') + "/in.dat";
    const std::string failed = "Conversion failed: cannot write '" + folder + "/A.cht': Disk full";
    const std::string wrote = "Wrote 3 games into '" + folder + "' (0 warnings)";
    const std::vector<std::string> paths = {input, folder, ""};

    // It fits: unchanged.
    EXPECT_EQ(fitStatusText(wrote, paths, holds(500)), wrote);

    // The folder at the longest length that fits, the file name kept.
    EXPECT_EQ(fitStatusText(failed, paths, holds(100)),
              "Conversion failed: cannot write '" + elideMiddle(folder, 48) + "/A.cht': Disk full");

    // One path holds the other (as a file's path holds its folder's): the
    // longer one is shortened whole.
    const std::string file = folder + "/" + input;
    const std::string fileShortened = elideMiddle(file, 48);
    EXPECT_EQ(fitStatusText("'" + file + "'", {folder, file}, holds(60)),
              "'" + fileShortened + "'");

    // Even the shortest paths are too long: the whole text is cut.
    const std::string cut = fitStatusText(wrote, paths, holds(30));
    EXPECT_TRUE(holds(30)(cut)) << cut;
    EXPECT_FALSE(holds(29)(cut)) << cut;
    EXPECT_EQ(cut.substr(0, 12), "Wrote 3 game");
    EXPECT_EQ(cut.substr(cut.size() - 8), "arnings)");

    // Nothing fits: the mark alone.
    EXPECT_EQ(fitStatusText(wrote, paths, holds(0)), "\u2026");
}

TEST(FormLogicTest, DroppedFolderGoesToOutputAndAnythingElseToInput)
{
    ScopedTempDir dir;
    fs::create_directory(dir.path() / "out");
    fs::create_directory(dir.path() / "second out");
    WriteFileBytes(dir.path() / "in.dat", {1});
    WriteFileBytes(dir.path() / "other.dat", {1});
    const std::string out = utf8(dir.path() / "out");
    const std::string secondOut = utf8(dir.path() / "second out");
    const std::string in = utf8(dir.path() / "in.dat");
    const std::string other = utf8(dir.path() / "other.dat");
    const std::string gone = utf8(dir.path() / "gone.dat");

    const struct {
        const char *name;
        std::vector<std::string> dropped;
        std::string inputFile;
        std::string outputFolder;
    } cases[] = {
        {"a file", {in}, in, ""},
        {"a folder", {out}, "", out},
        {"a path that is gone", {gone}, gone, ""},
        {"a file and a folder", {out, in}, in, out},
        {"the first of each", {in, out, other, secondOut}, in, out},
        {"nothing", {}, "", ""},
        {"an empty path", {""}, "", ""},
    };
    for (const auto &c : cases) {
        const DroppedPaths sorted = sortDroppedPaths(c.dropped);
        EXPECT_EQ(sorted.inputFile, c.inputFile) << c.name;
        EXPECT_EQ(sorted.outputFolder, c.outputFolder) << c.name;
    }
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

}  // namespace
