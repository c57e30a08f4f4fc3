// Scoped temporary folders and small file helpers for tests on real files.
#ifndef TARN2LUMORA_TESTS_SUPPORT_TEMP_DIR_H_
#define TARN2LUMORA_TESTS_SUPPORT_TEMP_DIR_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarn2lumora::testing {

// A fresh, empty folder under the system's temporary folder, removed with
// everything in it when the object goes away.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / name, as a string.
  std::string Join(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// Makes `dir` the current directory until the object goes away.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentDir() {
    std::error_code ec;  // the saved folder may be gone; nothing to do then
    std::filesystem::current_path(saved_, ec);
  }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path saved_;
};

void WriteFileBytes(const std::filesystem::path& path,
                    const std::vector<std::uint8_t>& bytes);
std::string ReadFileText(const std::filesystem::path& path);
// `text` in single quotes, as the programs' messages quote names. (Built by
// appending: GCC 12 warns falsely about "'" + text.)
inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  return quoted;
}

// The names of the entries in `dir`, sorted.
std::vector<std::string> ListDir(const std::filesystem::path& dir);

}  // namespace tarn2lumora::testing

#endif  // TARN2LUMORA_TESTS_SUPPORT_TEMP_DIR_H_
