// Readying a buffer of many MiB that is about to be filled.
//
// Touching fresh memory costs a page fault for every 4 KiB page; on a
// virtual machine each is dear, and for a database of 100 MiB they cost
// more than reading it. On Linux the buffer asks for 2 MiB pages where the
// system gives them on request (transparent huge pages in their default
// "madvise" setting) and has its pages made ready in one call (Linux 5.14
// on); where either is not to be had, the buffer is used as it is.
// Elsewhere this does nothing.
#ifndef TARN2LUMORA_ENGINE_IO_LARGE_MEMORY_H_
#define TARN2LUMORA_ENGINE_IO_LARGE_MEMORY_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace tarn2lumora {

// The size of a large page, and the alignment that lets a buffer be made of
// them whole.
inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

// Readies the `size` bytes at `data`, which nothing has touched yet.
inline void ReadyLargeMemory(void* data, std::size_t size) {
#ifdef __linux__
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t end = begin + size;
  // Large pages only fit whole within the buffer.
  const std::uintptr_t large_begin = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t large_end = end & ~(kLargePage - 1);
  if (large_end > large_begin) {
    ::madvise(reinterpret_cast<void*>(large_begin), large_end - large_begin,
              MADV_HUGEPAGE);
  }
#ifdef MADV_POPULATE_WRITE
  const std::uintptr_t page_begin = begin & ~(kPage - 1);
  const std::uintptr_t page_end = (end + kPage - 1) & ~(kPage - 1);
  ::madvise(reinterpret_cast<void*>(page_begin), page_end - page_begin,
            MADV_POPULATE_WRITE);
#endif
#else
  (void)data;
  (void)size;
#endif
}

// An allocator for buffers that are filled as soon as they are made, such
// as a file's bytes. A buffer of a large page or more is made of whole
// large pages and readied; a copy into memory of small pages costs several
// times as much on a virtual machine. Elements are default-initialised, so
// that sizing a vector of bytes does not first write zeros over it.
template <typename T>
class FillAllocator {
 public:
  using value_type = T;

  FillAllocator() = default;
  template <typename U>
  FillAllocator(const FillAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    // Rounding up to whole large pages must not overflow.
    if (n > (std::numeric_limits<std::size_t>::max() - kLargePage) / sizeof(T)) {
      throw std::bad_array_new_length();
    }
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargePage) return std::allocator<T>().allocate(n);
    const std::size_t whole = WholeLargePages(bytes);
    void* data = ::operator new(whole, std::align_val_t{kLargePage});
    ReadyLargeMemory(data, whole);
    return static_cast<T*>(data);
  }

  void deallocate(T* data, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargePage) {
      std::allocator<T>().deallocate(data, n);
    } else {
      ::operator delete(data, std::align_val_t{kLargePage});
    }
  }

  template <typename U>
  void construct(U* at) noexcept(noexcept(::new (static_cast<void*>(at)) U)) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const FillAllocator<U>&) const noexcept {
    return true;
  }

 private:
  static std::size_t WholeLargePages(std::size_t bytes) {
    return (bytes + kLargePage - 1) & ~(kLargePage - 1);
  }
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_IO_LARGE_MEMORY_H_
