/*
 * Runs frames through a libavfilter chain set between a buffer source and a buffer sink. Prepare
 * must succeed before Push, Pull or Finish, as it sets the two end filters they use, and it keeps
 * a graph that still fits. Finish drains the chain and drops the graph, so Prepare is needed again
 * after it.
 */
#include "cli/media_in/filter_graph.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace cli {
namespace {

Status Failed(int code) {
  return Status::Error("the colour conversion failed: " + AvErrorText(code));
}

}  // namespace

FilterGraph::~FilterGraph() { Free(); }

// The graph owns both end filters, so their pointers are just cleared. Also runs on an empty or
// half-built graph.
void FilterGraph::Free() {
  avfilter_graph_free(&graph_);
  source_ = nullptr;
  sink_ = nullptr;
  built_for_.clear();
}

Status FilterGraph::Prepare(const AVFrame& frame, const std::string& filters) {
  // A 1920x1080 frame of format 0 with filters "f" gives "f|1920x1080|0"; a change in any of these
  // parts rebuilds the graph.
  const std::string key = filters + "|" + std::to_string(frame.width) + "x" +
                          std::to_string(frame.height) + "|" + std::to_string(frame.format);
  if (graph_ != nullptr && key == built_for_) return Status::Ok();
  Free();
  const Status built = Build(frame, filters);
  if (!built.ok()) {
    Free();
    return built;
  }
  built_for_ = key;
  return Status::Ok();
}

Status FilterGraph::Build(const AVFrame& frame, const std::string& filters) {
  graph_ = avfilter_graph_alloc();
  if (graph_ == nullptr) return Status::Error("cannot make the colour conversion's filter graph");
  graph_->nb_threads = 1;  // each converter is a thread of its own already
  const AVRational aspect =
      frame.sample_aspect_ratio.num > 0 ? frame.sample_aspect_ratio : AVRational{1, 1};
  // With a time base of 1/1 a pts is a time in whole seconds, so the deinterlacer's enable=t reads
  // pts 0 as off and pts 1 as on.
  const std::string args = "video_size=" + std::to_string(frame.width) + "x" +
                           std::to_string(frame.height) +
                           ":pix_fmt=" + std::to_string(frame.format) +
                           ":time_base=1/1:pixel_aspect=" + std::to_string(aspect.num) + "/" +
                           std::to_string(aspect.den);
  int code = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                          args.c_str(), nullptr, graph_);
  if (code >= 0) {
    code = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                        nullptr, graph_);
  }
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  if (code >= 0 && (outputs == nullptr || inputs == nullptr)) code = AVERROR(ENOMEM);
  if (code >= 0) {
    // The lists are named from outside the chain: the source's open output feeds the chain's
    // input, and the sink's input takes its end. The names are duplicated because
    // avfilter_inout_free frees them.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    code = avfilter_graph_parse_ptr(graph_, filters.c_str(), &inputs, &outputs, nullptr);
  }
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (code >= 0) code = avfilter_graph_config(graph_, nullptr);
  if (code < 0) {
    return Status::Error("cannot set up the colour conversion (" + filters +
                         "): " + AvErrorText(code));
  }
  return Status::Ok();
}

Status FilterGraph::Push(const AVFrame& frame) {
  // KEEP_REF has the source take a reference of its own, so the caller's frame stays as it was
  // despite the cast.
  const int code = av_buffersrc_add_frame_flags(source_, const_cast<AVFrame*>(&frame),
                                                AV_BUFFERSRC_FLAG_KEEP_REF);
  return code < 0 ? Failed(code) : Status::Ok();
}

Status FilterGraph::Pull(FramePtr* out) {
  out->reset();
  FramePtr frame(av_frame_alloc());
  if (frame == nullptr) return Failed(AVERROR(ENOMEM));
  const int code = av_buffersink_get_frame(sink_, frame.get());
  // The chain wants more input before it can give a frame: that is Ok with *out null, which
  // callers must test for.
  if (code == AVERROR(EAGAIN)) return Status::Ok();
  if (code < 0) return Failed(code);
  *out = std::move(frame);
  return Status::Ok();
}

Status FilterGraph::Finish(FramePtr* out) {
  // A null frame marks the end of the stream and makes filters let go of frames they hold. The
  // source takes no more after that, hence the Free below; the pulled frame keeps its own buffer
  // references.
  const int code = av_buffersrc_add_frame_flags(source_, nullptr, 0);
  const Status status = code < 0 ? Failed(code) : Pull(out);
  Free();  // the next frame gets a graph of its own
  return status;
}

}  // namespace cli
