/*
 * Write collects the previous task's status through Wait before it starts another, so two sheets
 * are never encoded at once.
 */
#include "cli/media_out/overlapped_writer.h"

#include <system_error>
#include <utility>

#include "cli/base/out_of_memory.h"

namespace cli {

Status OverlappedWriter::Write(std::shared_ptr<const headless::OwnedWorld> sheet) {
  Status status = Wait();
  if (!status.ok()) return status;
  try {
    // The captured shared_ptr keeps the sheet alive until its encoding ends.
    pending_ = std::async(std::launch::async, [this, sheet] {
      try {
        return writer_->Write(*sheet);
      } catch (...) {
        return OutOfMemory("encoding a sheet of the video");
      }
    });
    return Status::Ok();
  } catch (const std::system_error&) {
    return writer_->Write(*sheet);  // no thread to spare: encode here
  }
}

Status OverlappedWriter::Wait() {
  if (!pending_.valid()) return Status::Ok();
  // get() leaves the future invalid, so a failure is returned once and a further Wait gives Ok.
  return pending_.get();
}

}  // namespace cli
