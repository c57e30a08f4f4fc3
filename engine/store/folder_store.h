// Stores cheat files into a folder on disk, file by file relative to the
// folder's descriptor (a handle on Windows), so that the folder is found
// once and each file is named within it.
//
// A file is written whole before it gets its name: unnamed (O_TMPFILE) and
// then linked into place where the file system allows, its close checked
// and the name taken back should it fail; else under a temporary name in
// the folder, closed without error, then renamed. What the folder's file system offers (unnamed files, hard links,
// a rename that will not replace, names in any letter case) is learnt from
// how it answers, and each store takes the way it allows. Where there are
// no hard links (FAT, exFAT), an earlier file is kept by renaming it.
//
// An interrupted run leaves no partial cheat file. A temporary name goes
// with its run when the run fails, is stopped or ends by a signal (on
// Windows, where a temporary file is marked for deletion until the instant
// before it is renamed, even when the process is killed); one that a killed
// run left is removed by the next run into the folder.
#ifndef TARN2LUMORA_ENGINE_STORE_FOLDER_STORE_H_
#define TARN2LUMORA_ENGINE_STORE_FOLDER_STORE_H_

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/cheat_file_store.h"
#include "tarn2lumora/status.h"

namespace tarn2lumora {

class FolderStore;

// A file under a temporary name of a store's folder, kept there for
// another program to read or replace (FolderStore::StoreTemporary). Its
// name is removed when it goes. REQUIRES: its store outlives it.
class TemporaryFile {
 public:
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // The folder text, the separator, the temporary name.
  const std::string& path() const { return path_; }

  // The platform's hold on the file; opaque.
  struct Held;

 private:
  friend class FolderStore;
  TemporaryFile(std::string path, std::unique_ptr<Held> held);

  std::string path_;
  std::unique_ptr<Held> held_;
};

class FolderStore : public CheatFileStore {
 public:
  // Opens the output folder `folder`. The result names the folder and why
  // when it cannot be opened, does not exist or is not a folder.
  static Status Open(const std::string& folder,
                     std::unique_ptr<FolderStore>* store);

  // A file's bytes in pieces, written one after another.
  using Pieces = std::span<const std::string_view>;
  ~FolderStore() override;

  Status StoreNew(const std::string& name, std::string_view bytes,
                  bool* taken) override;
  Status StoreReplacing(const std::string& name,
                        std::string_view bytes) override;
  // Writes the file once, then gives it one name or the other.
  Status StoreNewElseReplacing(const std::string& name,
                               const std::string& fallback,
                               std::string_view bytes,
                               bool* at_fallback) override;
  Status StoreMovingAside(const std::string& name, const std::string& backup,
                          std::string_view bytes, bool* moved) override;
  // StoreNew and StoreReplacing of the bytes of `pieces`, one after
  // another.
  Status StoreNew(const std::string& name, Pieces pieces, bool* taken);
  Status StoreReplacing(const std::string& name, Pieces pieces);
  // Writes `bytes` whole to a new file under a fresh temporary name of the
  // folder, as a store writes any file, and keeps it there, closed, under
  // that name, for another program to read or replace. The name is removed
  // when *file goes, by the signals that end the process (SIGINT, SIGTERM,
  // SIGHUP), and, should the process be killed, by the next store opened
  // on the folder.
  Status StoreTemporary(Pieces bytes, std::unique_ptr<TemporaryFile>* file);
  Status StoreNewElseReplacingIfChanged(const std::string& name,
                                        const std::string& fallback,
                                        std::string_view bytes,
                                        bool* at_fallback,
                                        bool* unchanged) override;
  Status StoreMovingAsideIfChanged(const std::string& name,
                                   const std::string& backup,
                                   std::string_view bytes, bool* moved,
                                   bool* unchanged) override;
  std::vector<std::string> Finish() override;
  // The folder text, the separator, the name.
  std::string PathOf(const std::string& name) const override;
  // Learnt when the folder is opened, from how it answers (always so on
  // Windows).
  bool FoldsCase() const override;

  FolderStore(const FolderStore&) = delete;
  FolderStore& operator=(const FolderStore&) = delete;

  // The platform's hold on the folder; opaque.
  struct Handle;

 private:
  FolderStore(std::string prefix, std::unique_ptr<Handle> handle);

  std::string prefix_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_STORE_FOLDER_STORE_H_
