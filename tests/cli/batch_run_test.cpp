// Whole batches: shards of a folder cover every input once, a re-run with --skip-existing
// renders nothing, the report has a line per input, the exit code is the most serious input's,
// a URL's secrets reach neither stderr nor the report, and a sheet's bytes do not depend on the
// cores it was made on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/support/media.h"

namespace {

namespace fs = std::filesystem;

cli_test::RunResult Velm(const std::string& args) {
  return cli_test::Shell(cli_test::Quote(VELM_CLI_PATH) + " " + args);
}

std::string Folder(const std::string& name) { return cli_test::EmptyFolder(name); }

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// A field of a report line, as its JSON text ("\"done\"", 3, null).
std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return "<missing>";
  std::size_t begin = at + key.size(), end = begin;
  if (line[begin] == '"') {
    for (end = begin + 1; end < line.size() && line[end] != '"'; ++end) {
      if (line[end] == '\\') ++end;
    }
    ++end;
  } else {
    end = line.find_first_of(",}", begin);
  }
  return line.substr(begin, end - begin);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A folder of five good clips and a damaged one, sorted: a b c d e f.
std::string Library(const std::string& name) {
  const std::string folder = Folder(name) + "/in";
  fs::create_directories(folder);
  for (const char* clip : {"a", "b", "d", "e", "f"})
    fs::copy_file(cli_test::ShortGopClip(), folder + "/" + clip + ".mp4");
  // Noise in the middle: it opens as video and frames past the first group do not decode.
  std::string bytes;
  {
    std::ifstream in(cli_test::ShortGopClip(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (std::size_t k = bytes.size() / 2; k < bytes.size() / 2 + 600 && k < bytes.size(); ++k)
    bytes[k] = static_cast<char>(bytes[k] * 7 + 13);
  std::ofstream(folder + "/c.mp4", std::ios::binary) << bytes;
  return folder;
}

TEST(BatchRun, ThreeShardsCoverEveryInputOnceAndARerunSkipsWhatIsDone) {
  const std::string in = Library("shards");
  const std::string out = in + "/../out", report = in + "/../report.jsonl";
  fs::create_directories(out);
  const std::string common = cli_test::Quote(in) + " --split 4 -q -o " +
                             cli_test::Quote(out + "/{stem}.png") + " --report " +
                             cli_test::Quote(report);
  std::map<int, int> exit_of_shard;
  for (int shard = 0; shard < 3; ++shard)
    exit_of_shard[shard] = Velm(common + " --shard " + std::to_string(shard) + "/3").exit_code;
  // Sorted a b c d e f: c is the third, in shard 2 of 3.
  EXPECT_EQ(exit_of_shard, (std::map<int, int>{{0, 0}, {1, 0}, {2, 3}}));

  std::map<std::string, std::string> status_of;
  for (const std::string& line : Lines(report)) {
    const std::string input = Field(line, "input");
    EXPECT_EQ(status_of.count(input), 0u) << input << " reported twice";
    status_of[input] =
        Field(line, "status") + " " + Field(line, "class") + " " + Field(line, "exit_code");
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
  }
  std::map<std::string, std::string> expected;
  for (const char* clip : {"a", "b", "d", "e", "f"})
    expected[Quoted(in + "/" + clip + ".mp4")] = "\"done\" \"none\" 0";
  expected[Quoted(in + "/c.mp4")] = "\"failed\" \"permanent\" 3";
  EXPECT_EQ(status_of, expected);
  std::map<std::string, fs::file_time_type> written;
  for (const auto& entry : fs::directory_iterator(out))
    written[entry.path().filename().string()] = fs::last_write_time(entry.path());
  EXPECT_EQ(written.size(), 5u);

  // Again, whole, with --skip-existing: the five are skipped, c fails as before.
  const std::string again = in + "/../again.jsonl";
  const cli_test::RunResult rerun =
      Velm(cli_test::Quote(in) + " --split 4 --skip-existing -o " +
           cli_test::Quote(out + "/{stem}.png") + " --report " + cli_test::Quote(again));
  EXPECT_EQ(rerun.exit_code, 3) << rerun.output;
  EXPECT_NE(rerun.output.find("0 of 6 sheets written, 5 skipped, 1 failed"), std::string::npos)
      << rerun.output;
  int skipped = 0;
  for (const std::string& line : Lines(again)) skipped += Field(line, "status") == "\"skipped\"";
  EXPECT_EQ(skipped, 5);
  for (const auto& [name, time] : written)
    EXPECT_EQ(fs::last_write_time(out + "/" + name), time) << name << " was written again";

  // Without --skip-existing an existing output is a failure of its own kind (1), which is more
  // serious than a damaged input (3).
  const cli_test::RunResult refused =
      Velm(cli_test::Quote(in) + " --split 4 -q -o " + cli_test::Quote(out + "/{stem}.png"));
  EXPECT_EQ(refused.exit_code, 1) << refused.output;
}

TEST(BatchRun, AListFileAndShardsWithNothingToDo) {
  const std::string folder = Folder("listed");
  const std::string list = folder + "/list.txt";
  std::ofstream(list) << cli_test::ShortGopClip() << "\n" << folder << "/missing.mp4\n";
  const cli_test::RunResult run = Velm("--from " + cli_test::Quote(list) + " --split 4 -o " +
                                       cli_test::Quote(folder + "/{stem}.png"));
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_TRUE(
      fs::exists(folder + "/" + fs::path(cli_test::ShortGopClip()).stem().string() + ".png"))
      << run.output;
  const cli_test::RunResult piped = cli_test::Shell(
      "echo " + cli_test::Quote(cli_test::ShortGopClip()) + " | " + cli_test::Quote(VELM_CLI_PATH) +
      " --from - --split 4 --skip-existing -o " + cli_test::Quote(folder + "/{stem}.png"));
  EXPECT_EQ(piped.exit_code, 0) << piped.output;
  EXPECT_NE(piped.output.find("0 of 1 sheet written, 1 skipped"), std::string::npos)
      << piped.output;
  const cli_test::RunResult empty = Velm("--from " + cli_test::Quote(list) + " --shard 5/9 -o " +
                                         cli_test::Quote(folder + "/{stem}.png"));
  EXPECT_EQ(empty.exit_code, 0) << empty.output;
  EXPECT_NE(empty.output.find("shard 5/9 holds no inputs"), std::string::npos) << empty.output;
}

TEST(BatchRun, AUrlsSecretsReachNeitherTheMessagesNorTheReport) {
  const std::string folder = Folder("secrets");
  const std::string report = folder + "/report.jsonl";
  // Nothing listens on the discard port of loopback: the connection is refused at once.
  const std::string url = "http://someone:PASSWORD@127.0.0.1:9/v/clip.mp4?X-Amz-Signature=SECRET";
  const cli_test::RunResult run =
      Velm(cli_test::Quote(url) + " -v --report " + cli_test::Quote(report) + " -o " +
           cli_test::Quote(folder + "/{stem}.png"));
  EXPECT_EQ(run.exit_code, 4) << "a refused connection is worth a retry: " << run.output;
  std::ifstream file(report);
  const std::string reported((std::istreambuf_iterator<char>(file)), {});
  for (const std::string& text : {run.output, reported}) {
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_EQ(text.find("PASSWORD"), std::string::npos) << text;
    EXPECT_NE(text.find("http://\xE2\x80\xA6@127.0.0.1:9/v/clip.mp4?\xE2\x80\xA6"),
              std::string::npos)
        << text;
  }
  EXPECT_EQ(Field(reported, "output"), Quoted(folder + "/clip.png"));
  EXPECT_EQ(Field(reported, "class"), "\"retryable\"");
  // A URL that opens (FFmpeg's file protocol keeps the "query" as part of the file's name): the
  // summary, the report and the header name it without its secret, and so does the output.
  const std::string named = folder + "/take.mp4?sig=SECRET";
  fs::copy_file(cli_test::ShortGopClip(), named);
  const std::string done_report = folder + "/done.jsonl";
  const cli_test::RunResult opened =
      Velm(cli_test::Quote("file://" + named) + " --split 4 --header --report " +
           cli_test::Quote(done_report) + " -o " + cli_test::Quote(folder + "/{stem}.png"));
  EXPECT_EQ(opened.exit_code, 0) << opened.output;
  std::ifstream done_file(done_report);
  const std::string done_line((std::istreambuf_iterator<char>(done_file)), {});
  for (const std::string& text : {opened.output, done_line}) {
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_NE(text.find("take.mp4?\xE2\x80\xA6"), std::string::npos) << text;
  }
  EXPECT_EQ(Field(done_line, "status"), "\"done\"");
  EXPECT_TRUE(fs::exists(folder + "/take.png")) << opened.output;
  // A single input, without the batch's options, says no more.
  const cli_test::RunResult single =
      Velm(cli_test::Quote(url) + " -o " + cli_test::Quote(folder + "/one.png"));
  EXPECT_EQ(single.output.find("SECRET"), std::string::npos) << single.output;
  EXPECT_EQ(single.output.find("PASSWORD"), std::string::npos) << single.output;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The built-in clip's 1280x720 sheet is compressed in several bands; on one core and on all of
// them the file is the same.
TEST(BatchRun, ASheetsBytesAreTheSameOnOneCoreAndOnMany) {
  const std::string folder = Folder("cores");
  for (const char* depth : {"8", "16"}) {
    const std::string one = folder + "/one_" + depth + ".png",
                      many = folder + "/many_" + depth + ".png";
    const std::string args = " --split 9 --depth " + std::string(depth) + " -q -o ";
    const cli_test::RunResult pinned = cli_test::Shell(
        "taskset -c 0 " + cli_test::Quote(VELM_CLI_PATH) + args + cli_test::Quote(one));
    ASSERT_EQ(pinned.exit_code, 0) << pinned.output;
    const cli_test::RunResult free = Velm(args + cli_test::Quote(many));
    ASSERT_EQ(free.exit_code, 0) << free.output;
    EXPECT_GT(Bytes(one).size(), 10000u);
    EXPECT_TRUE(Bytes(one) == Bytes(many))
        << depth << "-bit: " << Bytes(one).size() << " and " << Bytes(many).size() << " bytes";
  }
}

}  // namespace
