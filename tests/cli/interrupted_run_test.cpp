// A run stopped from outside (a signal, a file-size limit) leaves nothing in the output folder,
// whatever stage it was at, and a signal still shows in the exit status as 128 + its number.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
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

int HiddenEntries(const std::string& folder) {
  int hidden = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    hidden += entry.path().filename().string()[0] == '.';
  return hidden;
}

// Where a file system has no unnamed files (forced here as on FUSE), a batch has a named pending
// file for each input it renders at once: a signal removes every one of them.
TEST(InterruptedRun, ASignalRemovesEveryNamedPendingFileOfABatch) {
  const std::string clip = cli_test::MakeMedia(
      "signalled_720p.mp4", cli_test::CodedSource(1280, 720, 24, 24) + " -pix_fmt yuv420p");
  ASSERT_FALSE(clip.empty());
  const std::string inputs = EmptyFolder("named_inputs");
  for (const char* name : {"a", "b", "c", "d"}) fs::copy_file(clip, inputs + "/" + name + ".mp4");
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string folder = EmptyFolder("named_batch");
    // Waits until at least two hidden files are pending, then sends the signal; prints the
    // exit status and how many were pending.
    const std::string script =
        "exec 2>/dev/null; env --default-signal=INT VELMORANDASTINE_TEST_NAMED_PENDING=1 " +
        cli_test::Quote(VELM_CLI_PATH) + " " + cli_test::Quote(inputs) +
        " --jobs 4 --split 100 --depth 32 -q -o " + cli_test::Quote(folder + "/{stem}.png") +
        " >/dev/null 2>&1 & pid=$!; n=0; i=0; while [ $i -lt 500 ]; do n=$(ls -A " +
        cli_test::Quote(folder) +
        " | grep -c '^[.]'); [ $n -ge 2 ] && break; sleep 0.01; i=$((i+1)); done; kill -" +
        std::to_string(signal) + " $pid; wait $pid; echo $? $n";
    const cli_test::RunResult run = cli_test::Shell(script);
    int status = 0, pending = 0;
    std::istringstream(run.output) >> status >> pending;
    EXPECT_EQ(status, 128 + signal) << run.output;
    EXPECT_GE(pending, 2) << "signal " << signal << ": fewer pending files than the test needs";
    EXPECT_EQ(HiddenEntries(folder), 0) << "signal " << signal << " left hidden files";
  }
}

// Standard input kept whole in $TMPDIR under a file-size limit: a clear message, no death by
// SIGXFSZ.
TEST(InterruptedRun, AFileSizeLimitWhileKeepingStandardInputIsAnError) {
  const std::string clip = cli_test::MakeMedia(
      "stdin_limit_mpeg4.mp4",
      "-f lavfi -i testsrc=s=640x480:r=24:d=2 -c:v mpeg4 -q:v 1 -pix_fmt yuv420p");
  ASSERT_FALSE(clip.empty());
  ASSERT_GT(fs::file_size(clip), 64u * 1024u) << "the clip must pass the limit";
  const std::string folder = EmptyFolder("limited_input");
  const cli_test::RunResult run = cli_test::Shell(
      "ulimit -f 64; cat " + cli_test::Quote(clip) + " | TMPDIR=" + cli_test::Quote(folder) + " " +
      cli_test::Quote(VELM_CLI_PATH) + " - -o " + cli_test::Quote(folder + "/sheet.png"));
  EXPECT_EQ(run.exit_code, 4) << run.output;
  EXPECT_NE(run.output.find("cannot keep standard input in " + folder + ": File too large"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(fs::is_empty(folder));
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
