/*
 * Renders one clip into small thumbnails on sprite sheets, and writes them as a .vtt with its
 * sprite images or as a single .bif of JPEGs. Open plans the cues, and that list then drives
 * everything: the frames decoded, the cells drawn and the entries written. RenderSprites runs one
 * task per sprite, each drawing through an effect session of its own and storing its result in a
 * slot no other task uses, so only the progress count needs a lock. Finish writes the main file
 * and puts the pending files in place. The three steps must run in that order, each after the one
 * before succeeded.
 */
#include "cli/program/seek_preview.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "cli/base/file_name.h"
#include "cli/base/out_of_memory.h"
#include "cli/base/parallel_tasks.h"
#include "cli/base/usable_cores.h"
#include "cli/effect/clip_layer.h"
#include "cli/effect/effect_session.h"
#include "cli/effect/preview_plan.h"
#include "cli/effect/sprite_frames.h"
#include "cli/media_out/file_bytes.h"
#include "cli/media_out/image_writers.h"
#include "cli/media_out/pending_file.h"
#include "cli/media_out/seek_preview_files.h"
#include "cli/media_out/world_crop.h"
#include "cli/program/frame_choices.h"
#include "cli/program/input_clip.h"
#include "cli/program/plugin_locator.h"
#include "cli/program/sheet_output.h"
#include "cli/scheduling/memory_budget.h"

namespace cli {
namespace {

// Frames of a sprite's layer asked for again while the effect draws it.
constexpr std::size_t kRecentFrames = 2;

// One input's seek preview, in its steps: Open, RenderSprites, Finish. The pending files are
// made before anything is rendered and dropped on every way out until they are committed.
class SeekPreviewRender : InputSteps {
 public:
  SeekPreviewRender(const Options& options, const InputRun& run, Renames* renames, Doing* doing)
      : InputSteps(options, run, renames, doing, 1) {}

  // The plug-in found, the clip opened at the thumbnails' size, the cues planned and the
  // output files made ready.
  Status Open();
  // Every sprite drawn by the effect, side by side, while the clip's frames decode.
  Status RenderSprites();
  // The .vtt (after its sprites) or the .bif written and put in place.
  Status Finish();

 private:
  Status PrepareFiles();
  Status RenderSprite(int sprite);
  Status DrawSprite(const SpriteLayout& layout, std::unique_ptr<headless::OwnedWorld>* sheet);
  std::vector<std::int64_t> Reaches(const SpriteLayout& layout) const;
  Status CutThumbnails(int sprite, const headless::OwnedWorld& sheet);
  Status WriteVtt() const;
  Status WriteBif() const;
  void CountDone(int sprite);

  // Shared because the layer of each sprite holds it while the sprites are drawn side by side.
  std::shared_ptr<FrameSource> clip_;
  PreviewSettings settings_;
  std::vector<PreviewCue> cues_;
  ChoiceRules rules_;
  int sprites_ = 0;
  std::unique_ptr<PendingFile> main_file_;                  // the .vtt or .bif
  std::vector<std::unique_ptr<PendingFile>> sprite_files_;  // a .vtt's sprites
  // Sized before the tasks start and not resized after, so tasks can fill different elements
  // without a lock.
  std::vector<std::vector<std::uint8_t>> jpegs_;            // a .bif's thumbnails, one a cue
  // Guards cues_done_, which the sprite tasks add to as they finish.
  std::mutex done_mutex_;
  std::int64_t cues_done_ = 0;
};

Status SeekPreviewRender::Open() {
  std::unique_ptr<FrameSource> clip;
  VideoFrameSource* video = nullptr;
  Status status = OpenPluginAndClip(&clip, &video);
  if (!status.ok()) return status;
  settings_ = PreviewSettings{PreviewIntervalMs(options_), clip->width(), clip->height(),
                              options_.tile_columns, options_.tile_rows};
  cues_ = PlanCues(settings_, clip->timing());
  rules_ = PreviewRules(options_, video);
  // Comes before anything reads a cue's frame, so that the prefetch, the drawing and the reaches
  // all start from the moved frames.
  MoveToKeyframes(rules_.keyframes, &cues_);
  sprites_ = SpriteCount(settings_, cues_.size());
  clip_ = std::move(clip);
  bar_.SetTaskFrames(task_, static_cast<std::int64_t>(cues_.size()));
  return PrepareFiles();
}

Status SeekPreviewRender::PrepareFiles() {
  // Called before the first pending file is made, so that none exists without it.
  PendingFile::CleanUpOnSignals();
  Status status = PendingFile::Create(options_.output, options_.overwrite, &main_file_);
  if (!status.ok()) return status;
  // Lets messages that mention the temporary path be reworded to the name the user gave.
  renames_->Add(main_file_->temp_path(), options_.output);
  // A .bif carries its thumbnails inside it, so sprite_files_ stays empty; Finish then has no
  // sprites to commit and leaves them out of the summary.
  if (options_.output_kind == OutputKind::kBif) {
    jpegs_.resize(cues_.size());
    return Status::Ok();
  }
  // The files are added in sprite order, since RenderSprite finds its own by the sprite's number.
  for (int i = 0; i < sprites_; ++i) {
    const std::string name = SpriteName(options_.output, i, options_.sprite_kind);
    std::unique_ptr<PendingFile> file;
    status = PendingFile::Create(name, options_.overwrite, &file);
    if (!status.ok()) return status;
    renames_->Add(file->temp_path(), name);
    sprite_files_.push_back(std::move(file));
  }
  return Status::Ok();
}

Status SeekPreviewRender::RenderSprites() {
  // Every thumbnail's frame at once, in order: decoded ahead on every core within the budget.
  std::vector<std::int64_t> frames;
  for (const PreviewCue& cue : cues_) frames.push_back(cue.frame);
  clip_->Prefetch(frames);
  doing_->Set("rendering the sprite sheets of " + options_.output);
  // One status per sprite, each written by its own task and read after RunTasks returns.
  std::vector<Status> results(static_cast<std::size_t>(sprites_), Status::Ok());
  RunTasks(results.size(), std::max(1, std::min(UsableCores(), sprites_)), [&](std::size_t i) {
    // Nothing may be thrown out of a task: it becomes the sprite's status.
    const int sprite = static_cast<int>(i);
    try {
      results[i] = RenderSprite(sprite);
    } catch (const std::bad_alloc&) {
      results[i] =
          OutOfMemory("sprite sheet " + std::to_string(sprite + 1) + " of " + options_.output);
    } catch (const std::exception& e) {
      results[i] = Status::Error(std::string("the render stopped: ") + e.what());
    }
    return results[i].ok();
  });
  // Read in sprite order: when several sprites fail, the lowest-numbered one's status is returned,
  // whichever failed first in time.
  for (const Status& result : results) {
    if (!result.ok()) return result;
  }
  return Status::Ok();
}

Status SeekPreviewRender::RenderSprite(int sprite) {
  // The layout also tells how much of the grid is filled: 5 columns and 2 rows used, with
  // thumbnails of 160x90, give a cut of 800x180.
  const SpriteLayout layout = LayoutSprite(settings_, cues_.size(), sprite);
  std::unique_ptr<headless::OwnedWorld> sheet;
  Status status = DrawSprite(layout, &sheet);
  if (!status.ok()) return status;
  // The effect's square grid cut to the part the sprite fills.
  const std::unique_ptr<headless::OwnedWorld> cut =
      CropWorld(*sheet, 0, 0, layout.columns_used * settings_.thumb_width,
                layout.rows_used * settings_.thumb_height);
  // Lets go of the full sheet before the encoding, so that the task does not hold both pictures
  // through it.
  sheet.reset();
  status = options_.output_kind == OutputKind::kBif
               ? CutThumbnails(sprite, *cut)
               : WriteStill(options_, options_.sprite_kind, *cut,
                            sprite_files_[static_cast<std::size_t>(sprite)]->temp_path());
  if (status.ok()) CountDone(sprite);
  return status;
}

// The effect's contact sheet of the sprite's layer: Normal mode over the whole layer, one cell
// a frame.
Status SeekPreviewRender::DrawSprite(const SpriteLayout& layout,
                                     std::unique_ptr<headless::OwnedWorld>* sheet) {
  std::vector<std::int64_t> clip_frames;
  // A negative cue is a grid cell without a thumbnail. It stays in the list as frame -1, so that
  // later cells keep their places: cues 4, 5 and -1 give two clip frames and a -1, and a split of
  // 3.
  for (const std::int64_t cue : layout.cue_of_frame)
    clip_frames.push_back(cue < 0 ? -1 : cues_[static_cast<std::size_t>(cue)].frame);
  // Read before clip_frames is moved into the layer's source on the next line; afterwards its size
  // could not be relied on.
  const auto split = static_cast<A_long>(clip_frames.size());
  auto frames = std::make_unique<SpriteFrames>(clip_, std::move(clip_frames), layout.grid);
  // The reaches are worked out only when a frame may be passed over for being blank or blurry.
  if (rules_.skip_blank || rules_.skip_blurry) frames->set_choice(rules_, Reaches(layout));
  auto layer = std::make_shared<ClipLayer>(std::move(frames), kRecentFrames);
  layer->skip_damaged = options_.skip_damaged;
  SessionSetup setup;
  setup.plugin_path = plugin_;
  setup.depth = depth_;
  setup.controls = EffectControls{split, velm::MODE_NORMAL, 0, velm::kFixedHundred, 1};
  // Each sprite has its own session, so tasks running at once do not share one. Declared after the
  // layer, it is also destroyed before it.
  std::unique_ptr<EffectSession> session;
  Status status = EffectSession::Start(setup, layer, &session);
  if (status.ok()) status = session->Render(0, sheet);
  // Called after a failed start or render too, so that what the layer's frames met can shape the
  // status returned. The replacements are likewise told whether or not the sprite succeeded.
  status = FramesMet(*layer, status);
  for (const std::string& replaced : layer->replacements()) Tell(renames_->InUsersWords(replaced));
  return status;
}

// How far each of the sprite's thumbnails may move forward: to the last frame of its cue.
std::vector<std::int64_t> SeekPreviewRender::Reaches(const SpriteLayout& layout) const {
  std::vector<std::int64_t> reaches;
  for (const std::int64_t k : layout.cue_of_frame) {
    // A cell without a cue still gets an entry, because the reaches must line up one to one with
    // the frames DrawSprite lists.
    if (k < 0) {
      reaches.push_back(0);
      continue;
    }
    const PreviewCue& cue = cues_[static_cast<std::size_t>(k)];
    // A cue at frame 240 whose last frame is 287 may move up to 47 frames. The floor of 0 keeps
    // the reach from going negative if the cue's frame lies past that last frame.
    reaches.push_back(std::max<std::int64_t>(0, LastFrameOf(cue, clip_->timing()) - cue.frame));
  }
  return reaches;
}

Status SeekPreviewRender::CutThumbnails(int sprite, const headless::OwnedWorld& sheet) {
  // Walks the whole cue list because k is also the thumbnail's place in jpegs_. Each cue belongs
  // to one sprite, so tasks for different sprites write different elements.
  for (std::size_t k = 0; k < cues_.size(); ++k) {
    const PreviewCue& cue = cues_[k];
    if (cue.sprite != sprite) continue;
    // The sheet was cut from its top left corner, so the cue's x and y still point at the same
    // thumbnail.
    const auto thumbnail =
        CropWorld(sheet, cue.x, cue.y, settings_.thumb_width, settings_.thumb_height);
    Status status = EncodeJpeg(*thumbnail, options_.quality, &jpegs_[k]);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

void SeekPreviewRender::CountDone(int sprite) {
  const std::int64_t per_sprite = static_cast<std::int64_t>(settings_.columns) * settings_.rows;
  // The last sprite may be part full: with 25 thumbnails a sprite and 60 cues, sprites 0 and 1
  // count 25 each and sprite 2 counts min(25, 60 - 50) = 10. The sum is the 60 that Open gave the
  // bar as the task's length.
  const std::int64_t in_sprite = std::min<std::int64_t>(
      per_sprite, static_cast<std::int64_t>(cues_.size()) - sprite * per_sprite);
  // Held through SetDone as well, so that the totals reach the bar in rising order.
  std::lock_guard<std::mutex> lock(done_mutex_);
  cues_done_ += in_sprite;
  bar_.SetDone(task_, cues_done_);
}

Status SeekPreviewRender::WriteVtt() const {
  std::vector<VttCue> vtt;
  for (const PreviewCue& cue : cues_) {
    // Only the sprite's file name goes into the cue, so the .vtt finds its images in its own
    // folder. SpriteName is called with the same arguments as in PrepareFiles, which keeps these
    // names equal to those of the committed files.
    vtt.push_back(VttCue{
        cue.start_ms, cue.end_ms,
        RelativeUrl(FileNameOf(SpriteName(options_.output, cue.sprite, options_.sprite_kind))),
        cue.x, cue.y, settings_.thumb_width, settings_.thumb_height});
  }
  const std::string text = WebVttText(vtt);
  return WriteBytes(std::vector<std::uint8_t>(text.begin(), text.end()), main_file_->temp_path());
}

// Each cue's image at index k, from k times the interval on.
Status SeekPreviewRender::WriteBif() const {
  // The format stores the interval and the image offsets in 32 bits. The largest interval,
  // 4294967295 ms, is just over 4294967 s; a longer one would wrap in the cast below.
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
  if (static_cast<std::uint64_t>(PreviewIntervalMs(options_)) > kLargest)
    return Status::Error("BIF cannot hold an --interval over 4294967 s; write a .vtt");
  // The index takes 8 bytes an image and one closing entry: 100 thumbnails need 808 bytes besides
  // the header and the images. The sum is kept in 64 bits so that a total past the limit is seen
  // rather than wrapped.
  std::uint64_t bytes = kBifHeaderBytes + 8 * (jpegs_.size() + 1);
  for (const auto& jpeg : jpegs_) bytes += jpeg.size();
  if (bytes > kLargest)
    return Status::Error(
        "the BIF file would pass 4 GiB; take a longer --interval or a smaller "
        "--thumb-width");
  std::vector<std::uint32_t> times;
  // Times are counted in intervals, not milliseconds: with an interval of 10000 ms, entry 3 stands
  // for 30 s.
  for (std::size_t k = 0; k < cues_.size(); ++k) times.push_back(static_cast<std::uint32_t>(k));
  return WriteBytes(
      BifBytes(static_cast<std::uint32_t>(PreviewIntervalMs(options_)), times, jpegs_),
      main_file_->temp_path());
}

Status SeekPreviewRender::Finish() {
  // Either writer fills only the temporary file, so a failure here leaves nothing committed.
  Status status = options_.output_kind == OutputKind::kBif ? WriteBif() : WriteVtt();
  // The sprites first: a .vtt in place names only files that are.
  for (std::size_t i = 0; status.ok() && i < sprite_files_.size(); ++i)
    status = sprite_files_[i]->Commit();
  // Skipped if a sprite's commit failed, as the loop above stops at the first failure and keeps
  // its status.
  if (status.ok()) status = main_file_->Commit();
  if (!status.ok()) return status;
  task_end_.succeeded = true;
  if (options_.quiet) return Status::Ok();
  char text[256];
  // The temporary string behind c_str() lives until the whole call ends, so the pointer is valid
  // while snprintf reads it. The output's path is added outside this fixed buffer, so a long one
  // is not cut short.
  std::snprintf(text, sizeof text, "%zu thumbnail%s of %dx%d every %.3f s%s in %.2f s",
                cues_.size(), cues_.size() == 1 ? "" : "s", settings_.thumb_width,
                settings_.thumb_height, static_cast<double>(PreviewIntervalMs(options_)) / 1000.0,
                sprite_files_.empty() ? ""
                                      : (", on " + std::to_string(sprites_) + " sprite sheet" +
                                         (sprites_ == 1 ? "" : "s"))
                                            .c_str(),
                Seconds());
  if (run_.summary_ends_bar) bar_.Finish();
  Tell("wrote " + options_.output + " (" + text + ")");
  return Status::Ok();
}

}  // namespace

std::string SpriteName(const std::string& vtt_path, int sprite, OutputKind kind) {
  const std::size_t dot = vtt_path.find_last_of('.');
  const std::size_t slash = vtt_path.find_last_of('/');
  // A dot counts only after the last slash: "out/clip.vtt" has the stem "out/clip", while
  // "out.d/clip" has no extension and is kept whole.
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = has_extension ? vtt_path.substr(0, dot) : vtt_path;
  char number[16];
  // Numbers start at 1 and are padded to three digits, growing when needed: sprite 0 gives "-001."
  // and sprite 999 gives "-1000.".
  std::snprintf(number, sizeof number, "-%03d.", sprite + 1);
  const char* extension = kind == OutputKind::kPng    ? "png"
                          : kind == OutputKind::kWebp ? "webp"
                                                      : "jpg";
  return stem + number + extension;
}

// An exception from a step passes through to RenderInput, which makes it a status; those inside a
// sprite's task are already caught in RenderSprites.
Status RenderSeekPreview(const Options& options, const InputRun& run, Renames* renames,
                         Doing* doing) {
  SeekPreviewRender preview(options, run, renames, doing);
  Status status = preview.Open();
  if (status.ok()) status = preview.RenderSprites();
  if (status.ok()) status = preview.Finish();
  return status;
}

}  // namespace cli
