#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "engine/io/os_error.h"
#include "engine/store/folder_calls.h"
#include "engine/store/folder_store.h"
#include "tarn2lumora/platform.h"
#include "whole_file/temp_names_posix.h"
#include "whole_file/temp_record_posix.h"
#include "whole_file/write_all.h"

namespace tarn2lumora {

using whole_file::TempRecord;

struct FolderStore::Handle {
  int dir_fd = -1;
  FolderWays ways;
  // Linking an unnamed file by its descriptor needs Linux 6.10 or a
  // privilege; elsewhere it is linked through /proc/self/fd.
  std::atomic<bool> link_by_descriptor{true};
  // Names that differ only in letter case name one entry.
  bool folds_case = false;
};

const SystemError kNameTaken = EEXIST;

namespace {

// --- Temporary names ------------------------------------------------------
//
// A temporary name tells which run made it: ".tarn2lumora-HHHHHHHH-PID-
// RRRRRRRRCCCCCCCC.tmp", with the maker tag of the tool's temporary names
// (whole_file/temp_names_posix.h), a random number drawn when the store
// opened the folder and a count. A later run removes the names of this machine whose process is
// gone; a name of another machine, or of a process that still runs, is
// left alone.

constexpr char kTempPrefix[] = ".tarn2lumora-";
constexpr char kTempSuffix[] = ".tmp";

// The store's tag: every temporary name of it but the count and suffix.
std::string TempTag() {
  char random[16];
  std::snprintf(random, sizeof random, "%08x",
                static_cast<unsigned>(std::random_device{}()));
  return kTempPrefix + whole_file::MakerTag() + random;
}

}  // namespace

namespace {

// The process that made the temporary name `name` on this machine, or
// nullopt when `name` is not, to the letter, a temporary name that
// TempName made here.
std::optional<pid_t> MakerOf(std::string_view name) {
  constexpr std::string_view prefix = kTempPrefix;
  constexpr std::string_view suffix = kTempSuffix;
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::optional<whole_file::Maker> maker =
      whole_file::ReadMakerTag(name.substr(prefix.size()));
  if (!maker || !maker->rest.ends_with(suffix) ||
      !whole_file::IsLowerHex(maker->rest.substr(0, maker->rest.size() - suffix.size()), 16)) {
    return std::nullopt;
  }
  return maker->pid;
}

// Removes from the folder the temporary names that earlier runs of this
// machine left when they were killed. Only names of processes that are
// gone: a run that stores into the same folder meanwhile keeps its own.
// Returns whether the folder was listed whole, with the hashes of the
// names FolderWays keeps (FolderWays::KeepListed) in *listed and the count
// of its entries in *entries.
bool RemoveLeftTemporaryNames(int dir_fd, std::vector<std::uint32_t>* listed,
                              std::size_t* entries) {
  const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    ++*entries;
    if (FolderWays::IsListedKind(entry->d_name) &&
        listed->size() <= FolderWays::kMostListed) {
      listed->push_back(FolderWays::NameHash(entry->d_name));
    }
    if (entry->d_name[0] != '.') continue;
    const std::optional<pid_t> maker = MakerOf(entry->d_name);
    if (maker && whole_file::MakerIsGone(*maker)) ::unlinkat(dir_fd, entry->d_name, 0);
  }
  const bool whole = errno == 0;
  ::closedir(dir);
  return whole;
}

// Gives the unnamed file `fd` the name `name` in the folder, failing with
// EEXIST when the name is taken by an entry of any kind. The file itself is
// named where the system lets anyone do so (Linux 6.10 on); elsewhere its
// link in /proc/self/fd, which costs a walk through /proc, some 6% of the
// kernel's time for a file.
int LinkDescriptor(FolderStore::Handle& handle, int fd, const char* name) {
  if (handle.link_by_descriptor.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", handle.dir_fd, name, AT_EMPTY_PATH) == 0) return 0;
    // Refused for want of a privilege; or the folder went away, which the
    // way through /proc then tells too.
    if (errno != ENOENT) return -1;
    handle.link_by_descriptor.store(false, std::memory_order_relaxed);
  }
  char proc_path[64];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, proc_path, handle.dir_fd, name, AT_SYMLINK_FOLLOW);
}

// The system's answer to a hard link on a file system that has none.
bool NoHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

SystemError ErrorUnless(bool done) { return done ? 0 : errno; }

}  // namespace

// An unnamed file, open, or one under a temporary name; closed, and the
// temporary name removed, when it goes.
class NewFile {
 public:
  NewFile(FolderStore::Handle& handle, int fd) : handle_(handle), fd_(fd) {}
  ~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_name_.empty()) RemoveTemporary(handle_, temp_name_);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // -1 once closed.
  int fd() const { return fd_; }
  // Empty for an unnamed file.
  const std::string& temp_name() const { return temp_name_; }
  // The file is, or is about to be, under the temporary name `temp_name`,
  // recorded by `record`; it is removed with it on failure.
  void SetTempName(std::string temp_name, TempRecord record) {
    temp_name_ = std::move(temp_name);
    record_ = std::move(record);
  }
  // The temporary name is no longer this file's: it was renamed away.
  void ForgetTempName() {
    temp_name_.clear();
    record_.Release();
  }
  SystemError Close() {
    const int fd = fd_;
    fd_ = -1;
    if (const SystemError fault = InjectedFault(FolderCall::kClose, temp_name_)) {
      ::close(fd);
      return fault;
    }
    return ErrorUnless(::close(fd) == 0);
  }

 private:
  FolderStore::Handle& handle_;
  int fd_;
  std::string temp_name_;
  TempRecord record_;
};

void NewFileDeleter::operator()(NewFile* file) const { delete file; }

FolderWays& WaysOf(FolderStore::Handle& handle) { return handle.ways; }

bool IsNameTaken(SystemError error) { return error == EEXIST; }

SystemError CreateUnnamed(FolderStore::Handle& handle, NewFilePtr* file) {
  if (const SystemError fault = InjectedFault(FolderCall::kCreate, "")) {
    return fault;
  }
  const int fd =
      ::openat(handle.dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      return kNotOffered;
    }
    return errno;
  }
  file->reset(new NewFile(handle, fd));
  return 0;
}

SystemError CreateTemporary(FolderStore::Handle& handle,
                            const std::string& temp, NewFilePtr* file) {
  if (const SystemError fault = InjectedFault(FolderCall::kCreate, temp)) {
    return fault;
  }
  TempRecord record(handle.dir_fd, temp);
  if (!record.allowed()) return errno;
  const int fd =
      ::openat(handle.dir_fd, temp.c_str(),
               O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
  const int error = errno;
  record.Made();
  if (fd < 0) return error;
  file->reset(new NewFile(handle, fd));
  (*file)->SetTempName(temp, std::move(record));
  return 0;
}

bool IsUnnamed(const NewFile& file) { return file.temp_name().empty(); }

// The name stays recorded, for the signals that end the process to remove.
SystemError KeepTemporary(NewFile&) { return 0; }

SystemError WriteTo(NewFile& file, FolderStore::Pieces pieces) {
  if (const SystemError fault =
          InjectedFault(FolderCall::kWrite, file.temp_name())) {
    return fault;
  }
  return whole_file::WriteAll(file.fd(), pieces);
}

SystemError CloseWriting(NewFile& file) {
  // An unnamed file is closed once it is named.
  return file.fd() >= 0 ? file.Close() : 0;
}

SystemError LinkUnnamed(FolderStore::Handle& handle, NewFile& file,
                        const std::string& name, bool temporary) {
  if (const SystemError fault = InjectedFault(FolderCall::kLink, name)) {
    return fault;
  }
  if (!temporary) {
    return ErrorUnless(LinkDescriptor(handle, file.fd(), name.c_str()) == 0);
  }
  TempRecord record(handle.dir_fd, name);
  if (!record.allowed()) return errno;
  const int linked = LinkDescriptor(handle, file.fd(), name.c_str());
  const int error = errno;
  record.Made();
  if (linked != 0) return error;
  file.SetTempName(name, std::move(record));
  return 0;
}

SystemError LinkTemporary(FolderStore::Handle& handle, NewFile& file,
                          const std::string& name) {
  if (const SystemError fault = InjectedFault(FolderCall::kLink, name)) {
    return fault;
  }
  if (::linkat(handle.dir_fd, file.temp_name().c_str(), handle.dir_fd,
               name.c_str(), 0) == 0) {
    return 0;
  }
  return NoHardLinks(errno) ? kNotOffered : errno;
}

SystemError RenameEntry(FolderStore::Handle& handle, const std::string& from,
                        const std::string& to, bool replace) {
  if (const SystemError fault = InjectedFault(FolderCall::kRename, to)) {
    return fault;
  }
  const int dir_fd = handle.dir_fd;
  if (replace) {
    return ErrorUnless(::renameat(dir_fd, from.c_str(), dir_fd, to.c_str()) ==
                       0);
  }
  if (::renameat2(dir_fd, from.c_str(), dir_fd, to.c_str(), RENAME_NOREPLACE) ==
      0) {
    return 0;
  }
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
    return kNotOffered;
  }
  return errno;
}

SystemError RenameFile(FolderStore::Handle& handle, NewFile& file,
                       const std::string& name, bool replace) {
  const SystemError error =
      RenameEntry(handle, file.temp_name(), name, replace);
  if (error == 0) file.ForgetTempName();
  return error;
}

SystemError LinkEntry(FolderStore::Handle& handle, const std::string& name,
                      const std::string& temp, NewFilePtr* second) {
  if (const SystemError fault = InjectedFault(FolderCall::kLink, temp)) {
    return fault;
  }
  TempRecord record(handle.dir_fd, temp);
  if (!record.allowed()) return errno;
  const int linked =
      ::linkat(handle.dir_fd, name.c_str(), handle.dir_fd, temp.c_str(), 0);
  const int error = errno;
  record.Made();
  if (linked != 0) return NoHardLinks(error) ? kNotOffered : error;
  second->reset(new NewFile(handle, -1));
  (*second)->SetTempName(temp, std::move(record));
  return 0;
}

// The look counted the names already.
bool MayHaveOtherNames(NewFile&) { return false; }

SystemError RemoveEntry(FolderStore::Handle& handle, const std::string& name) {
  if (const SystemError fault = InjectedFault(FolderCall::kRemove, name)) {
    return fault;
  }
  return ErrorUnless(::unlinkat(handle.dir_fd, name.c_str(), 0) == 0);
}

void RemoveTemporary(FolderStore::Handle& handle, const std::string& temp) {
  const SystemError error = RemoveEntry(handle, temp);
  // A name already gone was removed by someone else: nothing is left.
  if (error != 0 && error != ENOENT) handle.ways.Unremoved(temp, error);
}

void RemoveOwnTemporaryNames(FolderStore::Handle& handle) {
  const int fd =
      ::openat(handle.dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  const std::string& tag = handle.ways.temp_tag;
  std::vector<std::string> left;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, tag.c_str(), tag.size()) == 0) {
      left.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  for (const std::string& name : left) RemoveTemporary(handle, name);
}

SystemError LookAt(FolderStore::Handle& handle, const std::string& name,
                   EntryLook* look) {
  *look = {};
  if (const SystemError fault = InjectedFault(FolderCall::kLook, name)) {
    return fault;
  }
  struct stat info;
  if (::fstatat(handle.dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  if (S_ISREG(info.st_mode)) {
    look->kind = EntryLook::Kind::kFile;
    look->size = static_cast<std::uint64_t>(info.st_size);
    look->more_names = info.st_nlink > 1;
  } else {
    look->kind = S_ISDIR(info.st_mode) ? EntryLook::Kind::kFolder
                                       : EntryLook::Kind::kOther;
  }
  return 0;
}

bool HoldsBytes(FolderStore::Handle& handle, const std::string& name,
                std::string_view bytes) {
  if (InjectedFault(FolderCall::kRead, name) != 0) return false;
  // O_NONBLOCK: a pipe put there since the look is not waited for; its
  // read fails, or ends short.
  const int fd = ::openat(handle.dir_fd, name.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                              O_CLOEXEC);
  if (fd < 0) return false;
  const bool same = SameBytes(bytes, [fd](char* into, std::size_t size) {
    return static_cast<std::ptrdiff_t>(::read(fd, into, size));
  });
  ::close(fd);
  return same;
}

bool EntryExists(FolderStore::Handle& handle, const std::string& name) {
  struct stat info;
  return ::fstatat(handle.dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) ==
         0;
}

bool IsFolderEntry(FolderStore::Handle& handle, const std::string& name) {
  struct stat info;
  return ::fstatat(handle.dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) ==
             0 &&
         S_ISDIR(info.st_mode);
}

bool AreOneFile(FolderStore::Handle& handle, const std::string& a,
                const std::string& b) {
  struct stat first;
  struct stat second;
  return ::fstatat(handle.dir_fd, a.c_str(), &first, AT_SYMLINK_NOFOLLOW) ==
             0 &&
         ::fstatat(handle.dir_fd, b.c_str(), &second, AT_SYMLINK_NOFOLLOW) ==
             0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

// Learns, once at open, what no store should find out the hard way: whether
// an unnamed file can be given a name (not where /proc is missing before
// Linux 6.10), and whether the folder takes names that differ only in
// letter case for one. A file under a temporary name of small letters,
// which no one else uses, is looked for under the same name in capitals.
// A folder that allows no file to be made is taken as telling case apart;
// nothing can be stored in it anyway.
void LearnFolder(FolderStore::Handle& handle) {
  const std::string name = TempName(handle);
  TempRecord record(handle.dir_fd, name);
  if (!record.allowed()) return;
  bool made = false;
  const int unnamed =
      ::openat(handle.dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (unnamed >= 0) {
    made = LinkDescriptor(handle, unnamed, name.c_str()) == 0;
    ::close(unnamed);
  }
  if (!made) {
    handle.ways.unnamed_files.store(false, std::memory_order_relaxed);
    const int fd =
        ::openat(handle.dir_fd, name.c_str(),
                 O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
    made = fd >= 0;
    if (made) ::close(fd);
  }
  record.Made();
  if (!made) return;
  std::string capitals = name;
  for (char& c : capitals) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  handle.folds_case = EntryExists(handle, capitals);
  RemoveTemporary(handle, name);
}

}  // namespace

FolderStore::FolderStore(std::string prefix, std::unique_ptr<Handle> handle)
    : prefix_(std::move(prefix)), handle_(std::move(handle)) {}

FolderStore::~FolderStore() {
  if (handle_->dir_fd >= 0) ::close(handle_->dir_fd);
}

Status FolderStore::Open(const std::string& folder,
                         std::unique_ptr<FolderStore>* store) {
  if (folder.empty()) return Status::Error("the output folder is empty");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) {
      return Status::Error("output folder " + whole_file::Quoted(folder) +
                           " does not exist");
    }
    if (error == ENOTDIR) {
      return Status::Error("output folder " + whole_file::Quoted(folder) +
                           " is not a folder");
    }
    return OsError("cannot open the output folder", folder, error);
  }
  auto handle = std::make_unique<Handle>();
  handle->dir_fd = fd;
  handle->ways.temp_tag = TempTag();
  handle->ways.path_prefix = folder + kPathSeparator;
  std::vector<std::uint32_t> listed;
  std::size_t entries = 0;
  const bool whole = RemoveLeftTemporaryNames(fd, &listed, &entries);
  LearnFolder(*handle);
  // Names that differ from the listed ones in letter case only may be
  // there too: such a folder keeps no list.
  if (whole && !handle->folds_case) handle->ways.KeepListed(listed, entries);
  store->reset(new FolderStore(folder + kPathSeparator, std::move(handle)));
  return Status::Ok();
}

std::string FolderStore::PathOf(const std::string& name) const {
  return prefix_ + name;
}

bool FolderStore::FoldsCase() const { return handle_->folds_case; }

}  // namespace tarn2lumora
