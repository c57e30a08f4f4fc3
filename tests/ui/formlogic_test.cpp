// What both windows decide without a toolkit: the same answers on Linux and
// on Windows.
#include "ui/formlogic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tarn2lumora/platform.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tarn2lumora::ConversionResult;
using tarn2lumora::testing::ScopedCurrentDir;
using tarn2lumora::testing::ScopedTempDir;
using tarn2lumora::testing::WriteFileBytes;

std::string utf8(const fs::path &path)
{
    // A u8string holds char8_t, which std::string cannot take directly, so its UTF-8 bytes are
    // copied one by one into a plain string that can be compared with what the form logic returns.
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
    // Each case's name is streamed into the failure message, so a failing row can be told apart
    // from the others in the table.
    for (const auto &c : cases)
        EXPECT_EQ(trimControlChars(c.path), c.trimmed) << c.name;
}

// The choice is trimmed first. It replaces the field only if something is left, so " \t " and ""
// both leave "/old" in place.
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

// The input is checked before the output, so "both empty" asks for the database. Blanks are not
// trimmed here: " " counts as a filled field and gives no message.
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

// The game count is written_cht plus written_bak: 2 cht and 1 bak give "3 games". A stopped run's
// summary ignores the text of its Status. Counts of one take the singular: "1 game", "1 warning".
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
         "Wrote 2 games into '/out': 2 as .cht.bak, because the .cht files exist (1 warning)"},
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
    // A case with an empty error and no stop leaves result.error as a default ConversionResult has
    // it, which the expected summaries treat as a finished run.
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

TEST(FormLogicTest, SummarySaysAFolderWasMadeAndAsksForAnUpdateItsOwnWay)
{
    const std::string hint = "tick Replace to update";
    ConversionResult made;
    made.written_cht = 3;
    made.created_output_folder = true;
    // Creating the folder only puts "Created folder '/out'; " in front of what DescribeRun gives
    // for the same result and hint, for a finished run and for a failed one alike.
    EXPECT_EQ(conversionSummary(made, "/out", hint),
              "Created folder '/out'; " + tarn2lumora::DescribeRun(made, "/out", hint));
    made.error = tarn2lumora::Status::Error("cannot write '/out/B.cht': Disk full");
    EXPECT_EQ(conversionSummary(made, "/out", hint),
              "Created folder '/out'; Conversion failed: cannot write '/out/B.cht': Disk full "
              "(3 games were written before it, each file whole)");

    // Files kept as .bak because the .cht existed: the window's own words
    // say how to update; a run that wrote only .cht files needs none.
    ConversionResult kept;
    // Two files kept as .cht.bak and no .cht written: the caller's hint must appear, and the
    // summary still opens with the total count.
    kept.written_bak = 2;
    EXPECT_THAT(conversionSummary(kept, "/out", hint), ::testing::HasSubstr(hint));
    EXPECT_THAT(conversionSummary(kept, "/out", hint), ::testing::StartsWith("Wrote 2 games"));
    ConversionResult fresh;
    fresh.written_cht = 2;
    // A run that wrote only .cht files leaves nothing to update, so the hint must not appear.
    EXPECT_THAT(conversionSummary(fresh, "/out", hint), ::testing::Not(::testing::HasSubstr(hint)));
}

// Both values of replace are tried. The other fields pass through unchanged, and
// create_output_folder is true either way.
TEST(FormLogicTest, RequestMakesAMissingFolderAndReplacesOnlyWhenTicked)
{
    for (const bool replace : {false, true}) {
        const tarn2lumora::ConversionRequest request =
            conversionRequest("in.dat", "out", "/start", replace);
        EXPECT_EQ(request.input_path, "in.dat");
        EXPECT_EQ(request.output_folder, "out");
        EXPECT_EQ(request.startup_dir, "/start");
        EXPECT_EQ(request.replace, replace);
        EXPECT_TRUE(request.create_output_folder);
    }
}

// Only the last suffix of the file name is dropped, so "my.cheats.dat" gives "my.cheats". A name
// with no suffix of its own gets "_cheats" appended instead; this includes a dot that sits only in
// a folder name and a hidden file such as ".dat". A path ending in a separator, or an empty one,
// gives "".
TEST(FormLogicTest, FolderBesideADatabaseIsNamedAfterIt)
{
    const struct {
        const char *name;
        std::string database;
        std::string folder;
    } cases[] = {
        {"suffix dropped", "/x/cheats.dat", "/x/cheats"},
        {"last suffix only", "/x/my.cheats.dat", "/x/my.cheats"},
        {"dot in a folder's name", "/x.y/cheats", "/x.y/cheats_cheats"},
        {"no suffix", "/x/cheats", "/x/cheats_cheats"},
        {"hidden file", "/x/.dat", "/x/.dat_cheats"},
        {"relative", "cheats.dat", "cheats"},
        {"a folder", "/x/", ""},
        {"nothing", "", ""},
#ifdef _WIN32
        {"backslashes", "C:\\x\\cheats.dat", "C:\\x\\cheats"},
        {"drive-relative", "C:cheats.dat", "C:cheats"},
#endif
    };
    for (const auto &c : cases)
        EXPECT_EQ(outputFolderBeside(c.database), c.folder) << c.name;
}

// The text is the summary, a blank line, each kept warning on a line of its own, then a count of
// the warnings that were not kept.
TEST(FormLogicTest, DetailsHoldTheSummaryTheKeptWarningsAndHowManyMore)
{
    ConversionResult result;
    result.warnings = {"game AAAA 00000001: first", "game BBBB 00000002: second"};
    result.warning_count = 2;
    EXPECT_EQ(detailsText(result, "Wrote 2 games"),
              "Wrote 2 games\n\ngame AAAA 00000001: first\ngame BBBB 00000002: second\n");

    // 1002 counted less the 2 kept leaves 1000 "more warnings".
    result.warning_count = 1002;
    EXPECT_EQ(detailsText(result, "Wrote 2 games"),
              "Wrote 2 games\n\ngame AAAA 00000001: first\ngame BBBB 00000002: second\n"
              "... and 1000 more warnings (only the first 2 are kept)\n");

    // 3 counted less 2 kept leaves 1, which takes the singular "warning".
    result.warning_count = 3;
    EXPECT_THAT(detailsText(result, "Wrote 2 games"),
                ::testing::EndsWith("... and 1 more warning (only the first 2 are kept)\n"));

    // With no warnings there is no blank line and no count line, only the summary and a newline.
    EXPECT_EQ(detailsText(ConversionResult(), "Wrote 0 games"), "Wrote 0 games\n");
}

// maxChars counts characters, the mark included. The characters left are split between head and
// tail, and the head takes the odd one. "/home/ann/cheats" at 10 keeps 9: 5 in front ("/home") and
// 4 behind ("eats"). At 1 only the mark is left, at 0 nothing is.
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
    // In the last two cases maxChars counts letters, not bytes. Three-byte letters at 4 keep 3
    // letters, 2 in front and 1 behind, and no letter is ever split.
    for (const auto &c : cases)
        EXPECT_EQ(elideMiddle(c.text, c.maxChars), c.elided) << c.name;
}

// The measure of a window whose status line holds `chars` characters.
std::function<bool(const std::string &)> holds(std::size_t chars)
{
    // Every byte that is not a UTF-8 continuation byte (10xxxxxx) starts a character. The
    // three-byte mark therefore counts as one, and the check matches elideMiddle's own counting.
    return [chars](const std::string &text) {
        std::size_t count = 0;
        for (unsigned char c : text)
            count += (c & 0xC0) != 0x80;
        return count <= chars;
    };
}

TEST(FormLogicTest, StatusTextShortensPathsFirstThenDropsWholeWords)
{
    // Paths of over 100 characters, so that any narrow measure forces them to be shortened.
    const std::string folder = "/home/ann/" + std::string(100, 'f') + "/cheats";
    const std::string input = "/home/ann/" + std::string(100, 'i') + "/in.dat";
    const std::string failed = "Conversion failed: cannot write '" + folder + "/A.cht': Disk full";
    const std::string wrote = "Wrote 3 games into '" + folder + "' (0 warnings)";
    // The empty path in the list must not change anything, since it matches no text.
    const std::vector<std::string> paths = {input, folder, ""};

    // It fits: unchanged.
    EXPECT_EQ(fitStatusText(wrote, paths, holds(500)), wrote);

    // The folder at the longest length that fits, the file name kept.
    EXPECT_EQ(fitStatusText(failed, paths, holds(100)),
              "Conversion failed: cannot write '" + elideMiddle(folder, 48) + "/A.cht': Disk full");

    // One path holds the other (as a file's path holds its folder's): the
    // longer one is shortened whole.
    const std::string file = folder + "/" + input;
    // The file's path contains the folder's path. The whole file path is shortened as one piece,
    // rather than the folder being shortened inside it.
    const std::string fileShortened = elideMiddle(file, 48);
    EXPECT_EQ(fitStatusText("'" + file + "'", {folder, file}, holds(60)),
              "'" + fileShortened + "'");

    // The path down to its mark before any word goes.
    EXPECT_EQ(fitStatusText(wrote, paths, holds(35)), "Wrote 3 games into '\u2026' (0 warnings)");

    // Even the mark alone is too long: the words that fit, each whole.
    const struct {
        // A word that is dropped takes the mark with it, and the words before it stay whole. At
        // 34, "(0" fits with the mark (26 characters) but " warnings)" does not. At 25, "(0…"
        // would make 26 characters, so only "'…'…" (23 characters) is left.
        std::size_t chars;
        std::string shown;
    } cuts[] = {
        {34, "Wrote 3 games into '\u2026' (0\u2026"},
        {25, "Wrote 3 games into '\u2026'\u2026"},
        {10, "Wrote 3\u2026"},
        // Not even a word: the first, rather than a part of one.
        {0, "Wrote\u2026"},
    };
    // At 0 even "Wrote…" is too wide, yet the first word is kept whole rather than shown as a part
    // of one.
    for (const auto &c : cuts)
        EXPECT_EQ(fitStatusText(wrote, paths, holds(c.chars)), c.shown) << c.chars;
}

// The width function counts one unit per byte, so a line fits when its length is at most the width
// given.
TEST(FormLogicTest, StatusTextWrapsAtSpacesAndSeparatorsOnly)
{
    // One unit a character.
    const auto width = [](const std::string &text) { return static_cast<int>(text.size()); };
#ifdef _WIN32
    // Inside the path a break follows only a separator. At width 16 "into '/games/" (13
    // characters) ends at a slash, and the blank inside "Big Folder" does not break it.
    const std::string path = "'C:\\Games\\Big Folder\\out'";
    const std::vector<std::string> pathLines = {"Wrote 3 games", "into 'C:\\Games\\",
                                                "Big Folder\\out'", "(0 warnings)"};
#else
    const std::string path = "'/games/Big Folder/out'";
    const std::vector<std::string> pathLines = {"Wrote 3 games", "into '/games/",
                                                "Big Folder/out'", "(0 warnings)"};
#endif
    // Other rules the table checks: an explicit newline always ends a line, a word wider than the
    // width stands alone on its line, and an empty text gives one empty line.
    const struct {
        const char *name;
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"fits", "Choose a database first", 40, {"Choose a database first"}},
        {"at spaces", "Choose a database first", 12, {"Choose a", "database", "first"}},
        {"inside a path after its separators only", "Wrote 3 games into " + path + " (0 warnings)",
         16, pathLines},
        {"a short phrase stays whole", "Stopped after 2 games (12 warnings)", 16,
         {"Stopped after 2", "games", "(12 warnings)"}},
        {"a long phrase breaks", "failed (2 games were written before it)", 20,
         {"failed (2 games were", "written before it)"}},
        {"a word wider than the line stands alone", "a Supercalifragilistic b", 5,
         {"a", "Supercalifragilistic", "b"}},
        {"line breaks of the text", "one\ntwo three", 20, {"one", "two three"}},
        {"empty", "", 10, {""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wrapStatusText(c.text, c.width, width), c.lines) << c.name;
}

// Quotes are stripped only when the field both starts and ends with one and has at least two
// characters. Blanks outside the quotes therefore keep them, a lone quote stays, and "\"\"" gives
// "".
TEST(FormLogicTest, QuotedFieldIsTakenWithoutItsQuotes)
{
    const struct {
        const char *name;
        std::string field;
        std::string path;
    } cases[] = {
        {"copied as path", "\"C:\\Games\\cheats.dat\"", "C:\\Games\\cheats.dat"},
        {"with blanks inside", "\"/my data/x.dat\"", "/my data/x.dat"},
        {"unquoted", "/x.dat", "/x.dat"},
        {"blanks outside the quotes stay", " \"/x.dat\"", " \"/x.dat\""},
        {"a quote alone", "\"", "\""},
        {"two quotes", "\"\"", ""},
        {"a stray quote at the end stays", "C:\\dir\"", "C:\\dir\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pathOfField(c.field), c.path) << c.name;

    // A trailing quote that nothing opens is reported for the input field first, with the field's
    // own name and value.
    EXPECT_EQ(strayQuoteMessage("C:\\dir\"", "/out"),
              "Input file 'C:\\dir\"' ends in a '\"' that no '\"' opens: remove it");
    EXPECT_EQ(strayQuoteMessage("/in.dat", "D:\\out\""),
              "Out path 'D:\\out\"' ends in a '\"' that no '\"' opens: remove it");
    EXPECT_EQ(strayQuoteMessage("/in.dat", "/out"), "");
    // Here the final quote closes the one before b, so nothing is reported.
    EXPECT_EQ(strayQuoteMessage("/a \"b\"", "/out"), "");
}

// The home folder and drive or file-system roots are refused in any spelling the table holds, such
// as a trailing "/./", "//" or "D:\\x\\..". Folders below them pass: "D:\\x\\y\\.." still names
// D:\\x.
TEST(FormLogicTest, HomeFolderAndRootsTakeFilesOnlyWhenChosen)
{
    const std::string home = defaultOutputFolder();
#ifdef _WIN32
    const std::vector<std::string> refused = {home, "C:\\", "d:", "D:\\", "D:\\x\\.."};
    const std::vector<std::string> taken = {"C:\\Games", "D:\\x\\y\\.."};
#else
    const std::vector<std::string> refused = {home, home + "/", home + "/./", "/", "//"};
    const std::vector<std::string> taken = {home + "/cheats", "/tmp"};
#endif
    // The refusal repeats the folder exactly as typed, not in a normalised form.
    for (const std::string &folder : refused) {
        EXPECT_EQ(unchosenOutputMessage(folder), "Choose an output folder for the database first: '"
                                                     + folder + "' takes its files only when chosen");
    }
    for (const std::string &folder : taken)
        EXPECT_EQ(unchosenOutputMessage(folder), "") << folder;
}

// Each byte that cannot belong to a valid UTF-8 sequence becomes U+FFFD on its own. A cut
// sequence, an overlong form, a surrogate and a code above U+10FFFF thus give one mark per byte:
// "x\xe4\xb8" becomes x followed by two marks.
TEST(FormLogicTest, BytesThatAreNotUtf8AreShownAsReplacementCharacters)
{
    // The three bytes of U+FFFD in UTF-8.
    const std::string replacement = "\xef\xbf\xbd";
    const struct {
        const char *name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"ASCII", "/x/cheats.dat", "/x/cheats.dat"},
        {"UTF-8 of every length", "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80"},
        {"Latin-1", "/x/caf\xe9.dat", "/x/caf" + replacement + ".dat"},
        {"a cut character at the end", "x\xe4\xb8", "x" + replacement + replacement},
        {"an overlong form", "\xc0\xaf", replacement + replacement},
        {"a surrogate", "\xed\xa0\x80", replacement + replacement + replacement},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", replacement + replacement + replacement + replacement},
        {"a lone continuation byte", "\x80" "a", replacement + "a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withReplacementCharacters(c.text), c.shown) << c.name;
}

// A trailing separator is dropped before ".dat" is added. A root, or nothing, has no folder name
// to use and gives "".
TEST(FormLogicTest, PackedDatabaseIsOfferedBesideItsFolder)
{
    const struct {
        const char *name;
        std::string folder;
        std::string database;
    } cases[] = {
        {"a folder", "/x/cheats", "/x/cheats.dat"},
        {"a trailing separator", "/x/cheats/", "/x/cheats.dat"},
        {"the root", "/", ""},
        {"nothing", "", ""},
#ifdef _WIN32
        {"a Windows folder", "C:\\x\\cheats\\", "C:\\x\\cheats.dat"},
        {"a drive's root", "C:\\", ""},
#endif
    };
    for (const auto &c : cases)
        EXPECT_EQ(databaseBeside(c.folder), c.database) << c.name;
}

// The question before packing lists the first warnings, one a line, and
// counts the others, kept or not.
TEST(FormLogicTest, PackingQuestionShowsTheFirstWarningsAndCountsTheRest)
{
    // At most `shown` kept warnings are listed. The count line gives warning_count less the number
    // listed: 5 counted and 2 listed gives "3 more warnings". With none listed the text opens with
    // the count line itself.
    const struct {
        const char *name;
        std::vector<std::string> kept;
        std::uint64_t count;
        std::size_t shown;
        std::string text;
    } cases[] = {
        {"all shown", {"a", "b"}, 2, 10, "a\nb"},
        {"as many as shown", {"a", "b"}, 2, 2, "a\nb"},
        {"one more", {"a", "b"}, 2, 1, "a\n... and 1 more warning"},
        {"more than kept", {"a", "b"}, 5, 2, "a\nb\n... and 3 more warnings"},
        {"none shown", {"a"}, 1, 0, "... and 1 more warning"},
    };
    for (const auto &c : cases) {
        tarn2lumora::PackingResult check;
        check.warnings = c.kept;
        check.warning_count = c.count;
        EXPECT_EQ(packingQuestionWarnings(check, c.shown), c.text) << c.name;
    }
    // The question and the declined summary use warning_count and games, and here both show the
    // singular forms.
    tarn2lumora::PackingResult check;
    check.games = 1;
    check.warning_count = 1;
    EXPECT_EQ(packingQuestion(check, "/x/cheats", "/x/cheats.dat"),
              "Checking '/x/cheats' found 1 warning. Pack its 1 game into '/x/cheats.dat' anyway?");
    EXPECT_EQ(declinedPackingSummary(check, "/x/cheats"),
              "Not packed: checking '/x/cheats' found 1 warning; nothing was written");
}

// A help option anywhere wins, even after a database. "--" ends the options, so "--help" after it
// is a path. A lone "-" is a path too. A second database, an unknown option or an empty path is
// refused, and the message names the argument at fault.
TEST(FormLogicTest, WindowCommandLineOpensOneDatabaseAndRefusesUnknownOptions)
{
    using Action = WindowCommandLine::Action;
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        Action action;
        std::string database;
        std::string error;
    } cases[] = {
        {"nothing", {}, Action::Open, "", ""},
        {"a database", {"/x/cheats.dat"}, Action::Open, "/x/cheats.dat", ""},
        {"a Windows path", {"C:\\x\\cheats.dat"}, Action::Open, "C:\\x\\cheats.dat", ""},
        {"/?", {"/?"}, Action::Help, "", ""},
        {"-h", {"-h"}, Action::Help, "", ""},
        {"--help after a database", {"/x.dat", "--help"}, Action::Help, "", ""},
        {"--version", {"--version"}, Action::Version, "", ""},
        {"unknown option", {"--bogus"}, Action::Refuse, "", "unknown option '--bogus'"},
        {"unknown short option", {"-x", "/x.dat"}, Action::Refuse, "", "unknown option '-x'"},
        {"two databases", {"/a.dat", "/b.dat"}, Action::Refuse, "",
         "one database at a time, not also '/b.dat'"},
        {"empty", {""}, Action::Refuse, "", "an empty database path"},
        {"a database after --", {"--", "--help"}, Action::Open, "--help", ""},
        {"a lone dash is a path", {"-"}, Action::Open, "-", ""},
    };
    for (const auto &c : cases) {
        const WindowCommandLine line = parseWindowCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action) << c.name;
        // The database is compared only for Open; for other actions its value is not part of the
        // rule.
        if (c.action == Action::Open) {
            EXPECT_EQ(line.database, c.database) << c.name;
        }
        EXPECT_EQ(line.error, c.error) << c.name;
    }
    const std::string usage = windowUsage();
    EXPECT_THAT(usage, ::testing::StartsWith("Usage: tarn2lumora-gui [DATABASE]\n"));
    EXPECT_THAT(usage, ::testing::HasSubstr("/?"));
}

// Real files and folders are made because sorting asks the file system. An existing folder goes to
// the output, and anything else that is not empty goes to the input, even a path that does not
// exist. Only the first of each kind is kept, and an empty path is ignored.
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

// A folder name mixing several scripts shows that the current directory comes back as UTF-8,
// rather than in a local code page.
TEST(FormLogicTest, StartupDirIsTheCurrentDirectoryInUtf8)
{
    ScopedTempDir dir;
    // Letters outside any one ANSI code page: only UTF-8 (or UTF-16) holds
    // them all.
    const fs::path folder = dir.path() / fs::path(u8"\u0434\u0430\u043d\u043d\u044b\u0435 \u00e9\u4e2d");
    fs::create_directory(folder);
    ScopedCurrentDir in_folder(folder);
    const std::string startupDir = tarn2lumora::StartupDirectory();
    EXPECT_EQ(startupDir, utf8(fs::current_path()));
    // The string is turned back into a path and compared with the canonical folder, so it must
    // name the very same folder.
    EXPECT_EQ(fs::path(std::u8string(startupDir.begin(), startupDir.end())),
              fs::canonical(folder));
}

// When the current directory cannot be read, StartupDirectory gives an empty string rather than
// failing.
TEST(FormLogicTest, StartupDirIsEmptyWhenTheCurrentDirectoryCannotBeRead)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows does not remove a folder that is some process's current directory";
#else
    ScopedTempDir dir;
    const fs::path gone = dir.path() / "gone";
    fs::create_directory(gone);
    ScopedCurrentDir in_gone(gone);
    // The folder is removed while it is still the current directory, so that reading the current
    // directory can fail.
    fs::remove(gone);
    std::error_code error;
    // Only the error code matters here, so the returned path is thrown away.
    static_cast<void>(fs::current_path(error));
    // Some systems still return a removed current directory, so the empty result can only be
    // checked where the read really fails.
    if (!error)
        GTEST_SKIP() << "this system still reads a removed current directory";
    EXPECT_EQ(tarn2lumora::StartupDirectory(), "");
#endif
}

}  // namespace
