// A count with its noun, singular for one: "1 frame", "16 frames", "0 frames".
#pragma once

#include <cstdint>
#include <string>

namespace cli {

inline std::string Counted(std::int64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace cli
