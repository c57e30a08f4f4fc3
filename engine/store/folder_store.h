// Stores cheat files into a folder on disk, file by file relative to the
// folder's descriptor (a handle on Windows), so that the folder is found
// once and each file is named within it.
//
// A file is written whole before it gets its name: unnamed (O_TMPFILE) and
// then linked into place where the file system allows, else under a
// temporary name in the folder that is then renamed. An interrupted run
// leaves no partial cheat file; where the file system has unnamed files it
// leaves no temporary name either, but for the instant between naming a
// replacing file and moving it over the earlier one.
#ifndef TARN2LUMORA_ENGINE_STORE_FOLDER_STORE_H_
#define TARN2LUMORA_ENGINE_STORE_FOLDER_STORE_H_

#include <memory>
#include <string>
#include <string_view>

#include "engine/status.h"
#include "engine/store/cheat_file_store.h"

namespace tarn2lumora {

class FolderStore : public CheatFileStore {
 public:
  // Opens the output folder `folder`. The result names the folder and why
  // when it cannot be opened, does not exist or is not a folder.
  static Status Open(const std::string& folder,
                     std::unique_ptr<FolderStore>* store);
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
  // The folder text, the separator, the name.
  std::string PathOf(const std::string& name) const override;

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
