// The floor of a conversion run on Windows: only creating the same files
// with the same bytes in an empty folder, one CreateFileW, WriteFile and
// CloseHandle a file, as cheaply as the system allows; timed as
// floor_main.h tells.
//
// With "renamed", each file is written under a temporary name and then
// renamed into place through its handle (FileRenameInfo, never replacing),
// the least that makes a file appear whole on Windows, which has no
// unnamed files: what whole files cost over the floor.
//
// With "pending", each file is made at its own name with its deletion
// pending until it is whole (a second handle marks it and, once the writer
// is closed, clears the mark): no rename, but a process ended between the
// create and the mark leaves an empty file at the name, so the converter
// does not work this way. It shows what the rename costs.
//
// With "replace", EMPTY is no empty folder but one that holds earlier files
// of the same names: each new file is written under a temporary name, the
// earlier one given a second name by a hard link and moved over NAME.bak,
// then the new one renamed into place through its handle, replacing: what
// keeping the earlier file as .bak costs at the least.
//
// Usage: floor SOURCE EMPTY [THREADS [renamed|pending|replace]]
//        (THREADS 1 or 2, default 1)
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/floor_main.h"

namespace {

using File = floor_bench::File;

bool RenameInPlace(HANDLE handle, const std::wstring& path, bool replace = false) {
  const std::size_t size = sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(size, 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace;
  rename->FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
  std::copy(path.begin(), path.end(), rename->FileName);
  return SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(size));
}

bool SetDeletePending(HANDLE handle, bool pending) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = pending;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition);
}

bool WriteAtNamePending(const File& file) {
  const HANDLE writer = CreateFileW(file.target.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (writer == INVALID_HANDLE_VALUE) return false;
  const HANDLE marker =
      ReOpenFile(writer, DELETE | SYNCHRONIZE, FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  bool ok = marker != INVALID_HANDLE_VALUE && SetDeletePending(marker, true);
  DWORD written = 0;
  ok = ok &&
       WriteFile(writer, file.bytes.data(), static_cast<DWORD>(file.bytes.size()), &written,
                 nullptr) &&
       written == file.bytes.size();
  ok = CloseHandle(writer) && ok;
  if (marker == INVALID_HANDLE_VALUE) return false;
  ok = ok && SetDeletePending(marker, false);
  return CloseHandle(marker) && ok;
}

enum class Way { kPlain, kRenamed, kPending, kReplace };

bool WriteKeepingBak(const File& file) {
  const std::wstring temp = file.target.wstring() + L".tmp";
  const std::wstring second = file.target.wstring() + L".old.tmp";
  const HANDLE handle = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(handle, file.bytes.data(), static_cast<DWORD>(file.bytes.size()), &written,
                      nullptr) &&
            written == file.bytes.size();
  ok = ok && CreateHardLinkW(second.c_str(), file.target.c_str(), nullptr) &&
       MoveFileExW(second.c_str(), (file.target.wstring() + L".bak").c_str(), MOVEFILE_REPLACE_EXISTING) &&
       RenameInPlace(handle, file.target.wstring(), /*replace=*/true);
  return CloseHandle(handle) && ok;
}

bool WriteOne(const File& file, Way way) {
  if (way == Way::kPending) return WriteAtNamePending(file);
  if (way == Way::kReplace) return WriteKeepingBak(file);
  const bool renamed = way == Way::kRenamed;
  const std::wstring temp = renamed ? file.target.wstring() + L".tmp" : file.target.wstring();
  const HANDLE handle =
      CreateFileW(temp.c_str(), GENERIC_WRITE | (renamed ? DELETE : 0), 0, nullptr, CREATE_NEW,
                  renamed ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(handle, file.bytes.data(), static_cast<DWORD>(file.bytes.size()), &written,
                      nullptr) &&
            written == file.bytes.size();
  if (ok && renamed) ok = RenameInPlace(handle, file.target.wstring());
  return CloseHandle(handle) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  Way way = Way::kPlain;
  const floor_bench::Floor floor{
      "renamed|pending|replace",
      [&way](const std::string& name) {
        way = name == "renamed"   ? Way::kRenamed
              : name == "pending" ? Way::kPending
              : name == "replace" ? Way::kReplace
                                  : Way::kPlain;
        return name.empty() || way != Way::kPlain;
      },
      [](const std::filesystem::path&) { return true; },
      [&way](const floor_bench::File& file, int, std::size_t) { return WriteOne(file, way); },
      [](const floor_bench::File& file) {
        std::fprintf(stderr, "cannot write %ls: error %lu\n", file.target.c_str(),
                     GetLastError());
      },
  };
  return floor_bench::Main(argc, argv, floor);
}
