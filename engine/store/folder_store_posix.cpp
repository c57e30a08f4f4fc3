#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

#include "engine/platform.h"
#include "engine/store/folder_store.h"

namespace tarn2lumora {

// Two threads of a run may store at once: what they share is atomic or
// behind the mutex. What the file system offers is learnt from its answers,
// and each flag is cleared the first time it refuses.
struct FolderStore::Handle {
  int dir_fd = -1;
  // Unnamed files (O_TMPFILE) that can be given a name: local file systems
  // have them; network shares, FUSE, FAT and exFAT do not.
  std::atomic<bool> unnamed_files{true};
  // Linking an unnamed file by its descriptor needs Linux 6.10 or a
  // privilege; elsewhere it is linked through /proc/self/fd.
  std::atomic<bool> link_by_descriptor{true};
  // Hard links, learnt from linking the store's own files: FAT and exFAT
  // have none.
  std::atomic<bool> hard_links{true};
  // A rename that refuses to replace (RENAME_NOREPLACE): FUSE file systems
  // and some network shares refuse the flag.
  std::atomic<bool> no_replace_rename{true};
  // Names that differ only in letter case name one entry.
  bool folds_case = false;
  std::mutex random_mutex;
  std::mt19937_64 random{std::random_device{}()};
};

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

Status OsError(const std::string& what, const std::string& path, int error) {
  return Status::Error(what + " " + Quoted(path) + ": " + std::strerror(error));
}

// --- Temporary names ------------------------------------------------------
//
// A temporary name tells which run made it: ".tarn2lumora-HHHHHHHH-PID-
// RRRRRRRRRRRRRRRR.tmp", with a tag of this machine's host name, the
// process id and a random number. A later run removes the names of this
// machine whose process is gone; a name of another machine, or of a
// process that still runs, is left alone.

constexpr char kTempPrefix[] = ".tarn2lumora-";
constexpr char kTempSuffix[] = ".tmp";

// FNV-1a of the host name and of the process-id namespace: names made on
// another machine that shares the folder, or in another container of this
// one, whose process ids mean nothing here, are told from ours.
std::uint32_t HostTag() {
  static const std::uint32_t tag = [] {
    char id[512] = {};
    ::gethostname(id, 255);
    const std::size_t host = std::strlen(id);
    id[host] = '/';
    const ssize_t n = ::readlink("/proc/self/ns/pid", id + host + 1,
                                 sizeof id - host - 2);
    if (n > 0) id[host + 1 + static_cast<std::size_t>(n)] = '\0';
    std::uint32_t hash = 2166136261u;
    for (const char* c = id; *c != '\0'; ++c) {
      hash = (hash ^ static_cast<std::uint8_t>(*c)) * 16777619u;
    }
    return hash;
  }();
  return tag;
}

std::string TempName(FolderStore::Handle& handle) {
  std::uint64_t number;
  {
    std::lock_guard lock(handle.random_mutex);
    number = handle.random();
  }
  char name[80];
  std::snprintf(name, sizeof name, "%s%08x-%ld-%016llx%s", kTempPrefix,
                static_cast<unsigned>(HostTag()),
                static_cast<long>(::getpid()),
                static_cast<unsigned long long>(number), kTempSuffix);
  return name;
}

// Reads exactly `digits` lowercase hexadecimal digits at `*at`.
bool ReadHex(const char** at, int digits, std::uint64_t* value) {
  *value = 0;
  for (int i = 0; i < digits; ++i, ++*at) {
    const char c = **at;
    if (c >= '0' && c <= '9') {
      *value = *value << 4 | static_cast<std::uint64_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      *value = *value << 4 | static_cast<std::uint64_t>(c - 'a' + 10);
    } else {
      return false;
    }
  }
  return true;
}

// The process that made the temporary name `name` on this machine, or
// nullopt when `name` is not, to the letter, a temporary name that
// TempName made here.
std::optional<pid_t> MakerOf(const char* name) {
  constexpr std::size_t prefix = sizeof kTempPrefix - 1;
  if (std::strncmp(name, kTempPrefix, prefix) != 0) return std::nullopt;
  const char* at = name + prefix;
  std::uint64_t tag = 0;
  if (!ReadHex(&at, 8, &tag) || tag != HostTag() || *at++ != '-') {
    return std::nullopt;
  }
  // A process id as %ld prints one: no sign, no leading zero.
  std::uint64_t pid = 0;
  const char* digits = at;
  while (*at >= '0' && *at <= '9' && at - digits < 10) {
    pid = pid * 10 + static_cast<std::uint64_t>(*at++ - '0');
  }
  if (at == digits || *digits == '0' || pid > 0x7fffffff || *at++ != '-') {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  if (!ReadHex(&at, 16, &number) || std::strcmp(at, kTempSuffix) != 0) {
    return std::nullopt;
  }
  return static_cast<pid_t>(pid);
}

// Removes from the folder the temporary names that earlier runs of this
// machine left when they were killed. Only names of processes that are
// gone: a run that stores into the same folder meanwhile keeps its own.
void RemoveLeftTemporaryNames(int dir_fd) {
  const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') continue;
    const std::optional<pid_t> maker = MakerOf(entry->d_name);
    if (!maker || *maker == self) continue;
    if (::kill(*maker, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// The temporary names this process has in folders at this moment, for a
// signal that ends it to remove first. A slot is free (0), being filled
// (1) or holds a name (2); a name is published before its entry is made
// and withdrawn once the name is gone.
struct TempSlot {
  std::atomic<int> state{0};
  int dir_fd = -1;
  char name[80] = {};
};
constexpr int kTempSlots = 32;
TempSlot temp_slots[kTempSlots];
// Set once a signal ends the process: no temporary entry is made after.
std::atomic<bool> temp_names_closed{false};
// The threads that have published a name and not yet returned from the
// call that makes its entry.
std::atomic<int> temp_names_being_made{0};

// Publishes one temporary name before its entry is made, and withdraws it
// when it goes. Made() is called once the call that makes the entry has
// returned. Two writer threads hold one or two each; should every slot be
// taken, the name goes unrecorded.
class TempRecord {
 public:
  TempRecord() = default;
  TempRecord(int dir_fd, const std::string& name) : being_made_(true) {
    temp_names_being_made.fetch_add(1);
    if (temp_names_closed.load()) {
      refused_ = true;
      Made();
      return;
    }
    if (name.size() >= sizeof TempSlot::name) return;
    for (int i = 0; i < kTempSlots; ++i) {
      int free = 0;
      if (!temp_slots[i].state.compare_exchange_strong(free, 1)) continue;
      temp_slots[i].dir_fd = dir_fd;
      std::memcpy(temp_slots[i].name, name.c_str(), name.size() + 1);
      temp_slots[i].state.store(2);
      slot_ = i;
      return;
    }
  }
  ~TempRecord() {
    Made();
    Release();
  }
  TempRecord(TempRecord&& other) noexcept { *this = std::move(other); }
  TempRecord& operator=(TempRecord&& other) noexcept {
    if (this != &other) {
      Made();
      Release();
      slot_ = std::exchange(other.slot_, -1);
      being_made_ = std::exchange(other.being_made_, false);
      refused_ = other.refused_;
    }
    return *this;
  }

  // False once the process is being ended: the entry must not be made.
  // Sets errno to EINTR then.
  bool allowed() const {
    if (refused_) errno = EINTR;
    return !refused_;
  }
  void Made() {
    if (being_made_) temp_names_being_made.fetch_sub(1);
    being_made_ = false;
  }
  void Release() {
    if (slot_ >= 0) temp_slots[slot_].state.store(0);
    slot_ = -1;
  }

 private:
  int slot_ = -1;
  bool being_made_ = false;
  bool refused_ = false;
};

// --- Writing a whole file -------------------------------------------------

// Writes all of `bytes` to `fd`; errno is kept on failure.
bool WriteAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// A file that has been written whole and has no name of its own yet: an
// unnamed file, still open, or one under a temporary name, closed. The
// destructor closes and removes it.
class PendingFile {
 public:
  PendingFile(int dir_fd, int fd) : dir_fd_(dir_fd), fd_(fd) {}
  ~PendingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_name_.empty()) ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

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
  // Closes the file. A file system that writes at close (a network share,
  // FUSE) tells its errors here: false, with errno set, when it failed.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int dir_fd_;
  int fd_;
  std::string temp_name_;
  TempRecord record_;
};

// Why a file could not be made: the step and the system's error number.
struct WriteFailure {
  const char* what = nullptr;  // null when nothing failed
  int error = 0;

  explicit operator bool() const { return what != nullptr; }
  Status For(const std::string& path) const { return OsError(what, path, error); }
};

// Makes the whole file: unnamed and open when the file system allows,
// else under a temporary name, written and closed without error.
WriteFailure WriteWhole(FolderStore::Handle& handle, std::string_view bytes,
                        std::unique_ptr<PendingFile>* pending) {
  if (handle.unnamed_files.load(std::memory_order_relaxed)) {
    const int fd = ::openat(handle.dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                            0666);
    if (fd >= 0) {
      auto file = std::make_unique<PendingFile>(handle.dir_fd, fd);
      if (!WriteAll(fd, bytes)) return {"cannot write", errno};
      *pending = std::move(file);
      return {};
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return {"cannot create", errno};
    }
    handle.unnamed_files.store(false, std::memory_order_relaxed);
  }
  for (int attempt = 0;; ++attempt) {
    std::string temp = TempName(handle);
    TempRecord record(handle.dir_fd, temp);
    if (!record.allowed()) return {"cannot create", errno};
    const int fd =
        ::openat(handle.dir_fd, temp.c_str(),
                 O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
    record.Made();
    if (fd < 0) {
      if (errno == EEXIST && attempt < 16) continue;
      return {"cannot create", errno};
    }
    auto file = std::make_unique<PendingFile>(handle.dir_fd, fd);
    file->SetTempName(std::move(temp), std::move(record));
    if (!WriteAll(fd, bytes)) return {"cannot write", errno};
    if (!file->Close()) return {"cannot write", errno};
    *pending = std::move(file);
    return {};
  }
}

// --- Naming it ------------------------------------------------------------

// The system's answer to a hard link on a file system that has none.
bool NoHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// Gives the unnamed file `fd` the name `name` in the folder, failing with
// EEXIST when the name is taken by an entry of any kind. The file itself is
// named where the system lets anyone do so (Linux 6.10 on); elsewhere its
// link in /proc/self/fd, which costs a walk through /proc, some 6% of the
// kernel's time for a file.
int LinkUnnamed(FolderStore::Handle& handle, int fd, const char* name) {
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

// An entry of any kind stands at `name`.
bool Taken(int dir_fd, const std::string& name) {
  struct stat info;
  return ::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Renames `from` to `to` unless an entry stands at `to`, failing with
// EEXIST then. Where the file system refuses a rename that will not
// replace, the look and the rename are two steps: the run's own threads
// never store one name at once, so only another program could slip in
// between.
int RenameNoReplace(FolderStore::Handle& handle, const std::string& from,
                    const std::string& to) {
  const int dir_fd = handle.dir_fd;
  if (handle.no_replace_rename.load(std::memory_order_relaxed)) {
    if (::renameat2(dir_fd, from.c_str(), dir_fd, to.c_str(),
                    RENAME_NOREPLACE) == 0) {
      return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
    handle.no_replace_rename.store(false, std::memory_order_relaxed);
  }
  if (Taken(dir_fd, to)) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(dir_fd, from.c_str(), dir_fd, to.c_str());
}

// Gives the pending file the name `name` when no entry has it; fails with
// EEXIST when one has. An unnamed file is closed once named, and loses the
// name again should the close fail.
int NameNew(FolderStore::Handle& handle, PendingFile& file,
            const std::string& name) {
  const int dir_fd = handle.dir_fd;
  if (file.temp_name().empty()) {
    if (LinkUnnamed(handle, file.fd(), name.c_str()) != 0) return -1;
    if (file.Close()) return 0;
    const int error = errno;
    ::unlinkat(dir_fd, name.c_str(), 0);
    errno = error;
    return -1;
  }
  if (handle.hard_links.load(std::memory_order_relaxed)) {
    if (::linkat(dir_fd, file.temp_name().c_str(), dir_fd, name.c_str(), 0) ==
        0) {
      return 0;  // the temporary name goes with `file`
    }
    if (!NoHardLinks(errno)) return -1;
    handle.hard_links.store(false, std::memory_order_relaxed);
  }
  if (RenameNoReplace(handle, file.temp_name(), name) != 0) return -1;
  file.ForgetTempName();
  return 0;
}

// Gives the whole `file` the name `name`, replacing the entry that stands
// there. A rename is the one way to replace an entry whole, and it needs a
// name to move from: an unnamed file first gets a temporary one, and is
// closed before it is renamed.
Status PlaceReplacing(FolderStore::Handle& handle, PendingFile& file,
                      const std::string& name, const std::string& path) {
  if (file.temp_name().empty()) {
    for (int attempt = 0;; ++attempt) {
      std::string temp = TempName(handle);
      TempRecord record(handle.dir_fd, temp);
      if (!record.allowed()) return OsError("cannot create", path, errno);
      const int linked = LinkUnnamed(handle, file.fd(), temp.c_str());
      record.Made();
      if (linked == 0) {
        file.SetTempName(std::move(temp), std::move(record));
        break;
      }
      if (errno != EEXIST || attempt >= 16) {
        return OsError("cannot create", path, errno);
      }
    }
    if (!file.Close()) return OsError("cannot write", path, errno);
  }
  if (::renameat(handle.dir_fd, file.temp_name().c_str(), handle.dir_fd,
                 name.c_str()) != 0) {
    return OsError("cannot replace", path, errno);
  }
  file.ForgetTempName();
  return Status::Ok();
}

// Gives the entry at `name` the name `backup` too, replacing the entry
// there; the entry stays at `name` throughout. Where it cannot have a
// second name (no hard links on FAT and exFAT, or a file of another user
// where the system protects those), it is renamed to `backup` instead, so
// that it is at one name or the other at every moment; *renamed says so.
// Returns 0 or the system's error number.
int KeepAs(FolderStore::Handle& handle, const std::string& name,
           const std::string& backup, bool* renamed) {
  *renamed = false;
  const int dir_fd = handle.dir_fd;
  // A folder is no earlier file: it stays, and the store fails.
  struct stat info;
  if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(info.st_mode)) {
    return EISDIR;
  }
  if (handle.hard_links.load(std::memory_order_relaxed)) {
    for (int attempt = 0;; ++attempt) {
      const std::string second = TempName(handle);
      TempRecord record(dir_fd, second);
      if (!record.allowed()) return errno;
      const int linked =
          ::linkat(dir_fd, name.c_str(), dir_fd, second.c_str(), 0);
      const int link_error = errno;
      record.Made();
      if (linked == 0) {
        const int error =
            ::renameat(dir_fd, second.c_str(), dir_fd, backup.c_str()) == 0
                ? 0
                : errno;
        // Where `name` and `backup` were already two names of one file the
        // rename does nothing, and the second name is left: it goes here,
        // as it does when the rename failed.
        ::unlinkat(dir_fd, second.c_str(), 0);
        return error;
      }
      if (NoHardLinks(link_error)) break;
      if (link_error != EEXIST || attempt >= 16) return link_error;
    }
  }
  if (::renameat(dir_fd, name.c_str(), dir_fd, backup.c_str()) != 0) {
    return errno;
  }
  *renamed = true;
  return 0;
}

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
    made = LinkUnnamed(handle, unnamed, name.c_str()) == 0;
    ::close(unnamed);
  }
  if (!made) {
    handle.unnamed_files.store(false, std::memory_order_relaxed);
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
  handle.folds_case = Taken(handle.dir_fd, capitals);
  ::unlinkat(handle.dir_fd, name.c_str(), 0);
}

}  // namespace

void RemoveStoresTemporaryFiles() {
  temp_names_closed.store(true);
  // An entry whose name is published may be in the making on another
  // thread: it is waited for (half a second at most; this thread may be
  // the one), so that it exists when its name is removed.
  for (int waited = 0; waited < 500 && temp_names_being_made.load() != 0;
       ++waited) {
    const timespec millisecond{0, 1000000};
    ::nanosleep(&millisecond, nullptr);
  }
  for (TempSlot& slot : temp_slots) {
    if (slot.state.load() == 2) ::unlinkat(slot.dir_fd, slot.name, 0);
  }
}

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
      return Status::Error("output folder " + Quoted(folder) +
                           " does not exist");
    }
    if (error == ENOTDIR) {
      return Status::Error("output folder " + Quoted(folder) +
                           " is not a folder");
    }
    return Status::Error("cannot open the output folder " + Quoted(folder) +
                         ": " + std::strerror(error));
  }
  auto handle = std::make_unique<Handle>();
  handle->dir_fd = fd;
  RemoveLeftTemporaryNames(fd);
  LearnFolder(*handle);
  store->reset(new FolderStore(folder + kPathSeparator, std::move(handle)));
  return Status::Ok();
}

std::string FolderStore::PathOf(const std::string& name) const {
  return prefix_ + name;
}

bool FolderStore::FoldsCase() const { return handle_->folds_case; }

Status FolderStore::StoreNew(const std::string& name, std::string_view bytes,
                             bool* taken) {
  *taken = false;
  const std::string path = PathOf(name);
  std::unique_ptr<PendingFile> file;
  if (const WriteFailure failed = WriteWhole(*handle_, bytes, &file)) {
    return failed.For(path);
  }
  if (NameNew(*handle_, *file, name) == 0) return Status::Ok();
  if (errno == EEXIST) {
    *taken = true;
    return Status::Ok();
  }
  return OsError("cannot create", path, errno);
}

Status FolderStore::StoreReplacing(const std::string& name,
                                   std::string_view bytes) {
  const std::string path = PathOf(name);
  std::unique_ptr<PendingFile> file;
  if (const WriteFailure failed = WriteWhole(*handle_, bytes, &file)) {
    return failed.For(path);
  }
  return PlaceReplacing(*handle_, *file, name, path);
}

Status FolderStore::StoreNewElseReplacing(const std::string& name,
                                          const std::string& fallback,
                                          std::string_view bytes,
                                          bool* at_fallback) {
  *at_fallback = false;
  std::unique_ptr<PendingFile> file;
  if (const WriteFailure failed = WriteWhole(*handle_, bytes, &file)) {
    // Said of the file it was for; which one that is, a look tells.
    return failed.For(PathOf(Taken(handle_->dir_fd, name) ? fallback : name));
  }
  if (NameNew(*handle_, *file, name) == 0) return Status::Ok();
  if (errno != EEXIST) return OsError("cannot create", PathOf(name), errno);
  *at_fallback = true;
  return PlaceReplacing(*handle_, *file, fallback, PathOf(fallback));
}

Status FolderStore::StoreMovingAside(const std::string& name,
                                     const std::string& backup,
                                     std::string_view bytes, bool* moved) {
  *moved = false;
  const std::string path = PathOf(name);
  std::unique_ptr<PendingFile> file;
  if (const WriteFailure failed = WriteWhole(*handle_, bytes, &file)) {
    return failed.For(path);
  }
  if (NameNew(*handle_, *file, name) == 0) return Status::Ok();
  if (errno != EEXIST) return OsError("cannot create", path, errno);
  bool renamed = false;
  if (const int error = KeepAs(*handle_, name, backup, &renamed)) {
    return OsError("cannot keep the earlier file as", PathOf(backup), error);
  }
  *moved = true;
  Status placed = PlaceReplacing(*handle_, *file, name, path);
  if (!placed.ok() && renamed) {
    // The earlier file goes back to its name, unless something took it.
    if (RenameNoReplace(*handle_, backup, name) == 0) *moved = false;
  }
  return placed;
}

}  // namespace tarn2lumora
