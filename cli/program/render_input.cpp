#include "cli/program/render_input.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "cli/base/out_of_memory.h"
#include "cli/base/usable_cores.h"
#include "cli/dressing/sheet_decorations.h"
#include "cli/effect/chosen_frames.h"
#include "cli/effect/clip_layer.h"
#include "cli/effect/downsample.h"
#include "cli/effect/effect_session.h"
#include "cli/effect/frame_measures.h"
#include "cli/effect/planned_frames.h"
#include "cli/effect/range_plan.h"
#include "cli/effect/sheet_lanes.h"
#include "cli/program/batch.h"
#include "cli/program/cell_frames.h"
#include "cli/program/frame_choices.h"
#include "cli/program/input_clip.h"
#include "cli/program/input_steps.h"
#include "cli/program/plugin_locator.h"
#include "cli/program/renames.h"
#include "cli/program/run_summary.h"
#include "cli/program/seek_preview.h"
#include "cli/program/sheet_output.h"
#include "cli/program/sheet_times.h"
#include "cli/scheduling/memory_budget.h"
#include "headless/block_means.h"
#include "render/frame_plan.h"

namespace cli {
namespace {

// Frames asked for again after their planned uses, which the plan cannot foresee.
constexpr std::size_t kRecentFrames = 4;

EffectControls ControlsOf(const Options& options) {
  return EffectControls{options.split, options.mode, options.start, options.end, options.per};
}

// One input's run, in its steps: Open, Plan, RenderSheets, Finish, each taking what the ones
// before made. The members are in the order they are made (InputSteps' first), so that they are let
// go in reverse on every way out: the writers before the output they write to, the sessions before
// the layer, the layer before the memory budget it counts against, the progress task last.
class InputRender : InputSteps {
 public:
  InputRender(const Options& options, const InputRun& run, Renames* renames, Doing* doing)
      : InputSteps(options, run, renames, doing, options.split) {}

  // The plug-in found, the clip opened, the sheets' times resolved, the output's place made
  // ready and the decorations checked, before anything is rendered.
  Status Open();
  // The frames every sheet will use, the layer over the clip and the effect's sessions.
  Status Plan();
  // Each sheet rendered (or, when they are all one, rendered once), decorated and written.
  Status RenderSheets();
  // The output completed and the closing lines told.
  Status Finish();

 private:
  void AttachBlockMeans();
  std::int64_t LanesWithinBudget(std::int64_t most);
  void StartLanes(std::int64_t lane_count);
  std::int64_t SheetFrame(std::int64_t frame) const;
  std::int64_t ClipFrame(std::int64_t index) const;
  const StandIns& stand_ins() const;
  // The clip's frames that the cells of one sheet show (those outside the layer stay so).
  std::vector<std::int64_t> ShownCells(std::vector<std::int64_t> cells) const;
  Status RenderSheet(std::int64_t frame, std::shared_ptr<const headless::OwnedWorld>* sheet);
  Status FramesMet(const Status& rendered);

  // Open
  std::unique_ptr<FrameSource> clip_;         // until the layer takes it
  VideoFrameSource* video_source_ = nullptr;  // the clip when it is a file, also in the layer
  MediaTiming timing_;
  std::int64_t first_ = 0, last_ = 0;  // output sheets at frames [first, last]
  // The effect's controls and the timing of the layer it is shown: the options' and the clip's,
  // unless --scenes or --interval show it their chosen frames (then chosen_ is that layer).
  EffectControls controls_;
  MediaTiming layer_timing_;
  const ChosenFrames* chosen_ = nullptr;
  OutputPlace output_;
  std::unique_ptr<SheetDecorator> decorator_;
  std::function<void(headless::OwnedWorld&)> attach_means_;  // empty when no means are wanted

  // Plan
  RangePlan range_;
  std::shared_ptr<ClipLayer> layer_;
  std::size_t replacements_told_ = 0;
  SubstitutedCells substituted_;
  SessionSetup setup_;
  std::unique_ptr<EffectSession> session_;
  SheetsMade made_;
  std::int64_t cells_ = 1;        // on each sheet, for the progress bar
  std::int64_t sheet_index_ = 0;  // the sheet being rendered, counted from 0
  // Sheets that differ render side by side, each lane on an effect session of its own.
  std::vector<std::unique_ptr<EffectSession>> extra_sessions_;
  // The encoder's and the lanes' bytes, held in the budget while they work.
  BudgetHold fixed_held_;
  std::unique_ptr<SheetLanes> lanes_;
  std::int64_t lane_frame_ = 0;  // the layer's frame of the lanes' next sheet

  // RenderSheets
  VideoOutput video_;
  std::shared_ptr<const headless::OwnedWorld> shown_;  // the sheet last rendered
};

Status InputRender::Open() {
  Status status = OpenPluginAndClip(&clip_, &video_source_);
  if (!status.ok()) return status;
  timing_ = clip_->timing();
  if (run_.facts != nullptr) {
    run_.facts->clip_seconds = SecondsOf(timing_, timing_.frame_count);
    run_.facts->clip_width = clip_->width();
    run_.facts->clip_height = clip_->height();
  }
  status = ResolveSheets(options_, timing_, &first_, &last_);
  // A sheet is the layer's size (a header adds to it later, checked by the writer then).
  const int reduced = std::max(options_.downsample, 1);
  if (status.ok())
    status = CheckOutputFits(options_, ReducedSide(clip_->width(), reduced),
                             ReducedSide(clip_->height(), reduced));
  if (status.ok()) status = PrepareOutput(options_, renames_, &output_);
  if (!status.ok()) return status;
  const ClipFacts facts = FactsOf(options_, *clip_);
  controls_ = ControlsOf(options_);
  doing_->Set("choosing the frames of " + clip_->name());
  // The look over the clip shows on the bar as this input's frames until the sheets' are known.
  const ScanReport scan{[this](std::int64_t frames) { bar_.RestartTask(task_, frames); },
                        [this](std::int64_t done) { bar_.SetDone(task_, done); }};
  status = ChooseCells(options_, video_source_, &clip_, &controls_, scan);
  if (!status.ok()) return status;
  chosen_ = dynamic_cast<const ChosenFrames*>(clip_.get());
  layer_timing_ = clip_->timing();
  status = SheetDecorator::Create(DecorationsFor(options_), controls_, facts, &decorator_);
  if (status.ok()) AttachBlockMeans();
  return status;
}

// The plug-in samples blocks of grid x grid pixels at multiples of grid: the means of those
// blocks, made on the decoding workers beside the decoding, make each sample one stored pixel.
// The transparent frame outside the clip gets them too: a Current-mode sheet near the clip's
// end shows it in many cells.
// So are the measures --skip-blank and --skip-blurry judge a frame by.
void InputRender::AttachBlockMeans() {
  if (video_source_ == nullptr) return;
  const bool judged = options_.skip_blank || options_.skip_blurry;
  const A_long grid = velm::GridSide(controls_.split);
  if (options_.downsample == 1 && grid >= 2) {
    attach_means_ = [grid](headless::OwnedWorld& world) {
      world.set_block_means(headless::BlockMeans::Of(*world.world(), world.shape().depth, grid));
    };
  }
  if (!attach_means_ && !judged) return;
  const std::size_t bytes = attach_means_
                                ? headless::BlockMeans::BytesFor(
                                      video_source_->width(), video_source_->height(), depth_, grid)
                                : 0;
  video_source_->set_prepare(
      [means = attach_means_, judged](headless::OwnedWorld& world) {
        if (means) means(world);
        if (judged) AttachMeasures(world);
      },
      bytes);
}

// The layer's frame at which the sheet of output frame `frame` is rendered: a layer of chosen
// frames is the same at every time in Normal mode, and in Current mode starts from the chosen
// frame whose stretch holds the time.
std::int64_t InputRender::SheetFrame(std::int64_t frame) const {
  if (chosen_ == nullptr) return frame;
  return controls_.mode == velm::MODE_CURRENT ? chosen_->IndexAt(frame) : 0;
}

// The clip's frame that the layer's frame index shows.
std::int64_t InputRender::ClipFrame(std::int64_t index) const {
  return stand_ins().ShownFor(index);
}

// Which frames stand in for the planned ones: the layer's, or those of the chosen frames.
const StandIns& InputRender::stand_ins() const {
  if (chosen_ != nullptr) return *chosen_;
  return *layer_;
}

Status InputRender::Plan() {
  range_ = PlanRange(controls_, layer_timing_, SheetFrame(first_), SheetFrame(last_));
  const std::int64_t lane_count = LanesWithinBudget(
      range_.one_sheet
          ? 1
          : std::min<std::int64_t>(UsableCores(), SheetFrame(last_) - SheetFrame(first_) + 1));
  // A small cache per lane for frames asked for again after their planned uses.
  layer_ = std::make_shared<ClipLayer>(std::move(clip_),
                                       kRecentFrames * static_cast<std::size_t>(lane_count),
                                       options_.downsample, &*budget_);
  layer_->skip_damaged = options_.skip_damaged;
  layer_->set_choice(
      RulesFor(options_, controls_, layer_timing_, SheetFrame(first_), video_source_));
  if (chosen_ != nullptr || options_.skip_blank || options_.skip_blurry || options_.fast)
    decorator_->set_cell_frames(layer_timing_,
                                [this](std::int64_t index) { return ClipFrame(index); });
  layer_->prepare_blank = attach_means_;
  setup_.plugin_path = plugin_;
  setup_.depth = depth_;
  setup_.controls = controls_;
  Status status = EffectSession::Start(setup_, layer_, &session_);
  if (!status.ok()) return status;
  made_.sheets = last_ - first_ + 1;
  made_.cells_per_sheet = controls_.split;
  cells_ = static_cast<std::int64_t>(
      PlanFrames(setup_.controls, layer_timing_, SheetFrame(first_)).cells.size());
  if (options_.scenes) {
    bar_.RestartTask(task_, made_.sheets * cells_);
  } else {
    bar_.SetTaskFrames(task_, made_.sheets * cells_);
  }
  session_->host().progress_observer = [this](A_long current, A_long) {
    bar_.SetDone(task_, sheet_index_ * cells_ + std::min<std::int64_t>(current + 1, cells_));
  };
  layer_->PlanUses(range_.uses);
  if (lane_count > 1) StartLanes(lane_count);
  return Status::Ok();
}

std::int64_t InputRender::LanesWithinBudget(std::int64_t most) {
  // Each lane holds the sheet it renders, the host's worlds beside it and the sheets it is ahead
  // by; the encoder holds its buffers. As many lanes as fit beside the encoder, one at least.
  constexpr std::size_t kSheetsPerLane = 6;
  const A_long width = clip_->width(), height = clip_->height();
  const std::size_t lane = kSheetsPerLane * WorldBytes(width, height, depth_);
  const std::size_t writer =
      options_.output_kind == OutputKind::kVideo ? VideoWriterBytes(width, height, depth_) : 0;
  const std::int64_t lanes = LanesWithin(budget_->room(), writer, lane, most);
  fixed_held_ = BudgetHold(&*budget_, writer + static_cast<std::size_t>(lanes) * lane);
  return lanes;
}

void InputRender::StartLanes(std::int64_t lane_count) {
  std::vector<EffectSession*> all{session_.get()};
  for (std::int64_t k = 1; k < lane_count; ++k) {
    std::unique_ptr<EffectSession> extra;
    if (!EffectSession::Start(setup_, layer_, &extra).ok()) break;
    all.push_back(extra.get());
    extra_sessions_.push_back(std::move(extra));
  }
  // The progress display moves by whole sheets.
  session_->host().progress_observer = nullptr;
  lanes_ = std::make_unique<SheetLanes>(all, SheetFrame(first_), SheetFrame(last_));
  lane_frame_ = SheetFrame(first_);
}

std::vector<std::int64_t> InputRender::ShownCells(std::vector<std::int64_t> cells) const {
  for (std::int64_t& index : cells) {
    if (index >= 0 && index < layer_timing_.frame_count) index = ClipFrame(index);
  }
  return cells;
}

Status InputRender::RenderSheets() {
  const A_long layer_width = layer_->width(), layer_height = layer_->height();
  for (std::int64_t frame = first_; frame <= last_; ++frame) {
    sheet_index_ = frame - first_;
    doing_->Set("rendering the sheet at frame " + std::to_string(frame) + ", " +
                    WorldText(layer_width, layer_height, depth_, "sheet"),
                WorldBytes(layer_width, layer_height, depth_));
    const std::vector<std::int64_t> cells =
        PlanFrames(setup_.controls, layer_timing_, SheetFrame(frame)).cells;
    // Output frames whose sheet is the one before (Normal mode, or the same chosen frame in
    // Current mode) show it again.
    const bool again = range_.one_sheet || (chosen_ != nullptr && frame > first_ &&
                                            SheetFrame(frame) == SheetFrame(frame - 1));
    std::shared_ptr<const headless::OwnedWorld> sheet = again ? shown_ : nullptr;
    if (sheet == nullptr) {
      Status status = RenderSheet(SheetFrame(frame), &sheet);
      if (!status.ok()) return status;
      if (range_.one_sheet || chosen_ != nullptr) shown_ = sheet;
      substituted_.Count(cells, stand_ins());
    }
    if (!options_.frames_folder.empty() && frame == first_) {
      Status saved = SaveCellFrames(
          options_, layer_.get(), layer_timing_, cells,
          [this](std::int64_t index) { return ClipFrame(index); }, timing_);
      if (!saved.ok()) return saved;
    }
    made_.Show(ShownCells(cells), timing_);
    bar_.SetDone(task_, (sheet_index_ + 1) * cells_);
    made_.width = sheet->shape().width;
    made_.height = sheet->shape().height;
    doing_->Set(
        "writing " + options_.output + ", " + WorldText(made_.width, made_.height, depth_, "sheet"),
        WorldBytes(made_.width, made_.height, depth_));
    Status status =
        WriteSheet(options_, sheet, output_.write_path, timing_, depth_, &video_,
                   KeptHdrTag(options_, video_source_ != nullptr ? &video_source_->decoder().info()
                                                                 : nullptr));
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

// The sheet at frame, from the lanes or rendered here, with the renderer's decorations.
Status InputRender::RenderSheet(std::int64_t frame,
                                std::shared_ptr<const headless::OwnedWorld>* sheet) {
  std::unique_ptr<headless::OwnedWorld> rendered;
  Status status = Status::Ok();
  // A chosen frame no output frame starts at (one of --interval's repeated frames) is passed.
  for (; lanes_ != nullptr && lane_frame_ < frame && status.ok(); ++lane_frame_)
    status = lanes_->Next(&rendered);
  if (lanes_ != nullptr) ++lane_frame_;
  if (status.ok())
    status = lanes_ != nullptr ? lanes_->Next(&rendered) : session_->Render(frame, &rendered);
  // The lanes' frames are looked at once all sheets are in (Finish).
  if (lanes_ == nullptr) status = FramesMet(status);
  if (status.ok()) status = decorator_->Apply(frame, &rendered);
  if (!status.ok()) return status;
  const std::string warning = decorator_->TakeWarning();
  if (!warning.empty()) Tell(warning);
  *sheet = std::move(rendered);
  return Status::Ok();
}

// What the layer's frames met in the renders so far (input_steps.h); each frame replaced by a
// nearby good one is told once.
Status InputRender::FramesMet(const Status& rendered) {
  const Status met = cli::FramesMet(*layer_, rendered);
  for (; replacements_told_ < layer_->replacements().size(); ++replacements_told_)
    Tell(renames_->InUsersWords(layer_->replacements()[replacements_told_]));
  return met;
}

Status InputRender::Finish() {
  const Status written = video_.Wait();
  // Lanes are done once every sheet is taken; what their frames met is told now.
  lanes_.reset();
  const Status met = FramesMet(Status::Ok());
  Status status = !written.ok() ? written : met;
  if (status.ok()) status = video_.Finish();
  if (status.ok()) status = output_.Complete();
  if (!status.ok()) return status;
  task_end_.succeeded = true;
  if (run_.facts != nullptr) run_.facts->frames = made_.sheets * cells_;
  if (options_.quiet) return Status::Ok();
  if (run_.summary_ends_bar) bar_.Finish();
  Tell(SummaryLine(options_, *renames_, *layer_, timing_, made_, output_.to_stdout, Seconds()) +
       SubstitutionText(substituted_, range_.one_sheet && made_.sheets > 1));
  if (!options_.verbose) return Status::Ok();
  for (const std::string& line : SubstitutionLines(substituted_, stand_ins(), timing_)) Tell(line);
  Tell(DecodingLine(range_, layer_timing_, *layer_, video_source_));
  return Status::Ok();
}

Status RenderOne(const Options& options, const InputRun& run, Renames* renames, Doing* doing) {
  if (IsSeekPreview(options)) return RenderSeekPreview(options, run, renames, doing);
  InputRender input(options, run, renames, doing);
  Status status = input.Open();
  if (status.ok()) status = input.Plan();
  if (status.ok()) status = input.RenderSheets();
  if (status.ok()) status = input.Finish();
  return status;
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
