// The floor of a conversion run: only creating the same files with the same
// bytes in an empty folder, one openat, write and close a file relative to
// the folder's descriptor, as cheaply as the system allows. It first reads
// every file of SOURCE into memory, then times writing them into EMPTY and
// prints the seconds taken. With THREADS 2, two threads create the files,
// each the next one that neither has taken, in name order.
//
// With "unnamed", each file is written unnamed and then linked into place
// (O_TMPFILE, write, linkat by its descriptor or else through
// /proc/self/fd, close), as the converter does so that no file is ever
// seen partly written: what whole files cost over the floor.
//
// With "replace", EMPTY is no empty folder but one that holds earlier files
// of the same names: each new file is written under a temporary name
// (openat, write, close), the earlier one linked to a second temporary name
// and renamed to NAME.bak, then the new one renamed into place; six calls,
// what keeping the earlier file as .bak costs at the least. With "rerun",
// the folder holds them too, and each new file goes beside them as
// NAME.bak: a look that the name is taken (fstatat), then the file written
// under a temporary name and renamed to NAME.bak; five calls.
//
// Usage: floor SOURCE EMPTY [THREADS [unnamed|replace|rerun]]
//        (THREADS 1 or 2, default 1)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

enum class Way { kNamed, kUnnamed, kReplace, kRerun };

// The temporary names of one thread: its number and a count.
std::string TempName(int thread, std::size_t count) {
  return ".floor-" + std::to_string(thread) + "-" + std::to_string(count) + ".tmp";
}

bool WriteAside(int dir_fd, const File& file, int thread, std::size_t count, Way way) {
  const std::string temp = TempName(thread, 2 * count);
  const std::string bak = file.name + ".bak";
  if (way == Way::kRerun) {
    struct stat info;
    if (fstatat(dir_fd, file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  }
  const int fd = openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = write(fd, file.bytes.data(), file.bytes.size()) ==
                       static_cast<ssize_t>(file.bytes.size());
  if (close(fd) != 0 || !written) return false;
  if (way == Way::kRerun) return renameat(dir_fd, temp.c_str(), dir_fd, bak.c_str()) == 0;
  const std::string second = TempName(thread, 2 * count + 1);
  return linkat(dir_fd, file.name.c_str(), dir_fd, second.c_str(), 0) == 0 &&
         renameat(dir_fd, second.c_str(), dir_fd, bak.c_str()) == 0 &&
         renameat(dir_fd, temp.c_str(), dir_fd, file.name.c_str()) == 0;
}

bool WriteFile(int dir_fd, const File& file, bool unnamed) {
  const int fd = unnamed ? openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                         : openat(dir_fd, file.name.c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool written = write(fd, file.bytes.data(), file.bytes.size()) ==
                 static_cast<ssize_t>(file.bytes.size());
  if (written && unnamed) {
    written = linkat(fd, "", dir_fd, file.name.c_str(), AT_EMPTY_PATH) == 0;
    if (!written && errno == ENOENT) {
      char path[64];
      std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
      written = linkat(AT_FDCWD, path, dir_fd, file.name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
  }
  return close(fd) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc >= 4 ? std::atoi(argv[3]) : 1;
  const std::string mode = argc == 5 ? argv[4] : "";
  const Way way = mode == "unnamed"   ? Way::kUnnamed
                  : mode == "replace" ? Way::kReplace
                  : mode == "rerun"   ? Way::kRerun
                                      : Way::kNamed;
  if (argc < 3 || argc > 5 || threads < 1 || threads > 2 ||
      (argc == 5 && way == Way::kNamed)) {
    std::fprintf(stderr, "usage: floor SOURCE EMPTY [THREADS [unnamed|replace|rerun]]\n");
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
  auto create = [&](int thread) {
    std::size_t count = 0;
    for (std::size_t i; (i = next.fetch_add(1)) < files.size(); ++count) {
      const bool done = way == Way::kReplace || way == Way::kRerun
                            ? WriteAside(dir_fd, files[i], thread, count, way)
                            : WriteFile(dir_fd, files[i], way == Way::kUnnamed);
      if (!done) {
        std::perror(files[i].name.c_str());
        failed = true;
        return;
      }
    }
  };
  const auto start = std::chrono::steady_clock::now();
  std::thread second;
  if (threads == 2) second = std::thread(create, 1);
  create(0);
  if (second.joinable()) second.join();
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  if (failed) return 1;
  std::printf("%.6f\n", taken.count());
  return 0;
}
