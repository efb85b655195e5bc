// Zeroed memory for a world's pixels. A block of a big picture (a 4K frame is tens of MB) is
// mapped on its own, aligned to 2 MiB and marked for transparent huge pages: the kernel then
// hands it over zeroed in 2 MiB pages, not 4 KiB ones, and a frame made every few milliseconds
// no longer spends a tenth of its time in page faults. Smaller blocks come from operator new.
#pragma once

#include <cstddef>
#include <utility>

namespace headless {

class PixelMemory {
 public:
  // Blocks from this size on are mapped on their own (Linux; elsewhere every block comes from
  // operator new).
  static constexpr std::size_t kMappedFrom = std::size_t{4} << 20;

  PixelMemory() = default;
  // bytes zeroed; throws std::bad_alloc when there is no memory for them.
  explicit PixelMemory(std::size_t bytes);
  ~PixelMemory();
  PixelMemory(const PixelMemory&) = delete;
  PixelMemory& operator=(const PixelMemory&) = delete;
  PixelMemory(PixelMemory&& other) noexcept { Swap(other); }
  PixelMemory& operator=(PixelMemory&& other) noexcept {
    PixelMemory gone(std::move(other));
    Swap(gone);
    return *this;
  }

  unsigned char* data() { return data_; }
  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }
  const unsigned char* begin() const { return data_; }
  const unsigned char* end() const { return data_ + size_; }
  // Whether the block is a mapping of its own, asked to be backed by huge pages.
  bool mapped() const { return mapping_ != nullptr; }

 private:
  void Swap(PixelMemory& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(mapping_, other.mapping_);
    std::swap(mapping_bytes_, other.mapping_bytes_);
  }

  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  void* mapping_ = nullptr;  // the mapping data_ lies in, or null for the heap's memory
  std::size_t mapping_bytes_ = 0;
};

}  // namespace headless
