// Many inputs in one command: every file named and every video file in the folders named,
// one sheet each, named by the output pattern, rendered several at once.
#pragma once

#include <string>
#include <vector>

#include "cli/base/status.h"
#include "cli/program/options.h"

namespace cli {

// More than one input, or a folder.
bool IsBatch(const Options& options);

// The files to render: each named file as it is, each folder's files that FFmpeg opens as
// video (its subfolders' too when recursive), in name order. Fails for a folder that cannot
// be read.
Status ListInputs(const std::vector<std::string>& given, bool recursive,
                  std::vector<std::string>* files);

// Each input's output by the pattern; fails, naming them, when two inputs would write one file.
Status OutputNames(const std::vector<std::string>& inputs, const std::string& pattern,
                   std::vector<std::string>* outputs);

// The whole batch: one progress bar, a line for each input that failed. 0 when every input
// was rendered, 1 when any failed, 2 when the command cannot start.
int RunBatch(const Options& options);

}  // namespace cli
