// The floor of a conversion run: only creating the same files with the same
// bytes in an empty folder, one openat, write and close a file relative to
// the folder's descriptor, as cheaply as the system allows. It first reads
// every file of SOURCE into memory, then times writing them into EMPTY and
// prints the seconds taken. With THREADS 2, two threads create the files,
// each the next one that neither has taken, in name order.
//
// Usage: floor SOURCE EMPTY [THREADS]   (1 or 2, default 1)
#include <fcntl.h>
#include <unistd.h>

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
  std::string name;
  std::string bytes;
};

bool WriteFile(int dir_fd, const File& file) {
  const int fd = openat(dir_fd, file.name.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = write(fd, file.bytes.data(), file.bytes.size()) ==
                       static_cast<ssize_t>(file.bytes.size());
  return close(fd) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc == 4 ? std::atoi(argv[3]) : 1;
  if ((argc != 3 && argc != 4) || threads < 1 || threads > 2) {
    std::fprintf(stderr, "usage: floor SOURCE EMPTY [THREADS]\n");
    return 2;
  }
  std::vector<File> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back({entry.path().filename().string(),
                     std::string(std::istreambuf_iterator<char>(in), {})});
  }
  std::sort(files.begin(), files.end(),
            [](const File& a, const File& b) { return a.name < b.name; });
  const int dir_fd = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    std::perror(argv[2]);
    return 1;
  }

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto create = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      if (!WriteFile(dir_fd, files[i])) {
        std::perror(files[i].name.c_str());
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
