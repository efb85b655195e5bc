// The prefetcher's decoding tasks: frames grouped by keyframe (or by nearness), handed out in the
// order they are needed with the frame waited for first, and the rest of a task put back.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cli/scheduling/task_queue.h"

namespace {

using cli::TaskQueue;
using Frames = std::vector<std::int64_t>;

// A clip with a keyframe every 8 frames, or every 10.
std::int64_t EveryEight(std::int64_t index) { return index / 8 * 8; }
std::int64_t EveryTen(std::int64_t index) { return index / 10 * 10; }

std::vector<Frames> TargetsOf(const TaskQueue& queue) {
  std::vector<Frames> targets;
  for (const TaskQueue::Task& task : queue.waiting()) targets.push_back(task.targets);
  return targets;
}

Frames StartsOf(const TaskQueue& queue) {
  Frames starts;
  for (const TaskQueue::Task& task : queue.waiting()) starts.push_back(task.start);
  return starts;
}

TEST(TaskQueue, GroupsFramesByKeyframeOrNearnessAndOrdersGroupsByFirstNeed) {
  const struct {
    const char* what;
    Frames plan;
    TaskQueue::KeyframeOf keyframe_of;
    std::vector<Frames> tasks;  // in the order they wait
    Frames starts;
    Frames chains;
  } cases[] = {
      {"nothing planned", {}, EveryEight, {}, {}, {}},
      {"one frame from its keyframe", {13}, EveryEight, {{13}}, {8}, {6}},
      {"one frame, keyframe unknown", {13}, nullptr, {{13}}, {13}, {1}},
      {"two keyframe groups",
       {6, 2, 21, 3, 17, 7},
       EveryEight,
       {{2, 3, 6, 7}, {17, 21}},
       {0, 16},
       {8, 6}},
      // Needs: 100 first, then 0, then 33; 33 is one frame too far from 0 to join it.
      {"nearness, each frame alone",
       {100, 0, 33},
       nullptr,
       {{100}, {0}, {33}},
       {100, 0, 33},
       {1, 1, 1}},
      // Each frame within 32 of the one before joins its group, however far from the first.
      {"nearness, chained",
       {0, 32, 64, 97, 100},
       nullptr,
       {{0, 32, 64}, {97, 100}},
       {0, 97},
       {65, 4}},
      {"keyframe_of saying unknown is nearness",
       {0, 32, 64, 97, 100},
       [](std::int64_t) -> std::int64_t { return -1; },
       {{0, 32, 64}, {97, 100}},
       {0, 97},
       {65, 4}},
      // A known keyframe groups frames however far apart.
      {"one long keyframe group",
       {240, 0, 100},
       [](std::int64_t index) { return index / 250 * 250; },
       {{0, 100, 240}},
       {0},
       {241}},
      // Frames before 50 have no known keyframe, those from 50 have one every 10: a known and an
      // unknown keyframe never share a group, even 22 frames apart.
      {"known and unknown apart",
       {58, 20, 30, 52},
       [](std::int64_t index) -> std::int64_t { return index < 50 ? -1 : index / 10 * 10; },
       {{52, 58}, {20, 30}},
       {50, 20},
       {9, 11}},
  };
  for (const auto& c : cases) {
    TaskQueue queue;
    queue.Plan(c.plan, c.keyframe_of);
    EXPECT_EQ(TargetsOf(queue), c.tasks) << c.what;
    EXPECT_EQ(StartsOf(queue), c.starts) << c.what;
    EXPECT_EQ(queue.ChainLengths(), c.chains) << c.what;
    EXPECT_EQ(queue.empty(), c.tasks.empty()) << c.what;
  }
}

TEST(TaskQueue, AFrameAskedForTwiceIsPlannedOnceAtItsFirstNeed) {
  TaskQueue queue;
  // Needs: 7 at 0, 30 at 1, 2 at 3 (the second 7 is not a need of its own).
  queue.Plan({7, 30, 7, 2, 30}, EveryTen);
  EXPECT_EQ(TargetsOf(queue), (std::vector<Frames>{{2, 7}, {30}}));
  EXPECT_EQ(queue.waiting()[0].first_need, 0);
  EXPECT_EQ(queue.waiting()[1].first_need, 1);
  queue.Begin(7);
  EXPECT_EQ(queue.NeededNext(-1), 30) << "need 1 comes before 2's need 3";
}

TEST(TaskQueue, TheFrameNeededNextIsTheOneWaitedForWhileItHasNotBegun) {
  TaskQueue queue;
  queue.Plan({40, 3, 20, 4}, EveryTen);
  const struct {
    std::int64_t begin;  // begun before asking, or -1
    std::int64_t waited_for;
    std::int64_t needed_next;
  } steps[] = {
      {-1, -1, 40}, {-1, 20, 20}, {-1, 99, 40},  // 99 was never planned
      {40, -1, 3},  {20, 20, 3},  {3, 4, 4},    {4, 4, -1},
  };
  for (const auto& s : steps) {
    if (s.begin >= 0) queue.Begin(s.begin);
    EXPECT_EQ(queue.NeededNext(s.waited_for), s.needed_next)
        << "after beginning " << s.begin << ", waiting for " << s.waited_for;
  }
  queue.Begin(12345);  // not planned: nothing changes
  EXPECT_EQ(queue.NeededNext(-1), -1);
}

TEST(TaskQueue, HandsOutTheTaskOfTheFrameNeededNextElseTheFirst) {
  TaskQueue queue;
  // Groups {3, 4} (first need 1), {20} (2), {40} (0), {55} (4).
  queue.Plan({40, 3, 20, 4, 55}, EveryTen);
  EXPECT_EQ(TargetsOf(queue), (std::vector<Frames>{{40}, {3, 4}, {20}, {55}}));
  TaskQueue::Task task;
  ASSERT_TRUE(queue.Next(20, &task));
  EXPECT_EQ(task.targets, (Frames{20})) << "the frame waited for";
  ASSERT_TRUE(queue.Next(-1, &task));
  EXPECT_EQ(task.targets, (Frames{40})) << "the earliest need";
  // 40 is handed out but not begun: still needed next, and in no waiting task.
  ASSERT_TRUE(queue.Next(-1, &task));
  EXPECT_EQ(task.targets, (Frames{3, 4})) << "the first waiting";
  queue.Begin(40);
  queue.Begin(3);
  queue.Begin(20);
  queue.Begin(4);
  ASSERT_TRUE(queue.Next(-1, &task));
  EXPECT_EQ(task.targets, (Frames{55}));
  EXPECT_FALSE(queue.Next(-1, &task));
  EXPECT_TRUE(queue.empty());
}

TEST(TaskQueue, PutBackPlacesThePartByItsEarliestNeedWithTheTasksStartAndThreads) {
  TaskQueue queue;
  // Needs: 10 at 0, 0 at 1, 20 at 2, 3 at 3, 1 at 4, 2 at 5, 30 at 6.
  queue.Plan({10, 0, 20, 3, 1, 2, 30}, EveryTen);
  ASSERT_EQ(TargetsOf(queue), (std::vector<Frames>{{10}, {0, 1, 2, 3}, {20}, {30}}));
  queue.SetThreads({1, 4, 2, 3});
  TaskQueue::Task ten, zero;
  ASSERT_TRUE(queue.Next(-1, &ten));
  queue.Begin(10);
  ASSERT_TRUE(queue.Next(-1, &zero));
  ASSERT_EQ(zero.targets, (Frames{0, 1, 2, 3}));
  queue.Begin(0);

  // 2 and 3: earliest need 3, between 20's 2 and 30's 6.
  queue.PutBack(&zero, 2, 4);
  EXPECT_EQ(zero.targets, (Frames{0, 1}));
  EXPECT_EQ(TargetsOf(queue), (std::vector<Frames>{{20}, {2, 3}, {30}}));
  const TaskQueue::Task& part = queue.waiting()[1];
  EXPECT_EQ(part.first_need, 3);
  EXPECT_EQ(part.start, 0) << "decoded from the group's keyframe";
  EXPECT_EQ(part.threads, 4);

  queue.PutBack(&zero, 1, 1);  // nothing
  EXPECT_EQ(zero.targets, (Frames{0, 1}));
  EXPECT_EQ(queue.waiting().size(), 3u);

  // 1 (need 4) goes after 2 and 3 (need 3), before 30; then 0's need 1 goes first.
  queue.PutBack(&zero, 1, 2);
  EXPECT_EQ(TargetsOf(queue), (std::vector<Frames>{{20}, {2, 3}, {1}, {30}}));
  queue.PutBack(&zero, 0, 1);
  EXPECT_TRUE(zero.targets.empty());
  EXPECT_EQ(TargetsOf(queue), (std::vector<Frames>{{0}, {20}, {2, 3}, {1}, {30}}));
  EXPECT_EQ(StartsOf(queue), (Frames{0, 20, 0, 0, 30}));
}

TEST(TaskQueue, AWorkerKeptFromItsFrameGivesWayToTheFrameNeededNext) {
  const struct {
    const char* what;
    std::size_t at;
    std::int64_t next;
    TaskQueue::Turn turn;
    Frames task_after;
    std::vector<Frames> waiting_after;
  } cases[] = {
      {"next further on: the frames before it go back",
       0,
       5,
       TaskQueue::Turn::kJumpedAhead,
       {5, 7},
       {{1, 3}, {12, 14}}},
      {"next the last: all between go back",
       1,
       7,
       TaskQueue::Turn::kJumpedAhead,
       {1, 7},
       {{3, 5}, {12, 14}}},
      {"next in a waiting task: all of the rest goes back",
       0,
       12,
       TaskQueue::Turn::kLeave,
       {},
       {{1, 3, 5, 7}, {12, 14}}},
      {"next in a waiting task, from the third frame",
       2,
       14,
       TaskQueue::Turn::kLeave,
       {1, 3},
       {{5, 7}, {12, 14}}},
      {"next is the frame itself", 1, 3, TaskQueue::Turn::kWait, {1, 3, 5, 7}, {{12, 14}}},
      {"nothing is needed", 0, -1, TaskQueue::Turn::kWait, {1, 3, 5, 7}, {{12, 14}}},
      {"next already passed in this task", 2, 1, TaskQueue::Turn::kWait, {1, 3, 5, 7}, {{12, 14}}},
      {"next with another worker", 0, 25, TaskQueue::Turn::kWait, {1, 3, 5, 7}, {{12, 14}}},
  };
  for (const auto& c : cases) {
    TaskQueue queue;
    // Needs: 5 at 0, 1 at 1, 3 at 2, 7 at 3, 12 at 4, 14 at 5, 25 at 6.
    queue.Plan({5, 1, 3, 7, 12, 14, 25}, EveryTen);
    TaskQueue::Task task, other;
    ASSERT_TRUE(queue.Next(-1, &task));
    ASSERT_EQ(task.targets, (Frames{1, 3, 5, 7}));
    ASSERT_TRUE(queue.Next(25, &other));  // 25's task goes to another worker
    ASSERT_EQ(other.targets, (Frames{25}));
    EXPECT_EQ(queue.GiveWay(&task, c.at, c.next), c.turn) << c.what;
    EXPECT_EQ(task.targets, c.task_after) << c.what;
    EXPECT_EQ(TargetsOf(queue), c.waiting_after) << c.what;
  }
}

TEST(TaskQueue, ANewPlanReplacesTheOldAndClearForgetsIt) {
  TaskQueue queue;
  queue.Plan({1, 2, 40}, EveryTen);
  TaskQueue::Task task;
  ASSERT_TRUE(queue.Next(-1, &task));
  queue.Plan({50, 1}, EveryTen);
  EXPECT_EQ(TargetsOf(queue), (std::vector<Frames>{{50}, {1}}));
  EXPECT_EQ(queue.NeededNext(2), 50) << "2 is no longer planned";
  EXPECT_EQ(queue.NeededNext(1), 1) << "1 is planned again, not begun";
  queue.Clear();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.NeededNext(1), -1);
  EXPECT_FALSE(queue.Next(1, &task));
}

}  // namespace
