// Allocation failures anywhere in the renderer, worker threads included, end as one message
// naming what was being made and its size, never in std::terminate, and leave no output behind.
// This program replaces operator new so that large allocations can be made to fail on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "cli/program/render_command.h"
#include "cli/scheduling/frame_prefetcher.h"
#include "tests/cli/support/media.h"

namespace {

std::atomic<std::size_t> g_fail_above{0};  // 0: every allocation is served

void* Allocate(std::size_t size) {
  const std::size_t limit = g_fail_above.load();
  if (limit != 0 && size > limit) throw std::bad_alloc();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Large allocations fail while one of these lives.
class AllocationLimit {
 public:
  explicit AllocationLimit(std::size_t bytes) { g_fail_above = bytes; }
  ~AllocationLimit() { g_fail_above = 0; }
};

}  // namespace

// Every form, so that nothing this program frees came from another allocator (stable_sort's
// buffer is asked for without exceptions).
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

std::string Clip() {
  return cli_test::MakeMedia(
      "oom.mp4", cli_test::CodedSource(320, 180, 24, 12) + " -c:v libx264 -pix_fmt yuv420p");
}

TEST(OutOfMemory, AWorkerThatCannotMakeAFrameReportsIt) {
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  av_log_set_level(AV_LOG_QUIET);
  const cli::PictureLayout layout = cli::LayoutFor(320, 180, AVRational{1, 1}, cli::Rotation::k0);
  cli::FramePrefetcher prefetcher(clip, {}, layout, headless::Depth::k16, 3);
  {
    AllocationLimit limit(64 * 1024);  // below one 320x180 frame
    prefetcher.Request({0, 4, 8, 11});
    for (std::int64_t index : {0, 4, 8, 11}) {
      cli::Status status = cli::Status::Ok();
      std::shared_ptr<const headless::OwnedWorld> world;
      ASSERT_TRUE(prefetcher.Take(index, &status, &world));
      EXPECT_EQ(world, nullptr);
      EXPECT_EQ(status.message(), "out of memory: a 320x180 16-bit frame (450 KB)") << index;
    }
  }
  // With memory back, the same workers serve the frames.
  prefetcher.Request({5});
  cli::Status status = cli::Status::Ok();
  std::shared_ptr<const headless::OwnedWorld> world;
  ASSERT_TRUE(prefetcher.Take(5, &status, &world));
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_NE(world, nullptr);
}

TEST(OutOfMemory, ARunThatRunsOutSaysWhatItWasMakingAndLeavesNothing) {
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  const std::string folder = cli_test::WorkDir() + "/oom";
  fs::create_directories(folder);
  const struct {
    std::vector<std::string> args;
    std::size_t limit;
  } cases[] = {
      {{clip, "-o", folder + "/sheet.png", "--split", "9"}, 64 * 1024},
      {{clip, "-o", folder + "/sheet.png", "--split", "4", "--depth", "32"}, 512 * 1024},
      {{clip, "-o", folder + "/movie.mkv", "--range", "0f-3f", "--split", "4"}, 200 * 1024},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    int exit_code = -1;
    {
      AllocationLimit limit(c.limit);
      exit_code = cli::RunCommand(c.args);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exit_code, 4) << "worth a retry: " << said;
    EXPECT_EQ(said.rfind("velmorandastine: out of memory: ", 0), 0u) << said;
    EXPECT_NE(said.find(" KB)"), std::string::npos) << "the size of what was being made: " << said;
    EXPECT_TRUE(fs::is_empty(folder)) << said;
  }
}

}  // namespace
