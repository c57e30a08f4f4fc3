#include <windows.h>

#include <algorithm>

#include "whole_file/read.h"
#include "whole_file/utf16_win32.h"

namespace whole_file {
namespace {

// Room for an 8.3 file name: a path near the old limit is given the long
// form, as a folder's would be (CreateDirectory's limit).
constexpr std::size_t kNameRoom = 12;

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

ReadResult Failed(ReadStep step, SystemError error = 0) {
  return ReadResult{step, error, 0};
}

}  // namespace

FileReader::~FileReader() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

ReadResult FileReader::Open(const std::string& path, bool no_follow) {
  const std::wstring wide = Win32Path(path, kNameRoom);
  // Looked at before opening: a folder, a link (when not followed) or a
  // device is refused without being opened.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A device (NUL, CON) has no attributes to show: the open tells more.
    const DWORD error = GetLastError();
    if (IsMissing(error)) return Failed(ReadStep::kMissing, error);
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return Failed(ReadStep::kFolder);
  } else if (no_follow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return Failed(ReadStep::kNotRegular);
  }

  const HANDLE file = CreateFileW(
      wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING,
      FILE_FLAG_SEQUENTIAL_SCAN | (no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(ReadStep::kOpen, GetLastError());
  // The entry may have been swapped between the look and the open.
  BY_HANDLE_FILE_INFORMATION info;
  ReadResult result;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    result = Failed(ReadStep::kNotRegular);
  } else if (!GetFileInformationByHandle(file, &info)) {
    result = Failed(ReadStep::kMeasure, GetLastError());
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    result = Failed(ReadStep::kFolder);
  }
  if (!result.ok()) {
    CloseHandle(file);
    return result;
  }
  file_ = file;
  size_ = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  return result;
}

ReadResult FileReader::OpenListed(const std::string& path) {
  return Open(path, /*no_follow=*/false);
}

ReadResult FileReader::ReadAll(std::uint8_t* data, bool check_growth) {
  std::uint64_t got = 0;
  while (got < size_) {
    // ReadFile counts in 32 bits.
    const DWORD chunk = static_cast<DWORD>(std::min<std::uint64_t>(size_ - got, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(file_, data + got, chunk, &n, nullptr)) {
      return Failed(ReadStep::kRead, GetLastError());
    }
    if (n == 0) return ReadResult{ReadStep::kShrank, 0, got};
    got += n;
  }
  if (!check_growth) return ReadResult{};
  std::uint8_t extra;
  DWORD n = 0;
  if (!ReadFile(file_, &extra, 1, &n, nullptr)) return Failed(ReadStep::kRead, GetLastError());
  if (n > 0) return Failed(ReadStep::kGrew);
  return ReadResult{};
}

}  // namespace whole_file
