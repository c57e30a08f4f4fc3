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

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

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
  // The source of temporary names, the writer threads' by turns.
  std::mutex random_mutex;
  std::mt19937_64 random{std::random_device{}()};
};

// The error a call returns when this folder's file system does not offer
// the way asked for; the store then takes another.
inline constexpr SystemError kNotOffered = static_cast<SystemError>(-1);

// The system's error for "an entry has that name".
extern const SystemError kNameTaken;
// The error that refuses to keep a folder as an earlier file.
extern const SystemError kFolderNotKept;

// True when `error` says that an entry has the name.
bool IsNameTaken(SystemError error);

FolderWays& WaysOf(FolderStore::Handle& handle);

// A fresh temporary name for this folder, which earlier runs' leftovers
// are told by.
std::string TempName(FolderStore::Handle& handle);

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

// Writes all of `bytes` to the open file.
SystemError WriteTo(NewFile& file, std::string_view bytes);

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
