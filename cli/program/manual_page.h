// The manual page, velmorandastine(1), in roff: its options and their paragraphs written from the
// option table that --help is written from, with the examples, the exit status and the
// environment beside them.
#pragma once

#include <string>
#include <vector>

namespace cli {

// A term and what it means: an example's command, an exit code, an environment variable.
struct ManualEntry {
  std::string term;
  std::string meaning;
};

// The README's examples, with the program called by its installed name.
const std::vector<ManualEntry>& ManualExamples();
// Every variable of the environment the renderer reads.
const std::vector<ManualEntry>& ManualEnvironment();

std::string ManualPage(const std::string& version);

}  // namespace cli
