// Reading whole files and looking at directory entries, with errors that
// name the file and the operating system's reason.
#ifndef TARN2LUMORA_ENGINE_IO_FILES_H_
#define TARN2LUMORA_ENGINE_IO_FILES_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/large_memory.h"
#include "tarn2lumora/status.h"

namespace tarn2lumora {

// A whole file's bytes, in memory readied for reading it into.
using FileBytes = std::vector<std::uint8_t, FillAllocator<std::uint8_t>>;

// Reads the whole regular file at `path` with one read into `*data`
// (replacing its content). Fails, leaving `*data` empty, when the file cannot
// be opened, is a folder or not a regular file (refused without waiting on
// a named pipe), cannot be measured, cannot be allocated for, or yields
// fewer bytes than measured (it shrank meanwhile). With `no_follow`, a
// symbolic link at `path` is refused instead of followed.
Status ReadWholeFile(const std::string& path, FileBytes* data,
                     bool no_follow = false);

// As ReadWholeFile, for a file that a folder's listing has just shown as a
// regular file, not a link: it is opened without being looked at first
// (whole_file::FileReader::OpenListed).
Status ReadListedFile(const std::string& path, FileBytes* data);

// As ReadWholeFile, but reads only the file's first `most` bytes, or all
// of it when it is shorter.
Status ReadFileStart(const std::string& path, std::uint64_t most,
                     FileBytes* data);

// Sizes `*data` to `size` bytes for the file `path`. Fails, naming the
// file, when this process cannot hold that many bytes.
Status SizeBufferFor(const std::string& path, std::uint64_t size,
                     FileBytes* data);

// An entry of a folder, as the folder's listing tells it.
struct FolderEntry {
  enum class Kind {
    kRegular,  // a regular file
    kFolder,
    kLink,     // a symbolic link (on Windows, any reparse point)
    kOther,    // a named pipe, a socket, a device
    kUnknown,  // the listing does not tell
  };
  std::string name;
  Kind kind = Kind::kUnknown;
};

// Gives `take` the entries of the folder `folder`, but "." and "..", one
// by one as the system lists them, each with its kind where the listing
// tells it without a look at the entry. Fails, naming the folder, when it
// cannot be opened or read.
Status ListFolder(const std::string& folder,
                  const std::function<void(FolderEntry&& entry)>& take);

// The same, appended to *entries.
Status ListFolder(const std::string& folder, std::vector<FolderEntry>* entries);

// What tells one directory entry's content from another's: a new file, or
// the same file written again, has another identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  std::uint64_t size = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the entry named `path` itself (a link is not followed),
// or nullopt when there is none.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// True when `path` is a regular file (after links) that this process may
// execute.
bool IsExecutableFile(const std::string& path);

// True when this process may make files in the folder `folder` (empty: the
// current folder): false for a read-only one, a CD or a share it may only
// read. Leaves nothing there.
bool FolderCanBeWritten(const std::string& folder);

// Keeps `path`, a temporary file of the run's that another program makes,
// on the list of what SIGINT, SIGTERM and SIGHUP remove before they end the
// process (PrepareProcessSignals), for as long as it lives. The caller
// removes the file before the note goes. On Windows it does nothing (see
// files_win32.cpp).
class TemporaryFileNote {
 public:
  explicit TemporaryFileNote(const std::string& path);
  ~TemporaryFileNote();
  TemporaryFileNote(const TemporaryFileNote&) = delete;
  TemporaryFileNote& operator=(const TemporaryFileNote&) = delete;

 private:
  struct Record;
  std::unique_ptr<Record> record_;
};

// The system's folder for temporary files: TMPDIR when it is set and not
// empty, else /tmp (on Windows, GetTempPath's), without a closing
// separator.
std::string TemporaryFolder();

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_IO_FILES_H_
