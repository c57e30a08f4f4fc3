// The floor of a conversion run on Windows: only creating the same files
// with the same bytes in an empty folder, one CreateFileW, WriteFile and
// CloseHandle a file, as cheaply as the system allows. Like floor.cpp, it
// first reads every file of SOURCE into memory, then times writing them
// into EMPTY and prints the seconds taken. With THREADS 2, two threads
// create the files, each the next one that neither has taken, in name
// order.
//
// Usage: floor SOURCE EMPTY [THREADS]   (THREADS 1 or 2, default 1)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

struct File {
  std::wstring path;
  std::string bytes;
};

bool WriteWhole(const File& file) {
  const HANDLE handle = CreateFileW(file.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(handle, file.bytes.data(), static_cast<DWORD>(file.bytes.size()),
                            &written, nullptr) &&
                  written == file.bytes.size();
  return CloseHandle(handle) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc == 4 ? std::atoi(argv[3]) : 1;
  if (argc < 3 || argc > 4 || threads < 1 || threads > 2) {
    std::fprintf(stderr, "usage: floor SOURCE EMPTY [THREADS]\n");
    return 2;
  }
  const std::filesystem::path empty = argv[2];
  std::vector<File> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back({(empty / entry.path().filename()).wstring(),
                     std::string(std::istreambuf_iterator<char>(in), {})});
  }
  std::sort(files.begin(), files.end(),
            [](const File& a, const File& b) { return a.path < b.path; });

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto create = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      if (!WriteWhole(files[i])) {
        std::fprintf(stderr, "cannot write %ls: error %lu\n", files[i].path.c_str(),
                     GetLastError());
        failed = true;
        return;
      }
    }
  };
  const auto start = std::chrono::steady_clock::now();
  std::thread second;
  if (threads == 2) second = std::thread(create);
  create();
  if (second.joinable()) second.join();
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  if (failed) return 1;
  std::printf("%.6f\n", taken.count());
  return 0;
}
