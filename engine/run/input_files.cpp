#include "engine/run/input_files.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "engine/io/files.h"
#include "tarn2lumora/platform.h"

namespace tarn2lumora {
namespace {

// Enough of a text file's start to see a section heading after a
// byte-order mark and a few blank lines.
constexpr std::uint64_t kLookedAtBytes = 512;

// The file begins, after a UTF-8 byte-order mark and blank lines, with a
// line that is a section heading "[...]".
bool BeginsWithHeading(const std::string& path) {
  FileBytes start;
  if (!ReadFileStart(path, kLookedAtBytes, &start).ok()) return false;
  std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '[') return false;
  const std::size_t end = text.find('\n', first);
  return text.substr(first, end == std::string_view::npos ? end : end - first)
             .find(']') != std::string_view::npos;
}

}  // namespace

bool EndsWithIgnoringCase(std::string_view name, std::string_view end) {
  if constexpr (kWindows) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
      name.remove_suffix(1);
    }
  }
  if (name.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), name.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char e, char c) {
                      return e == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
                    });
}

Status CheatFilesOf(const std::string& given, std::vector<InputFile>* files,
                    std::vector<std::string>* warnings,
                    const std::function<void(const InputFile& file)>& found) {
  const std::string input = ResolveDriveRelative(given);
  std::error_code ec;
  if (!std::filesystem::is_directory(ToFsPath(input), ec)) {
    files->push_back({input, false});
    return Status::Ok();
  }
  const bool ends_in_separator =
      input.back() == '/' || input.back() == kPathSeparator;
  const std::string prefix =
      input + (ends_in_separator ? "" : std::string(1, kPathSeparator));
  std::vector<InputFile> listed;
  std::vector<std::string> look_alikes;
  const auto take = [&](FolderEntry&& entry) {
    using Kind = FolderEntry::Kind;
    if (entry.kind == Kind::kFolder) return;
    // A link to a folder is passed over as a folder is.
    std::error_code type_ec;
    if ((entry.kind == Kind::kLink || entry.kind == Kind::kUnknown) &&
        std::filesystem::is_directory(ToFsPath(prefix + entry.name), type_ec)) {
      return;
    }
    if (EndsWithIgnoringCase(entry.name, ".cht")) {
      // A regular file needs no look before it is read.
      listed.push_back({prefix + entry.name, entry.kind == Kind::kRegular});
      if (found) found(listed.back());
    } else if (EndsWithIgnoringCase(entry.name, ".cht.txt") ||
               (EndsWithIgnoringCase(entry.name, ".txt") &&
                BeginsWithHeading(prefix + entry.name))) {
      look_alikes.push_back(std::move(entry.name));
    }
  };
  if (Status s = ListFolder(input, take); !s.ok()) return s;
  std::sort(look_alikes.begin(), look_alikes.end());
  for (const std::string& name : look_alikes) {
    warnings->push_back("'" + prefix + name +
                        "' looks like a cheat file but its name does not end "
                        "in .cht, so it was left out; to pack it, rename it "
                        "to end in .cht or give the file itself as an input");
  }
  if (listed.empty()) {
    return Status::Error("the folder '" + input + "' holds no .cht file");
  }
  // In byte order of their names, which share the prefix.
  std::sort(listed.begin(), listed.end(), [](const InputFile& a, const InputFile& b) {
    return a.path < b.path;
  });
  if (files->empty()) {
    files->swap(listed);
  } else {
    files->insert(files->end(), std::make_move_iterator(listed.begin()),
                  std::make_move_iterator(listed.end()));
  }
  return Status::Ok();
}

}  // namespace tarn2lumora
