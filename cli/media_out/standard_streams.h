// "-" as the input or the output. Standard input is read where it lies when it is a file, and
// otherwise (a pipe) first copied whole into an unnamed temporary file, so that the clip can be
// measured and sought in like any other. A sheet for standard output is written to an unnamed
// temporary file and then copied out, so that every writer works on a file.
#pragma once

#include <string>

#include "cli/base/status.h"

namespace cli {

inline constexpr char kStandardStream[] = "-";

// A path that reads standard input's data (valid while the program runs).
Status StandardInputPath(std::string* path);

// An unnamed temporary file for output bound for standard output.
Status TemporaryOutput(std::string* path);

// Copies the file at path to standard output.
Status CopyToStandardOutput(const std::string& path);

}  // namespace cli
