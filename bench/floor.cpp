// The floor of a conversion run: only creating the same files with the same
// bytes in an empty folder, one openat, write and close a file relative to
// the folder's descriptor, as cheaply as the system allows; timed as
// floor_main.h tells.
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

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/floor_main.h"

namespace {

using File = floor_bench::File;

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
  Way way = Way::kNamed;
  int dir_fd = -1;
  const floor_bench::Floor floor{
      "unnamed|replace|rerun",
      [&way](const std::string& name) {
        way = name == "unnamed" ? Way::kUnnamed
              : name == "replace" ? Way::kReplace
              : name == "rerun"   ? Way::kRerun
                                  : Way::kNamed;
        return name.empty() || way != Way::kNamed;
      },
      [&dir_fd](const std::filesystem::path& empty) {
        dir_fd = open(empty.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd < 0) std::perror(empty.c_str());
        return dir_fd >= 0;
      },
      [&way, &dir_fd](const floor_bench::File& file, int thread, std::size_t count) {
        return way == Way::kReplace || way == Way::kRerun
                   ? WriteAside(dir_fd, file, thread, count, way)
                   : WriteFile(dir_fd, file, way == Way::kUnnamed);
      },
      [](const floor_bench::File& file) { std::perror(file.name.c_str()); },
  };
  return floor_bench::Main(argc, argv, floor);
}
