#include "headless/pixel_memory.h"

#include <cstdint>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace headless {
namespace {

#if defined(__linux__)
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

// A fresh mapping of at least bytes whose start is aligned to a huge page: mapped a huge page
// longer, the unaligned head and the tail beyond the block given back. Null when none is had.
void* AlignedMapping(std::size_t bytes, std::size_t* mapped_bytes) {
  const std::size_t length = (bytes + kPage - 1) / kPage * kPage;
  void* raw =
      mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  const std::size_t head = aligned - start;
  if (head > 0) munmap(raw, head);
  const std::size_t tail = kHugePage - head;
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
  // Only a hint: without huge pages the block is still good memory, in small pages.
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  *mapped_bytes = length;
  return reinterpret_cast<void*>(aligned);
}
#endif

}  // namespace

PixelMemory::PixelMemory(std::size_t bytes) : size_(bytes) {
  if (bytes == 0) return;
#if defined(__linux__)
  if (bytes >= kMappedFrom) {
    mapping_ = AlignedMapping(bytes, &mapping_bytes_);
    if (mapping_ == nullptr) throw std::bad_alloc();
    data_ = static_cast<unsigned char*>(mapping_);  // zeroed by the kernel
    return;
  }
#endif
  // Through operator new, so that a failure is a bad_alloc like any other allocation's.
  data_ = static_cast<unsigned char*>(::operator new(bytes));
  std::memset(data_, 0, bytes);
}

PixelMemory::~PixelMemory() {
#if defined(__linux__)
  if (mapping_ != nullptr) {
    munmap(mapping_, mapping_bytes_);
    return;
  }
#endif
  ::operator delete(data_);
}

}  // namespace headless
