// The progress line: what it says, and that it says nothing when disabled.
#include <gtest/gtest.h>

#include <cstdio>

#include "cli/progress_bar.h"

namespace {

std::string Written(std::FILE* f) {
  std::rewind(f);
  std::string text;
  int c;
  while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
  return text;
}

TEST(ProgressBar, CountsCellsSheetsAndFrames) {
  cli::ProgressBar bar(false, stderr);
  bar.StartSheet(0, 1);
  bar.Cells(4, 16);
  bar.Frames(5, 3);
  EXPECT_EQ(bar.Line(), "[#######                       ] 25%  cells 4/16  frames 5 fetched, 3 decoded");
  bar.StartSheet(1, 4);
  bar.Cells(8, 16);
  EXPECT_EQ(bar.Line().substr(0, 49), "[###########                   ] 37%  sheet 2/4  ");
}

TEST(ProgressBar, DrawsOnlyWhenEnabledAndEndsItsLine) {
  std::FILE* quiet_file = std::tmpfile();
  std::FILE* shown_file = std::tmpfile();
  ASSERT_NE(quiet_file, nullptr);
  ASSERT_NE(shown_file, nullptr);
  {
    cli::ProgressBar quiet(false, quiet_file);
    cli::ProgressBar shown(true, shown_file);
    for (cli::ProgressBar* bar : {&quiet, &shown}) {
      bar->StartSheet(0, 1);
      bar->Cells(16, 16);
      bar->Finish();
    }
  }
  EXPECT_EQ(Written(quiet_file), "");
  const std::string shown = Written(shown_file);
  EXPECT_NE(shown.find("100%  cells 16/16"), std::string::npos) << shown;
  EXPECT_EQ(shown.back(), '\n');
  std::fclose(quiet_file);
  std::fclose(shown_file);
}

}  // namespace
