#include "cli/program/render_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include <unistd.h>

#include "cli/base/out_of_memory.h"
#include "cli/base/usable_cores.h"
#include "cli/dressing/sheet_decorations.h"
#include "cli/effect/clip_layer.h"
#include "cli/effect/effect_session.h"
#include "cli/effect/planned_frames.h"
#include "cli/effect/range_plan.h"
#include "cli/effect/sheet_lanes.h"
#include "cli/media_in/ffmpeg.h"
#include "cli/media_in/pattern_frame_source.h"
#include "cli/media_out/image_writers.h"
#include "cli/media_out/input_guard.h"
#include "cli/media_out/overlapped_writer.h"
#include "cli/media_out/pending_file.h"
#include "cli/media_out/standard_streams.h"
#include "cli/media_out/video_writer.h"
#include "cli/program/batch.h"
#include "cli/program/options.h"
#include "cli/program/plugin_locator.h"
#include "cli/program/progress_bar.h"
#include "cli/program/render_input.h"
#include "cli/program/version_report.h"
#include "cli/scheduling/memory_budget.h"
#include "cli/scheduling/video_frame_source.h"
#include "headless/block_means.h"
#include "render/frame_plan.h"

namespace cli {
namespace {

constexpr std::size_t kShownFailures = 8;

void Say(const std::string& text) { std::fprintf(stderr, "velmorandastine: %s\n", text.c_str()); }

int Fail(const Status& status) {
  Say(status.message());
  return kExitFailed;
}

headless::Depth DepthOf(int bits) {
  return bits == 8    ? headless::Depth::k8
         : bits == 16 ? headless::Depth::k16
                      : headless::Depth::kFloat;
}

// Frames asked for again after their planned uses, which the plan cannot foresee.
constexpr std::size_t kRecentFrames = 4;

// Paths the user never gave (an unnamed pending file, a copy of standard input) and the names
// the user knows them by, for every message of one input's run.
class Renames {
 public:
  void Add(std::string hidden, std::string shown) {
    pairs_.emplace_back(std::move(hidden), std::move(shown));
  }
  std::string InUsersWords(std::string text) const {
    for (const auto& [hidden, shown] : pairs_) {
      for (std::size_t at = text.find(hidden); at != std::string::npos;
           at = text.find(hidden, at + shown.size())) {
        text.replace(at, hidden.size(), shown);
      }
    }
    return text;
  }
  Status InUsersWords(const Status& status) const {
    return status.ok() ? status : Status::Error(InUsersWords(status.message()));
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// What the run is busy with, for the message when memory runs out at a place that cannot say.
struct Doing {
  std::string what;
  std::size_t bytes = 0;
  void Set(std::string text, std::size_t size = 0) {
    what = std::move(text);
    bytes = size;
  }
};

// A file cut short (a failed copy) is rendered as far as it goes, and the user is told.
std::string ShorterThanItsHeader(const VideoFrameSource& video) {
  const StreamInfo& info = video.decoder().info();
  const std::int64_t missing = info.header_frame_count - info.frame_count;
  if (missing <= 2 || missing * 100 <= info.header_frame_count) return "";
  const double rate = static_cast<double>(info.rate.num) / static_cast<double>(info.rate.den);
  char text[160];
  std::snprintf(
      text, sizeof text,
      "the file ends at %.3f s, earlier than its header's %.3f s; the sheet covers what is there",
      static_cast<double>(info.frame_count) / rate,
      static_cast<double>(info.header_frame_count) / rate);
  return text;
}

Status OpenClip(const Options& options, headless::Depth depth, Renames* renames,
                std::unique_ptr<FrameSource>* clip, VideoFrameSource** video_source,
                std::string* note) {
  if (options.input.empty()) {
    std::unique_ptr<PatternFrameSource> pattern;
    Status status = PatternFrameSource::Create(PatternSpec{}, depth, &pattern);
    *clip = std::move(pattern);
    return status;
  }
  std::string path = options.input;
  if (path == kStandardStream) {
    Status status = StandardInputPath(&path);
    if (!status.ok()) return status;
    renames->Add(path, "standard input");
  }
  std::unique_ptr<VideoFrameSource> video;
  DecoderOptions decoding;
  decoding.sequence_rate = options.sequence_rate;
  Status status = VideoFrameSource::Open(path, decoding, depth, &video);
  if (status.ok()) *note = ShorterThanItsHeader(*video);
  *video_source = video.get();
  *clip = std::move(video);
  return status;
}

// 1:05.250, or 1:02:03.500 from an hour on.
std::string ClockText(double seconds) {
  const auto millis = static_cast<long long>(std::llround(seconds * 1000.0));
  const long long h = millis / 3600000, m = millis / 60000 % 60, s = millis / 1000 % 60,
                  ms = millis % 1000;
  char text[48];
  if (h > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", h, m, s, ms);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", m, s, ms);
  }
  return text;
}

Status CheckFrames(const ClipLayer& layer) {
  const auto& failures = layer.failures();
  if (failures.empty()) return Status::Ok();
  std::string text = std::to_string(failures.size()) + " frame" +
                     (failures.size() == 1 ? "" : "s") + " of " + layer.source().name() +
                     " could not be used, so nothing was written:";
  for (std::size_t i = 0; i < failures.size() && i < kShownFailures; ++i)
    text += "\n  " + failures[i];
  if (failures.size() > kShownFailures)
    text += "\n  ... and " + std::to_string(failures.size() - kShownFailures) + " more";
  return Status::Error(text);
}

Status WriteStill(const Options& options, const headless::OwnedWorld& sheet,
                  const std::string& path) {
  switch (options.output_kind) {
    case OutputKind::kExr: return WriteExr(sheet, path, options.exr_compression);
    case OutputKind::kJpeg: return WriteJpeg(sheet, options.quality, path);
    case OutputKind::kWebp: return WriteWebp(sheet, options.quality, path);
    default: return WritePng(sheet, options.depth_bits == 8 ? 8 : 16, path, options.png_level);
  }
}

ClipFacts FactsOf(const Options& options, const FrameSource& clip) {
  ClipFacts facts;
  facts.timing = clip.timing();
  facts.width = clip.width();
  facts.height = clip.height();
  facts.rate = FrameRate{clip.timing().time_scale, clip.timing().time_step};
  if (options.input.empty()) {
    facts.name = "built-in clip";
    return facts;
  }
  const std::size_t slash = options.input.find_last_of('/');
  facts.name = slash == std::string::npos ? options.input : options.input.substr(slash + 1);
  if (const auto* video = dynamic_cast<const VideoFrameSource*>(&clip))
    facts.codec = video->decoder().info().codec;
  std::error_code error;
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
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return kExitDone;
  }
  if (options.version) {
    bool effect_ok = false;
    std::fputs(VersionReport(LocatePlugin(options.plugin), &effect_ok).c_str(), stdout);
    return effect_ok ? kExitDone : kExitFailed;
  }
  if (IsBatch(options)) return RunBatch(options);
  options.output = OutputNameFor(options.output, options.input);
  // Checked before anything is rendered: it does not depend on the clip.
  status = RefuseToReplaceInput(options.input, options.output);
  if (!status.ok()) {
    Say(status.message());
    return kExitUsage;
  }
  ProgressBar bar(!options.quiet && isatty(STDERR_FILENO) != 0, stderr);
  InputRun run;
  run.bar = &bar;
  status = RenderInput(options, run);
  bar.Finish();
  return status.ok() ? kExitDone : Fail(status);
}

namespace {

EffectControls ControlsOf(const Options& options) {
  return EffectControls{options.split, options.mode, options.start, options.end, options.per};
}

// The frames [first, last] at which sheets are made: --range, --time, or the clip's first.
Status ResolveSheets(const Options& options, const MediaTiming& timing, std::int64_t* first,
                     std::int64_t* last) {
  *first = *last = 0;
  if (options.has_range) {
    std::int64_t end = 0;
    Status status = ResolveFrame(options.range_begin, timing, "--range", false, first);
    if (status.ok()) status = ResolveFrame(options.range_end, timing, "--range", true, &end);
    if (!status.ok()) return status;
    if (end <= *first) {
      return Status::Error("--range: " + options.range_begin.text + "-" + options.range_end.text +
                           " holds no frame (it runs from A up to, not including, B)");
    }
    *last = end - 1;
  } else if (!options.time.text.empty()) {
    Status status = ResolveFrame(options.time, timing, "--time", false, first);
    if (!status.ok()) return status;
    *last = *first;
  }
  return Status::Ok();
}

// Where the sheets are written until the output is complete: a temporary file copied to
// standard output, or the pending file that becomes the output.
struct OutputPlace {
  bool to_stdout = false;
  std::string write_path;
  std::unique_ptr<PendingFile> pending;
  Status Complete() const {
    return to_stdout ? CopyToStandardOutput(write_path) : pending->Commit();
  }
};

Status PrepareOutput(const Options& options, Renames* renames, OutputPlace* place) {
  PendingFile::CleanUpOnSignals();
  place->to_stdout = options.output == kStandardStream;
  if (place->to_stdout) {
    Status status = TemporaryOutput(&place->write_path);
    if (!status.ok()) return status;
    renames->Add(place->write_path, "standard output");
    return Status::Ok();
  }
  Status status = PendingFile::Create(options.output, options.overwrite, &place->pending);
  if (!status.ok()) return status;
  place->write_path = place->pending->temp_path();
  // Writers see the pending file's own path; the user knows the output by its name.
  renames->Add(place->write_path, options.output);
  return Status::Ok();
}

// One sheet into the output: a still image, or the next frame of the video (opened at the first).
Status WriteSheet(const Options& options, std::shared_ptr<const headless::OwnedWorld> sheet,
                  const std::string& write_path, const MediaTiming& timing, headless::Depth depth,
                  std::unique_ptr<VideoWriter>* video,
                  std::unique_ptr<OverlappedWriter>* overlapped) {
  if (options.output_kind != OutputKind::kVideo) return WriteStill(options, *sheet, write_path);
  if (*video == nullptr) {
    Status status =
        VideoWriter::Open(write_path, options.output, sheet->shape().width, sheet->shape().height,
                          FrameRate{timing.time_scale, timing.time_step}, depth, video);
    if (!status.ok()) return status;
    *overlapped = std::make_unique<OverlappedWriter>(video->get());
  }
  return (*overlapped)->Write(std::move(sheet));
}

// What the sheets came to, for the closing line: how many, their size, and the clip's frames
// [shown_first, shown_last] their cells show (none while shown_last < shown_first).
struct SheetsMade {
  std::int64_t sheets = 0;
  A_long width = 0, height = 0;
  std::int64_t shown_first = std::numeric_limits<std::int64_t>::max(), shown_last = -1;
  // One sheet's cells; those outside the clip show nothing of it.
  void Show(const std::vector<std::int64_t>& cells, const MediaTiming& timing) {
    for (std::int64_t index : cells) {
      if (index < 0 || index >= timing.frame_count) continue;
      shown_first = std::min(shown_first, index);
      shown_last = std::max(shown_last, index);
    }
  }
};

// " from A to B", B the end of the last frame shown (as --range's B), or " at A" for one frame.
std::string ShownText(const SheetsMade& made, const MediaTiming& timing) {
  if (made.shown_last < made.shown_first) return "";
  const std::string first = ClockText(SecondsOf(timing, made.shown_first));
  if (made.shown_last == made.shown_first) return " at " + first;
  return " from " + first + " to " + ClockText(SecondsOf(timing, made.shown_last + 1));
}

std::string SummaryLine(const Options& options, const Renames& renames, const ClipLayer& layer,
                        const MediaTiming& timing, const SheetsMade& made, bool to_stdout,
                        double seconds) {
  const std::string size = std::to_string(made.width) + "x" + std::to_string(made.height);
  const std::string clip_name = renames.InUsersWords(layer.source().name());
  std::string what = size + ", " + std::to_string(options.split) + " frames of " + clip_name;
  if (made.sheets > 1) {
    what = std::to_string(made.sheets) + " sheets of " + size + ", " +
           std::to_string(options.split) + " frames each of " + clip_name;
  }
  what += ShownText(made, timing);
  char seconds_text[32];
  std::snprintf(seconds_text, sizeof seconds_text, "%.2f s", seconds);
  std::string line = "wrote " + (to_stdout ? std::string("standard output") : options.output) +
                     " (" + what + ") in " + seconds_text;
  if (options.verbose) {
    line += "; " + std::to_string(layer.frames_fetched()) + " frames fetched by the plug-in, " +
            std::to_string(layer.frames_taken()) + " taken from the clip, " +
            std::to_string(layer.source().frames_produced()) + " decoded";
  }
  return line;
}

// With -v: the decoding beside what the plan needs.
std::string DecodingLine(const RangePlan& range, const MediaTiming& timing, const ClipLayer& layer,
                         const VideoFrameSource* video) {
  std::set<std::int64_t> distinct;
  for (std::int64_t index : range.uses) {
    if (index >= 0 && index < timing.frame_count) distinct.insert(index);
  }
  return "decoding: " + std::to_string(layer.source().frames_produced()) + " frames decoded for " +
         std::to_string(distinct.size()) + " distinct planned frames; " +
         std::to_string(video != nullptr ? video->chain_frames() : 0) +
         " frames lie from their keyframes to the planned frames (each keyframe group once), the "
         "most a decode "
         "of the plan needs; " +
         std::to_string(layer.planned_evictions()) +
         " frames dropped from memory and decoded again";
}

// The task of one input on the progress bar; it ends on every way out, as failed unless marked.
struct TaskEnd {
  ProgressBar& bar;
  int task;
  bool succeeded;
  ~TaskEnd() { bar.EndTask(task, succeeded); }
};

Status RenderOne(const Options& options, const InputRun& run, Renames* renames, Doing* doing) {
  const auto started = std::chrono::steady_clock::now();
  ProgressBar& bar = *run.bar;
  const int task = bar.AddTask(options.split);
  TaskEnd task_end{bar, task, false};
  const headless::Depth depth = DepthOf(options.depth_bits);
  const std::string plugin = LocatePlugin(options.plugin);
  Status status = ProbePlugin(plugin);
  if (!status.ok()) return status;

  doing->Set("opening " +
             (options.input.empty() ? std::string("the built-in clip") : options.input));
  // A run of one input may use the machine's share; inputs rendered side by side share theirs.
  MemoryBudget budget(options.memory != 0 ? options.memory
                      : IsBatch(options)  ? run.cache_budget_bytes
                                          : DefaultMemoryBudget());
  std::unique_ptr<FrameSource> clip;
  VideoFrameSource* video_source = nullptr;
  std::string note;
  status = OpenClip(options, depth, renames, &clip, &video_source, &note);
  if (video_source != nullptr) video_source->set_budget(&budget);
  if (!status.ok()) return status;
  if (!note.empty()) bar.Say(run.note_prefix + note);
  const MediaTiming timing = clip->timing();
  std::int64_t first = 0, last = 0;  // output sheets at frames [first, last]
  status = ResolveSheets(options, timing, &first, &last);
  if (!status.ok()) return status;

  OutputPlace output;
  status = PrepareOutput(options, renames, &output);
  if (!status.ok()) return status;

  std::unique_ptr<SheetDecorator> decorator;
  status = SheetDecorator::Create(DecorationsFor(options), ControlsOf(options),
                                  FactsOf(options, *clip), &decorator);
  if (!status.ok()) return status;
  // The plug-in samples blocks of grid x grid pixels at multiples of grid: the means of those
  // blocks, made on the decoding workers beside the decoding, make each sample one stored pixel.
  // The transparent frame outside the clip gets them too: a Current-mode sheet near the clip's
  // end shows it in many cells.
  const A_long grid = velm::GridSide(options.split);
  std::function<void(headless::OwnedWorld&)> attach_means;
  if (video_source != nullptr && options.downsample == 1 && grid >= 2) {
    attach_means = [grid](headless::OwnedWorld& world) {
      world.set_block_means(headless::BlockMeans::Of(*world.world(), world.shape().depth, grid));
    };
    video_source->set_prepare(
        attach_means,
        headless::BlockMeans::BytesFor(video_source->width(), video_source->height(), depth, grid));
  }
  const RangePlan range = PlanRange(ControlsOf(options), timing, first, last);
  const std::int64_t lane_count =
      range.one_sheet ? 1 : std::min<std::int64_t>(UsableCores(), last - first + 1);
  // A small cache per lane for frames asked for again after their planned uses.
  auto layer = std::make_shared<ClipLayer>(std::move(clip),
                                           kRecentFrames * static_cast<std::size_t>(lane_count),
                                           options.downsample, &budget);
  layer->skip_damaged = options.skip_damaged;
  layer->prepare_blank = attach_means;
  std::size_t replacements_told = 0;

  SessionSetup setup;
  setup.plugin_path = plugin;
  setup.depth = depth;
  setup.controls = ControlsOf(options);
  std::unique_ptr<EffectSession> session;
  status = EffectSession::Start(setup, layer, &session);
  if (!status.ok()) return status;
  SheetsMade made;
  made.sheets = last - first + 1;
  const auto cells =
      static_cast<std::int64_t>(PlanFrames(setup.controls, timing, first).cells.size());
  bar.SetTaskFrames(task, made.sheets * cells);
  std::int64_t sheet_index = 0;
  session->host().progress_observer = [&bar, task, cells, &sheet_index](A_long current, A_long) {
    bar.SetDone(task, sheet_index * cells + std::min<std::int64_t>(current + 1, cells));
  };

  layer->PlanUses(range.uses);
  // Sheets that differ render side by side, each lane on an effect session of its own.
  std::vector<std::unique_ptr<EffectSession>> extra_sessions;
  std::unique_ptr<SheetLanes> lanes;
  if (lane_count > 1) {
    std::vector<EffectSession*> all{session.get()};
    for (std::int64_t k = 1; k < lane_count; ++k) {
      std::unique_ptr<EffectSession> extra;
      if (!EffectSession::Start(setup, layer, &extra).ok()) break;
      all.push_back(extra.get());
      extra_sessions.push_back(std::move(extra));
    }
    // The progress display moves by whole sheets.
    session->host().progress_observer = nullptr;
    lanes = std::make_unique<SheetLanes>(all, first, last);
  }
  std::unique_ptr<VideoWriter> video;
  std::unique_ptr<OverlappedWriter> overlapped;
  std::shared_ptr<const headless::OwnedWorld> shown;  // the sheet of Normal mode, rendered once
  const A_long layer_width = layer->width(), layer_height = layer->height();
  for (std::int64_t frame = first; frame <= last; ++frame) {
    sheet_index = frame - first;
    doing->Set("rendering the sheet at frame " + std::to_string(frame) + ", " +
                   WorldText(layer_width, layer_height, depth, "sheet"),
               WorldBytes(layer_width, layer_height, depth));
    made.Show(PlanFrames(setup.controls, timing, frame).cells, timing);
    std::shared_ptr<const headless::OwnedWorld> sheet = range.one_sheet ? shown : nullptr;
    if (sheet == nullptr) {
      std::unique_ptr<headless::OwnedWorld> rendered;
      status = lanes != nullptr ? lanes->Next(&rendered) : session->Render(frame, &rendered);
      if (lanes == nullptr) {
        if (!layer->out_of_memory().empty()) status = Status::Error(layer->out_of_memory());
        if (status.ok()) status = CheckFrames(*layer);
        for (; replacements_told < layer->replacements().size(); ++replacements_told) {
          bar.Say(run.note_prefix +
                  renames->InUsersWords(layer->replacements()[replacements_told]));
        }
      }
      if (status.ok()) status = decorator->Apply(frame, &rendered);
      if (!status.ok()) return status;
      const std::string warning = decorator->TakeWarning();
      if (!warning.empty()) bar.Say(run.note_prefix + warning);
      sheet = std::move(rendered);
      if (range.one_sheet) shown = sheet;
    }
    bar.SetDone(task, (sheet_index + 1) * cells);
    made.width = sheet->shape().width;
    made.height = sheet->shape().height;
    doing->Set(
        "writing " + options.output + ", " + WorldText(made.width, made.height, depth, "sheet"),
        WorldBytes(made.width, made.height, depth));
    status = WriteSheet(options, sheet, output.write_path, timing, depth, &video, &overlapped);
    if (!status.ok()) return status;
  }
  if (overlapped != nullptr) status = overlapped->Wait();
  // Lanes are done once every sheet is taken; what their frames met is told now.
  lanes.reset();
  if (status.ok() && !layer->out_of_memory().empty())
    status = Status::Error(layer->out_of_memory());
  if (status.ok()) status = CheckFrames(*layer);
  for (; replacements_told < layer->replacements().size(); ++replacements_told) {
    bar.Say(run.note_prefix + renames->InUsersWords(layer->replacements()[replacements_told]));
  }
  if (status.ok() && video != nullptr) status = video->Finish();
  if (status.ok()) status = output.Complete();
  if (!status.ok()) return status;
  task_end.succeeded = true;

  if (!options.quiet) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    bar.Say(run.note_prefix +
            SummaryLine(options, *renames, *layer, timing, made, output.to_stdout, seconds));
    if (options.verbose)
      bar.Say(run.note_prefix + DecodingLine(range, timing, *layer, video_source));
  }
  return Status::Ok();
}

}  // namespace

// The one place where an exception thrown while rendering (out of memory, a world that cannot
// be made) becomes a status.
Status RenderInput(const Options& options, const InputRun& run) {
  Renames renames;
  Doing doing;
  try {
    return renames.InUsersWords(RenderOne(options, run, &renames, &doing));
  } catch (const std::bad_alloc&) {
    // Everything made so far has been unwound; the pending output went with it.
    return OutOfMemory(doing.what, doing.bytes);
  } catch (const std::exception& e) {
    return Status::Error(std::string("the render stopped: ") + e.what());
  }
}

}  // namespace cli
