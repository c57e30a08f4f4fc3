// Folders on file systems of their own, mounted by a test through FUSE: the
// project's odd_folder_fs over a backing folder, or a FAT or exFAT image as
// on an emulator handheld's SD card. Mounting needs root and /dev/fuse;
// where either is missing, Mount says why and the test skips.
#ifndef TARN2LUMORA_TESTS_SUPPORT_MOUNTED_FOLDER_H_
#define TARN2LUMORA_TESTS_SUPPORT_MOUNTED_FOLDER_H_

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarn2lumora::testing {

enum class FileSystem {
  kOddFolder,  // odd_folder_fs with the given options
  kFat,        // a 32 MiB FAT image through fusefat
  kExFat,      // a 32 MiB exFAT image through exfat-fuse, on a loop device
};

class MountedFolder {
 public:
  // Mounts a file system of `kind` at `where`/mount, its backing folder or
  // image beside it. On failure returns null and sets *why_not.
  static std::unique_ptr<MountedFolder> Mount(
      FileSystem kind, const std::filesystem::path& where,
      const std::vector<std::string>& options, std::string* why_not);
  // Unmounts it.
  ~MountedFolder();
  MountedFolder(const MountedFolder&) = delete;
  MountedFolder& operator=(const MountedFolder&) = delete;

  const std::filesystem::path& path() const { return mount_; }

 private:
  explicit MountedFolder(std::filesystem::path mount)
      : mount_(std::move(mount)) {}

  std::filesystem::path mount_;
  std::string loop_device_;  // the exFAT image's, detached after unmounting
};

// The name of a FileSystem and its options, for test names and messages.
std::string Describe(FileSystem kind, const std::vector<std::string>& options);

}  // namespace tarn2lumora::testing

#endif  // TARN2LUMORA_TESTS_SUPPORT_MOUNTED_FOLDER_H_
