// One libavfilter graph from a buffer source to a buffer sink, made for the size and pixel
// format of the frames it takes, on one thread (the converter's own).
#pragma once

#include <string>

#include "cli/base/status.h"
#include "cli/media_in/ffmpeg.h"

struct AVFilterGraph;
struct AVFilterContext;

namespace cli {

class FilterGraph {
 public:
  FilterGraph() = default;
  ~FilterGraph();
  FilterGraph(const FilterGraph&) = delete;
  FilterGraph& operator=(const FilterGraph&) = delete;

  // A graph of these filters for frames like this one: the one there is when it was made for
  // the same filters, size and pixel format, else a new one.
  Status Prepare(const AVFrame& frame, const std::string& filters);
  // The frame into the graph (the graph takes a reference of its own).
  Status Push(const AVFrame& frame);
  // A frame out of the graph; *out stays null when the graph has none ready.
  Status Pull(FramePtr* out);
  // No more frames in: whatever the filters held back comes out, and the graph is freed.
  Status Finish(FramePtr* out);
  void Free();

 private:
  Status Build(const AVFrame& frame, const std::string& filters);

  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  std::string built_for_;  // the filters and input the graph was made for
};

}  // namespace cli
