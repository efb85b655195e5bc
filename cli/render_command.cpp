/*
 * Runs one command from its arguments to an exit code. RunCommand answers help and version
 * requests itself, hands batches to RunBatch and otherwise calls RenderInput, which turns
 * exceptions from RenderOne into a Status. RenderOne opens the clip, resolves the span of frames,
 * creates the pending output and starts the effect on a layer over the clip. Each frame is then
 * prefetched, rendered, checked, decorated and written. The commit comes last and every earlier
 * error returns before it, so a failed render never commits its output.
 */
#include "cli/render_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <exception>
#include <memory>
#include <new>

#include <unistd.h>

#include "cli/clip_layer.h"
#include "cli/effect_session.h"
#include "cli/ffmpeg.h"
#include "cli/image_writers.h"
#include "cli/options.h"
#include "cli/pattern_frame_source.h"
#include "cli/pending_file.h"
#include "cli/planned_frames.h"
#include "cli/plugin_locator.h"
#include "cli/batch.h"
#include "cli/progress_bar.h"
#include "cli/render_input.h"
#include "cli/sheet_decorations.h"
#include "cli/version_report.h"
#include "cli/video_frame_source.h"
#include "cli/video_writer.h"

namespace cli {
namespace {

constexpr std::size_t kShownFailures = 8;

void Say(const std::string& text) { std::fprintf(stderr, "velmorandastine: %s\n", text.c_str()); }

int Fail(const Status& status) {
  Say(status.message());
  return kExitFailed;
}

headless::Depth DepthOf(int bits) {
  // Every value other than 8 and 16 selects float.
  return bits == 8 ? headless::Depth::k8 : bits == 16 ? headless::Depth::k16 : headless::Depth::kFloat;
}

// Room for every frame of one sheet and the current-time frame, so that a sheet rendered at
// the next time finds the frames it shares with this one; fewer when frames are very large.
std::size_t CacheFrames(const FrameSource& clip, A_long split, std::size_t budget_bytes) {
  const std::size_t frame_bytes = static_cast<std::size_t>(clip.width()) *
                                  static_cast<std::size_t>(clip.height()) * headless::BytesPerPixel(clip.depth());
  const std::size_t wanted = static_cast<std::size_t>(split) + 2;
  // A frame size of zero would divide by zero, so the wanted count stands in for it.
  const std::size_t affordable = frame_bytes > 0 ? budget_bytes / frame_bytes : wanted;
  // At 4 bytes a pixel a 1920x1080 frame takes 8294400 bytes, so a budget of 100000000 affords 12
  // frames and a split of 16 gets 12 instead of 18. The floor of 2 applies even when the budget is
  // smaller than two frames.
  return std::max<std::size_t>(2, std::min(wanted, affordable));
}

// A file cut short (a failed copy) is rendered as far as it goes, and the user is told.
void SayIfShorterThanItsHeader(const VideoFrameSource& video) {
  const StreamInfo& info = video.decoder().info();
  const std::int64_t missing = info.header_frame_count - info.frame_count;
  // Small differences pass silently: up to 2 frames, or up to 1% of the header's count. With 1000
  // frames in the header, 10 missing say nothing and 11 are reported. A file longer than its
  // header gives a negative number and also returns here.
  if (missing <= 2 || missing * 100 <= info.header_frame_count) return;
  const double rate = static_cast<double>(info.rate.num) / static_cast<double>(info.rate.den);
  char text[160];
  std::snprintf(text, sizeof text, "the file ends at %.3f s, earlier than its header's %.3f s; the sheet covers what is there",
                static_cast<double>(info.frame_count) / rate, static_cast<double>(info.header_frame_count) / rate);
  Say(text);
}

Status OpenClip(const Options& options, headless::Depth depth, std::unique_ptr<FrameSource>* clip) {
  if (options.input.empty()) {
    std::unique_ptr<PatternFrameSource> pattern;
    Status status = PatternFrameSource::Create(PatternSpec{}, depth, &pattern);
    *clip = std::move(pattern);
    return status;
  }
  std::unique_ptr<VideoFrameSource> video;
  Status status = VideoFrameSource::Open(options.input, DecoderOptions{options.sequence_rate}, depth, &video);
  if (status.ok()) SayIfShorterThanItsHeader(*video);
  *clip = std::move(video);
  // The pointer is handed over on failure too, so a caller has to check the status before using
  // *clip.
  return status;
}

// Turns the failures the layer has gathered into one error. The list stops at kShownFailures: 11
// failures print 8 lines and then "... and 3 more".
Status CheckFrames(const ClipLayer& layer) {
  const auto& failures = layer.failures();
  if (failures.empty()) return Status::Ok();
  std::string text = std::to_string(failures.size()) + " frame" + (failures.size() == 1 ? "" : "s") + " of " +
                     layer.source().name() + " could not be used, so nothing was written:";
  for (std::size_t i = 0; i < failures.size() && i < kShownFailures; ++i) text += "\n  " + failures[i];
  if (failures.size() > kShownFailures) text += "\n  ... and " + std::to_string(failures.size() - kShownFailures) + " more";
  return Status::Error(text);
}

Status WriteStill(const Options& options, const headless::OwnedWorld& sheet, const std::string& path) {
  switch (options.output_kind) {
    case OutputKind::kExr: return WriteExr(sheet, path, options.exr_compression);
    case OutputKind::kJpeg: return WriteJpeg(sheet, options.quality, path);
    case OutputKind::kWebp: return WriteWebp(sheet, options.quality, path);
    // The remaining stills are PNG, where anything but 8 bits is written as 16.
    default: return WritePng(sheet, options.depth_bits == 8 ? 8 : 16, path);
  }
}

ClipFacts FactsOf(const Options& options, const FrameSource& clip) {
  ClipFacts facts;
  facts.timing = clip.timing();
  facts.width = clip.width();
  facts.height = clip.height();
  // Frames per second as a fraction: a time scale of 30000 with a step of 1001 is 29.97.
  facts.rate = FrameRate{clip.timing().time_scale, clip.timing().time_step};
  if (options.input.empty()) {
    facts.name = "built-in clip";
    return facts;
  }
  const std::size_t slash = options.input.find_last_of('/');
  facts.name = slash == std::string::npos ? options.input : options.input.substr(slash + 1);
  // Only a decoded video has a codec to name; for another kind of source the field keeps its
  // default.
  if (const auto* video = dynamic_cast<const VideoFrameSource*>(&clip)) facts.codec = video->decoder().info().codec;
  std::error_code error;
  // The error_code overload does not throw, so an input whose size cannot be read, such as a name
  // that is not one existing file, just leaves file_bytes unset.
  const auto bytes = std::filesystem::file_size(options.input, error);
  if (!error) facts.file_bytes = static_cast<std::int64_t>(bytes);
  return facts;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
  // The renderer says in its own words what went wrong; FFmpeg's running commentary stays off.
  av_log_set_level(AV_LOG_FATAL);
  Options options;
  Status status = ParseOptions(args, &options);
  if (!status.ok()) {
    Say(status.message());
    // Bad arguments have their own exit code, so a script can tell them from a failed render.
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return kExitDone;
  }
  if (options.version) {
    bool effect_ok = false;
    // The report is printed even when the effect cannot be set up; only the exit code then tells
    // the two cases apart.
    std::fputs(VersionReport(LocatePlugin(options.plugin), &effect_ok).c_str(), stdout);
    return effect_ok ? kExitDone : kExitFailed;
  }
  // This comes before the output name is worked out, because that step uses a single input;
  // RunBatch receives options.output as it was given.
  if (IsBatch(options)) return RunBatch(options);
  options.output = OutputNameFor(options.output, options.input);
  ProgressBar bar(!options.quiet && isatty(STDERR_FILENO) != 0, stderr);
  InputRun run;
  run.bar = &bar;
  status = RenderInput(options, run);
  // Ending the progress line first puts the error from Fail on a line of its own.
  bar.Finish();
  return status.ok() ? kExitDone : Fail(status);
}

namespace {

Status RenderOne(const Options& options, const InputRun& run) {
  const auto started = std::chrono::steady_clock::now();
  ProgressBar& bar = *run.bar;
  const int task = bar.AddTask(options.split);
  struct TaskEnd {  // the task ends on every way out, as failed unless marked
    ProgressBar& bar;
    int task;
    bool succeeded;
    ~TaskEnd() { bar.EndTask(task, succeeded); }
  } task_end{bar, task, false};
  const headless::Depth depth = DepthOf(options.depth_bits);
  const std::string plugin = LocatePlugin(options.plugin);
  Status status = ProbePlugin(plugin);
  if (!status.ok()) return status;

  std::unique_ptr<FrameSource> clip;
  status = OpenClip(options, depth, &clip);
  if (!status.ok()) return status;
  // Kept as a copy because the clip is moved into the layer further down, while the timing is
  // needed through the whole loop.
  const MediaTiming timing = clip->timing();

  // Both stay 0 when neither --range nor --time is given, which renders one sheet at the first
  // frame.
  std::int64_t first = 0, last = 0;  // output sheets at frames [first, last]
  if (options.has_range) {
    std::int64_t end = 0;
    status = ResolveFrame(options.range_begin, timing, "--range", false, &first);
    if (status.ok()) status = ResolveFrame(options.range_end, timing, "--range", true, &end);
    if (!status.ok()) return status;
    if (end <= first) {
      return Status::Error("--range: " + options.range_begin.text + "-" + options.range_end.text +
                           " holds no frame (it runs from A up to, not including, B)");
    }
    // end is exclusive and last inclusive, so ends of 10 and 20 make 10 sheets, at frames 10 to
    // 19.
    last = end - 1;
  } else if (!options.time.text.empty()) {
    status = ResolveFrame(options.time, timing, "--time", false, &first);
    if (!status.ok()) return status;
    last = first;
  }

  std::unique_ptr<PendingFile> pending;
  // Created before the effect starts, so an output that cannot be made is reported without
  // rendering anything. Returns further down leave it uncommitted.
  status = PendingFile::Create(options.output, options.overwrite, &pending);
  if (!status.ok()) return status;

  // The cache size and FactsOf both read *clip, so they must come before the move into ClipLayer
  // empties the pointer.
  const std::size_t cache_frames = CacheFrames(*clip, options.split, run.cache_budget_bytes);
  std::unique_ptr<SheetDecorator> decorator;
  status = SheetDecorator::Create(DecorationsFor(options),
                                  EffectControls{options.split, options.mode, options.start, options.end, options.per},
                                  FactsOf(options, *clip), &decorator);
  if (!status.ok()) return status;
  // Shared with the session: the effect gets its frames through the layer, while this function
  // uses it to prefetch, check failures and read the counts for the summary.
  auto layer = std::make_shared<ClipLayer>(std::move(clip), cache_frames, options.downsample);

  SessionSetup setup;
  setup.plugin_path = plugin;
  setup.depth = depth;
  setup.controls = EffectControls{options.split, options.mode, options.start, options.end, options.per};
  std::unique_ptr<EffectSession> session;
  status = EffectSession::Start(setup, layer, &session);
  if (!status.ok()) return status;
  const std::int64_t sheets = last - first + 1;
  const velm::FramePlan plan = SheetPlan(setup.controls, timing, first);
  // A grid of 1 counts as a single cell whatever the plan's count. The number comes from the first
  // sheet's plan and serves for all sheets in the total.
  const std::int64_t cells = plan.grid == 1 ? 1 : plan.count;
  bar.SetTaskFrames(task, sheets * cells);
  std::int64_t sheet_index = 0;
  // sheet_index is captured by reference, so the loop's update reaches the observer. With 16 cells
  // a sheet, current 3 on sheet index 2 gives 2 * 16 + 4 = 36. The min keeps a report past the
  // last cell from counting towards the next sheet.
  session->host().progress_observer = [&bar, task, cells, &sheet_index](A_long current, A_long) {
    bar.SetDone(task, sheet_index * cells + std::min<std::int64_t>(current + 1, cells));
  };

  std::unique_ptr<VideoWriter> video;
  A_long width = 0, height = 0;
  for (std::int64_t frame = first; frame <= last; ++frame) {
    sheet_index = frame - first;
    // The layer learns which frames this sheet will need before the render starts asking for them.
    layer->Prefetch(PlannedFrames(setup.controls, timing, frame));
    std::unique_ptr<headless::OwnedWorld> sheet;
    status = session->Render(frame, &sheet);
    // A render can return ok although the layer noted frames it could not use, so the failures are
    // checked before the sheet is decorated or written.
    if (status.ok()) status = CheckFrames(*layer);
    if (status.ok()) status = decorator->Apply(frame, &sheet);
    if (!status.ok()) return status;
    const std::string warning = decorator->TakeWarning();
    if (!warning.empty()) bar.Say(run.note_prefix + warning);
    // Brings the task to the sheet's end even if the plug-in reported fewer cells than planned.
    bar.SetDone(task, (sheet_index + 1) * cells);
    // Read after decoration, which may replace the sheet with one of another size; the video and
    // the summary use the final size.
    width = sheet->shape().width;
    height = sheet->shape().height;
    if (options.output_kind != OutputKind::kVideo) {
      status = WriteStill(options, *sheet, pending->temp_path());
    } else {
      if (video == nullptr) {
        status = VideoWriter::Open(pending->temp_path(), options.output, width, height,
                                   FrameRate{timing.time_scale, timing.time_step}, depth, &video);
      }
      if (status.ok()) status = video->Write(*sheet);
    }
    if (!status.ok()) return status;
  }
  // The loop leaves with an ok status, so this starts from success. Finishing must precede the
  // commit, or the file would take its final name without the video's end.
  if (video != nullptr) status = video->Finish();
  if (status.ok()) status = pending->Commit();
  if (!status.ok()) return status;
  // Set only after the commit, so each earlier return, and an exception as well, ends the task as
  // failed.
  task_end.succeeded = true;

  if (!options.quiet) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char summary[1024];
    // snprintf cuts a summary that is too long for the buffer instead of overrunning it. The
    // temporary string behind the sheet count lives until the call has returned.
    std::snprintf(summary, sizeof summary,
                 "velmorandastine: wrote %s: %s%ldx%ld, Split %ld, from %s; %lld frames fetched by the plug-in, "
                 "%lld taken from the clip, %lld decoded, %.2f s",
                 options.output.c_str(),
                 sheets > 1 ? (std::to_string(sheets) + " sheets of ").c_str() : "", static_cast<long>(width),
                 static_cast<long>(height), static_cast<long>(options.split), layer->source().name().c_str(),
                 static_cast<long long>(layer->frames_fetched()), static_cast<long long>(layer->frames_taken()),
                 static_cast<long long>(layer->source().frames_produced()), seconds);
    bar.Say(summary);
  }
  return Status::Ok();
}

}  // namespace

// The one place where an exception thrown while rendering (out of memory, a world that cannot
// be made) becomes a status.
Status RenderInput(const Options& options, const InputRun& run) {
  try {
    return RenderOne(options, run);
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to stand first to be reached.
    // RenderOne's locals are already destroyed by then, which means its task has been ended as
    // failed.
    return Status::Error("out of memory while rendering " + (options.input.empty() ? std::string("the built-in clip") : options.input));
  } catch (const std::exception& e) {
    return Status::Error(std::string("the render stopped: ") + e.what());
  }
}

}  // namespace cli
