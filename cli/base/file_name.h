// The last part of a path: what follows its last slash, or the whole of it.
#pragma once

#include <string>

namespace cli {

inline std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace cli
