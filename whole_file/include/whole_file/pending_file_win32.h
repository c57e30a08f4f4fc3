// Windows: a new file under a temporary name, held by a handle that may
// rename and delete it. Its deletion is pending from its first moment until
// just before it is named, so that should the process end on the way,
// however it ends (TerminateProcess, the end of a job), the system removes
// it.
#ifndef TARN2LUMORA_WHOLE_FILE_PENDING_FILE_WIN32_H_
#define TARN2LUMORA_WHOLE_FILE_PENDING_FILE_WIN32_H_

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "whole_file/messages.h"

namespace whole_file {

class PendingFile {
 public:
  PendingFile() = default;
  // Removes the file unless it was named.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Makes a new file at `path` (a full path; refused when any entry stands
  // there) and opens it for writing, hidden and pending deletion. Returns 0
  // or the system's error: ERROR_FILE_EXISTS or ERROR_ALREADY_EXISTS when
  // the name is taken. REQUIRES: nothing is held yet.
  SystemError Create(const std::wstring& path);

  // Writes all `size` bytes at `data`. REQUIRES: Create succeeded.
  SystemError Write(const void* data, std::size_t size);
  // Writes all the bytes of `pieces`, one after another. REQUIRES: Create
  // succeeded.
  SystemError Write(std::span<const std::string_view> pieces);

  // Closes the writing handle; a file system that writes at close tells
  // its errors here. The file stays, held by the other handle.
  SystemError CloseWriter();

  // Holds the entry at `temp_path`, a temporary name just given to an
  // existing file, as the pending file: it is that name that goes should
  // anything fail, never the file's other names. REQUIRES: nothing is held.
  SystemError Adopt(const std::wstring& temp_path);

  // Gives the file the name `target` (a full path), replacing what stands
  // there when `replace` is set, else only where no entry has the name in
  // any letter case. The file is shown and its deletion no longer pending
  // just before; once named it is let go. Returns 0, or the system's error
  // (ERROR_ALREADY_EXISTS: the name is taken, by a folder too) with the
  // file still pending.
  SystemError Name(const std::wstring& target, bool replace);

  // Lets the file stay, shown, under its temporary name, for other programs
  // to read or replace: its deletion is no longer pending, and it is let
  // go. Returns 0, or the system's error with the file still pending.
  // REQUIRES: the writer is closed.
  SystemError Keep();

  // How many names the held file has (hard links); 0 when it cannot be
  // told.
  unsigned long NameCount() const;

  // The temporary name's full path.
  const std::wstring& path() const { return path_; }

 private:
  bool Holds() const;
  SystemError Show();
  SystemError Rename(const std::wstring& target, bool replace);

  void* writer_ = reinterpret_cast<void*>(-1);
  void* namer_ = reinterpret_cast<void*>(-1);
  std::wstring path_;
  bool created_hidden_ = false;
  bool delete_pending_ = false;
  bool named_ = false;
};

// Removes the file at `path` unless a live process holds it: a PendingFile
// holds its file with leave to delete it, which this open, sharing no such
// leave, is refused while it does; so is a file whose deletion is pending.
// A link is removed, not followed; a folder is left.
void RemoveUnlessHeld(const std::wstring& path);

// Removes, as RemoveUnlessHeld does, each file that `pattern` (a full path
// whose name may hold * and ?) finds in the folder `folder` (its full path
// and separator) and whose name `is_ours` takes for one of ours: the
// leftovers of runs that ended outright. Never a folder or a link.
void RemoveLeftovers(const std::wstring& folder, const std::wstring& pattern,
                     const std::function<bool(const wchar_t* name)>& is_ours);

}  // namespace whole_file

#endif  // TARN2LUMORA_WHOLE_FILE_PENDING_FILE_WIN32_H_
