// A run stopped from outside (a signal, a file-size limit) leaves nothing in the output folder,
// whatever stage it was at, and a signal still shows in the exit status as 128 + its number.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/cli/support/media.h"

namespace {

namespace fs = std::filesystem;

std::string EmptyFolder(const std::string& name) {
  const std::string folder = cli_test::WorkDir() + "/" + name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Starts the renderer on a long job writing into folder, waits until it holds a file there
// open, then sends it signal; the output is the shell's exit status of the renderer.
cli_test::RunResult Interrupted(const std::string& folder, const std::string& args, int signal) {
  const std::string script =
      // A background job of a script starts with SIGINT ignored; env gives it back its default.
      "exec 2>/dev/null; env --default-signal=INT " + cli_test::Quote(VELM_CLI_PATH) + " " + args +
      " -q >/dev/null 2>&1 & pid=$!; "
      "i=0; while [ $i -lt 400 ] && ! ls -l /proc/$pid/fd 2>/dev/null | grep -q " +
      cli_test::Quote(folder) +
      "; do "
      "sleep 0.02; i=$((i+1)); done; "
      "kill -" +
      std::to_string(signal) + " $pid; wait $pid; echo $?";
  return cli_test::Shell(script);
}

TEST(InterruptedRun, ASignalLeavesNothingBehindAndEndsTheRunAsTheSignalDoes) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    for (const char* output : {"movie.mkv", "sheet.png"}) {
      const std::string folder = EmptyFolder("signalled");
      const std::string range =
          std::string(output) == "movie.mkv" ? " --range 0-4" : " --split 100 --depth 32";
      const cli_test::RunResult run =
          Interrupted(folder, "-o " + cli_test::Quote(folder + "/" + output) + range, signal);
      EXPECT_EQ(std::stoi(run.output), 128 + signal) << "signal " << signal << ", " << output;
      EXPECT_TRUE(fs::is_empty(folder)) << "signal " << signal << ", " << output << " left "
                                        << fs::directory_iterator(folder)->path();
    }
  }
}

TEST(InterruptedRun, AFileSizeLimitEndsTheRunWithItsReasonAndNothingBehind) {
  const std::string folder = EmptyFolder("limited");
  for (const char* output : {"sheet.png", "movie.mkv"}) {
    const std::string range = std::string(output) == "movie.mkv" ? " --range 0f-8f" : "";
    const cli_test::RunResult run =
        cli_test::Shell("ulimit -f 64; " + cli_test::Quote(VELM_CLI_PATH) + " -o " +
                        cli_test::Quote(folder + "/" + output) + range);
    EXPECT_EQ(run.exit_code, 4) << output << ": " << run.output;
    EXPECT_NE(run.output.find("File too large"), std::string::npos) << output << ": " << run.output;
    EXPECT_NE(run.output.find(folder + "/" + output), std::string::npos)
        << "names the output: " << run.output;
    EXPECT_TRUE(fs::is_empty(folder)) << output;
  }
}

}  // namespace
