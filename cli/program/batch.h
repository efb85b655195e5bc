// Many inputs in one command: every file named and every video file in the folders named,
// one sheet each, named by the output pattern, rendered several at once.
#pragma once

#include <string>
#include <vector>

#include "cli/base/status.h"
#include "cli/program/options.h"

namespace cli {

// More than one input, a folder, or any of the batch's own options (--from, --shard,
// --skip-existing, --report).
bool IsBatch(const Options& options);

// The inputs listed in the file at path ("-": standard input), one a line; empty lines and
// lines that start with # are passed over.
Status ReadInputList(const std::string& path, std::vector<std::string>* inputs);

// Shard index of count: of the inputs sorted by name, every count-th from index on, each with
// its output. Every input is in exactly one shard, whatever order they were given in.
void TakeShard(int index, int count, std::vector<std::string>* inputs,
               std::vector<std::string>* outputs);

// The files to render: each named file as it is, each folder's files that FFmpeg opens as
// video (its subfolders' too when recursive), in name order. Fails for a folder that cannot
// be read. The folders' other files (hidden ones apart) go to *not_video when given, as
// walked, in name order.
Status ListInputs(const std::vector<std::string>& given, bool recursive,
                  std::vector<std::string>* files, std::vector<std::string>* not_video = nullptr);

// "2 files skipped: not video: a.txt, b.jpg": all of them when all, else the first few and
// "and N more"; empty when there are none.
std::string NotVideoText(const std::vector<std::string>& not_video, bool all);

// Each input's output by the pattern; fails, naming them, when two inputs would write one file
// (compared as the files they stand for: through symbolic links and "..").
Status OutputNames(const std::vector<std::string>& inputs, const std::string& pattern,
                   std::vector<std::string>* outputs);

// The whole batch: one progress bar, a line for each input that failed or was skipped, a report
// line for each input with --report. Exits with the most serious of the inputs' codes (see
// ExitStatus), 0 when every input was rendered or skipped, 2 when the command cannot start.
int RunBatch(const Options& options);

}  // namespace cli
