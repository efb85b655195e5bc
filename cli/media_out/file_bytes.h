// A whole file written from bytes in memory, every failure (opening, writing, closing) told
// with the path and the system's reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/base/status.h"

namespace cli {

Status WriteBytes(const std::vector<std::uint8_t>& bytes, const std::string& path);

}  // namespace cli
