// What an output's path needs before anything is rendered for it: a name its folder can hold,
// the folders a pattern names made, and the file it stands for, told apart from every other
// spelling of it.
#pragma once

#include <string>

#include "cli/base/status.h"

namespace cli {

// Fails when the output's file name is longer than its folder's file system allows (NAME_MAX,
// asked of the nearest folder of the path that exists).
Status CheckOutputNameLength(const std::string& output);

// Makes the folders of the output's path that are missing, from the outermost in; a failure
// names the folder that could not be made.
Status MakeOutputFolders(const std::string& output);

// The file the output stands for: its folder's existing part with symbolic links and ".."
// resolved, then the rest of the path, normalised. Two outputs are one file when these match.
std::string OutputIdentity(const std::string& output);

}  // namespace cli
