#include "cli/scheduling/shot_finder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "cli/base/out_of_memory.h"
#include "cli/base/parallel_tasks.h"
#include "cli/media_in/ffmpeg.h"
#include "cli/media_in/video_decoder.h"

namespace cli {
namespace {

// The grey copy each frame is scored on.
constexpr int kThumbWidth = 64, kThumbHeight = 36;
// Groups per core, so that cores that finish early take more.
constexpr std::int64_t kGroupsPerCore = 16;

using Thumb = std::vector<std::uint8_t>;

// Frames [first, end) of the clip, decoded forward from the keyframe at first.
struct Group {
  std::int64_t first = 0, end = 0;
  // The mean absolute differences of each frame from the one before, within the group (the
  // first frame's is filled in once the group before is done), and the two end frames' copies.
  std::vector<double> differences;
  Thumb first_thumb, last_thumb;
  std::int64_t first_pts = AV_NOPTS_VALUE, last_pts = AV_NOPTS_VALUE;
};

// A slot whose frame is the one before's.
constexpr double kRepeat = -1.0;

// Frames [from, end) in groups that each start at a keyframe (but the first), of about the same
// length, several per core.
std::vector<Group> GroupsOf(const std::vector<std::int64_t>& keyframes, std::int64_t from,
                            std::int64_t end, int cores) {
  const std::int64_t target =
      std::max<std::int64_t>(1, (end - from) / (kGroupsPerCore * std::max(cores, 1)));
  std::vector<Group> groups;
  std::int64_t first = from;
  for (std::int64_t key : keyframes) {
    if (key <= first || key - first < target) continue;
    if (key >= end) break;
    groups.push_back(Group{first, key, {}, {}, {}});
    first = key;
  }
  groups.push_back(Group{first, end, {}, {}, {}});
  return groups;
}

// The grey copy straight from the luma plane, for the usual planar YUV pictures of 8 to 16 bits:
// the mean of a few samples of each block. False for other pictures.
bool ThumbFromLuma(const AVFrame& frame, Thumb* thumb) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  if (d == nullptr ||
      (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE)) ||
      d->nb_components < 3 || d->comp[0].plane != 0 || d->comp[0].offset != 0 ||
      d->comp[0].step != (d->comp[0].depth > 8 ? 2 : 1) || d->comp[0].shift != 0)
    return false;
  const int wide = d->comp[0].depth > 8 ? 1 : 0, drop = d->comp[0].depth - 8;
  for (int by = 0; by < kThumbHeight; ++by) {
    const int y0 = by * frame.height / kThumbHeight, y1 = (by + 1) * frame.height / kThumbHeight;
    const int ystep = std::max(1, (y1 - y0) / 4);
    for (int bx = 0; bx < kThumbWidth; ++bx) {
      const int x0 = bx * frame.width / kThumbWidth, x1 = (bx + 1) * frame.width / kThumbWidth;
      const int xstep = std::max(1, (x1 - x0) / 4);
      int sum = 0, count = 0;
      for (int y = y0; y < y1; y += ystep) {
        const std::uint8_t* row =
            frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        for (int x = x0; x < x1; x += xstep, ++count) {
          sum += wide ? (row[2 * x] | row[2 * x + 1] << 8) >> drop : row[x];
        }
      }
      (*thumb)[static_cast<std::size_t>(by) * kThumbWidth + bx] =
          static_cast<std::uint8_t>(count > 0 ? sum / count : 0);
    }
  }
  return true;
}

double MeanDifference(const Thumb& a, const Thumb& b) {
  long sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int{a[i]} - int{b[i]});
  return static_cast<double>(sum) / static_cast<double>(a.size());
}

// The grey copy of a decoded picture: from its luma plane, else through the scaler.
Status ThumbOf(const AVFrame& frame, SwsContext** scaler, Thumb* thumb) {
  if (ThumbFromLuma(frame, thumb)) return Status::Ok();
  *scaler = sws_getCachedContext(
      *scaler, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), kThumbWidth,
      kThumbHeight, AV_PIX_FMT_GRAY8, SWS_AREA, nullptr, nullptr, nullptr);
  if (*scaler == nullptr) return Status::Error("its pictures cannot be reduced to find shots");
  std::uint8_t* planes[4] = {thumb->data(), nullptr, nullptr, nullptr};
  int strides[4] = {kThumbWidth, 0, 0, 0};
  sws_scale(*scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
  return Status::Ok();
}

// The frames of one group, each as a grey copy compared with the one before; a slot that
// repeats the frame before it (a picture the coarse decoder left out) is marked kRepeat.
Status ScoreGroup(const std::string& path, const DecoderOptions& options, bool coarse,
                  Group* group) {
  DecoderOptions one = options;
  one.threads = 1;
  one.coarse = coarse;
  std::unique_ptr<VideoDecoder> decoder;
  Status status = VideoDecoder::Open(path, one, &decoder);
  if (!status.ok()) return status;
  SwsContext* scaler = nullptr;
  Thumb previous, thumb(kThumbWidth * kThumbHeight);
  for (std::int64_t slot = group->first; slot < group->end && status.ok(); ++slot) {
    FramePtr frame;
    status = decoder->FrameAt(
        slot + 1 < group->end ? FrameRequest::FollowedBy(slot, slot + 1) : FrameRequest::Last(slot),
        &frame);
    if (!status.ok()) break;
    const std::int64_t pts = frame->best_effort_timestamp;
    if (!previous.empty() && pts == group->last_pts) {
      group->differences.push_back(kRepeat);
      continue;
    }
    status = ThumbOf(*frame, &scaler, &thumb);
    if (!status.ok()) break;
    group->differences.push_back(previous.empty() ? 0.0 : MeanDifference(previous, thumb));
    if (previous.empty()) {
      group->first_thumb = thumb;
      group->first_pts = pts;
    }
    previous = thumb;
    group->last_pts = pts;
  }
  sws_freeContext(scaler);
  group->last_thumb = previous;
  return status.ok() ? status : Status::Error(path + ": " + status.message());
}

// The middle of the shot [first, end), or the keyframe nearest it within the reach.
std::int64_t KeyframeNearMiddle(const std::vector<std::int64_t>& keyframes, std::int64_t first,
                                std::int64_t end) {
  const std::int64_t middle = first + (end - first - 1) / 2;
  const std::int64_t reach = (end - first) / kKeyframeReachDivisor;
  const auto after = std::lower_bound(keyframes.begin(), keyframes.end(), middle);
  std::int64_t best = middle, distance = reach;
  if (after != keyframes.end() && *after - middle <= reach) {
    best = *after;
    distance = *after - middle;
  }
  if (after != keyframes.begin() && middle - *(after - 1) <= distance) best = *(after - 1);
  return best;
}

}  // namespace

Status SceneScores(const VideoFrameSource& video, int cores, std::int64_t first, std::int64_t end,
                   std::vector<double>* scores, const ScanProgress& progress) {
  const std::int64_t count = end - first;
  std::vector<Group> groups = GroupsOf(video.KeyframeSlots(), first, end, cores);
  std::vector<Status> results(groups.size(), Status::Ok());
  std::atomic<std::int64_t> scanned{0};
  RunTasks(groups.size(), cores, [&](std::size_t g) {
    const Group empty = groups[g];
    results[g] = ScoreGroup(video.name(), video.decoder_options(), true, &groups[g]);
    if (!results[g].ok() && !IsOutOfMemory(results[g])) {
      // A stream the coarse decode cannot take (a picture referring to one it left out, say)
      // is looked over in full.
      groups[g] = empty;
      results[g] = ScoreGroup(video.name(), video.decoder_options(), false, &groups[g]);
    }
    const std::int64_t done = scanned += groups[g].end - groups[g].first;
    if (progress) progress(done);
    return results[g].ok();
  });
  for (const Status& status : results) {
    if (!status.ok()) return status;
  }
  // The differences in frame order, each group's first against the group before's last.
  std::vector<double> differences;
  differences.reserve(static_cast<std::size_t>(count));
  for (std::size_t g = 0; g < groups.size(); ++g) {
    Group& group = groups[g];
    if (g > 0 && !group.differences.empty() && !groups[g - 1].last_thumb.empty()) {
      group.differences[0] = group.first_pts == groups[g - 1].last_pts
                                 ? kRepeat
                                 : MeanDifference(groups[g - 1].last_thumb, group.first_thumb);
    }
    differences.insert(differences.end(), group.differences.begin(), group.differences.end());
  }
  // FFmpeg's scene score: the difference, less how much it changed from the frame before, so
  // that steady motion scores low and a sudden change high. Repeated slots score nothing and
  // are passed over.
  scores->assign(differences.size(), 0.0);
  double before = 0.0;
  for (std::size_t i = 1; i < differences.size(); ++i) {
    if (differences[i] == kRepeat) continue;
    const double change = std::fabs(differences[i] - before);
    (*scores)[i] = std::clamp(std::min(differences[i], change) / 100.0, 0.0, 1.0);
    before = differences[i];
  }
  return Status::Ok();
}

std::vector<ShotCut> CutsOf(const std::vector<double>& scores, double threshold,
                            std::int64_t most_shots) {
  std::vector<ShotCut> cuts;
  for (std::size_t i = 1; i < scores.size(); ++i) {
    if (scores[i] >= threshold) cuts.push_back(ShotCut{static_cast<std::int64_t>(i), scores[i]});
  }
  const std::size_t most = static_cast<std::size_t>(std::max<std::int64_t>(most_shots - 1, 0));
  if (cuts.size() > most) {
    // The largest scores, the earlier cut first among equals; then back in time order.
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const ShotCut& a, const ShotCut& b) { return a.score > b.score; });
    cuts.resize(most);
    std::sort(cuts.begin(), cuts.end(),
              [](const ShotCut& a, const ShotCut& b) { return a.at < b.at; });
  }
  return cuts;
}

std::vector<std::int64_t> MiddleFrames(const std::vector<ShotCut>& cuts, std::int64_t frame_count,
                                       const std::vector<std::int64_t>& keyframes) {
  std::vector<std::int64_t> middles;
  std::int64_t first = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::int64_t end = i < cuts.size() ? cuts[i].at : frame_count;
    if (end > first) middles.push_back(KeyframeNearMiddle(keyframes, first, end));
    first = end;
  }
  return middles;
}

}  // namespace cli
