// Reading a regular file whole, in one measured read: the file is looked at
// before it is opened (or, just listed as a regular file, opened so that no
// link is followed), so that a folder, a device or a named pipe is refused
// without waiting on it, and what was opened is looked at again.
//
// The steps tell what failed; each program words the message its own way.
#ifndef TARN2LUMORA_WHOLE_FILE_READ_H_
#define TARN2LUMORA_WHOLE_FILE_READ_H_

#include <cstdint>
#include <string>

#include "whole_file/messages.h"
#include "whole_file/write_all.h"

namespace whole_file {

// Where a read stopped.
enum class ReadStep {
  kDone,
  kMissing,     // no entry at the path
  kLook,        // the entry could not be looked at (POSIX)
  kFolder,      // a folder
  kNotRegular,  // a device, a pipe, or a link where links are refused
  kOpen,        // the open failed
  kMeasure,     // the open file could not be measured
  kRead,        // a read failed
  kShrank,      // fewer bytes came than measured
  kGrew,        // more bytes came than measured
};

struct ReadResult {
  ReadStep step = ReadStep::kDone;
  SystemError error = 0;  // for kMissing, kLook, kOpen, kMeasure, kRead
  std::uint64_t got = 0;  // for kShrank: the bytes that came

  bool ok() const { return step == ReadStep::kDone; }
};

// One regular file, open for reading. Not copyable; closes the file.
class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Opens the regular file at `path` (UTF-8 on Windows) and measures it.
  // With `no_follow`, a symbolic link at `path` is refused (kNotRegular)
  // instead of followed. On failure nothing is left open.
  // REQUIRES: nothing is open yet.
  ReadResult Open(const std::string& path, bool no_follow);

  // As Open(path, false), for a path that a folder's listing has just shown
  // as a regular file rather than a link: it is opened without the look
  // first. What is opened is the entry itself, never a link's target, so
  // that an entry made there since the listing is at worst a named pipe
  // (not waited on, and refused) or a socket (not opened); a device node
  // can only be made there by one who may make devices. An entry that has
  // become a link since, or that cannot be opened so, is looked at first,
  // as Open does. On Windows, where listings are not relied on for the
  // kind of entry, it is Open(path, false).
  // REQUIRES: nothing is open yet.
  ReadResult OpenListed(const std::string& path);

  // The size measured by Open.
  std::uint64_t size() const { return size_; }
  // From now on size() is at most `n`, so that ReadAll reads only the
  // file's first bytes.
  void ReadNoMoreThan(std::uint64_t n) { size_ = n < size_ ? n : size_; }

  // Reads size() bytes into `data`. With `check_growth`, one more byte is
  // asked for: a file that grew (or, like those of /proc, tells a size that
  // is not its length) fails with kGrew. REQUIRES: Open succeeded, and
  // `data` holds size() bytes.
  ReadResult ReadAll(std::uint8_t* data, bool check_growth);

 private:
#ifndef _WIN32
  // Takes `file`, just opened, if it is a regular file, and measures it;
  // else closes it.
  ReadResult Measure(NativeFile file);
#endif

#ifdef _WIN32
  NativeFile file_ = reinterpret_cast<NativeFile>(-1);
#else
  NativeFile file_ = -1;
#endif
  std::uint64_t size_ = 0;
};

}  // namespace whole_file

#endif  // TARN2LUMORA_WHOLE_FILE_READ_H_
