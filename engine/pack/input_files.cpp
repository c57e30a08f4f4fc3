/*
 * Turns one input path into the cheat files to pack. A path that is not a folder is taken as
 * given. A folder gives its .cht files, sorted by name and joined to the folder's path, each
 * flagged with whether the listing already showed it to be a regular file. Other files there that
 * look like cheat files (.cht.txt, or a .txt whose text opens with a section heading) are left out
 * with one warning each, in name order. Name endings are matched ignoring ASCII case.
 */
#include "engine/pack/input_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/io/files.h"
#include "engine/platform.h"

namespace tarn2lumora {
namespace {

// Enough of a text file's start to see a section heading after a
// byte-order mark and a few blank lines.
constexpr std::uint64_t kLookedAtBytes = 512;

// The file begins, after a UTF-8 byte-order mark and blank lines, with a
// line that is a section heading "[...]".
bool BeginsWithHeading(const std::string& path) {
  FileBytes start;
  // A file that cannot be read counts as having no heading, so it gets no warning.
  if (!ReadFileStart(path, kLookedAtBytes, &start).ok()) return false;
  std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Blank lines and spaces before the heading are skipped; text that is all blank, or whose first
  // mark is not '[', is no heading.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '[') return false;
  // The heading's line runs to the next line break, or to the end of what was read when there is
  // none. For "  [Cheats]\r\nx", first is 2 and end is 11, so "[Cheats]\r" is searched and its ']'
  // is found.
  const std::size_t end = text.find('\n', first);
  return text.substr(first, end == std::string_view::npos ? end : end - first)
             .find(']') != std::string_view::npos;
}

}  // namespace

bool EndsWithIgnoringCase(std::string_view name, std::string_view end) {
  if constexpr (kWindows) {
    // On Windows, trailing dots and blanks are dropped first, so "game.CHT. " matches ".cht"
    // there.
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
      name.remove_suffix(1);
    }
  }
  if (name.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), name.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char e, char c) {
                      // Only `name`'s letters A to Z are folded, so `end` must be given in lower
                      // case. For example "Game.CHT" matches ".cht".
                      return e == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
                    });
}

Status CheatFilesOf(const std::string& given, std::vector<InputFile>* files,
                    std::vector<std::string>* warnings) {
  // A drive-relative folder is made full first, so that the prefix built below names the same
  // place.
  const std::string input = ResolveDriveRelative(given);
  std::error_code ec;
  const std::filesystem::path path = ToFsPath(input);
  // A path whose kind cannot be told is also taken as a file, with listed_regular false, so it is
  // looked at before it is read.
  if (!std::filesystem::is_directory(path, ec)) {
    files->push_back({input, false});
    return Status::Ok();
  }
  // `input` is not empty here: an empty path is never a folder.
  const bool ends_in_separator =
      input.back() == '/' || input.back() == kPathSeparator;
  const std::string prefix =
      input + (ends_in_separator ? "" : std::string(1, kPathSeparator));
  std::vector<InputFile> names;
  std::vector<std::string> look_alikes;
  // Listing stops at the first error, which the check after the loop reports.
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = FromFsPath(it->path().filename());
    std::error_code type_ec;
    // Subfolders are skipped, even when their names end in .cht.
    if (it->is_directory(type_ec)) continue;
    if (EndsWithIgnoringCase(name, ".cht")) {
      // Where a listing tells the kind of each entry, a regular file needs
      // no look before it is read. Windows' listing here tells none.
      names.push_back({name, !kWindows && !it->is_symlink(type_ec) &&
                                 it->is_regular_file(type_ec)});
    } else if (EndsWithIgnoringCase(name, ".cht.txt") ||
               (EndsWithIgnoringCase(name, ".txt") && BeginsWithHeading(prefix + name))) {
      look_alikes.push_back(name);
    }
  }
  // A listing error fails the whole input, even when some names were already gathered.
  if (ec) {
    return Status::Error("cannot list the folder '" + input + "': " + ec.message());
  }
  // Sorted so that the warnings do not depend on the order the system lists the folder in.
  std::sort(look_alikes.begin(), look_alikes.end());
  for (const std::string& name : look_alikes) {
    warnings->push_back("'" + prefix + name +
                        "' looks like a cheat file but its name does not end "
                        "in .cht, so it was left out; to pack it, rename it "
                        "to end in .cht or give the file itself as an input");
  }
  // The look-alike warnings are given even when the folder then fails for holding no .cht file.
  if (names.empty()) {
    return Status::Error("the folder '" + input + "' holds no .cht file");
  }
  std::sort(names.begin(), names.end(), [](const InputFile& a, const InputFile& b) {
    return a.path < b.path;
  });
  // `path` held only the bare name, for sorting; it is joined to the folder here.
  for (InputFile& name : names) files->push_back({prefix + name.path, name.listed_regular});
  return Status::Ok();
}

}  // namespace tarn2lumora
