// The floor of a packing run: reading the same cheat files on two threads
// and writing the same database bytes once. Lists the *.cht files of
// FOLDER, sorts their names as lumora2tarn does, then times reading each
// whole into memory (open, fstat, one read, close), two threads each taking
// the next file, and, given DATABASE and OUT, writing DATABASE's bytes (read
// in one read before the clock starts) to a new file OUT; prints the
// seconds taken. bench/pack.sh times the whole process, as it times
// lumora2tarn's.
//
// Usage: pack_floor FOLDER [DATABASE OUT]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

bool ReadFiles(const std::vector<std::string>& names, std::atomic<std::size_t>* next,
               std::atomic<std::size_t>* total) {
  std::vector<char> buffer;
  for (;;) {
    const std::size_t i = next->fetch_add(1);
    if (i >= names.size()) return true;
    const int fd = open(names[i].c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
      std::perror(names[i].c_str());
      return false;
    }
    buffer.resize(static_cast<std::size_t>(st.st_size));
    if (read(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size())) {
      std::perror(names[i].c_str());
      return false;
    }
    close(fd);
    total->fetch_add(buffer.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: pack_floor FOLDER [DATABASE OUT]\n");
    return 2;
  }
  std::vector<char> database;
  if (argc == 4) {
    std::ifstream in(argv[2], std::ios::binary);
    database.resize(static_cast<std::size_t>(std::filesystem::file_size(argv[2])));
    in.read(database.data(), static_cast<std::streamsize>(database.size()));
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cht") == 0) {
      names.push_back(entry.path().string());
    }
  }
  std::sort(names.begin(), names.end());
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> total{0};
  bool second_ok = true;
  std::thread second([&] { second_ok = ReadFiles(names, &next, &total); });
  const bool first_ok = ReadFiles(names, &next, &total);
  second.join();
  if (!first_ok || !second_ok) return 1;
  if (argc == 4) {
    const int fd = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, database.data(), database.size()) !=
                      static_cast<ssize_t>(database.size()) ||
        close(fd) != 0) {
      std::perror(argv[3]);
      return 1;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f\n", seconds);
  std::fprintf(stderr, "read %zu files, %zu bytes; wrote %zu bytes\n", names.size(),
               total.load(), database.size());
  return 0;
}
