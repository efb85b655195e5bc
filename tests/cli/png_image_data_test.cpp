// The PNG image data compressed in bands on several threads: joined, the pieces must inflate, as
// one zlib stream with its checksum, to exactly the filtered rows; and the task runner under it
// must run every task once and report any that failed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <zlib.h>

#include "cli/base/parallel_tasks.h"
#include "cli/media_out/png_image_data.h"

namespace {

// Rows with runs, ramps and noise, so that deflate finds matches within and across rows.
std::vector<std::uint8_t> Pixels(std::size_t row_bytes, std::size_t height) {
  std::vector<std::uint8_t> pixels(row_bytes * height);
  // A fixed seed gives the same bytes on every run, so a failure can be reproduced.
  std::uint32_t noise = 12345;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t i = 0; i < row_bytes; ++i) {
      // The unsigned product wraps by definition, and the top byte is the one used because the low
      // bits of such a generator repeat after short periods.
      noise = noise * 1103515245u + 12345u;
      // Each row is cut into 64-byte stripes: bytes 0 to 63 are a ramp, 64 to 127 noise, 128 to
      // 191 the constant 200, then the ramp again. The ramp grows by one per row, so the Up filter
      // turns it into a run of ones below the first row.
      const std::uint8_t value = (i / 64) % 3 == 0   ? static_cast<std::uint8_t>(y + i / 4)
                                 : (i / 64) % 3 == 1 ? static_cast<std::uint8_t>(noise >> 24)
                                                     : std::uint8_t{200};
      pixels[y * row_bytes + i] = value;
    }
  }
  return pixels;
}

// What PNG's rows are once filtered, worked out directly.
std::vector<std::uint8_t> Filtered(const std::vector<std::uint8_t>& pixels, std::size_t row_bytes,
                                   std::size_t height, cli::PngRowFilter filter) {
  std::vector<std::uint8_t> out;
  for (std::size_t y = 0; y < height; ++y) {
    // Every filtered row starts with its filter type, so it takes row_bytes + 1 bytes in the
    // stream.
    out.push_back(static_cast<std::uint8_t>(filter));
    for (std::size_t i = 0; i < row_bytes; ++i) {
      // The row above the first one counts as zeros, so row 0 passes through Up unchanged, as
      // every row does with None.
      const std::uint8_t above =
          filter == cli::PngRowFilter::kUp && y > 0 ? pixels[(y - 1) * row_bytes + i] : 0;
      // The difference is kept modulo 256: a pixel of 3 under one of 250 gives -247, stored as 9.
      out.push_back(static_cast<std::uint8_t>(pixels[y * row_bytes + i] - above));
    }
  }
  return out;
}

struct BandCase {
  const char* label;
  std::size_t row_bytes, height;
  cli::PngRowFilter filter;
  int level, threads;
  bool several_pieces;
};

TEST(PngImageData, TheJoinedPiecesInflateToTheFilteredRows) {
  // Splitting must follow the amount of data and not the thread count: the large image on one
  // thread still comes in several pieces, and three short rows on eight threads stay in one.
  const BandCase cases[] = {
      {"one row", 20, 1, cli::PngRowFilter::kUp, 1, 4, false},
      {"small image, one band", 5 * 4, 3, cli::PngRowFilter::kUp, 1, 8, false},
      {"1080p rows, Up, level 1, 8 threads", 1920 * 4, 300, cli::PngRowFilter::kUp, 1, 8, true},
      {"1080p rows, Up, level 1, 1 thread", 1920 * 4, 300, cli::PngRowFilter::kUp, 1, 1, true},
      {"None, level 0 (stored)", 1920 * 4, 300, cli::PngRowFilter::kNone, 0, 3, true},
      {"Up, level 3", 1001 * 8, 200, cli::PngRowFilter::kUp, 3, 5, true},
      {"many short rows", 12, 100000, cli::PngRowFilter::kUp, 1, 7, true},
  };
  for (const BandCase& c : cases) {
    const std::vector<std::uint8_t> pixels = Pixels(c.row_bytes, c.height);
    std::vector<std::vector<std::uint8_t>> pieces;
    const cli::Status status = cli::CompressPngRows({pixels.data(), c.row_bytes, c.height},
                                                    c.filter, c.level, c.threads, &pieces);
    ASSERT_TRUE(status.ok()) << c.label << ": " << status.message();
    EXPECT_EQ(pieces.size() > 1, c.several_pieces) << c.label << ": " << pieces.size();

    std::vector<std::uint8_t> stream;
    for (const auto& piece : pieces) stream.insert(stream.end(), piece.begin(), piece.end());
    const std::vector<std::uint8_t> expected = Filtered(pixels, c.row_bytes, c.height, c.filter);
    // The spare byte lets a stream that is one byte too long inflate and then fail the comparison
    // below, where both sizes are printed.
    std::vector<std::uint8_t> inflated(expected.size() + 1);
    // Holds the buffer's capacity going in and the number of bytes inflated coming out.
    uLongf inflated_size = static_cast<uLongf>(inflated.size());
    // uncompress checks the header and the Adler-32 of the whole.
    ASSERT_EQ(uncompress(inflated.data(), &inflated_size, stream.data(),
                         static_cast<uLong>(stream.size())),
              Z_OK)
        << c.label;
    inflated.resize(inflated_size);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the contents of both buffers.
    EXPECT_TRUE(inflated == expected) << c.label << ": " << inflated.size() << " bytes inflated, "
                                      << expected.size() << " expected";
    // Level 0 only stores the rows and adds block headers, so its stream cannot be smaller than
    // the input.
    if (c.several_pieces && c.level > 0) {
      EXPECT_LT(stream.size(), expected.size()) << c.label << " compresses";
    }
  }
}

TEST(ParallelTasks, EveryTaskRunsOnceAndAFailureIsReported) {
  struct Case {
    std::size_t count;
    int threads;
    std::size_t failing;  // count: none fails
    bool throws;
  };
  // Includes no tasks at all, which counts as success, more threads than tasks, a task that
  // returns false and one that throws on the last index.
  const Case cases[] = {
      {0, 4, 0, false},  {1, 1, 1, false},   {100, 1, 100, false}, {100, 8, 100, false},
      {3, 16, 3, false}, {50, 4, 17, false}, {50, 4, 49, true},
  };
  for (const Case& c : cases) {
    // Several threads may write here, so a task wrongly handed to two of them must still be
    // counted twice. The vector gets its full size at once because atomics cannot be moved.
    std::vector<std::atomic<int>> runs(c.count);
    const bool ok = cli::RunTasks(c.count, c.threads, [&](std::size_t i) {
      ++runs[i];
      // The run is counted before the throw, and the exception has to come back as a false result;
      // leaving a thread's function, it would end the program.
      if (i == c.failing && c.throws) throw std::runtime_error("task failed");
      return i != c.failing;
    });
    const std::string label = std::to_string(c.count) + " tasks on " + std::to_string(c.threads) +
                              " threads, failing " + std::to_string(c.failing);
    EXPECT_EQ(ok, c.failing >= c.count) << label;
    // A failure does not excuse the rest: with task 17 of 50 failing, tasks 18 to 49 must still
    // have run once each.
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[i], 1) << label << ", task " << i;
  }
}

// The bands follow the image's size alone: the same rows give the same bytes on one thread and
// on many, so that a sheet made on two machines has one checksum.
TEST(PngImageData, TheStreamIsTheSameOnAnyNumberOfThreads) {
  const std::size_t row_bytes = 1920 * 4, height = 1080;
  const std::vector<std::uint8_t> pixels = Pixels(row_bytes, height);
  std::vector<std::uint8_t> first;
  for (int threads : {1, 2, 3, 15, 64}) {
    std::vector<std::vector<std::uint8_t>> pieces;
    ASSERT_TRUE(cli::CompressPngRows({pixels.data(), row_bytes, height}, cli::PngRowFilter::kUp, 1,
                                     threads, &pieces)
                    .ok());
    EXPECT_GT(pieces.size(), 1u) << threads << " threads";
    std::vector<std::uint8_t> stream;
    for (const auto& piece : pieces) stream.insert(stream.end(), piece.begin(), piece.end());
    if (first.empty()) first = stream;
    EXPECT_TRUE(stream == first) << threads << " threads: " << stream.size() << " bytes, not "
                                 << first.size();
  }
}

}  // namespace
