// The manual page as man shows it: no warning from groff, its sections, every option of the table
// with its value name and its whole help, the README's examples, and every variable of the
// environment the renderer's sources read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/program/manual_page.h"
#include "cli/program/option_table.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs of spaces and line breaks as one space, so that text compares however man fills it.
std::string Spaced(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

class ManualPageTest : public ::testing::Test {
 protected:
  // The page as man -l shows it at 80 columns in the C locale, and what man said on stderr.
  void SetUp() override {
    if (std::system("command -v man >/dev/null 2>&1") != 0) {
      if (std::getenv("VELM_REQUIRE_PACKAGES") != nullptr) FAIL() << "man is not installed";
      GTEST_SKIP() << "man is not installed (Debian: man-db)";
    }
    folder_ = fs::path(::testing::TempDir()) / ("manual_page_test." + std::to_string(getpid()));
    fs::create_directories(folder_);
    std::ofstream(folder_ / "velmorandastine.1") << cli::ManualPage("9.8.7");
    const std::string command = "cd '" + folder_.string() +
                                "' && LC_ALL=C MANWIDTH=80 man --warnings -l velmorandastine.1 "
                                ">shown.txt 2>warnings.txt";
    status_ = std::system(command.c_str());
    shown_ = ReadFile(folder_ / "shown.txt");
    warnings_ = ReadFile(folder_ / "warnings.txt");
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  fs::path folder_;
  int status_ = -1;
  std::string shown_, warnings_;
};

TEST_F(ManualPageTest, ShowsWithoutWarningsInItsSections) {
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(warnings_, "");
  std::size_t at = 0;
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXAMPLES", "EXIT STATUS", "ENVIRONMENT"}) {
    const std::size_t found = shown_.find("\n" + std::string(section) + "\n", at);
    EXPECT_NE(found, std::string::npos) << "no section " << section << ", in this order";
    if (found != std::string::npos) at = found;
  }
  EXPECT_NE(Spaced(shown_).find("velmorandastine 9.8.7"), std::string::npos);
  EXPECT_NE(Spaced(shown_).find("velmorandastine [INPUT...] [-o OUTPUT] [options]"),
            std::string::npos);
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Where a line of the entry that starts at lines[first] ends although the next line's first word
// would have fitted in width columns: the help was set in --help's lines, not filled.
std::string UnfilledLine(const std::vector<std::string>& lines, std::size_t first,
                         std::size_t width) {
  for (std::size_t i = first; i + 1 < lines.size() && !lines[i + 1].empty(); ++i) {
    const std::string next = lines[i + 1].substr(lines[i + 1].find_first_not_of(' '));
    if (lines[i].size() + 1 + next.substr(0, next.find(' ')).size() <= width) return lines[i];
  }
  return "";
}

// Each option as "-o, --output OUTPUT" at the start of a line of its own (or beside its help
// where the names are short), then its whole help as the table fills it in, as running text
// filled to the page's width.
TEST_F(ManualPageTest, ShowsEveryOptionWithItsValueNameAndHelp) {
  const std::string page = Spaced(shown_);
  const std::vector<std::string> lines = LinesOf(shown_.substr(0, shown_.find("\nEXAMPLES\n")));
  std::size_t width = 0;
  for (const std::string& line : lines) width = std::max(width, line.size());
  for (const cli::OptionDef& def : cli::OptionTable()) {
    if (def.name.empty()) continue;
    std::string names = def.short_name != 0 ? std::string{'-', def.short_name} + ", " : "";
    names += def.name + (def.value_name.empty() ? "" : " " + def.value_name);
    std::size_t entry = 0;
    while (entry < lines.size() && lines[entry] != "       " + names &&
           lines[entry].rfind("       " + names + " ", 0) != 0)
      ++entry;
    ASSERT_LT(entry, lines.size()) << "no line starts with " << names;
    const std::size_t help = lines[entry] == "       " + names ? entry + 1 : entry;
    EXPECT_EQ(UnfilledLine(lines, help, width), "") << "in the help of " << names;
    EXPECT_NE(page.find(Spaced(names + " " + cli::FilledHelp(def))), std::string::npos)
        << "the help of " << def.name << " is not shown whole after its names";
  }
}

TEST_F(ManualPageTest, ShowsTheExitCodesOfTheProgram) {
  const std::string status = shown_.substr(shown_.find("\nEXIT STATUS\n"));
  for (const char* code : {"0", "1", "2", "3", "4", "128+n"})
    EXPECT_NE(status.find("\n       " + std::string(code) + " "), std::string::npos) << code;
}

// Every example is one of the README's commands, there called by its path in a build folder.
TEST(ManualPage, ExamplesAreTheReadmes) {
  const std::string readme =
      std::regex_replace(ReadFile(fs::path(VELM_SOURCE_DIR) / "README.md"),
                         std::regex(R"(build/\w+/cli/velmorandastine)"), "velmorandastine");
  ASSERT_FALSE(cli::ManualExamples().empty());
  for (const cli::ManualEntry& example : cli::ManualExamples()) {
    EXPECT_NE(readme.find(example.term), std::string::npos)
        << "the README has no example " << example.term;
  }
}

// The names the renderer's sources pass to getenv, literally or through a constant.
std::set<std::string> VariablesRead() {
  std::map<std::string, std::string> constants;
  std::set<std::string> names, through;
  const std::regex constant(R"re(constexpr char (k\w+)\[\] = "(\w+)")re");
  const std::regex read(R"re(getenv\((?:"(\w+)"|(k\w+))\))re");
  for (const auto& file : fs::recursive_directory_iterator(fs::path(VELM_SOURCE_DIR) / "cli")) {
    const std::string text = ReadFile(file.path());
    for (std::sregex_iterator m(text.begin(), text.end(), constant), end; m != end; ++m)
      constants[(*m)[1]] = (*m)[2];
    for (std::sregex_iterator m(text.begin(), text.end(), read), end; m != end; ++m)
      ((*m)[1].matched ? names : through).insert((*m)[(*m)[1].matched ? 1 : 2]);
  }
  for (const std::string& name : through) {
    EXPECT_EQ(constants.count(name), 1u) << name << " names no variable";
    names.insert(constants[name]);
  }
  // Switches that only the tests set (VELMORANDASTINE_TEST_...) are not for users' manuals.
  for (auto it = names.begin(); it != names.end();)
    it = it->rfind("VELMORANDASTINE_TEST_", 0) == 0 ? names.erase(it) : std::next(it);
  return names;
}

TEST(ManualPage, EnvironmentIsEveryVariableTheRendererReads) {
  std::set<std::string> documented;
  for (const cli::ManualEntry& entry : cli::ManualEnvironment()) documented.insert(entry.term);
  const std::set<std::string> read = VariablesRead();
  EXPECT_EQ(read.count("VELMORANDASTINE_FONT"), 1u) << "the scan of the sources found nothing";
  EXPECT_EQ(documented, read);
}

}  // namespace
