// The system calls a FolderStore makes, one platform's each
// (folder_store_posix.cpp, folder_store_win32.cpp). The sequence that
// writes a file whole, names it, keeps the earlier file and rolls back is
// folder_store.cpp's, once for every platform; it chooses among the ways a
// folder's file system offers from what these calls answer.
//
// Names are file names within the store's folder, as CheatFileName made
// them. Every call returns 0 or the system's error (whole_file::
// SystemError), unless it says otherwise.
#ifndef TARN2LUMORA_ENGINE_STORE_FOLDER_CALLS_H_
#define TARN2LUMORA_ENGINE_STORE_FOLDER_CALLS_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/os_error.h"
#include "engine/store/folder_store.h"

namespace tarn2lumora {

// What a folder's file system offers, learnt from its answers: each flag is
// cleared the first time the system refuses. Two threads of a run may store
// at once, so each is atomic.
struct FolderWays {
  // Unnamed files that can be given a name (O_TMPFILE): local Linux file
  // systems have them; network shares, FUSE, FAT, exFAT and Windows do not.
  std::atomic<bool> unnamed_files{true};
  // A new file is named by a hard link from its temporary name, which fails
  // where the name is taken on any file system; else by a rename that will
  // not replace.
  std::atomic<bool> link_to_name{true};
  // Hard links: FAT and exFAT have none.
  std::atomic<bool> hard_links{true};
  // A rename that refuses to replace: some FUSE file systems and network
  // shares refuse the flag (RENAME_NOREPLACE).
  std::atomic<bool> no_replace_rename{true};
  // The last name a store was given was taken: the next store looks at its
  // name before it writes, so that a folder of earlier files costs no call
  // that fails; after a free name it writes straight away, so that a new
  // folder costs no look.
  std::atomic<bool> names_taken{false};
  // Temporary names are this store's tag (the machine, the process and a
  // random number drawn once) and a count: no system call for a name, and
  // the names a store may have left are told from every other's.
  std::string temp_tag;
  std::atomic<std::uint32_t> temp_count{0};
  // An earlier file was given a temporary second name. A rename of that
  // name onto a name of the same file (another run into the folder kept the
  // same file a moment before) leaves it: Finish looks for such names.
  std::atomic<bool> second_names{false};
  // How paths are shown: the folder as given and the separator.
  std::string path_prefix;

  // The names ending in ".bak" that the folder held when the store opened
  // it, as the bits of a filter of their hashes, and every name a store of
  // it has been asked to fill since. A name whose bit is clear was in
  // neither: a run into a folder of earlier files need not look for each
  // game's .bak. Such a look finds nothing, and a look that finds nothing
  // takes the folder's lock, which the other writer holds for each file it
  // names: with two writers the looks doubled a run's time. Without a
  // listing (Windows, a folder that takes names in any letter case, more
  // than a million such names) every name may be there.
  //
  // Kept, from a listing's hashes (NameHash) of a folder of `entries`
  // entries, once at open, before any store. A folder of earlier files
  // has about as many entries as names are to be filled.
  void KeepListed(const std::vector<std::uint32_t>& hashes, std::size_t entries);
  // Notes `name` as one a store is about to fill: from then on it may be
  // there.
  void Filling(std::string_view name);
  // False when `name` was not in the folder when it was listed and has
  // not been filled since.
  bool MayBeThere(std::string_view name) const;
  static bool IsListedKind(std::string_view name);
  static std::uint32_t NameHash(std::string_view name);
  // The most hashes KeepListed takes: 4 MiB of them, for a moment.
  static constexpr std::size_t kMostListed = std::size_t{1} << 20;

  // A temporary name that could not be removed, for Finish to try once
  // more and then tell.
  struct Unremovable {
    std::string name;
    SystemError error;
  };
  void Unremoved(const std::string& name, SystemError error);
  std::vector<Unremovable> TakeUnremoved();

 private:
  std::mutex unremoved_mutex_;
  std::vector<Unremovable> unremoved_;
  // The filter's bits, a power of two of them; none without a listing.
  std::unique_ptr<std::atomic<std::uint64_t>[]> listed_;
  std::uint32_t listed_mask_ = 0;
};

// The error a call returns when this folder's file system does not offer
// the way asked for; the store then takes another.
inline constexpr SystemError kNotOffered = static_cast<SystemError>(-1);

// The system's error for "an entry has that name".
extern const SystemError kNameTaken;

// True when `error` says that an entry has the name.
bool IsNameTaken(SystemError error);

FolderWays& WaysOf(FolderStore::Handle& handle);

// A fresh temporary name for this folder: the store's tag and the next
// count.
std::string TempName(FolderStore::Handle& handle);

// --- Faults, for the tests --------------------------------------------------

// The store's calls by kind.
enum class FolderCall : std::uint8_t {
  kCreate,  // a new file, unnamed or under a temporary name
  kWrite,
  kClose,
  kLink,    // a new name for a file that has one, or for an unnamed file
  kRename,
  kRemove,  // a temporary name, or a file whose close failed
  kLook,    // what stands at a name
  kRead,    // an existing file, to compare it
};

// A test's fault: asked before each call with its kind and the name it is
// for (empty for an unnamed file); a nonzero answer is returned as the
// call's error, and the call is not made. Set while no store is in use;
// asked from every thread that stores. An empty function clears it.
using FolderFault =
    std::function<SystemError(FolderCall call, const std::string& name)>;
void SetFolderFault(FolderFault fault);

// The fault set for this call, or 0.
SystemError InjectedFault(FolderCall call, const std::string& name);

// --- What stands at a name --------------------------------------------------

// The entry at a name itself, never what a link there points at.
struct EntryLook {
  enum class Kind : std::uint8_t { kNone, kFile, kFolder, kOther };
  Kind kind = Kind::kNone;
  // Of a file: its size, and whether it has other names (hard links) too;
  // where the look cannot tell, MayHaveOtherNames tells once it is linked.
  std::uint64_t size = 0;
  bool more_names = false;
};

// Looks at the entry at `name`; kNone when there is none.
SystemError LookAt(FolderStore::Handle& handle, const std::string& name,
                   EntryLook* look);

// True when a regular file stands at `name` and holds exactly `bytes`: read
// once, opened without following a link or waiting for a pipe. Any failure
// answers false. Called only where LookAt found a file of that size.
bool HoldsBytes(FolderStore::Handle& handle, const std::string& name,
                std::string_view bytes);

// True when what `read` gives, to its end, is exactly `bytes`. `read(into,
// size)` reads at most `size` bytes into `into` and returns how many, 0 at
// the end, or -1 on failure. Reads a chunk of at most 64 KiB at a time, one
// byte more than is left to compare, so that a file of at most that size
// takes one read: a file reads short only at its end.
template <typename Read>
bool SameBytes(std::string_view bytes, Read read) {
  constexpr std::size_t kChunk = 64 * 1024;
  thread_local std::vector<char> buffer(kChunk);
  std::size_t at = 0;
  for (;;) {
    const std::size_t want = std::min(kChunk, bytes.size() + 1 - at);
    const std::ptrdiff_t got = read(buffer.data(), want);
    if (got <= 0) return got == 0 && at == bytes.size();
    const auto count = static_cast<std::size_t>(got);
    if (count > bytes.size() - at ||
        std::memcmp(buffer.data(), bytes.data() + at, count) != 0) {
      return false;
    }
    at += count;
    if (at == bytes.size() && count < want) return true;
  }
}

// Removes the temporary name `temp`; one that cannot be removed is named
// in a warning (FolderWays::Unremoved).
void RemoveTemporary(FolderStore::Handle& handle, const std::string& temp);

// Removes every temporary name of this store's tag that is still in the
// folder, by RemoveTemporary. Only once no file is being stored.
void RemoveOwnTemporaryNames(FolderStore::Handle& handle);

// A file being made: open, or under a temporary name until it is named.
// Destroying it closes it and removes the temporary name, if it still has
// one.
class NewFile;
struct NewFileDeleter {
  void operator()(NewFile* file) const;
};
using NewFilePtr = std::unique_ptr<NewFile, NewFileDeleter>;

// Makes an unnamed file, open for writing; kNotOffered where there are none.
SystemError CreateUnnamed(FolderStore::Handle& handle, NewFilePtr* file);

// Makes a new file under the temporary name `temp`, open for writing;
// kNameTaken when an entry has the name.
SystemError CreateTemporary(FolderStore::Handle& handle,
                            const std::string& temp, NewFilePtr* file);

// Lets the closed file under a temporary name stay there for other
// programs to read or replace; it is removed with its NewFile all the same
// where the system lets it be, and by RemoveEntry elsewhere.
SystemError KeepTemporary(NewFile& file);

// True while the file has no name at all.
bool IsUnnamed(const NewFile& file);

// Writes all the bytes of `pieces`, one after another, to the open file.
SystemError WriteTo(NewFile& file, FolderStore::Pieces pieces);

// Closes the file for writing. A file system that writes at close (a
// network share, FUSE) tells its errors here.
SystemError CloseWriting(NewFile& file);

// Gives the unnamed open file the name `name`; fails with kNameTaken when
// an entry has it. With `temporary`, that name is the file's temporary name
// from then on.
SystemError LinkUnnamed(FolderStore::Handle& handle, NewFile& file,
                        const std::string& name, bool temporary);

// Gives the file under a temporary name the name `name` too, by a hard
// link; kNameTaken when an entry has it, kNotOffered where there are no hard
// links.
SystemError LinkTemporary(FolderStore::Handle& handle, NewFile& file,
                          const std::string& name);

// Moves the file from its temporary name to `name`, replacing the entry
// there when `replace` is set; else kNameTaken when an entry has the name,
// and kNotOffered where the system cannot rename without replacing.
SystemError RenameFile(FolderStore::Handle& handle, NewFile& file,
                       const std::string& name, bool replace);

// Gives the entry at `name` the temporary name `temp` too (a hard link, or
// where the system makes one a whole copy), held as `*second` so that the
// temporary name goes should the store fail; kNameTaken when an entry has
// `temp`, kNotOffered where the entry cannot have a second name.
SystemError LinkEntry(FolderStore::Handle& handle, const std::string& name,
                      const std::string& temp, NewFilePtr* second);

// True when the file that LinkEntry gave the second name `second` may have
// names besides that one and the name it was given for: where LookAt cannot
// tell (EntryLook::more_names), the count of names tells it here.
bool MayHaveOtherNames(NewFile& second);

// Moves the entry at `from` to `to`, replacing the entry there when
// `replace` is set; else as RenameFile.
SystemError RenameEntry(FolderStore::Handle& handle, const std::string& from,
                        const std::string& to, bool replace);

// Removes the entry at `name`.
SystemError RemoveEntry(FolderStore::Handle& handle, const std::string& name);

// An entry of any kind stands at `name`.
bool EntryExists(FolderStore::Handle& handle, const std::string& name);

// A folder stands at `name` (not through a link).
bool IsFolderEntry(FolderStore::Handle& handle, const std::string& name);

// The entries at `a` and `b` are two names of one file.
bool AreOneFile(FolderStore::Handle& handle, const std::string& a,
                const std::string& b);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_STORE_FOLDER_CALLS_H_
