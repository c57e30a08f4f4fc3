/*
 * Keeps files as byte strings in files_, under one mutex_ and within a byte budget that every
 * write draws on. StoreNew, StoreReplacing and StoreMovingAside each hold mutex_ across their
 * look-up and write, and StoreLocked is the one place that writes and counts bytes. The IfChanged
 * variants compare under the lock and release it. On a difference they call the plain store, which
 * takes the lock again, so another call can run between the comparison and the write.
 */
#include "engine/store/cheat_file_store.h"

namespace tarn2lumora {

Status CheatFileStore::StoreNewElseReplacing(const std::string& name,
                                             const std::string& fallback,
                                             std::string_view bytes,
                                             bool* at_fallback) {
  Status status = StoreNew(name, bytes, at_fallback);
  // An error, or a free name that now holds the bytes, ends the call here. Only a taken name goes
  // on to replace the fallback.
  if (!status.ok() || !*at_fallback) return status;
  return StoreReplacing(fallback, bytes);
}

Status MemoryStore::StoreNew(const std::string& name, std::string_view bytes,
                             bool* taken) {
  std::lock_guard lock(mutex_);
  *taken = files_.count(name) != 0;
  return *taken ? Status::Ok() : StoreLocked(name, bytes);
}

Status MemoryStore::StoreReplacing(const std::string& name,
                                   std::string_view bytes) {
  std::lock_guard lock(mutex_);
  return StoreLocked(name, bytes);
}

Status MemoryStore::StoreLocked(const std::string& name,
                                std::string_view bytes) {
  // Written as a subtraction, which holds only while stored_ stays at or below capacity_, as this
  // check keeps it. With capacity 100 and 90 stored, 10 bytes fit and 11 fail. A replacement also
  // adds its full size.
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
  std::lock_guard lock(mutex_);
  const auto earlier = files_.find(name);
  *moved = earlier != files_.end();
  if (*moved) {
    // The earlier bytes are copied to the backup first. If that fails, the name keeps them and the
    // new bytes are not written.
    Status status = StoreLocked(backup, earlier->second);
    if (!status.ok()) return status;
  }
  return StoreLocked(name, bytes);
}

Status MemoryStore::StoreNewElseReplacingIfChanged(const std::string& name,
                                                   const std::string& fallback,
                                                   std::string_view bytes,
                                                   bool* at_fallback,
                                                   bool* unchanged) {
  {
    std::lock_guard lock(mutex_);
    const auto at_name = files_.find(name);
    // Unchanged means the bytes already lie where a write would end: at the fallback when it
    // exists and the name is taken, else at the name. For example, if the name holds A, the
    // fallback holds B and the bytes are B, the call reports unchanged with at_fallback true.
    const auto at_backup = files_.find(fallback);
    *at_fallback = at_name != files_.end();
    *unchanged = at_backup != files_.end()
                     ? *at_fallback && at_backup->second == bytes
                     : *at_fallback && at_name->second == bytes;
    if (*unchanged) {
      *at_fallback = at_backup != files_.end();
      return Status::Ok();
    }
  }
  // Reached with the lock released, since StoreNew and StoreReplacing each take mutex_ themselves.
  return StoreNewElseReplacing(name, fallback, bytes, at_fallback);
}

Status MemoryStore::StoreMovingAsideIfChanged(const std::string& name,
                                              const std::string& backup,
                                              std::string_view bytes,
                                              bool* moved, bool* unchanged) {
  {
    std::lock_guard lock(mutex_);
    const auto at_name = files_.find(name);
    *unchanged = at_name != files_.end() && at_name->second == bytes;
    if (*unchanged) {
      *moved = false;
      return Status::Ok();
    }
  }
  // The comparison's lock is released first, because StoreMovingAside takes mutex_ itself.
  return StoreMovingAside(name, backup, bytes, moved);
}

}  // namespace tarn2lumora
