// A batch's shards and its list file, without rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli/program/batch.h"
#include "cli/program/options.h"
#include "tests/cli/support/media.h"

namespace {

TEST(Shards, EveryInputLandsInExactlyOneShardWhateverTheOrderGiven) {
  std::vector<std::string> names;
  for (int i = 0; i < 23; ++i) names.push_back("clip_" + std::to_string(i * 7 % 23) + ".mp4");
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  for (int count : {1, 2, 3, 7, 23, 40}) {
    std::map<std::string, int> seen;
    for (int index = 0; index < count; ++index) {
      std::vector<std::string> a = names, b = reversed, outputs_a, outputs_b;
      for (const std::string& n : a) outputs_a.push_back("out/" + n);
      for (const std::string& n : b) outputs_b.push_back("out/" + n);
      cli::TakeShard(index, count, &a, &outputs_a);
      cli::TakeShard(index, count, &b, &outputs_b);
      EXPECT_EQ(a, b) << "shard " << index << "/" << count << " depends on the order given";
      for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(outputs_a[k], "out/" + a[k]) << "each input keeps its own output";
        ++seen[a[k]];
      }
      // Balanced: no shard holds more than one input beyond another.
      EXPECT_LE(a.size(), names.size() / count + 1) << index << "/" << count;
    }
    EXPECT_EQ(seen.size(), names.size()) << count << " shards";
    for (const auto& [name, times] : seen) EXPECT_EQ(times, 1) << name << " in " << count;
  }
  // Sorted by name: shard 0 of 3 holds the 1st, 4th, 7th ... of the sorted list.
  std::vector<std::string> inputs = {"d", "b", "a", "e", "c"}, outputs = inputs;
  cli::TakeShard(0, 3, &inputs, &outputs);
  EXPECT_EQ(inputs, (std::vector<std::string>{"a", "d"}));
}

TEST(Shards, TheOptionTakesIndexOverCountFromZero) {
  const struct {
    const char* text;
    bool ok;
    int index, count;
  } cases[] = {
      {"0/1", true, 0, 1},  {"2/3", true, 2, 3},   {"999/1000", true, 999, 1000},
      {"3/3", false, 0, 0}, {"-1/3", false, 0, 0}, {"1", false, 0, 0},
      {"1/0", false, 0, 0}, {"a/b", false, 0, 0},  {"1/3/4", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    cli::Options options;
    const cli::Status status = cli::ParseOptions({"clip.mp4", "--shard", c.text}, &options);
    EXPECT_EQ(status.ok(), c.ok) << c.text << ": " << status.message();
    if (!c.ok) {
      EXPECT_EQ(status.message().rfind("--shard: ", 0), 0u) << status.message();
      continue;
    }
    EXPECT_EQ(options.shard_index, c.index) << c.text;
    EXPECT_EQ(options.shard_count, c.count) << c.text;
  }
}

TEST(InputList, OneInputALineWithBlankLinesAndCommentsPassedOver) {
  const std::string path = cli_test::WorkDir() + "/list.txt";
  std::ofstream(path) << "# the library\na.mp4\r\n\nsub dir/b c.mkv\nhttps://h/x.mp4?sig=1\n";
  std::vector<std::string> inputs = {"given.mp4"};
  ASSERT_TRUE(cli::ReadInputList(path, &inputs).ok());
  EXPECT_EQ(inputs, (std::vector<std::string>{"given.mp4", "a.mp4", "sub dir/b c.mkv",
                                              "https://h/x.mp4?sig=1"}));
  const cli::Status missing = cli::ReadInputList(cli_test::WorkDir() + "/none.txt", &inputs);
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("--from: cannot read"), std::string::npos) << missing.message();
}

}  // namespace
