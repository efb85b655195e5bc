// velmorandastine --version: the program's version, the version its effect library reports when
// set up, and the FFmpeg libraries the program runs with.
#pragma once

#include <string>

namespace cli {

// The program's version: the effect's declared version, "<major>.<minor>.<bug>".
std::string ProgramVersion();

// Three lines. *effect_ok is false when the library at plugin_path cannot be loaded or set up;
// its line then says why instead of giving a version.
std::string VersionReport(const std::string& plugin_path, bool* effect_ok);

}  // namespace cli
