#include "whole_file/temp_record_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace whole_file {
namespace {

// A slot is free (0), being filled (1) or holds a name (2).
struct TempSlot {
  std::atomic<int> state{0};
  int dir_fd = -1;
  char name[PATH_MAX] = {};
};
// Two writer threads of a conversion hold one or two names each.
constexpr int kTempSlots = 32;
TempSlot temp_slots[kTempSlots];
// Set once a signal ends the process: no temporary entry is made after.
std::atomic<bool> temp_names_closed{false};
// The threads that have recorded a name and not yet returned from the call
// that makes its entry.
std::atomic<int> temp_names_being_made{0};

}  // namespace

TempRecord::TempRecord(int dir_fd, const std::string& name)
    : being_made_(true) {
  temp_names_being_made.fetch_add(1);
  if (temp_names_closed.load()) {
    refused_ = true;
    Made();
    return;
  }
  if (name.size() >= sizeof TempSlot::name) return;
  for (int i = 0; i < kTempSlots; ++i) {
    int free = 0;
    if (!temp_slots[i].state.compare_exchange_strong(free, 1)) continue;
    temp_slots[i].dir_fd = dir_fd;
    std::memcpy(temp_slots[i].name, name.c_str(), name.size() + 1);
    temp_slots[i].state.store(2);
    slot_ = i;
    return;
  }
}

TempRecord::~TempRecord() {
  Made();
  Release();
}

TempRecord::TempRecord(TempRecord&& other) noexcept {
  *this = std::move(other);
}

TempRecord& TempRecord::operator=(TempRecord&& other) noexcept {
  if (this != &other) {
    Made();
    Release();
    slot_ = std::exchange(other.slot_, -1);
    being_made_ = std::exchange(other.being_made_, false);
    refused_ = other.refused_;
  }
  return *this;
}

bool TempRecord::allowed() const {
  if (refused_) errno = EINTR;
  return !refused_;
}

void TempRecord::Made() {
  if (being_made_) temp_names_being_made.fetch_sub(1);
  being_made_ = false;
}

void TempRecord::Release() {
  if (slot_ >= 0) temp_slots[slot_].state.store(0);
  slot_ = -1;
}

void RemoveRecordedTempFiles() {
  temp_names_closed.store(true);
  for (int waited = 0; waited < 500 && temp_names_being_made.load() != 0;
       ++waited) {
    const timespec millisecond{0, 1000000};
    ::nanosleep(&millisecond, nullptr);
  }
  for (TempSlot& slot : temp_slots) {
    if (slot.state.load() == 2) ::unlinkat(slot.dir_fd, slot.name, 0);
  }
}

}  // namespace whole_file
