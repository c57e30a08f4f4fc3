/*
 * Mounts a scratch file system for tests through FUSE at where/mount. It is either a FAT or exFAT
 * image file or a backing folder served by the odd-folder program. Mount first checks for root,
 * /dev/fuse and fusermount, and returns null with a reason when any check fails. The destructor
 * unmounts with retries and detaches any loop device Mount attached. Outside programs run through
 * RunProgram, and each failure is turned into a text reason.
 */
#include "tests/support/mounted_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <thread>

#include "tests/support/run_program.h"

namespace tarn2lumora::testing {
namespace {

namespace fs = std::filesystem;

// The first of `paths` that exists, or empty.
std::string Find(std::initializer_list<const char*> paths) {
  for (const char* path : paths) {
    // Checks X_OK, so a path that is present but not executable by this process is skipped.
    if (::access(path, X_OK) == 0) return path;
  }
  return "";
}

const std::string& Fusermount() {
  // Looked up once per process, on first use.
  static const std::string path =
      Find({"/usr/bin/fusermount3", "/bin/fusermount3", "/usr/bin/fusermount"});
  return path;
}

// Runs `program` and says why it failed, or returns "".
std::string Run(const std::string& program,
                const std::vector<std::string>& args) {
  // An empty path, which is what Find returns when nothing fits, fails without running anything.
  if (program.empty()) return "a program is missing";
  const ProgramRun run = RunProgram(program, args, fs::temp_directory_path());
  if (run.exit_code == 0) return "";
  // The reason holds the exit code, then stderr, then stdout.
  return program + " failed (" + std::to_string(run.exit_code) + "): " +
         run.err + run.out;
}

// An image of `kind`, made empty.
std::string MakeImage(FileSystem kind, const fs::path& image) {
  std::error_code ec;
  { std::FILE* f = std::fopen(image.c_str(), "wb"); if (f) std::fclose(f); }
  // 32u << 20 is 33,554,432 bytes (32 MiB), and the extended file reads as zeros.
  fs::resize_file(image, 32u << 20, ec);
  if (ec) return "cannot make the image: " + ec.message();
  // Any kind but FAT goes to mkfs.exfat.
  if (kind == FileSystem::kFat) {
    return Run(Find({"/usr/sbin/mkfs.vfat", "/sbin/mkfs.vfat"}),
               {image.string()});
  }
  return Run(Find({"/usr/sbin/mkfs.exfat", "/sbin/mkfs.exfat"}),
             {image.string()});
}

// Whether a file system is mounted at `mount`: its device differs from its
// parent's.
bool IsMountPoint(const fs::path& mount) {
  struct stat here, parent;
  // A stat failure on either path also gives false.
  return ::stat(mount.c_str(), &here) == 0 &&
         ::stat(mount.parent_path().c_str(), &parent) == 0 &&
         here.st_dev != parent.st_dev;
}

}  // namespace

// For example, kFat with {"-o", "ro"} gives "FAT -o ro".
std::string Describe(FileSystem kind, const std::vector<std::string>& options) {
  std::string text = kind == FileSystem::kFat     ? "FAT"
                     : kind == FileSystem::kExFat ? "exFAT"
                                                  : "odd folder";
  for (const std::string& option : options) text += " " + option;
  return text;
}

std::unique_ptr<MountedFolder> MountedFolder::Mount(
    FileSystem kind, const fs::path& where,
    const std::vector<std::string>& options, std::string* why_not) {
  // Checked in this order, and the first failing check sets the reason. why_not must not be null.
  if (::geteuid() != 0) {
    *why_not = "mounting a FUSE file system needs root";
    return nullptr;
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    *why_not = "/dev/fuse is missing";
    return nullptr;
  }
  if (Fusermount().empty()) {
    *why_not = "fusermount3 is missing (package fuse3)";
    return nullptr;
  }
  const fs::path mount = where / "mount";
  // This overload throws std::filesystem_error if the folders cannot be made.
  fs::create_directories(mount);
  std::string failed;
  std::string loop_device;
  if (kind == FileSystem::kOddFolder) {
    const fs::path backing = where / "backing";
    fs::create_directories(backing);
    std::vector<std::string> args = options;
    args.push_back(backing.string());
    args.push_back(mount.string());
    // The options come first, then the backing and mount folders.
    failed = Run(ODD_FOLDER_FS_PATH, args);
  } else {
    const fs::path image = where / "card.img";
    failed = MakeImage(kind, image);
    if (failed.empty() && kind == FileSystem::kFat) {
      failed = Run(Find({"/usr/bin/fusefat", "/bin/fusefat"}),
                   {"-o", "rw+", image.string(), mount.string()});
    } else if (failed.empty()) {
      // exfat-fuse run by root mounts block devices only: the image is
      // given one.
      const std::string losetup = Find({"/usr/sbin/losetup", "/sbin/losetup"});
      const ProgramRun attached =
          RunProgram(losetup, {"-f", "--show", image.string()},
                     fs::temp_directory_path());
      // losetup --show prints the device it attached, and its first line is kept.
      loop_device = attached.out.substr(0, attached.out.find('\n'));
      if (attached.exit_code != 0 || loop_device.empty()) {
        failed = "no loop device for the image: " + attached.err;
      } else {
        failed = Run(Find({"/usr/sbin/mount.exfat-fuse", "/sbin/mount.exfat-fuse"}),
                     {loop_device, mount.string()});
      }
    }
  }
  // A zero exit alone does not count as mounted. The device check has to agree.
  if (failed.empty() && !IsMountPoint(mount)) failed = "nothing was mounted";
  // The object is made even when mounting failed, and loop_device_ is set first, so that on the
  // early return its destructor unmounts and detaches whatever was set up.
  auto mounted = std::unique_ptr<MountedFolder>(new MountedFolder(mount));
  mounted->loop_device_ = loop_device;
  if (!failed.empty()) {
    *why_not = "cannot mount " + Describe(kind, options) + ": " + failed;
    return nullptr;  // and what was made is undone
  }
  return mounted;
}

MountedFolder::~MountedFolder() {
  // A program of a test may still hold the folder for a moment.
  for (int attempt = 0; attempt < 50 && IsMountPoint(mount_); ++attempt) {
    if (Run(Fusermount(), {"-u", mount_.string()}).empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // If still mounted, a lazy unmount (-z) detaches it now and finishes once it is no longer busy.
  if (IsMountPoint(mount_)) Run(Fusermount(), {"-u", "-z", mount_.string()});
  if (!loop_device_.empty()) {
    // fuseblk lets go of the device a moment after the unmount.
    const std::string losetup = Find({"/usr/sbin/losetup", "/sbin/losetup"});
    // Up to 50 detach tries 100 ms apart, stopping at the first success.
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (Run(losetup, {"-d", loop_device_}).empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

}  // namespace tarn2lumora::testing
