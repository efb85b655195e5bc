// The sheets of a video encoded on a thread of their own, one at a time, while the next sheet
// renders.
#pragma once

#include <future>
#include <memory>

#include "cli/base/status.h"
#include "cli/media_out/video_writer.h"
#include "headless/world.h"

namespace cli {

class OverlappedWriter {
 public:
  explicit OverlappedWriter(VideoWriter* writer) : writer_(writer) {}
  ~OverlappedWriter() { (void)Wait(); }
  OverlappedWriter(const OverlappedWriter&) = delete;
  OverlappedWriter& operator=(const OverlappedWriter&) = delete;

  // Waits for the sheet before (its failure comes back here), then starts on this one.
  Status Write(std::shared_ptr<const headless::OwnedWorld> sheet);
  // The last sheet's status, once it is written.
  Status Wait();

 private:
  VideoWriter* writer_;
  std::future<Status> pending_;
};

}  // namespace cli
