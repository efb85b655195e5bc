// Allocation failures as messages: "out of memory: <what was being made> (<its size>)". Work that
// allocates runs inside Guarded, so that std::bad_alloc becomes such a message wherever it is
// thrown (worker threads included) instead of reaching std::terminate.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <utility>

#include "cli/base/status.h"
#include "headless/world.h"

namespace cli {

// "12.4 MB", "512 KB", "96 bytes".
std::string SizeText(std::size_t bytes);

// What to do when memory ran out under an address-space limit of limit_bytes (0: none, and the
// advice is empty).
std::string AddressSpaceAdvice(std::size_t limit_bytes);

// bytes 0: the size is not known. Under an address-space limit (ulimit -v) the message names it
// and the way out.
Status OutOfMemory(const std::string& what, std::size_t bytes = 0);
bool IsOutOfMemory(const Status& status);

// "a 3840x2160 16-bit frame" and its bytes.
std::string WorldText(A_long width, A_long height, headless::Depth depth,
                      const char* noun = "frame");
std::size_t WorldBytes(A_long width, A_long height, headless::Depth depth);

// Runs work (returning Status); an allocation failure inside it becomes OutOfMemory(what, bytes).
template <typename Work>
Status Guarded(const std::string& what, std::size_t bytes, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    return OutOfMemory(what, bytes);
  }
}

}  // namespace cli
