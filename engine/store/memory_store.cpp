#include "engine/store/cheat_file_store.h"

namespace tarn2lumora {

Status CheatFileStore::StoreNewElseReplacing(const std::string& name,
                                             const std::string& fallback,
                                             std::string_view bytes,
                                             bool* at_fallback) {
  Status status = StoreNew(name, bytes, at_fallback);
  if (!status.ok() || !*at_fallback) return status;
  return StoreReplacing(fallback, bytes);
}

Status MemoryStore::StoreNew(const std::string& name, std::string_view bytes,
                             bool* taken) {
  *taken = files_.count(name) != 0;
  return *taken ? Status::Ok() : StoreReplacing(name, bytes);
}

Status MemoryStore::StoreReplacing(const std::string& name,
                                   std::string_view bytes) {
  if (bytes.size() > capacity_ - stored_) {
    return Status::Error("cannot write '" + name + "': the store is full");
  }
  stored_ += bytes.size();
  files_[name].assign(bytes);
  return Status::Ok();
}

Status MemoryStore::StoreMovingAside(const std::string& name,
                                     const std::string& backup,
                                     std::string_view bytes, bool* moved) {
  const auto earlier = files_.find(name);
  *moved = earlier != files_.end();
  if (*moved) {
    Status status = StoreReplacing(backup, earlier->second);
    if (!status.ok()) return status;
  }
  return StoreReplacing(name, bytes);
}

}  // namespace tarn2lumora
