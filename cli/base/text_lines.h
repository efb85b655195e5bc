// Text cut at its newlines, for the help and the manual page that lay it out line by line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

// The lines of text without their newlines; a text ending in a newline ends in an empty line.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0;;) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) return lines;
    from = end + 1;
  }
}

}  // namespace cli
