// The store's sequences, the same on every system: write the file whole
// under no name or a temporary one, then name it, keeping or replacing the
// entry that stands there. folder_calls.h holds the system calls.
#include "engine/store/folder_store.h"

#include <cstdio>

#include "engine/io/os_error.h"
#include "engine/store/folder_calls.h"

namespace tarn2lumora {

void FolderWays::Unremoved(const std::string& name, SystemError error) {
  std::lock_guard lock(unremoved_mutex_);
  unremoved_.push_back({name, error});
}

std::vector<FolderWays::Unremovable> FolderWays::TakeUnremoved() {
  std::lock_guard lock(unremoved_mutex_);
  return std::move(unremoved_);
}

bool FolderWays::IsListedKind(std::string_view name) {
  return name.size() > 4 && name.substr(name.size() - 4) == ".bak";
}

std::uint32_t FolderWays::NameHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  return hash;
}

void FolderWays::KeepListed(const std::vector<std::uint32_t>& hashes, std::size_t entries) {
  if (hashes.size() > kMostListed) return;
  // Some 64 bits a name listed or to be filled, at least 4 KiB and at most
  // 1 MiB of them: one name in 64 or fewer (beyond 131,072 names, more) is
  // taken for one that may be there, and looked at.
  const std::size_t names = hashes.size() + entries;
  std::size_t bits = std::size_t{1} << 15;
  while (bits / 64 < names && bits < (std::size_t{1} << 23)) bits *= 2;
  listed_.reset(new std::atomic<std::uint64_t>[bits / 64]);
  for (std::size_t i = 0; i < bits / 64; ++i) listed_[i].store(0, std::memory_order_relaxed);
  listed_mask_ = static_cast<std::uint32_t>(bits - 1);
  for (const std::uint32_t hash : hashes) {
    const std::uint32_t bit = hash & listed_mask_;
    listed_[bit / 64].fetch_or(std::uint64_t{1} << (bit % 64), std::memory_order_relaxed);
  }
}

void FolderWays::Filling(std::string_view name) {
  if (!listed_ || !IsListedKind(name)) return;
  const std::uint32_t bit = NameHash(name) & listed_mask_;
  listed_[bit / 64].fetch_or(std::uint64_t{1} << (bit % 64), std::memory_order_relaxed);
}

bool FolderWays::MayBeThere(std::string_view name) const {
  if (!listed_ || !IsListedKind(name)) return true;
  const std::uint32_t bit = NameHash(name) & listed_mask_;
  return (listed_[bit / 64].load(std::memory_order_relaxed) >> (bit % 64) & 1) != 0;
}

std::string TempName(FolderStore::Handle& handle) {
  FolderWays& ways = WaysOf(handle);
  const std::uint32_t count =
      ways.temp_count.fetch_add(1, std::memory_order_relaxed);
  char number[16];
  std::snprintf(number, sizeof number, "%08x.tmp", static_cast<unsigned>(count));
  return ways.temp_tag + number;
}

namespace {

// The fault a test has set; g_fault_set says whether there is one, so that
// a run without one asks nothing more than an atomic flag.
FolderFault& SetFault() {
  static FolderFault fault;
  return fault;
}
std::atomic<bool> g_fault_set{false};

}  // namespace

void SetFolderFault(FolderFault fault) {
  SetFault() = std::move(fault);
  g_fault_set.store(static_cast<bool>(SetFault()), std::memory_order_release);
}

SystemError InjectedFault(FolderCall call, const std::string& name) {
  if (!g_fault_set.load(std::memory_order_acquire)) return 0;
  return SetFault()(call, name);
}

namespace {

// A temporary name can be taken only by a leftover of a killed run whose
// process id and random tag were ours: the next count is tried, up to this
// many times, before the store gives up.
constexpr int kTempRetries = 16;

// Calls `make` with fresh temporary names until one is not taken; returns
// its last answer.
template <typename Make>
SystemError UnderFreshTempName(FolderStore::Handle& handle, Make make) {
  for (int attempt = 0;; ++attempt) {
    const SystemError error = make(TempName(handle));
    if (error == 0 || !IsNameTaken(error) || attempt >= kTempRetries) {
      return error;
    }
  }
}

// Renames by `rename(replace)` to `to` unless an entry stands at `to`,
// failing with kNameTaken then. Where the file system refuses a rename that
// will not replace, the look and the rename are two steps: the run's own
// threads never store one name at once, so only another program could slip
// in between.
template <typename Rename>
SystemError RenameNoReplace(FolderStore::Handle& handle, const std::string& to,
                            Rename rename) {
  std::atomic<bool>& offered = WaysOf(handle).no_replace_rename;
  if (offered.load(std::memory_order_relaxed)) {
    const SystemError error = rename(/*replace=*/false);
    if (error != kNotOffered) return error;
    offered.store(false, std::memory_order_relaxed);
  }
  if (EntryExists(handle, to)) return kNameTaken;
  return rename(/*replace=*/true);
}

// Why a file could not be made: the step and the system's error.
struct WriteFailure {
  const char* what = nullptr;  // null when nothing failed
  SystemError error = 0;

  explicit operator bool() const { return what != nullptr; }
  Status For(const std::string& path) const {
    return OsError(what, path, error);
  }
};

// Makes the whole file: unnamed and open when the file system allows and
// the file is not to replace an entry (`named`), else under a temporary
// name, written and closed without error. A file that replaces an entry is
// renamed into place, which needs a name to move from: made with one, it
// costs no link.
WriteFailure WriteWhole(FolderStore::Handle& handle, FolderStore::Pieces bytes,
                        NewFilePtr* file, bool named = false) {
  std::atomic<bool>& unnamed = WaysOf(handle).unnamed_files;
  if (!named && unnamed.load(std::memory_order_relaxed)) {
    const SystemError created = CreateUnnamed(handle, file);
    if (created == 0) {
      if (const SystemError error = WriteTo(**file, bytes)) {
        return {"cannot write", error};
      }
      return {};
    }
    if (created != kNotOffered) return {"cannot create", created};
    unnamed.store(false, std::memory_order_relaxed);
  }
  const SystemError created =
      UnderFreshTempName(handle, [&](const std::string& temp) {
        return CreateTemporary(handle, temp, file);
      });
  if (created != 0) return {"cannot create", created};
  if (const SystemError error = WriteTo(**file, bytes)) {
    return {"cannot write", error};
  }
  if (const SystemError error = CloseWriting(**file)) {
    return {"cannot write", error};
  }
  return {};
}

// Gives the whole file the name `name` when no entry has it; fails with
// kNameTaken when one has. An unnamed file is closed once named, and loses
// the name again should the close fail. A hard link from the temporary name
// fails on a taken name where a rename that will not replace is refused.
SystemError NameNew(FolderStore::Handle& handle, NewFile& file,
                    const std::string& name) {
  if (IsUnnamed(file)) {
    if (const SystemError error = LinkUnnamed(handle, file, name, false)) {
      return error;
    }
    const SystemError closed = CloseWriting(file);
    if (closed != 0) RemoveEntry(handle, name);
    return closed;
  }
  FolderWays& ways = WaysOf(handle);
  if (ways.link_to_name.load(std::memory_order_relaxed) &&
      ways.hard_links.load(std::memory_order_relaxed)) {
    // Linked, the temporary name goes with `file`.
    const SystemError linked = LinkTemporary(handle, file, name);
    if (linked != kNotOffered) return linked;
    ways.hard_links.store(false, std::memory_order_relaxed);
  }
  return RenameNoReplace(handle, name, [&](bool replace) {
    return RenameFile(handle, file, name, replace);
  });
}

// Writes the file whole, then gives it the name `name` when no entry has
// it. Returns ok with *taken false once it is named, or with *taken true
// when an entry has the name: `*file` is then whole, to be placed
// elsewhere. A failure is said of `name`, or of `*fallback` where one is
// given and an entry has `name`.
Status WriteAsNew(const FolderStore& store, FolderStore::Handle& handle,
                  const std::string& name, const std::string* fallback,
                  FolderStore::Pieces bytes, NewFilePtr* file, bool* taken) {
  *taken = false;
  if (const WriteFailure failed = WriteWhole(handle, bytes, file)) {
    // Said of the file it was for; which one that is, a look tells.
    const bool for_fallback = fallback != nullptr && EntryExists(handle, name);
    return failed.For(store.PathOf(for_fallback ? *fallback : name));
  }
  const SystemError error = NameNew(handle, **file, name);
  *taken = IsNameTaken(error);
  if (error == 0 || *taken) return Status::Ok();
  return OsError("cannot create", store.PathOf(name), error);
}

// Gives the whole file the name `name`, replacing the entry that stands
// there. A rename is the one way to replace an entry whole, and it needs a
// name to move from: an unnamed file first gets a temporary one, and is
// closed before it is renamed.
Status PlaceReplacing(FolderStore::Handle& handle, NewFile& file,
                      const std::string& name, const std::string& path) {
  if (IsUnnamed(file)) {
    const SystemError linked =
        UnderFreshTempName(handle, [&](const std::string& temp) {
          return LinkUnnamed(handle, file, temp, /*temporary=*/true);
        });
    if (linked != 0) return OsError("cannot create", path, linked);
    if (const SystemError error = CloseWriting(file)) {
      return OsError("cannot write", path, error);
    }
  }
  if (const SystemError error =
          RenameFile(handle, file, name, /*replace=*/true)) {
    return OsError("cannot replace", path, error);
  }
  return Status::Ok();
}

// Gives the entry at `name` the name `backup` too, replacing the entry
// there; the entry stays at `name` throughout. Where it cannot have a
// second name (no hard links on FAT and exFAT, or a file of another user
// where the system protects those), it is renamed to `backup` instead, so
// that it is at one name or the other at every moment; *renamed says so.
// `more_names` is false when the entry is known to have one name only.
SystemError KeepAs(FolderStore::Handle& handle, const std::string& name,
                   const std::string& backup, bool more_names, bool* renamed) {
  *renamed = false;
  // Two names of one file already: the earlier file is under `backup` as it
  // is. (Moving a second name over it would do nothing and leave that name.)
  if (more_names && AreOneFile(handle, name, backup)) return 0;
  FolderWays& ways = WaysOf(handle);
  if (ways.hard_links.load(std::memory_order_relaxed)) {
    NewFilePtr second;
    const SystemError linked =
        UnderFreshTempName(handle, [&](const std::string& temp) {
          return LinkEntry(handle, name, temp, &second);
        });
    if (linked == 0) {
      // Where the look could not count the names, the second name can: the
      // second name goes with `second` when `backup` is the same file.
      if (!more_names && MayHaveOtherNames(*second) &&
          AreOneFile(handle, name, backup)) {
        return 0;
      }
      // Should another run make `backup` a name of the same file first, the
      // rename does nothing and leaves the second name: Finish removes it.
      ways.second_names.store(true, std::memory_order_relaxed);
      return RenameFile(handle, *second, backup, /*replace=*/true);
    }
    if (linked != kNotOffered) return linked;
  }
  if (const SystemError error =
          RenameEntry(handle, name, backup, /*replace=*/true)) {
    return error;
  }
  *renamed = true;
  return 0;
}

// True when the entry `look` found at `name` is a file that holds exactly
// `bytes`: its size is compared first, and it is read at most once.
bool Holds(FolderStore::Handle& handle, const std::string& name,
           const EntryLook& look, std::string_view bytes) {
  return look.kind == EntryLook::Kind::kFile && look.size == bytes.size() &&
         HoldsBytes(handle, name, bytes);
}

// Looks at `name` into *look; false when the look failed, so that what
// stands there is not known.
bool Looked(FolderStore::Handle& handle, const std::string& name,
            EntryLook* look) {
  return LookAt(handle, name, look) == 0;
}

// Whether to look at a name before writing: see FolderWays::names_taken.
bool LookFirst(FolderStore::Handle& handle) {
  return WaysOf(handle).names_taken.load(std::memory_order_relaxed);
}

void LearnTaken(FolderStore::Handle& handle, bool taken) {
  WaysOf(handle).names_taken.store(taken, std::memory_order_relaxed);
}

Status FolderNotReplaced(const std::string& path) {
  return Status::Error("cannot replace " + whole_file::Quoted(path) +
                       ": it is a folder");
}

}  // namespace

struct TemporaryFile::Held {
  FolderStore::Handle* handle = nullptr;
  std::string name;
  NewFilePtr file;
};

TemporaryFile::TemporaryFile(std::string path, std::unique_ptr<Held> held)
    : path_(std::move(path)), held_(std::move(held)) {}

TemporaryFile::~TemporaryFile() {
  RemoveEntry(*held_->handle, held_->name);
}

Status FolderStore::StoreTemporary(Pieces bytes, std::unique_ptr<TemporaryFile>* file) {
  auto held = std::make_unique<TemporaryFile::Held>();
  held->handle = handle_.get();
  const SystemError created = UnderFreshTempName(*handle_, [&](const std::string& temp) {
    held->name = temp;
    return CreateTemporary(*handle_, temp, &held->file);
  });
  if (created != 0) return OsError("cannot create", PathOf(held->name), created);
  const std::string path = PathOf(held->name);
  if (const SystemError error = WriteTo(*held->file, bytes)) {
    return OsError("cannot write", path, error);
  }
  if (const SystemError error = CloseWriting(*held->file)) {
    return OsError("cannot write", path, error);
  }
  if (const SystemError error = KeepTemporary(*held->file)) {
    return OsError("cannot keep", path, error);
  }
  file->reset(new TemporaryFile(path, std::move(held)));
  return Status::Ok();
}

Status FolderStore::StoreNew(const std::string& name, std::string_view bytes,
                             bool* taken) {
  return StoreNew(name, Pieces(&bytes, 1), taken);
}

Status FolderStore::StoreNew(const std::string& name, Pieces bytes, bool* taken) {
  WaysOf(*handle_).Filling(name);
  NewFilePtr file;
  return WriteAsNew(*this, *handle_, name, nullptr, bytes, &file, taken);
}

Status FolderStore::StoreReplacing(const std::string& name,
                                   std::string_view bytes) {
  return StoreReplacing(name, Pieces(&bytes, 1));
}

Status FolderStore::StoreReplacing(const std::string& name, Pieces bytes) {
  WaysOf(*handle_).Filling(name);
  const std::string path = PathOf(name);
  NewFilePtr file;
  if (const WriteFailure failed = WriteWhole(*handle_, bytes, &file)) {
    return failed.For(path);
  }
  return PlaceReplacing(*handle_, *file, name, path);
}

Status FolderStore::StoreNewElseReplacing(const std::string& name,
                                          const std::string& fallback,
                                          std::string_view bytes,
                                          bool* at_fallback) {
  return StoreNewElseReplacingIfChanged(name, fallback, bytes, at_fallback,
                                        nullptr);
}

Status FolderStore::StoreNewElseReplacingIfChanged(const std::string& name,
                                                   const std::string& fallback,
                                                   std::string_view bytes,
                                                   bool* at_fallback,
                                                   bool* unchanged) {
  *at_fallback = false;
  if (unchanged != nullptr) *unchanged = false;
  Handle& handle = *handle_;
  FolderWays& ways = WaysOf(handle);
  ways.Filling(name);
  const bool backup_may_be_there = ways.MayBeThere(fallback);
  ways.Filling(fallback);
  EntryLook at_name;
  bool looked = LookFirst(handle) && Looked(handle, name, &at_name);
  NewFilePtr file;
  if (!looked || at_name.kind == EntryLook::Kind::kNone) {
    bool taken = false;
    Status stored =
        WriteAsNew(*this, handle, name, &fallback, Pieces(&bytes, 1), &file, &taken);
    if (!stored.ok()) return stored;
    LearnTaken(handle, taken);
    if (!taken) return stored;
    looked = false;
  }
  *at_fallback = true;
  if (unchanged != nullptr) {
    // Known not to be there, it needs no look.
    EntryLook at_backup;
    if (!backup_may_be_there || Looked(handle, fallback, &at_backup)) {
      const bool held =
          at_backup.kind != EntryLook::Kind::kNone
              ? Holds(handle, fallback, at_backup, bytes)
              : (looked || Looked(handle, name, &at_name)) &&
                    Holds(handle, name, at_name, bytes);
      if (held) {
        *unchanged = true;
        *at_fallback = at_backup.kind != EntryLook::Kind::kNone;
        return Status::Ok();
      }
    }
  }
  const std::string path = PathOf(fallback);
  if (!file) {
    if (const WriteFailure failed =
            WriteWhole(handle, Pieces(&bytes, 1), &file, /*named=*/true)) {
      return failed.For(path);
    }
  }
  return PlaceReplacing(handle, *file, fallback, path);
}

Status FolderStore::StoreMovingAside(const std::string& name,
                                     const std::string& backup,
                                     std::string_view bytes, bool* moved) {
  return StoreMovingAsideIfChanged(name, backup, bytes, moved, nullptr);
}

Status FolderStore::StoreMovingAsideIfChanged(const std::string& name,
                                              const std::string& backup,
                                              std::string_view bytes,
                                              bool* moved, bool* unchanged) {
  *moved = false;
  if (unchanged != nullptr) *unchanged = false;
  Handle& handle = *handle_;
  WaysOf(handle).Filling(name);
  WaysOf(handle).Filling(backup);
  const std::string path = PathOf(name);
  EntryLook at_name;
  bool looked = LookFirst(handle) && Looked(handle, name, &at_name);
  NewFilePtr file;
  if (!looked || at_name.kind == EntryLook::Kind::kNone) {
    bool taken = false;
    Status stored =
        WriteAsNew(*this, handle, name, nullptr, Pieces(&bytes, 1), &file, &taken);
    if (!stored.ok()) return stored;
    LearnTaken(handle, taken);
    if (!taken) return stored;
    looked = Looked(handle, name, &at_name);
  }
  // A folder is no earlier file: it stays, and the store fails.
  if (looked ? at_name.kind == EntryLook::Kind::kFolder
             : IsFolderEntry(handle, name)) {
    return FolderNotReplaced(path);
  }
  if (unchanged != nullptr && looked && Holds(handle, name, at_name, bytes)) {
    *unchanged = true;
    return Status::Ok();
  }
  if (!file) {
    if (const WriteFailure failed =
            WriteWhole(handle, Pieces(&bytes, 1), &file, /*named=*/true)) {
      return failed.For(path);
    }
  }
  bool renamed = false;
  const bool more_names = !looked || at_name.more_names;
  if (const SystemError kept =
          KeepAs(handle, name, backup, more_names, &renamed)) {
    return OsError("cannot keep the earlier file as", PathOf(backup), kept);
  }
  *moved = true;
  Status placed = PlaceReplacing(handle, *file, name, path);
  if (!placed.ok() && renamed) {
    // The earlier file goes back to its name, unless something took it.
    const SystemError back = RenameNoReplace(handle, name, [&](bool replace) {
      return RenameEntry(handle, backup, name, replace);
    });
    if (back == 0) *moved = false;
  }
  return placed;
}

std::vector<std::string> FolderStore::Finish() {
  // The names that could not be removed are tried once more: by a look
  // through the folder where a second name may be left too.
  FolderWays& ways = WaysOf(*handle_);
  const std::vector<FolderWays::Unremovable> unremoved = ways.TakeUnremoved();
  if (ways.second_names.exchange(false)) {
    RemoveOwnTemporaryNames(*handle_);
  } else {
    for (const auto& left : unremoved) RemoveTemporary(*handle_, left.name);
  }
  std::vector<std::string> warnings;
  for (const auto& left : ways.TakeUnremoved()) {
    warnings.push_back(whole_file::FailureText(
        "cannot remove the temporary file", ways.path_prefix + left.name,
        left.error));
  }
  return warnings;
}

}  // namespace tarn2lumora
