// The progress line: what it says, and that it says nothing when disabled.
#include <gtest/gtest.h>

#include <cstdio>

#include "cli/program/progress_bar.h"

namespace {

std::string Written(std::FILE* f) {
  std::rewind(f);
  std::string text;
  int c;
  while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
  return text;
}

TEST(ProgressBar, CountsFramesOfEveryTaskWithTheirTimes) {
  cli::ProgressBar bar(false, stderr);
  const int a = bar.AddTask(16);
  bar.SetDone(a, 4);
  EXPECT_EQ(bar.Line(0.0), "[#######                       ] 25%  frames 4/16  0:00 elapsed");
  // 4 frames in 2 s: 2 per second, 12 to go.
  EXPECT_EQ(
      bar.Line(2.0),
      "[#######                       ] 25%  frames 4/16  0:02 elapsed  2.0 frames/s  0:06 left");

  // Two more inputs, one of which fails halfway: its frames not drawn leave the total.
  bar.SetInputs(3);
  const int b = bar.AddTask(16);
  const int c = bar.AddTask(8);
  bar.SetTaskFrames(c, 32);
  bar.SetDone(c, 16);
  bar.EndTask(c, false);
  bar.SetDone(b, 99);  // past the task's frames: held at them
  EXPECT_EQ(bar.Line(72.0),
            "[######################        ] 75%  frames 36/48  1:12 elapsed  0.5 frames/s  "
            "0:24 left  inputs 1/3");
  EXPECT_EQ(cli::DurationText(3725.4), "1:02:05");
  bar.EndTask(a, true);
  EXPECT_EQ(bar.Line(10.0).substr(0, 50), "[##############################] 100%  frames 48/4");
}

// A task whose first step (finding the shots) counts other frames than its sheets': it starts
// over at 0 of the sheets' frames, and moves on from there.
TEST(ProgressBar, ARestartedTaskCountsAgainFromNothing) {
  cli::ProgressBar bar(false, stderr);
  const int a = bar.AddTask(16);
  bar.RestartTask(a, 1000);
  bar.SetDone(a, 1000);
  EXPECT_EQ(bar.Line(0.0).substr(0, 52), "[##############################] 100%  frames 1000/1");
  bar.RestartTask(a, 8);
  EXPECT_EQ(bar.Line(0.0).substr(0, 47), "[                              ] 0%  frames 0/8");
  bar.SetDone(a, 2);
  EXPECT_EQ(bar.Line(0.0).substr(0, 48), "[#######                       ] 25%  frames 2/8");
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
      bar->SetDone(bar->AddTask(16), 16);
      bar->Say("a note");
      bar->Finish();
    }
  }
  EXPECT_EQ(Written(quiet_file), "a note\n");
  const std::string shown = Written(shown_file);
  EXPECT_NE(shown.find("100%  frames 16/16"), std::string::npos) << shown;
  // The note clears the bar's line, and the bar comes back below it.
  EXPECT_NE(shown.find("\r\x1b[Ka note\n\r[#"), std::string::npos) << shown;
  EXPECT_EQ(shown.back(), '\n');
  std::fclose(quiet_file);
  std::fclose(shown_file);
}

}  // namespace
