// The progress line: what it says, and that it says nothing when disabled.
#include <gtest/gtest.h>

#include <atomic>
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
  // 4 frames in 2 s: 2 per second; no time left before the rate has been measured for a while
  // (RemainingTimeTest below).
  EXPECT_EQ(bar.Line(2.0),
            "[#######                       ] 25%  frames 4/16  0:02 elapsed  2.0 frames/s");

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
            "inputs 1/3");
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

TEST(ProgressBar, DrawsOnlyWhenEnabledAndIsClearedForGoodAtTheEnd) {
  std::FILE* quiet_file = std::tmpfile();
  std::FILE* shown_file = std::tmpfile();
  ASSERT_NE(quiet_file, nullptr);
  ASSERT_NE(shown_file, nullptr);
  {
    cli::ProgressBar quiet(false, quiet_file);
    cli::ProgressBar shown(true, shown_file);
    for (cli::ProgressBar* bar : {&quiet, &shown}) {
      const int task = bar->AddTask(16);
      bar->SetDone(task, 16);
      bar->Say("a note");
      bar->Finish();
      // The summary comes after the end; nothing draws the bar again.
      bar->Say("the summary");
      bar->EndTask(task, true);
      bar->EndTask(bar->AddTask(4), true);
    }
  }
  EXPECT_EQ(Written(quiet_file), "a note\nthe summary\n");
  const std::string shown = Written(shown_file);
  EXPECT_NE(shown.find("100%  frames 16/16"), std::string::npos) << shown;
  // The note clears the bar's line, and the bar comes back below it.
  EXPECT_NE(shown.find("\r\x1b[Ka note\n\r[#"), std::string::npos) << shown;
  // The end clears it, and what is said after stands alone.
  const std::size_t summary = shown.find("the summary\n");
  ASSERT_NE(summary, std::string::npos) << shown;
  EXPECT_EQ(shown.compare(summary - 4, 4, "\r\x1b[K"), 0) << shown;
  EXPECT_EQ(summary + 12, shown.size()) << "drawn after the summary: " << shown.substr(summary);
  std::fclose(quiet_file);
  std::fclose(shown_file);
}

// The bar's own clock, moved by the test.
struct FakeClock {
  std::atomic<double> now{0};
  cli::SecondsClock Get() {
    return [this] { return now.load(); };
  }
};

bool ShowsTimeLeft(const std::string& line) { return line.find(" left") != std::string::npos; }

// The time left of a run that starts slowly (loading, opening: 10 s of nothing), then draws 10
// frames a second: not shown until the rate has been measured for a while, then from that rate
// alone, not from the average since the start.
TEST(ProgressBar, TimeLeftComesFromTheMeasuredRateOnceItMeansSomething) {
  FakeClock clock;
  cli::ProgressBar bar(false, stderr, clock.Get());
  const int task = bar.AddTask(2400);
  for (int tenth = 100; tenth <= 160; tenth += 5) {
    clock.now = tenth / 10.0;
    bar.SetDone(task, tenth - 100);  // 10 a second from 10 s on
    // Measured from the first frame (10.5 s) for 3 s, and 2% (48 frames) done: from 15 s on.
    const std::string line = bar.Line(clock.now);
    EXPECT_EQ(ShowsTimeLeft(line), tenth >= 150) << line;
  }
  // 60 done at 10 a second: 2340 to go in 3:54. The average since the start (3.75 a second)
  // would say 10:24.
  EXPECT_NE(bar.Line(16.0).find("  3.8 frames/s  3:54 left"), std::string::npos) << bar.Line(16.0);
}

// A batch's time left counts the inputs not yet begun, as many frames each as the begun ones.
TEST(ProgressBar, ABatchsTimeLeftCountsTheInputsNotYetBegun) {
  for (const std::int64_t inputs : {1, 4}) {
    FakeClock clock;
    cli::ProgressBar bar(false, stderr, clock.Get());
    bar.SetInputs(inputs);
    const int task = bar.AddTask(1000);
    for (int tenth = 0; tenth <= 100; tenth += 5) {
      clock.now = tenth / 10.0;
      bar.SetDone(task, 1 + tenth);  // 10 a second
    }
    // 101 done at 10 a second: 899 to go of this input (1:30), and 1000 of each other one.
    const char* left = inputs == 1 ? "  1:30 left" : "  6:30 left";
    EXPECT_NE(bar.Line(10.0).find(left), std::string::npos) << bar.Line(10.0);
  }
}

// A run whose rate doubles: the estimate moves towards the new rate gradually, and settles on it.
TEST(ProgressBar, TimeLeftFollowsAChangeOfRateSmoothly) {
  cli::RemainingTime remaining;
  const std::int64_t frames = 1000000;
  double t = 0;
  std::int64_t done = 0;
  const auto run = [&](double seconds, std::int64_t per_second) {
    for (double end = t + seconds; t < end - 1e-9;) {
      t += 0.5;
      done += per_second / 2;
      remaining.Sample(t, done);
    }
  };
  remaining.Sample(0, 1);
  run(60, 1000);
  const double at_1000 = static_cast<double>(frames - done) / 1000.0;
  EXPECT_NEAR(remaining.SecondsLeft(done, frames), at_1000, 0.01 * at_1000);
  run(1, 2000);
  const double before = remaining.SecondsLeft(done, frames);
  const double at_2000 = static_cast<double>(frames - done) / 2000.0;
  const double at_1000_now = static_cast<double>(frames - done) / 1000.0;
  // A second at the new rate moves the estimate only part of the way (about an eighth).
  EXPECT_GT(before, at_2000 + 0.7 * (at_1000_now - at_2000)) << before;
  EXPECT_LT(before, at_1000_now) << before;
  run(30, 2000);
  const double settled = static_cast<double>(frames - done) / 2000.0;
  EXPECT_NEAR(remaining.SecondsLeft(done, frames), settled, 0.05 * settled);
}

// Before a time constant has been measured, every sample counts alike: 2 s at 2 frames a second,
// then 2 s at 10, is 6 a second, not the first sample's 2 slowly forgotten.
TEST(ProgressBar, TheFirstSecondsOfTheRateAreAveragedAlike) {
  cli::RemainingTime remaining;
  std::int64_t done = 1;
  remaining.Sample(0, done);
  for (int k = 1; k <= 8; ++k) {
    done += k <= 4 ? 1 : 5;
    remaining.Sample(k * 0.5, done);
  }
  ASSERT_EQ(done, 25);
  EXPECT_NEAR(remaining.SecondsLeft(done, 1000), 975.0 / 6.0, 0.5);
}

TEST(ProgressBar, TimeLeftWaitsForAFractionOfTheWorkAndStartsOverWithATask) {
  struct Case {
    std::int64_t frames;
    bool shown;
  };
  // 10 s at 10 frames a second: 100 done, which is 2% of 5000 but not of 10000.
  for (const Case& c : {Case{5000, true}, Case{10000, false}}) {
    cli::RemainingTime remaining;
    for (int k = 0; k <= 20; ++k) remaining.Sample(k * 0.5, 1 + k * 5);
    EXPECT_EQ(remaining.SecondsLeft(101, c.frames) >= 0, c.shown) << c.frames;
  }
  // Done going back (a task started over) measures again from there.
  cli::RemainingTime remaining;
  for (int k = 0; k <= 20; ++k) remaining.Sample(k * 0.5, 1 + k * 5);
  ASSERT_GE(remaining.SecondsLeft(101, 1000), 0);
  remaining.Sample(10.5, 10);
  remaining.Sample(11.0, 15);
  EXPECT_LT(remaining.SecondsLeft(15, 1000), 0);
}

// An input that gives nothing for half a minute is named, with how long it has been waited for;
// the one waited for longest, and never one that has ended.
TEST(ProgressBar, AnInputThatGivesNothingForLongIsNamed) {
  FakeClock clock;
  cli::ProgressBar bar(false, stderr, clock.Get());
  bar.SetInputs(3);
  const int a = bar.AddTask(16);
  bar.SetTaskName(a, "input a.mp4");
  clock.now = 5;
  const int b = bar.AddTask(16);
  bar.SetTaskName(b, "standard input");
  const int c = bar.AddTask(16);
  bar.SetTaskName(c, "input c.mp4");
  EXPECT_EQ(bar.Line(29.0).find("waiting"), std::string::npos) << bar.Line(29.0);
  EXPECT_NE(bar.Line(31.0).find("  waiting for input a.mp4 for 0:31"), std::string::npos)
      << bar.Line(31.0);
  clock.now = 31;
  bar.SetDone(a, 1);
  EXPECT_EQ(bar.Line(34.0).find("waiting"), std::string::npos) << bar.Line(34.0);
  EXPECT_NE(bar.Line(36.0).find("  waiting for standard input for 0:31"), std::string::npos)
      << bar.Line(36.0);
  bar.EndTask(b, false);
  EXPECT_NE(bar.Line(36.0).find("  waiting for input c.mp4 for 0:31"), std::string::npos)
      << bar.Line(36.0);
  bar.EndTask(c, true);
  EXPECT_EQ(bar.Line(50.0).find("waiting"), std::string::npos) << bar.Line(50.0);
}

}  // namespace
