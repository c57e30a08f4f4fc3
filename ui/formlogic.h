// What the main window decides without a toolkit, shared by the Qt window
// and the Win32 window: the default output folder, StartupDir, trimming the
// folder chooser's answer, what OK refuses, the request of a run, the words
// of its result and how they are shortened to fit the status line, and
// where dropped paths go. FormPresenter (ui/formpresenter.h) puts these
// together for both windows, and runs a conversion off the window's thread
// through RunController (ui/runcontroller.h).
//
// All text here is UTF-8; each window converts at its toolkit's boundary.
#ifndef TARN2LUMORA_UI_FORMLOGIC_H_
#define TARN2LUMORA_UI_FORMLOGIC_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn2lumora/conversion.h"
#include "tarn2lumora/packing.h"

// The output folder field's text when the window opens: "c:\" on Windows;
// elsewhere, where "c:\" names nothing, the home folder ($HOME, or "/" when
// it is unset or empty).
std::string defaultOutputFolder();

// `path` without the characters of code 32 or less at either end: the blank,
// the tab and the other control characters. Code 127 and every code above
// (the no-break space 160 among them) stay, as does everything inside. In
// UTF-8 the trimmed characters are single bytes, never part of a longer one.
std::string trimControlChars(std::string_view path);

// The output folder field's text once the folder chooser was confirmed with
// `selectedPathName`: that path trimmed, or `current` unchanged when nothing
// is left after trimming.
std::string outputFolderAfterChoice(std::string_view current, std::string_view selectedPathName);

// What OK says instead of running when a field is empty, e.g. "Choose a
// database first"; empty when both fields hold something. A field of blanks
// is not empty: the fields are used as they stand.
std::string emptyFieldMessage(std::string_view inputField, std::string_view outputField);

// A field's text as a path: without the double quotes around it that
// Explorer's "Copy as path" and a shell's completion put there ("\"C:\x
// y.dat\"" gives "C:\x y.dat"); otherwise unchanged, blanks included.
std::string pathOfField(std::string_view field);

// What OK says instead of running when a field's path (pathOfField) ends
// in a double quote that none opens, as cmd's completion of a folder leaves
// it ("C:\dir\\"" read as C:\dir"), and names nothing: the field and the
// stray quote are named. Empty when neither does.
std::string strayQuoteMessage(std::string_view inputPath, std::string_view outputPath);

// What OK says instead of running when the output folder `outputPath` is
// one a run would scatter its files in, the home folder or a drive's root,
// and the user did not type or choose it: empty for any other folder.
std::string unchosenOutputMessage(std::string_view outputPath);

// The run of OK: the two fields' texts as they stand (not trimmed) and
// StartupDir, where the deciphering program is looked for after the folder
// of the running program. An output folder relative to a drive's current
// folder ("D:", "D:sub", on Windows) is made the full path it names now.
// The output folder is made when it is missing and the folder it would
// stand in exists; with `replace`, an existing .cht is kept as .cht.bak and
// the new file takes its name. Every warning is kept, for the Details
// dialog's "Save...".
tarn2lumora::ConversionRequest conversionRequest(const std::string &inputField,
                                                 const std::string &outputField,
                                                 const std::string &startupDir,
                                                 bool replace = false);

// The output folder offered for the database at `databasePath`: a folder
// beside it named after it without its suffix ("/x/cheats.dat" gives
// "/x/cheats"); "" when the path names no file ("", "/x/"), and the path
// with "_cheats" appended when it has no suffix to drop ("/x/cheats" gives
// "/x/cheats_cheats"), so that the folder is never the database itself.
std::string outputFolderBeside(std::string_view databasePath);

// The status line's text for a finished run into the folder `outputFolder`
// (the field's text as the run received it), whole, e.g.
//   "Wrote 3 games into '/home/ann/cheats' (1 warning)"
//   "Created folder '/home/ann/cheats'; wrote 3 games into ..."
//   "Stopped after 2 games written into '/home/ann/cheats' (0 warnings)"
//   "Conversion failed: output folder 'x' does not exist"
//   "Conversion failed: cannot write '/o/B.cht': No space left on device
//    (2 games were written before it, each file whole)"
// A run that was stopped says so, wherever it stopped (the deciphering
// program among the places). `updateHint` is how the window asks for an
// update in place, for the summary of a run that kept existing .cht files
// (see tarn2lumora::DescribeRun).
std::string conversionSummary(const tarn2lumora::ConversionResult &result,
                              std::string_view outputFolder,
                              const std::string &updateHint = "");

// The text of the Details dialog for a finished run whose status text is
// `summary`: the summary whole, then the first `shownWarnings` of the
// warnings the result kept, one a line, and a line saying how many more
// there were than it shows.
std::string detailsText(const tarn2lumora::ConversionResult &result, std::string_view summary,
                        std::size_t shownWarnings = SIZE_MAX);

// `text` as a window shows it: every byte that is not part of a valid UTF-8
// character (a path's name in another encoding) is shown as U+FFFD, the
// replacement character; a valid text is unchanged.
std::string withReplacementCharacters(std::string_view text);

// `text` cut in its middle to `maxChars` characters (UTF-8 code points),
// the cut marked by one "…" among them; unchanged when it is not longer.
// The cut never splits a character.
std::string elideMiddle(std::string_view text, std::size_t maxChars);

// The longest form of the status text `text` that `fits`, the window's
// measure of its status line in its own font: `text` itself when it fits;
// else `text` with each of `paths` that occurs in it shortened in its
// middle (elideMiddle), to ever fewer characters, down to "…" alone; and
// when not even that fits, the text's first words that fit, then "…". A
// word of the text is never cut; a window shows the whole text elsewhere
// (the Details dialog, a tooltip). Empty paths are passed over.
std::string fitStatusText(const std::string &text, const std::vector<std::string> &paths,
                          const std::function<bool(const std::string &)> &fits);

// The status text `text` in lines no wider than `width` as `textWidth`
// measures a line in the status line's font, top to bottom. A line breaks
// at a line break of the text, at a space, or after a path's separator
// ('/', and '\\' on Windows) inside a quoted path ('C:\\Games\\Big'),
// never inside a name, at a space inside a quoted path ('Program Files'),
// or inside a short phrase in parentheses ("(0 warnings)"). A piece that
// cannot break and is wider than `width` stands on a line of its own.
std::vector<std::string> wrapStatusText(const std::string &text, int width,
                                        const std::function<int(const std::string &)> &textWidth);

// Where paths dropped on the window go: the first folder among them into
// the output folder field, the first other path (a file, or a path that is
// gone) into the input file field. Empty for a field that gets nothing.
struct DroppedPaths
{
    std::string inputFile;
    std::string outputFolder;
};
DroppedPaths sortDroppedPaths(const std::vector<std::string> &paths);

// The database offered for packing the folder `folder`: beside it, named
// after it ("/x/cheats" and "/x/cheats/" give "/x/cheats.dat"); "" for a
// folder without a name ("", "/").
std::string databaseBeside(std::string_view folder);

// The packing of the folder of cheat files `folder` into `database`, which
// replaces an existing file when `replace` (the save dialog asked first).
// Every warning is kept.
tarn2lumora::PackingRequest packingRequest(const std::string &folder, const std::string &database,
                                           const std::string &startupDir, bool replace);

// The status line's text for a finished packing, whole, e.g.
//   "Packed 3 games from '/x/cheats' into '/x/cheats.dat' (0 warnings)"
//   "Packing failed: /x/cheats/A.cht:3:7: ... ; nothing was written"
std::string packingSummary(const tarn2lumora::PackingResult &result, std::string_view folder,
                           std::string_view database);

// The Details dialog's text for a finished packing: the summary, then its
// first `shownWarnings` warnings and how many more there are.
std::string packingDetails(const tarn2lumora::PackingResult &result, std::string_view summary,
                           std::size_t shownWarnings = SIZE_MAX);

// Before packing, the window checks what a packing would read. The status
// line's text during the check, e.g.
//   "Checking '/x/cheats' before packing it into '/x/cheats.dat'"
std::string packingCheckStatus(std::string_view folder, std::string_view database);

// The question asked when the check `check` passed with warnings, e.g.
//   "Checking '/x/cheats' found 3 warnings. Pack its 5 games into
//    '/x/cheats.dat' anyway?"
std::string packingQuestion(const tarn2lumora::PackingResult &check, std::string_view folder,
                            std::string_view database);

// The warnings the question shows under it: the first `shownWarnings`, one
// a line, then how many more there are, e.g.
//   "/x/cheats/A.cht.txt looks like a cheat file ...\n... and 12 more warnings"
std::string packingQuestionWarnings(const tarn2lumora::PackingResult &check,
                                    std::size_t shownWarnings);

// The status line's text when the user chose not to pack what the check
// found warnings in, e.g.
//   "Not packed: checking '/x/cheats' found 3 warnings; nothing was written"
std::string declinedPackingSummary(const tarn2lumora::PackingResult &check,
                                   std::string_view folder);

// The window program's command line, the program's name left out: at most
// one DATABASE, "--" before a DATABASE that starts with "-"; "/?", "-h" and
// "--help" ask for the usage, "--version" for the version. Anything else
// that starts with "-" is refused, never taken for a path.
struct WindowCommandLine
{
    enum class Action { Open, Help, Version, Refuse };
    Action action = Action::Open;
    // The database to open with; empty for none.
    std::string database;
    // Why the command line is refused, without the usage.
    std::string error;
};
WindowCommandLine parseWindowCommandLine(const std::vector<std::string> &arguments);

// The window program's usage, lines ending in '\n'.
std::string windowUsage();

#endif  // TARN2LUMORA_UI_FORMLOGIC_H_
