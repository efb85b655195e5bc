#include "cli/media_in/decode_log.h"

#include <cstring>
#include <mutex>

namespace cli {
namespace {

const char kTag[] = "decode error counter";
// HEVC's debug line before it checks a picture against the stream's checksum of it.
const char kChecking[] = "Verifying checksum";

// What H.264 says of a clean stream decoded from a keyframe that is not an IDR picture: the
// pictures before the keyframe, which later ones may name, are not there.
const char* const kStartingOver[] = {
    "mmco: unref short failure",
    "co located POCs unavailable",
    "reference picture missing during reorder",
    "Missing reference picture",
};

bool StartingOver(const char* format) {
  for (const char* text : kStartingOver) {
    if (std::strncmp(format, text, std::strlen(text)) == 0) return true;
  }
  return false;
}

}  // namespace

void CountingLog(void* context, int level, const char* format, va_list args) {
  if (context != nullptr && format != nullptr) {
    const AVClass* kind = *static_cast<const AVClass* const*>(context);
    if (kind != nullptr && kind->class_name != nullptr &&
        std::strcmp(kind->class_name, "AVCodecContext") == 0) {
      auto* counter =
          static_cast<DecodeErrorCounter*>(static_cast<AVCodecContext*>(context)->opaque);
      if (counter != nullptr && counter->tag_ == kTag) {
        if (level <= AV_LOG_INFO && !StartingOver(format)) counter->count_.fetch_add(1);
        if (std::strncmp(format, kChecking, sizeof kChecking - 1) == 0)
          counter->checksums_.fetch_add(1);
      }
    }
  }
  av_log_default_callback(context, level, format, args);
}

DecodeErrorCounter::DecodeErrorCounter() : tag_(kTag) {}

void DecodeErrorCounter::Attach(AVCodecContext* codec) {
  static std::once_flag installed;
  std::call_once(installed, [] { av_log_set_callback(&CountingLog); });
  codec->opaque = this;
}

}  // namespace cli
