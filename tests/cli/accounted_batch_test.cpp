// Every input of a batch accounted for, and nothing that can stop one: a pattern's folders are
// made, a folder's files that are not video are listed, two outputs that are one file through
// links are refused before any work, a name too long for its folder is refused before the
// render, a full disk stops the batch, and streams (fifos, sockets, character devices) are
// refused rather than waited on.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/support/media.h"

namespace {

namespace fs = std::filesystem;

cli_test::RunResult Velm(const std::string& args) {
  return cli_test::Shell(cli_test::Quote(VELM_CLI_PATH) + " " + args);
}

std::string Folder(const std::string& name) { return cli_test::EmptyFolder(name); }

std::string Q(const std::string& text) { return cli_test::Quote(text); }

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

TEST(AccountedBatch, APatternsMissingFoldersAreMadeAndAFolderThatCannotBeIsNamed) {
  const std::string folder = Folder("made");
  for (const char* clip : {"a", "b"})
    fs::copy_file(cli_test::ShortGopClip(), folder + "/" + clip + ".mp4");
  const cli_test::RunResult batch = Velm(Q(folder + "/a.mp4") + " " + Q(folder + "/b.mp4") +
                                         " --split 4 -o " + Q(folder + "/sheets/deep/{stem}.jpg"));
  EXPECT_EQ(batch.exit_code, 0) << batch.output;
  EXPECT_TRUE(fs::exists(folder + "/sheets/deep/a.jpg")) << batch.output;
  EXPECT_TRUE(fs::exists(folder + "/sheets/deep/b.jpg")) << batch.output;
  // One input with a pattern, as the batch does.
  const cli_test::RunResult one =
      Velm(Q(folder + "/a.mp4") + " --split 4 -o " + Q(folder + "/single/{stem}.png"));
  EXPECT_EQ(one.exit_code, 0) << one.output;
  EXPECT_TRUE(fs::exists(folder + "/single/a.png")) << one.output;
  // A file where a folder should be: the folder is named, for every input.
  std::ofstream(folder + "/blocked") << "a file";
  const cli_test::RunResult blocked = Velm(Q(folder + "/a.mp4") + " " + Q(folder + "/b.mp4") +
                                           " --split 4 -o " + Q(folder + "/blocked/in/{stem}.png"));
  EXPECT_EQ(blocked.exit_code, 1) << blocked.output;
  EXPECT_TRUE(Has(blocked.output, "cannot make the folder " + folder +
                                      "/blocked/in for the output " + folder +
                                      "/blocked/in/a.png: Not a directory"))
      << blocked.output;
  EXPECT_TRUE(Has(blocked.output, "0 of 2 sheets written, 2 failed")) << blocked.output;
}

TEST(AccountedBatch, AFoldersFilesThatAreNotVideoAreCountedListedAndReported) {
  const std::string folder = Folder("mixed");
  const std::string in = folder + "/in";
  fs::create_directories(in);
  fs::copy_file(cli_test::ShortGopClip(), in + "/clip.mp4");
  const std::vector<std::string> others = {"a.txt", "b.jpg", "c.txt", "d.txt",
                                           "e.txt", "f.txt", "g.txt"};
  for (const std::string& name : others) std::ofstream(in + "/" + name) << "not a clip";
  std::ofstream(in + "/.hidden") << "passed over without a word";
  const std::string report = folder + "/report.jsonl";
  const std::string common = Q(in) + " --split 4 -y -o " + Q(folder + "/{stem}.png");
  const cli_test::RunResult run = Velm(common + " --report " + Q(report));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "7 files skipped: not video: " + in + "/a.txt, " + in + "/b.jpg, " +
                                  in + "/c.txt, " + in + "/d.txt, " + in +
                                  "/e.txt and 2 more (-v lists them all)\n"))
      << run.output;
  EXPECT_TRUE(Has(run.output, "1 of 1 sheet written\n")) << run.output;
  const cli_test::RunResult verbose = Velm(common + " -v");
  EXPECT_TRUE(Has(verbose.output, in + "/e.txt, " + in + "/f.txt, " + in + "/g.txt\n"))
      << verbose.output;
  EXPECT_FALSE(Has(run.output + verbose.output, ".hidden"));
  // The report: the clip done, and a line for each of the others, skipped as not video.
  int skipped = 0;
  for (const std::string& line : Lines(report)) {
    if (!Has(line, "\"status\":\"skipped\"")) {
      EXPECT_TRUE(Has(line, "\"input\":\"" + in + "/clip.mp4\"")) << line;
      continue;
    }
    ++skipped;
    EXPECT_TRUE(Has(line, "\"output\":null,")) << line;
    EXPECT_TRUE(Has(line, "\"error\":\"not video\"")) << line;
  }
  EXPECT_EQ(skipped, 7);
  // A file alone in a folder of its own: the folder holds no video, and says what it held.
  const std::string lone = folder + "/lone";
  fs::create_directories(lone);
  std::ofstream(lone + "/notes.txt") << "no clip";
  const cli_test::RunResult none = Velm(Q(lone) + " -o " + Q(folder + "/{stem}.png"));
  EXPECT_EQ(none.exit_code, 2) << none.output;
  EXPECT_TRUE(Has(none.output, "no video files in the inputs given (1 file skipped: not video: " +
                                   lone + "/notes.txt)"))
      << none.output;
}

// Two inputs whose outputs are one file only when links are followed: refused before any work,
// and outputs that only look alike are not.
TEST(AccountedBatch, OutputsThatAreOneFileThroughLinksAreRefusedBeforeAnyWork) {
  const struct {
    const char* how;
    const char* pattern;
    bool shared;
  } cases[] = {
      {"a linked folder each", "{dir}/out/{stem}.png", true},
      {"\"..\" past a link", "{dir}/up/../{stem}.png", true},
      {"folders of their own", "{dir}/own/{stem}.png", false},
  };
  for (const auto& c : cases) {
    const std::string folder = Folder("linked");
    for (const char* side : {"x", "y"}) {
      const std::string dir = folder + "/" + side;
      fs::create_directories(dir + "/own");
      fs::copy_file(cli_test::ShortGopClip(), dir + "/a.mp4");
      // out: both to one folder; up: both to a folder inside y, whose parent is y.
      fs::create_directory_symlink(folder + "/shared", dir + "/out");
      fs::create_directory_symlink(folder + "/y/sub", dir + "/up");
    }
    fs::create_directories(folder + "/shared");
    fs::create_directories(folder + "/y/sub");
    const cli_test::RunResult run = Velm(Q(folder + "/x/a.mp4") + " " + Q(folder + "/y/a.mp4") +
                                         " --split 4 -y -o " + Q(c.pattern));
    if (c.shared) {
      EXPECT_EQ(run.exit_code, 2) << c.how << ": " << run.output;
      EXPECT_TRUE(Has(run.output, "would both be written to")) << c.how << ": " << run.output;
      EXPECT_FALSE(Has(run.output, "written,") || Has(run.output, "sheets written"))
          << c.how << ": refused before any work: " << run.output;
    } else {
      EXPECT_EQ(run.exit_code, 0) << c.how << ": " << run.output;
      EXPECT_TRUE(Has(run.output, "2 of 2 sheets written")) << c.how << ": " << run.output;
    }
  }
}

// NAME_MAX of the folder: a name one byte over is refused before anything is rendered, alone
// or in a batch; one of exactly the most is written, also where pending files are named.
TEST(AccountedBatch, AFileNameTooLongForItsFolderIsRefusedBeforeTheRender) {
  const std::string folder = Folder("long");
  const std::string clip = Q(cli_test::ShortGopClip());
  const std::string over(252, 'x'), most(251, 'm');
  for (const std::string& args :
       {clip + " -o " + Q(folder + "/" + over + ".png"),
        clip + " " + Q(cli_test::LongGopClip()) + " -o " + Q(folder + "/{stem}" + over + ".png")}) {
    const cli_test::RunResult run = Velm(args + " --split 4");
    EXPECT_EQ(run.exit_code, 2) << run.output;
    EXPECT_TRUE(Has(run.output, "and a file name in " + folder + " can be at most 255 bytes"))
        << run.output;
    EXPECT_FALSE(Has(run.output, "wrote")) << run.output;
    EXPECT_TRUE(fs::is_empty(folder));
  }
  for (const char* named : {"0", "1"}) {
    const std::string out = folder + "/" + most + ".png";
    for (int time = 0; time < 2; ++time) {  // the second replaces the first (-y)
      const cli_test::RunResult run =
          cli_test::Shell(std::string("VELMORANDASTINE_TEST_NAMED_PENDING=") + named + " " +
                          Q(VELM_CLI_PATH) + " " + clip + " --split 4 -q -y -o " + Q(out));
      EXPECT_EQ(run.exit_code, 0) << named << ": " << run.output;
    }
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
}

// A batch writing to a 1 MB file system: the first sheet that does not fit stops it, and the
// inputs after it are not tried.
TEST(AccountedBatch, ABatchStopsOnceTheOutputDiskIsFull) {
  const std::string folder = Folder("full");
  const std::string disk = folder + "/disk";
  fs::create_directories(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "a tmpfs cannot be mounted here (not root)";
  const std::string large = cli_test::MakeMedia(
      "full_disk_720p.mp4", cli_test::CodedSource(1280, 720, 24, 4) + " -pix_fmt yuv420p");
  ASSERT_FALSE(large.empty());
  std::string inputs;
  for (int i = 0; i < 6; ++i) {
    const std::string clip = folder + "/c" + std::to_string(i) + ".mp4";
    fs::copy_file(large, clip);
    inputs += Q(clip) + " ";
  }
  // A 1280x720 sheet of 16-bit RGBA, stored: 7.4 MB.
  const cli_test::RunResult run =
      Velm(inputs + "--jobs 1 --split 4 --depth 16 --png-level 0 -o " + Q(disk + "/{stem}.png"));
  umount(disk.c_str());
  EXPECT_EQ(run.exit_code, 4) << run.output;
  EXPECT_TRUE(Has(run.output, "the disk that holds " + disk +
                                  "/c0.png is full (No space left on device), so the batch "
                                  "stopped; 5 of 6 inputs not tried"))
      << run.output;
  EXPECT_TRUE(Has(run.output, "0 of 6 sheets written, 1 failed, 5 not tried")) << run.output;
  EXPECT_FALSE(Has(run.output, "/c1.mp4")) << "c1 was tried: " << run.output;
}

// A fifo with no writer, a socket and a character device are refused at once, alone or in a
// batch (whose other inputs go on); timeout only keeps a fault from hanging the tests.
TEST(AccountedBatch, StreamsAreRefusedRatherThanWaitedOn) {
  const std::string folder = Folder("streams");
  const std::string fifo = folder + "/pipe.mp4", socket = folder + "/socket.mp4";
  ASSERT_EQ(cli_test::Shell("mkfifo " + Q(fifo)).exit_code, 0);
  ASSERT_EQ(cli_test::Shell("python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX)"
                            ".bind(sys.argv[1])' " +
                            Q(socket))
                .exit_code,
            0);
  const struct {
    std::string path;
    const char* is;
  } cases[] = {{fifo, "is a fifo (named pipe)"},
               {socket, "is a socket"},
               {"/dev/zero", "is a character device"}};
  const std::string outputs = folder + "/../streams_out";
  fs::create_directories(outputs);
  for (const auto& c : cases) {
    const std::string out = outputs + "/{stem}.png";
    const cli_test::RunResult alone =
        cli_test::Shell("timeout 60 " + Q(VELM_CLI_PATH) + " " + Q(c.path) + " -o " + Q(out));
    EXPECT_EQ(alone.exit_code, 3) << c.path << ": " << alone.output;
    EXPECT_TRUE(Has(alone.output, "the input " + c.path + " " + c.is)) << alone.output;
    EXPECT_TRUE(Has(alone.output, "give - and send it to standard input")) << alone.output;
    const cli_test::RunResult batch =
        cli_test::Shell("timeout 60 " + Q(VELM_CLI_PATH) + " " + Q(c.path) + " " +
                        Q(cli_test::ShortGopClip()) + " --split 4 -y -o " + Q(out));
    EXPECT_EQ(batch.exit_code, 3) << c.path << ": " << batch.output;
    EXPECT_TRUE(Has(batch.output, "1 of 2 sheets written, 1 failed")) << batch.output;
  }
  // In a folder, a fifo is never opened: it is passed over as not video.
  fs::copy_file(cli_test::ShortGopClip(), folder + "/clip.mp4");
  const cli_test::RunResult walked =
      cli_test::Shell("timeout 60 " + Q(VELM_CLI_PATH) + " " + Q(folder) + " --split 4 -y -o " +
                      Q(outputs + "/{stem}.png"));
  EXPECT_EQ(walked.exit_code, 0) << walked.output;
  EXPECT_TRUE(Has(walked.output, "2 files skipped: not video: " + fifo + ", " + socket))
      << walked.output;
}

}  // namespace
