// POSIX: the temporary files this process has at this moment, for a signal
// that ends it to remove first. A name is recorded before its entry is
// made and withdrawn once the name is gone, so that a signal at any moment
// between finds it.
#ifndef TARN2LUMORA_WHOLE_FILE_TEMP_RECORD_POSIX_H_
#define TARN2LUMORA_WHOLE_FILE_TEMP_RECORD_POSIX_H_

#include <string>

namespace whole_file {

// Records one temporary name, `name` in the folder `dir_fd` (AT_FDCWD for
// a path), from before its entry is made until Release() or the record
// goes. Made() is called once the call that makes the entry has returned.
// Up to 32 names are recorded at once; should every place be taken, the
// name goes unrecorded. Movable, not copyable.
class TempRecord {
 public:
  TempRecord() = default;
  TempRecord(int dir_fd, const std::string& name);
  ~TempRecord();
  TempRecord(TempRecord&& other) noexcept;
  TempRecord& operator=(TempRecord&& other) noexcept;

  // False once the process is being ended: the entry must not be made.
  // Sets errno to EINTR then.
  bool allowed() const;
  // The call that makes the entry has returned.
  void Made();
  // The name is gone, or is no temporary name any more.
  void Release();

 private:
  int slot_ = -1;
  bool being_made_ = false;
  bool refused_ = false;
};

// Removes the entries of the names recorded at this moment, and lets no
// record allow another entry after. An entry whose name is recorded may be
// in the making on another thread: it is waited for (half a second at most;
// this thread may be the one), so that it exists when its name is removed.
// Async-signal-safe: for a signal handler that then ends the process.
void RemoveRecordedTempFiles();

}  // namespace whole_file

#endif  // TARN2LUMORA_WHOLE_FILE_TEMP_RECORD_POSIX_H_
