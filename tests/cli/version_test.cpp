// velmorandastine --version: the program's version is the one CMake names the project and its
// packages with, the effect library it loads reports the same one, and the FFmpeg libraries are
// named with their versions; a library that is not the effect is named with the reason.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <vector>

#include "tests/cli/support/media.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "59.37.100": three numbers joined by dots.
bool IsVersion(const std::string& text) {
  int numbers = 0;
  std::size_t i = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    ++numbers;
    if (i < text.size() && text[i] == '.') ++i;
  }
  return numbers == 3 && i == text.size() && text.back() != '.';
}

TEST(Version, OneVersionForTheProjectTheProgramAndTheEffect) {
  const cli_test::RunResult run = cli_test::Shell(cli_test::Quote(VELM_CLI_PATH) + " --version");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 3u) << run.output;
  EXPECT_EQ(lines[0], "velmorandastine " VELM_PROJECT_VERSION)
      << "the program's version against CMake's";
  EXPECT_EQ(lines[1], "effect " VELM_PROJECT_VERSION " (release, build 1), " VELM_PLUGIN_PATH)
      << "the version the effect declares in global setup against CMake's";
  // "FFmpeg libavformat 59.27.100, libavcodec 59.37.100, libavutil 57.28.100, libswscale 6.7.100"
  std::istringstream ffmpeg(lines[2]);
  std::string word;
  ffmpeg >> word;
  EXPECT_EQ(word, "FFmpeg") << lines[2];
  for (const char* library : {"libavformat", "libavcodec", "libavutil", "libswscale"}) {
    std::string name, version;
    ffmpeg >> name >> version;
    if (!version.empty() && version.back() == ',') version.pop_back();
    EXPECT_EQ(name, library) << lines[2];
    EXPECT_TRUE(IsVersion(version)) << library << ": " << version;
  }
  EXPECT_TRUE((ffmpeg >> word).fail()) << "nothing after the four libraries: " << lines[2];
}

TEST(Version, ALibraryThatIsNotTheEffectIsNamedWithTheReason) {
  const cli_test::RunResult run =
      cli_test::Shell(cli_test::Quote(VELM_CLI_PATH) + " --plugin " +
                      cli_test::Quote(VELM_NOT_AN_EFFECT_PATH) + " --version");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("velmorandastine " VELM_PROJECT_VERSION "\neffect unavailable: "),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("exports no EntryPointFunc"), std::string::npos) << run.output;
}

}  // namespace
