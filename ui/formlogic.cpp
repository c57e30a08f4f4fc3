/*
 * Turns the main window's field texts into conversion and packing requests, checks those fields
 * before a run, and turns a run's result into status, details and question texts, all as UTF-8
 * strings with no toolkit calls. Path helpers find where a file's name starts with the platform's
 * kSeparators. File-system checks use the error_code overloads, so a missing or unreadable path
 * gives false instead of an exception. Text that must fit the window is measured by callbacks the
 * caller passes in: fitStatusText cuts the given paths shorter step by step through kPathLengths
 * and elideMiddle, and wrapStatusText packs onto lines the unbreakable pieces that statusPieces
 * cuts out.
 */
#include "formlogic.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tarn2lumora/platform.h"

namespace {

// How long a path stays in the status line, tried in turn until the line
// fits: long enough to tell folders apart, down to what still shows a
// folder's first and last letters, then the mark alone.
constexpr std::size_t kPathLengths[] = {64, 48, 40, 32, 24, 16, 8, 1};

// Where a file's name starts after.
#ifdef _WIN32
constexpr char kSeparators[] = "\\/:";
#else
constexpr char kSeparators[] = "/";
#endif

// U+2026 HORIZONTAL ELLIPSIS, where a text was cut.
constexpr std::string_view kEllipsis = "\xe2\x80\xa6";

std::string countOf(std::uint64_t n, std::string_view singular, std::string_view plural)
{
    // A count of 1 takes the singular and every other count takes the plural, so 0 gives "0
    // warnings" and 1 gives "1 warning".
    return std::to_string(n) + ' ' + std::string(n == 1 ? singular : plural);
}

bool isContinuationByte(char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking the top two bits and comparing
    // with 0x80 tells them apart from lead and single bytes.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    // Counts code points by counting the bytes that start one: "héllo" is 6 bytes but 5
    // characters, because the second byte of é is skipped.
    for (char c : text)
        count += isContinuationByte(c) ? 0 : 1;
    return count;
}

// The byte offset where the character numbered `index` starts, or the
// text's size when it has no more characters.
std::size_t offsetOfCharacter(std::string_view text, std::size_t index)
{
    std::size_t offset = 0;
    for (; offset < text.size(); ++offset) {
        // index counts down on each starting byte, and the loop stops at the byte where it was
        // already 0. For "héllo" and index 2, 'h' and the first byte of é use up 2 and 1, the
        // second byte of é is skipped, and 'l' stops the loop at offset 3.
        if (!isContinuationByte(text[offset]) && index-- == 0)
            break;
    }
    return offset;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string capitalized(std::string text)
{
    // Only an ASCII a–z first byte is raised; any other first byte, including the start of a
    // multi-byte character, is left as it is.
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    return text;
}

}  // namespace

std::string defaultOutputFolder()
{
#ifdef _WIN32
    return "c:\\";
#else
    const char *home = std::getenv("HOME");
    // An unset HOME and an empty one both fall back to the root.
    return home != nullptr && *home != '\0' ? std::string(home) : std::string("/");
#endif
}

std::string trimControlChars(std::string_view path)
{
    // The cast makes bytes of 128 and above compare as large values, so the bytes of UTF-8
    // characters are never trimmed.
    const auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!path.empty() && isTrimmed(path.front()))
        path.remove_prefix(1);
    while (!path.empty() && isTrimmed(path.back()))
        path.remove_suffix(1);
    return std::string(path);
}

std::string outputFolderAfterChoice(std::string_view current, std::string_view selectedPathName)
{
    std::string trimmed = trimControlChars(selectedPathName);
    return trimmed.empty() ? std::string(current) : trimmed;
}

std::string emptyFieldMessage(std::string_view inputField, std::string_view outputField)
{
    if (inputField.empty())
        return "Choose a database first";
    if (outputField.empty())
        return "Choose an output folder first";
    return std::string();
}

std::string pathOfField(std::string_view field)
{
    // The size check keeps a lone '"' from counting as both the opening and the closing quote. A
    // quote at only one end is left in place, for strayQuoteMessage to report.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = field.substr(1, field.size() - 2);
    return std::string(field);
}

std::string strayQuoteMessage(std::string_view inputPath, std::string_view outputPath)
{
    const auto stray = [](std::string_view path) {
        // A quote counts as stray when it is the last character of a text with an odd number of
        // quotes: `C:\dir"` has one and counts, while a text with two does not.
        if (path.empty() || path.back() != '"'
            || std::count(path.begin(), path.end(), '"') % 2 == 0)
            return false;
        std::error_code error;
        // Building the path from char8_t makes std::filesystem read the bytes as UTF-8. When the
        // path cannot be examined, exists reports false, so the message is still given.
        return !std::filesystem::exists(
            std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    };
    const auto message = [](std::string_view field, std::string_view path) {
        return std::string(field) + " '" + std::string(path)
            + "' ends in a '\"' that no '\"' opens: remove it";
    };
    if (stray(inputPath))
        return message("Input file", inputPath);
    if (stray(outputPath))
        return message("Out path", outputPath);
    return std::string();
}

std::string unchosenOutputMessage(std::string_view outputPath)
{
    namespace fs = std::filesystem;
    // "/home/ann/" names the folder "/home/ann".
    const auto folderOf = [](std::string_view text) {
        fs::path folder = fs::path(std::u8string(text.begin(), text.end())).lexically_normal();
        // lexically_normal keeps a trailing separator as an empty file name, so "/home/ann/"
        // becomes "/home/ann". A root such as "/" has no relative path and stays as it is.
        if (!folder.has_filename() && folder.has_relative_path())
            folder = folder.parent_path();
        return folder;
    };
    const fs::path folder = folderOf(outputPath);
    // A root is a path with nothing after its root part, such as "/".
    const bool root = folder.has_root_path() && !folder.has_relative_path();
    // The comparison is lexical and uses the same normalizing on both sides. Any folder that is
    // neither a root nor the default folder gets an empty message.
    if (!root && folder != folderOf(defaultOutputFolder()))
        return std::string();
    return "Choose an output folder for the database first: '" + std::string(outputPath)
        + "' takes its files only when chosen";
}

tarn2lumora::ConversionRequest conversionRequest(const std::string &inputField,
                                                 const std::string &outputField,
                                                 const std::string &startupDir, bool replace)
{
    tarn2lumora::ConversionRequest request;
    request.input_path = inputField;
    // Only the output folder passes through ResolveDriveRelative; the input path goes on exactly
    // as typed.
    request.output_folder = tarn2lumora::ResolveDriveRelative(outputField);
    request.startup_dir = startupDir;
    request.replace = replace;
    request.create_output_folder = true;
    request.warnings_kept = SIZE_MAX;
    return request;
}

std::string outputFolderBeside(std::string_view databasePath)
{
    // When no separator occurs, npos plus one wraps to 0 and the whole text is the name. On
    // Windows ':' also counts as a separator, so in "D:x.dat" the name starts after the drive.
    const std::size_t nameStart = databasePath.find_last_of(kSeparators) + 1;
    if (nameStart >= databasePath.size())
        return std::string();
    // rfind can find a dot in a folder before the name, and the test below treats that like no
    // dot: "/a.b/c" gives "/a.b/c_cheats".
    const std::size_t dot = databasePath.rfind('.');
    // A leading dot starts a hidden file's name, not its suffix.
    if (dot == std::string_view::npos || dot <= nameStart)
        return std::string(databasePath) + "_cheats";
    return std::string(databasePath.substr(0, dot));
}

std::string conversionSummary(const tarn2lumora::ConversionResult &result,
                              std::string_view outputFolder, const std::string &updateHint)
{
    const std::string created = result.created_output_folder
        ? "Created folder '" + std::string(outputFolder) + "'; "
        : std::string();
    if (result.ok() || result.stopped()) {
        const std::string run =
            tarn2lumora::DescribeRun(result, std::string(outputFolder), updateHint);
        // With no created folder, the run's text opens the line and its first letter is raised.
        // After the "Created folder ...; " prefix, the run's text goes on as it stands.
        return created.empty() ? capitalized(run) : created + run;
    }
    // Any result that neither succeeded nor was stopped is reported as a failure with the error's
    // message, after the created-folder prefix when there is one.
    std::string text = created + "Conversion failed: " + result.error.message();
    const std::string written = tarn2lumora::DescribeWrittenBeforeError(result);
    if (!written.empty())
        text += " (" + written + " before it, each file whole)";
    return text;
}

std::string detailsText(const tarn2lumora::ConversionResult &result, std::string_view summary,
                        std::size_t shownWarnings)
{
    std::string text(summary);
    text += '\n';
    // A blank line separates the summary from the warnings only when there are warnings to list.
    if (!result.warnings.empty())
        text += '\n';
    const std::size_t shown = std::min(shownWarnings, result.warnings.size());
    for (std::size_t i = 0; i < shown; ++i)
        text += result.warnings[i] + '\n';
    // warning_count counts every warning met, which can be more than the number kept in
    // `warnings`. Take 120 met and 100 kept: showing 20 announces 100 more and points to Save...,
    // while showing all 100 announces 20 more that were never kept.
    if (result.warning_count > shown) {
        const std::uint64_t more = result.warning_count - shown;
        text += "... and " + countOf(more, "more warning", "more warnings");
        if (shown < result.warnings.size())
            text += " (Save... writes them all)\n";
        else
            text += " (only the first " + std::to_string(result.warnings.size()) + " are kept)\n";
    }
    return text;
}

std::string withReplacementCharacters(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // The length of the character `byte` starts, and the least code it
        // may stand for (shorter forms are not valid).
        std::size_t length = 0;
        std::uint32_t code = 0, least = 0;
        // Continuation bytes, 0xC0, 0xC1 and 0xF5 upward match no branch, so `length` stays 0 and
        // the byte is invalid. C0 and C1 only start overlong forms, and F5 upward only starts
        // codes past 0x10FFFF.
        if (byte < 0x80) {
            length = 1;
            code = byte;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            code = byte & 0x1Fu;
            least = 0x80;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            code = byte & 0x0Fu;
            least = 0x800;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            code = byte & 0x07u;
            least = 0x10000;
        }
        // A sequence that the end of the text cuts off is invalid, even when every byte it has is
        // a continuation byte.
        bool valid = length != 0 && at + length <= text.size();
        for (std::size_t i = 1; valid && i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Rejects overlong forms, codes past 0x10FFFF and the UTF-16 surrogates 0xD800–0xDFFF. For
        // example, E0 80 80 decodes to 0, which is below 0x800.
        valid = valid && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (valid) {
            shown.append(text.substr(at, length));
            at += length;
        } else {
            shown += "\xef\xbf\xbd";
            // Only the first byte of a bad sequence is replaced, and the scan resumes at the next
            // byte. The byte C3 followed by '(' gives one replacement character, then '('
            // unchanged; E0 80 80 gives three replacement characters.
            ++at;
        }
    }
    return shown;
}

std::string elideMiddle(std::string_view text, std::size_t maxChars)
{
    const std::size_t count = characterCount(text);
    if (count <= maxChars)
        return std::string(text);
    if (maxChars == 0)
        return std::string();
    // The head gets the odd character: a path's start tells more.
    const std::size_t kept = maxChars - 1;
    // For count 10 and maxChars 6: kept is 5, head is 3 and tail is 2, so the result is three
    // characters, the ellipsis, then the last two characters.
    const std::size_t head = kept - kept / 2;
    const std::size_t tail = kept / 2;
    std::string elided(text.substr(0, offsetOfCharacter(text, head)));
    elided += kEllipsis;
    // offsetOfCharacter turns both character-index cut points into byte offsets, so no multi-byte
    // character is split.
    elided += text.substr(offsetOfCharacter(text, count - tail));
    return elided;
}

std::string fitStatusText(const std::string &text, const std::vector<std::string> &paths,
                          const std::function<bool(const std::string &)> &fits)
{
    if (fits(text))
        return text;
    // Longer paths first: a shorter one may be part of a longer one (the
    // output folder of a file in it), and is then shortened with it.
    std::vector<std::string> longestFirst = paths;
    std::sort(longestFirst.begin(), longestFirst.end(),
              [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    std::string shortened = text;
    for (std::size_t length : kPathLengths) {
        // Each length starts again from the full text, so every path is cut from its whole form,
        // never from an already elided one.
        shortened = text;
        for (const std::string &path : longestFirst) {
            // An empty path is skipped because searching for it would match at every position.
            if (!path.empty())
                shortened = replaceAll(shortened, path, elideMiddle(path, length));
        }
        if (fits(shortened))
            return shortened;
    }
    // The most words of the text with the shortest paths that fit; the
    // first word alone when none do.
    std::vector<std::size_t> wordEnds;
    // A word ends at each space that follows a non-space. Starting at 1 keeps a leading space from
    // ending an empty first word, and a run of spaces gives only one end.
    for (std::size_t at = 1; at < shortened.size(); ++at) {
        if (shortened[at] == ' ' && shortened[at - 1] != ' ')
            wordEnds.push_back(at);
    }
    // `shortened` now holds every path cut to the last, shortest length. With no space at all, the
    // whole of it plus "…" is the fallback.
    std::string best = wordEnds.empty() ? shortened : shortened.substr(0, wordEnds.front());
    best += kEllipsis;
    std::size_t low = 0;
    std::size_t high = wordEnds.size();
    // Binary search for the most words whose prefix plus "…" fits. It relies on no longer prefix
    // fitting once a shorter one does not. `best` keeps the first word even when that word does
    // not fit.
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        std::string candidate = shortened.substr(0, wordEnds[middle]);
        candidate += kEllipsis;
        if (fits(candidate)) {
            best = std::move(candidate);
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return best;
}

namespace {

// A part of the status text that no line breaks inside, and what stands
// between it and the next.
struct StatusPiece
{
    std::string text;
    enum class Then { Join, Space, Break } then = Then::Join;
};

// At most this many spaces in parentheses make a short phrase that stays
// on one line: "(0 warnings)", "(1 warning)".
constexpr std::size_t kShortPhraseSpaces = 2;

bool isPathSeparator(char c)
{
    // ':' is in kSeparators only to find where a name starts; it is not a place to break a quoted
    // path.
    return c == '/' || (std::string_view(kSeparators).find(c) != std::string_view::npos && c != ':');
}

std::vector<StatusPiece> statusPieces(const std::string &text)
{
    // `end` records how the current piece joins the next and opens a new piece. The vector
    // therefore is never empty, and its last piece keeps Join.
    std::vector<StatusPiece> pieces(1);
    const auto end = [&](StatusPiece::Then then) {
        pieces.back().then = then;
        pieces.emplace_back();
    };
    bool quoted = false;
    std::size_t phraseEnd = 0;  // inside a short phrase up to here
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A line break ends any quote, so an unclosed quote never runs on into the next line.
        if (c == '\n') {
            end(StatusPiece::Then::Break);
            quoted = false;
            continue;
        }
        // A quote opens only at the start of the text or after a space or '('. It closes only
        // before the end, a space, ".,;:)" or a line break, so the apostrophe in "Ann's" changes
        // nothing.
        if (!quoted && c == '\'' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(')) {
            quoted = true;
        } else if (quoted && c == '\''
                   && (i + 1 == text.size()
                       || std::string_view(" .,;:)\n").find(text[i + 1]) != std::string_view::npos)) {
            quoted = false;
        } else if (!quoted && c == '(' && i >= phraseEnd) {
            // A '(' outside quotes starts a short phrase when its ')' follows with no quote, no
            // line break and at most kShortPhraseSpaces spaces in between. phraseEnd then holds
            // the offset of the ')', and spaces before it end no piece.
            const std::size_t close = text.find(')', i);
            const std::string_view inside = std::string_view(text).substr(
                i, close == std::string::npos ? 0 : close - i);
            if (close != std::string::npos && inside.find('\'') == std::string_view::npos
                && inside.find('\n') == std::string_view::npos
                && static_cast<std::size_t>(std::count(inside.begin(), inside.end(), ' '))
                    <= kShortPhraseSpaces)
                phraseEnd = close;
        }
        // The space is kept in neither piece; the Space mark lets wrapStatusText put it back when
        // both pieces share a line.
        if (c == ' ' && !quoted && i >= phraseEnd) {
            end(StatusPiece::Then::Space);
            continue;
        }
        pieces.back().text += c;
        // Inside a quote, a separator ends its piece after itself, so a long path can break there;
        // the Join mark rejoins the parts with no space.
        if (quoted && isPathSeparator(c))
            end(StatusPiece::Then::Join);
    }
    return pieces;
}

}  // namespace

std::vector<std::string> wrapStatusText(const std::string &text, int width,
                                        const std::function<int(const std::string &)> &textWidth)
{
    std::vector<std::string> lines;
    std::string line;
    // A space joins the next piece to the line.
    bool spaced = false;
    bool lineStarted = false;
    for (const StatusPiece &piece : statusPieces(text)) {
        if (lineStarted) {
            std::string longer = line;
            if (spaced)
                longer += ' ';
            longer += piece.text;
            // When the piece still fits, with its space if one is marked, it joins the line.
            // Otherwise the line is closed and the piece opens the next line without that space,
            // even when the piece alone is wider than `width`.
            if (textWidth(longer) <= width) {
                line = std::move(longer);
            } else {
                lines.push_back(std::move(line));
                line = piece.text;
            }
        } else {
            line = piece.text;
            lineStarted = true;
        }
        switch (piece.then) {
        case StatusPiece::Then::Join:
            spaced = false;
            break;
        case StatusPiece::Then::Space:
            spaced = true;
            break;
        case StatusPiece::Then::Break:
            // A break in the text closes the line even when it is empty, so blank lines in the
            // text stay as empty lines.
            lines.push_back(std::move(line));
            line.clear();
            spaced = false;
            lineStarted = false;
            break;
        }
    }
    if (lineStarted)
        lines.push_back(std::move(line));
    return lines;
}

DroppedPaths sortDroppedPaths(const std::vector<std::string> &paths)
{
    DroppedPaths sorted;
    for (const std::string &path : paths) {
        if (path.empty())
            continue;
        std::error_code error;
        // A path that does not exist or cannot be checked counts as not a directory, so it goes to
        // the input field.
        const bool folder = std::filesystem::is_directory(
            std::filesystem::path(std::u8string(path.begin(), path.end())), error);
        std::string &field = folder ? sorted.outputFolder : sorted.inputFile;
        // Only the first path of each kind is taken, and later ones are ignored.
        if (field.empty())
            field = path;
    }
    return sorted;
}

std::string databaseBeside(std::string_view folder)
{
    // Trailing separators are dropped, but never the last remaining character and never a ':'. So
    // "/" stays whole and then has no name.
    while (folder.size() > 1 && std::string_view(kSeparators).find(folder.back()) != std::string_view::npos
           && folder.back() != ':')
        folder.remove_suffix(1);
    const std::size_t nameStart = folder.find_last_of(kSeparators) + 1;
    // A folder with no name after its last separator gives "", never a database named only ".dat".
    if (nameStart >= folder.size())
        return std::string();
    return std::string(folder) + ".dat";
}

tarn2lumora::PackingRequest packingRequest(const std::string &folder, const std::string &database,
                                           const std::string &startupDir, bool replace)
{
    tarn2lumora::PackingRequest request;
    request.inputs = {folder};
    request.output_path = database;
    request.startup_dir = startupDir;
    request.replace = replace;
    request.warnings_kept = SIZE_MAX;
    return request;
}

std::string packingSummary(const tarn2lumora::PackingResult &result, std::string_view folder,
                           std::string_view database)
{
    if (!result.ok())
        return "Packing failed: " + result.error.message() + "; nothing was written";
    return "Packed " + countOf(result.games, "game", "games") + " from '" + std::string(folder)
        + "' into '" + std::string(database) + "' ("
        + countOf(result.warning_count, "warning", "warnings") + ")";
}

std::string packingDetails(const tarn2lumora::PackingResult &result, std::string_view summary,
                           std::size_t shownWarnings)
{
    // Only the warnings and their count are copied into a ConversionResult, and they are the only
    // fields detailsText reads from it.
    tarn2lumora::ConversionResult asRun;
    asRun.warnings = result.warnings;
    asRun.warning_count = result.warning_count;
    return detailsText(asRun, summary, shownWarnings);
}

std::string packingCheckStatus(std::string_view folder, std::string_view database)
{
    return "Checking '" + std::string(folder) + "' before packing it into '"
        + std::string(database) + "'";
}

std::string packingQuestion(const tarn2lumora::PackingResult &check, std::string_view folder,
                            std::string_view database)
{
    return "Checking '" + std::string(folder) + "' found "
        + countOf(check.warning_count, "warning", "warnings") + ". Pack its "
        + countOf(check.games, "game", "games") + " into '" + std::string(database)
        + "' anyway?";
}

std::string packingQuestionWarnings(const tarn2lumora::PackingResult &check,
                                    std::size_t shownWarnings)
{
    std::string text;
    const std::size_t shown = std::min(shownWarnings, check.warnings.size());
    // Unlike detailsText, lines are joined with '\n' between them and no final '\n', and no
    // summary comes first.
    for (std::size_t i = 0; i < shown; ++i) {
        if (i != 0)
            text += '\n';
        text += check.warnings[i];
    }
    if (check.warning_count > shown) {
        if (!text.empty())
            text += '\n';
        text += "... and " + countOf(check.warning_count - shown, "more warning", "more warnings");
    }
    return text;
}

std::string declinedPackingSummary(const tarn2lumora::PackingResult &check,
                                   std::string_view folder)
{
    return "Not packed: checking '" + std::string(folder) + "' found "
        + countOf(check.warning_count, "warning", "warnings") + "; nothing was written";
}

WindowCommandLine parseWindowCommandLine(const std::vector<std::string> &arguments)
{
    WindowCommandLine line;
    // After "--", every later argument, "--help" included, is taken as a database path.
    bool options = true;
    for (const std::string &argument : arguments) {
        if (options && (argument == "/?" || argument == "-h" || argument == "--help")) {
            line.action = WindowCommandLine::Action::Help;
            return line;
        }
        if (options && argument == "--version") {
            line.action = WindowCommandLine::Action::Version;
            return line;
        }
        if (options && argument == "--") {
            options = false;
            continue;
        }
        // A lone "-" is not an option and is taken as the database path.
        if (options && argument.size() > 1 && argument.front() == '-') {
            line.action = WindowCommandLine::Action::Refuse;
            line.error = "unknown option '" + argument + "'";
            return line;
        }
        // A second path is refused before it is stored, so the first one stays in `database`.
        if (!line.database.empty()) {
            line.action = WindowCommandLine::Action::Refuse;
            line.error = "one database at a time, not also '" + argument + "'";
            return line;
        }
        line.database = argument;
        // An empty argument passes the checks above and is refused only here, once it has become
        // the database.
        if (line.database.empty()) {
            line.action = WindowCommandLine::Action::Refuse;
            line.error = "an empty database path";
            return line;
        }
    }
    return line;
}

std::string windowUsage()
{
    return "Usage: tarn2lumora-gui [DATABASE]\n"
           "Opens the window that converts a Tarn cheat database (*.dat) into one\n"
           "Lumora cheat file (*.cht) per game. DATABASE fills the input field, and\n"
           "the folder beside it named after it the output field.\n"
           "  -h, --help, /?  show this and exit\n"
           "  --version       show the version and exit\n";
}
