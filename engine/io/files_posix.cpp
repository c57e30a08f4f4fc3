/*
 * Gives the POSIX forms of the file helpers that files.h declares: a file's identity from lstat, a
 * folder's listing through opendir and readdir with kinds from d_type, checks for executable files
 * and writable folders through stat and access, the note of a temporary file through
 * whole_file::TempRecord, and the temporary folder from TMPDIR.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/io/files.h"
#include "engine/io/os_error.h"
#include "whole_file/temp_record_posix.h"

namespace tarn2lumora {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info;
  // lstat gives a link's own identity, not its target's.
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  // Widened before the multiply so a 32-bit time_t cannot overflow; 1 s and 500000000 ns give
  // 1500000000.
  identity.modified_ns =
      std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  identity.changed_ns =
      std::int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
  identity.size = static_cast<std::uint64_t>(info.st_size);
  return identity;
}

Status ListFolder(const std::string& folder,
                  const std::function<void(FolderEntry&& entry)>& take) {
  // Closed however `take` ends.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
  if (listing == nullptr) return OsError("cannot list the folder", folder, errno);
  for (;;) {
    // readdir returns null both at the end and on an error, so errno is reset each time and only a
    // non-zero errno afterwards means an error.
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    using Kind = FolderEntry::Kind;
    Kind kind = Kind::kUnknown;
#ifdef DT_UNKNOWN
    // Where dirent has no d_type the kind stays kUnknown, as it does for DT_UNKNOWN, leaving the
    // caller to look at the entry itself.
    switch (entry->d_type) {
      case DT_REG: kind = Kind::kRegular; break;
      case DT_DIR: kind = Kind::kFolder; break;
      case DT_LNK: kind = Kind::kLink; break;
      case DT_UNKNOWN: break;
      default: kind = Kind::kOther; break;
    }
#endif
    // The name is copied into a string before the next readdir may reuse the dirent.
    take({name, kind});
  }
  // Saved before OsError or anything else can change errno.
  const int error = errno;
  if (error != 0) return OsError("cannot list the folder", folder, error);
  return Status::Ok();
}

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  // stat follows links, so a link to an executable regular file counts too.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

struct TemporaryFileNote::Record {
  whole_file::TempRecord record;
};

TemporaryFileNote::TemporaryFileNote(const std::string& path)
    : record_(new Record{whole_file::TempRecord(AT_FDCWD, path)}) {
  // The entry is the other program's to make; nothing here waits for it.
  record_->record.Made();
}

TemporaryFileNote::~TemporaryFileNote() = default;

bool FolderCanBeWritten(const std::string& folder) {
  // access() answers for the user's rights and a read-only file system
  // (EROFS) alike.
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

std::string TemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace tarn2lumora
