/*
 * Reads tarncrypt's input whole through whole_file::FileReader and writes its output through
 * whole_file::ReplaceWholeFile, turning each failed step into one message that names the path. Run
 * calls OutputCanBeWritten before anything is read, so a bad output name fails before the input is
 * read. OutputCanBeWritten uses LastPart to refuse names that end in a separator, ".", ".." or
 * nothing, then EntryAt to refuse anything that is not a regular file, a link or an empty name.
 * ReadWholeFile opens and measures the file, sizes the vector to that measure, then reads it with
 * a growth check.
 */
#include "files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "whole_file/messages.h"
#include "whole_file/read.h"
#include "whole_file/replace_file.h"
#ifdef _WIN32
#include "whole_file/utf16_win32.h"
#endif

namespace tarncrypt {
namespace {

using whole_file::Quoted;

// Follows each temporary file's output name (whole_file/replace_file.h).
constexpr char kTempMark[] = ".tarncrypt-";

std::string CannotRead(const std::string& path, const std::string& cause) {
  return "cannot read " + Quoted(path) + ": " + cause;
}

// `size` is the measured size and appears only in the shrink and grow texts; ReadWholeFile passes
// 0 when Open fails, before any size is known. A file measured at 4096 bytes that ends after 1000
// gives "it shrank from 4096 to 1000 bytes while being read".
std::string ReadFailure(const std::string& path,
                        const whole_file::ReadResult& result,
                        std::uint64_t size) {
  using whole_file::ReadStep;
  switch (result.step) {
    case ReadStep::kFolder:
    case ReadStep::kNotRegular:
      return Quoted(path) + " is not a regular file";
    case ReadStep::kShrank:
      return CannotRead(path, "it shrank from " + std::to_string(size) +
                                  " to " + std::to_string(result.got) +
                                  " bytes while being read");
    case ReadStep::kGrew:
      return CannotRead(path, "it grew past its measured " +
                                  std::to_string(size) +
                                  " bytes while being read");
    // Every other step is a failed system call, told by the text of its errno value.
    default:
      return CannotRead(path, whole_file::ErrnoText(result.error));
  }
}

// Sizes `*data` to `size` bytes; false when this process cannot hold them.
bool Allocate(std::vector<std::uint8_t>* data, std::uint64_t size) {
  // Tested before the cast, so a 64-bit size that a smaller size_t cannot index fails here instead
  // of being cut short by the cast (on a 32-bit build, 2^32 + 5 would become 5).
  if (size > data->max_size()) return false;
  // resize reports failure by throwing; both kinds become false, so the caller gives its own
  // message.
  try {
    data->resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// The last part of `path`, after its last separator (and, on Windows, after
// a drive's colon).
std::string_view LastPart(std::string_view path) {
  // Scans back from the end and stops at the first separator, so "a/b/" gives an empty part and
  // "a/.." gives "..". On Windows a drive's colon also stops it: "C:x" gives "x", and "C:" gives
  // an empty part.
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) {
#ifdef _WIN32
    if (path[start - 1] == ':') break;
#endif
    --start;
  }
  return path.substr(start);
}

// What stands at `path`, not following a link there.
enum class Entry { kNothing, kFileOrLink, kFolder, kOther };

Entry EntryAt(const std::string& path) {
#ifdef _WIN32
  // A device ("NUL", "COM1", "\\.\pipe\x") is no file on a disk: asked
  // for no access, a handle tells the kind without reading or connecting.
  const std::wstring wide = whole_file::Win32Path(path, 0);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return Entry::kFolder;
  }
  const HANDLE handle = CreateFileW(
      wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // Attributes without an openable handle still count as a file or a link; with neither, nothing
  // stands there.
  if (handle == INVALID_HANDLE_VALUE) {
    return attributes == INVALID_FILE_ATTRIBUTES ? Entry::kNothing
                                                 : Entry::kFileOrLink;
  }
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_DISK ? Entry::kFileOrLink : Entry::kOther;
#else
  struct stat info {};
  // Any lstat failure, not only a missing name, gives kNothing, and the output is then accepted
  // here. Because lstat does not follow a link, a link to a folder counts as a link.
  if (::lstat(path.c_str(), &info) != 0) return Entry::kNothing;
  if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) return Entry::kFileOrLink;
  return S_ISDIR(info.st_mode) ? Entry::kFolder : Entry::kOther;
#endif
}

}  // namespace

bool OutputCanBeWritten(const std::string& path, std::string* error) {
  const std::string_view last = LastPart(path);
  // For example, "out/" ends in a separator and so has an empty last part.
  if (last.empty() || last == "." || last == "..") {
    *error = Quoted(path) + " names no file";
    return false;
  }
  switch (EntryAt(path)) {
    case Entry::kNothing:
    case Entry::kFileOrLink:
      return true;
    case Entry::kFolder:
      *error = "cannot write " + Quoted(path) + ": it is a folder";
      return false;
    case Entry::kOther:
      *error = "cannot write " + Quoted(path) +
               ": it is not a regular file (a device, a named pipe or a "
               "socket), and is not replaced by one";
      return false;
  }
  // Reached only for a value outside the four enumerators, each of which returns above.
  return true;
}

// Open follows a link (no_follow is false) and measures the file. The buffer is sized to that
// measure, and ReadAll fills it with check_growth, so a file that changes size fails as kShrank or
// kGrew and the message shows the measured size.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* data,
                   std::string* error) {
  whole_file::FileReader reader;
  whole_file::ReadResult result = reader.Open(path, /*no_follow=*/false);
  if (!result.ok()) {
    *error = ReadFailure(path, result, 0);
    return false;
  }
  if (!Allocate(data, reader.size())) {
    *error = "cannot hold " + Quoted(path) + " in memory (" +
             std::to_string(reader.size()) + " bytes)";
    return false;
  }
  result = reader.ReadAll(data->data(), /*check_growth=*/true);
  if (!result.ok()) {
    *error = ReadFailure(path, result, reader.size());
    return false;
  }
  return true;
}

bool WriteWholeFile(const std::string& path,
                    std::span<const std::uint8_t> bytes, std::string* error) {
  // ReplaceWholeFile gives 0 on success, or else an errno value, which strerror turns into the
  // cause.
  const int failed =
      whole_file::ReplaceWholeFile(path, bytes.data(), bytes.size(), kTempMark);
  if (failed != 0) {
    *error = "cannot write " + Quoted(path) + ": " + std::strerror(failed);
  }
  return failed == 0;
}

}  // namespace tarncrypt
