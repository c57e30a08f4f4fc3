// A FUSE file system for tests that shows a backing folder with the
// habits of the file systems cheat folders live on, each switched on by an
// option:
//
//   odd_folder_fs [--fold-case] [--no-links] [--no-rename-flags]
//                 [--full-at-close] [--slow-writes] [--read-only]
//                 BACKING MOUNTPOINT
//
//   --fold-case        names that differ only in ASCII letter case name one
//                      entry, as on FAT, exFAT, SMB or ext4 with casefold
//   --no-links         hard links are refused (EPERM), as on FAT and exFAT
//   --no-rename-flags  a rename with flags (RENAME_NOREPLACE) is refused
//                      (EINVAL)
//   --full-at-close    a file written through the mount is emptied and its
//                      close fails with ENOSPC, as a network share whose
//                      server finds its disk full reports at close
//   --slow-writes      every write waits 20 ms, so that a run is long
//                      enough to be interrupted
//   --read-only        mounted read-only, as a CD or a share that may only
//                      be read: nothing can be made, even by root
//
// Like every FUSE file system it has no unnamed files (O_TMPFILE). It runs
// in the background once mounted; `fusermount3 -u MOUNTPOINT` ends it.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
  std::string backing;
  bool fold_case = false;
  bool no_links = false;
  bool no_rename_flags = false;
  bool full_at_close = false;
  bool slow_writes = false;
} options;

// The open files that have been written to, by handle.
std::mutex written_mutex;
std::set<std::uint64_t> written;

// The backing path of `path` (which starts with "/"). With --fold-case,
// each part that does not exist as spelt is matched against the entries
// of its folder in any ASCII case; a last part that matches nothing keeps
// its spelling, so that it can be created.
std::string Backing(const char* path) {
  std::string result = options.backing;
  if (!options.fold_case) return result + path;
  std::string rest = path;
  std::size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && rest[at] == '/') ++at;
    if (at >= rest.size()) break;
    const std::size_t end = std::min(rest.find('/', at), rest.size());
    std::string part = rest.substr(at, end - at);
    struct stat info;
    if (::lstat((result + "/" + part).c_str(), &info) != 0) {
      if (DIR* dir = ::opendir(result.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
          if (::strcasecmp(entry->d_name, part.c_str()) == 0) {
            part = entry->d_name;
            break;
          }
        }
        ::closedir(dir);
      }
    }
    result += "/" + part;
    at = end;
  }
  return result;
}

int Errno(int result) { return result < 0 ? -errno : result; }

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
  return Errno(::lstat(Backing(path).c_str(), info));
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t,
            fuse_file_info*, fuse_readdir_flags) {
  DIR* dir = ::opendir(Backing(path).c_str());
  if (dir == nullptr) return -errno;
  while (const dirent* entry = ::readdir(dir)) {
    fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  ::closedir(dir);
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  const int fd = ::open(Backing(path).c_str(), file->flags & ~O_NOFOLLOW);
  if (fd < 0) return -errno;
  file->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* file) {
  const int fd = ::open(Backing(path).c_str(), file->flags | O_CREAT, mode);
  if (fd < 0) return -errno;
  file->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset,
         fuse_file_info* file) {
  return Errno(static_cast<int>(
      ::pread(static_cast<int>(file->fh), buffer, size, offset)));
}

int Write(const char*, const char* buffer, size_t size, off_t offset,
          fuse_file_info* file) {
  if (options.slow_writes) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  {
    std::lock_guard lock(written_mutex);
    written.insert(file->fh);
  }
  return Errno(static_cast<int>(
      ::pwrite(static_cast<int>(file->fh), buffer, size, offset)));
}

// Called at each close of a descriptor: where a network share reports what
// went wrong with the data it could not store.
int Flush(const char*, fuse_file_info* file) {
  bool was_written;
  {
    std::lock_guard lock(written_mutex);
    was_written = written.erase(file->fh) != 0;
  }
  if (options.full_at_close && was_written) {
    if (::ftruncate(static_cast<int>(file->fh), 0) != 0) return -errno;
    return -ENOSPC;
  }
  return 0;
}

int Release(const char*, fuse_file_info* file) {
  {
    std::lock_guard lock(written_mutex);
    written.erase(file->fh);
  }
  ::close(static_cast<int>(file->fh));
  return 0;
}

int Truncate(const char* path, off_t size, fuse_file_info*) {
  return Errno(::truncate(Backing(path).c_str(), size));
}

int Unlink(const char* path) { return Errno(::unlink(Backing(path).c_str())); }
int MakeDir(const char* path, mode_t mode) {
  return Errno(::mkdir(Backing(path).c_str(), mode));
}
int RemoveDir(const char* path) { return Errno(::rmdir(Backing(path).c_str())); }
int Symlink(const char* target, const char* path) {
  return Errno(::symlink(target, Backing(path).c_str()));
}
int ReadLink(const char* path, char* buffer, size_t size) {
  const ssize_t n = ::readlink(Backing(path).c_str(), buffer, size - 1);
  if (n < 0) return -errno;
  buffer[n] = '\0';
  return 0;
}
int MakeNode(const char* path, mode_t mode, dev_t device) {
  return Errno(::mknod(Backing(path).c_str(), mode, device));
}
int Chmod(const char* path, mode_t mode, fuse_file_info*) {
  return Errno(::chmod(Backing(path).c_str(), mode));
}
int Utimens(const char* path, const timespec times[2], fuse_file_info*) {
  return Errno(::utimensat(AT_FDCWD, Backing(path).c_str(), times,
                           AT_SYMLINK_NOFOLLOW));
}

int Link(const char* from, const char* to) {
  if (options.no_links) return -EPERM;
  return Errno(::link(Backing(from).c_str(), Backing(to).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags) {
  if (flags != 0 && options.no_rename_flags) return -EINVAL;
  const std::string target = Backing(to);
  if (flags == RENAME_NOREPLACE) {
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0) return -EEXIST;
  } else if (flags != 0) {
    return -EINVAL;
  }
  return Errno(::rename(Backing(from).c_str(), target.c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> fuse_args = {argv[0]};
  std::vector<std::string> places;
  bool read_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--fold-case") {
      options.fold_case = true;
    } else if (arg == "--no-links") {
      options.no_links = true;
    } else if (arg == "--no-rename-flags") {
      options.no_rename_flags = true;
    } else if (arg == "--full-at-close") {
      options.full_at_close = true;
    } else if (arg == "--slow-writes") {
      options.slow_writes = true;
    } else if (arg == "--read-only") {
      read_only = true;
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "odd_folder_fs: unknown option %s\n", argv[i]);
      return 2;
    } else {
      places.push_back(arg);
    }
  }
  if (places.size() != 2) {
    std::fprintf(stderr, "usage: odd_folder_fs [OPTIONS] BACKING MOUNTPOINT\n");
    return 2;
  }
  char* backing = ::realpath(places[0].c_str(), nullptr);
  if (backing == nullptr) {
    std::perror("odd_folder_fs: backing folder");
    return 1;
  }
  options.backing = backing;
  std::free(backing);

  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.open = Open;
  operations.create = Create;
  operations.read = Read;
  operations.write = Write;
  operations.flush = Flush;
  operations.release = Release;
  operations.truncate = Truncate;
  operations.unlink = Unlink;
  operations.mkdir = MakeDir;
  operations.rmdir = RemoveDir;
  operations.symlink = Symlink;
  operations.readlink = ReadLink;
  operations.mknod = MakeNode;
  operations.chmod = Chmod;
  operations.utimens = Utimens;
  operations.link = Link;
  operations.rename = Rename;

  // No caching of names, so that each look-up asks us (and folds case);
  // several threads, so that a run's two writers are served at once.
  static char no_cache[] = "-oattr_timeout=0,entry_timeout=0,negative_timeout=0";
  fuse_args.push_back(no_cache);
  static char read_only_option[] = "-oro";
  if (read_only) fuse_args.push_back(read_only_option);
  fuse_args.push_back(places[1].data());
  return fuse_main(static_cast<int>(fuse_args.size()), fuse_args.data(),
                   &operations, nullptr);
}
