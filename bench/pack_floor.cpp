// The floor of a packing run: only reading the same cheat files. Lists the
// *.cht files of FOLDER, sorts their names as lumora2tarn does, then times
// reading each whole into memory (open, fstat, one read, close) and prints
// the seconds taken.
//
// Usage: pack_floor FOLDER
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pack_floor FOLDER\n");
    return 2;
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
  std::size_t total = 0;
  std::vector<char> buffer;
  for (const std::string& name : names) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
      std::perror(name.c_str());
      return 1;
    }
    buffer.resize(static_cast<std::size_t>(st.st_size));
    if (read(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size())) {
      std::perror(name.c_str());
      return 1;
    }
    close(fd);
    total += buffer.size();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f\n", seconds);
  std::fprintf(stderr, "read %zu files, %zu bytes\n", names.size(), total);
  return 0;
}
