#include "tests/support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarn2lumora::testing {

ScopedTempDir::ScopedTempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << "tarn2lumora-test-" << std::hex << random();
    auto candidate = base / name.str();
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

namespace {

#ifdef _WIN32
// Removes `path` with all it holds through Win32 calls on the long form of
// the path, which the standard library's remove_all cannot take: a test's
// folders may nest deeper than 260 characters. A link is removed, never
// followed. Returns the first error; what is gone already is no error.
std::error_code RemoveTree(const std::wstring& path) {
  std::error_code first;
  const auto note = [&first] {
    const DWORD error = GetLastError();
    if (!first && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      first.assign(static_cast<int>(error), std::system_category());
    }
  };
  WIN32_FIND_DATAW found;
  const HANDLE listing = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &found,
                                          FindExSearchNameMatch, nullptr, 0);
  if (listing != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring entry = path + L"\\" + name;
      const DWORD attributes = found.dwFileAttributes;
      if (attributes & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesW(entry.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
      }
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!DeleteFileW(entry.c_str())) note();
      } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (!RemoveDirectoryW(entry.c_str())) note();
      } else if (const std::error_code error = RemoveTree(entry); error && !first) {
        first = error;
      }
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
  }
  if (!RemoveDirectoryW(path.c_str())) note();
  return first;
}
#else
std::error_code RemoveTree(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  return error;
}
#endif

}  // namespace

// On Windows a program that has ended holds the files it had open for a
// moment more (under wine, a few milliseconds after its end is seen), and
// the system refuses to remove them meanwhile: the removal is tried again
// for a while. A folder that stays is named on standard error: something
// still holds it, which a test should not leave.
ScopedTempDir::~ScopedTempDir() {
#ifdef _WIN32
  // The folder's path is a full one, made from the system's temporary folder.
  const std::wstring target = L"\\\\?\\" + std::filesystem::path(path_).make_preferred().wstring();
#else
  const std::filesystem::path& target = path_;
#endif
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::error_code error;
  while ((error = RemoveTree(target)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (error) {
    std::fprintf(stderr, "cannot remove the test folder %s: %s\n", path_.string().c_str(),
                 error.message().c_str());
  }
}

std::string ScopedTempDir::Join(const std::string& name) const {
  return (path_ / name).string();
}

void WriteFileBytes(const std::filesystem::path& path,
                    const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> ListDir(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarn2lumora::testing
