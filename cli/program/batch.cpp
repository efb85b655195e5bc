#include "cli/program/batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "cli/base/usable_cores.h"
#include "cli/media_in/ffmpeg.h"
#include "cli/media_out/input_guard.h"
#include "cli/program/render_command.h"
#include "cli/program/render_input.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kAssumedMemory = std::size_t{4} << 30;

bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

// A file FFmpeg opens as a moving picture: a video stream, and not a single image or text.
bool OpensAsVideo(const std::string& path) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return false;
  FormatInputPtr input(raw);
  const char* format = input->iformat->name;
  if (std::strstr(format, "image2") != nullptr || std::strstr(format, "_pipe") != nullptr ||
      std::strcmp(format, "tty") == 0) {
    return false;
  }
  const auto has_video = [&] {
    for (unsigned i = 0; i < input->nb_streams; ++i) {
      if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return true;
    }
    return false;
  };
  if (has_video()) return true;
  return avformat_find_stream_info(input.get(), nullptr) >= 0 && has_video();
}

std::string OneLine(std::string text) {
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
    std::size_t end = at + 1;
    while (end < text.size() && text[end] == ' ') ++end;
    text.replace(at, end - at, "; ");
  }
  return text;
}

std::size_t AvailableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::size_t kilobytes = 0;
  std::string unit;
  while (meminfo >> key >> kilobytes >> unit) {
    if (key == "MemAvailable:") return kilobytes * 1024;
  }
  return kAssumedMemory;
}

}  // namespace

bool IsBatch(const Options& options) {
  return options.inputs.size() > 1 || IsFolder(options.input);
}

Status ListInputs(const std::vector<std::string>& given, bool recursive,
                  std::vector<std::string>* files) {
  for (const std::string& path : given) {
    if (!IsFolder(path)) {
      files->push_back(path);
      continue;
    }
    std::vector<std::string> found;
    std::error_code error;
    const auto take = [&](const fs::directory_entry& entry) {
      std::error_code ignored;
      const std::string name = entry.path().filename().string();
      if (!name.empty() && name[0] != '.' && entry.is_regular_file(ignored) &&
          OpensAsVideo(entry.path().string())) {
        found.push_back(entry.path().string());
      }
    };
    if (recursive) {
      fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied,
                                          error),
          end;
      for (; !error && it != end; it.increment(error)) take(*it);
    } else {
      fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, error), end;
      for (; !error && it != end; it.increment(error)) take(*it);
    }
    if (error) return Status::Error("cannot read the folder " + path + ": " + error.message());
    std::sort(found.begin(), found.end());
    files->insert(files->end(), found.begin(), found.end());
  }
  if (files->empty()) return Status::Error("no video files in the inputs given");
  return Status::Ok();
}

Status OutputNames(const std::vector<std::string>& inputs, const std::string& pattern,
                   std::vector<std::string>* outputs) {
  std::map<std::string, std::size_t> taken;  // the output's full path, and its first input
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string out = OutputNameFor(pattern, inputs[i]);
    std::error_code error;
    fs::path full = fs::absolute(out, error);
    const std::string key = (error ? fs::path(out) : full).lexically_normal().string();
    const auto [it, fresh] = taken.emplace(key, i);
    if (!fresh) {
      return Status::Error(
          "\"" + inputs[it->second] + "\" and \"" + inputs[i] + "\" would both be written to " +
          out + "; give -o a pattern that tells them apart, such as '{dir}/{stem}.sheet.png'");
    }
    outputs->push_back(out);
  }
  return Status::Ok();
}

namespace {

void Say(const std::string& text) { std::fprintf(stderr, "velmorandastine: %s\n", text.c_str()); }

// The files to render and each one's output; fails before any work when two would share an
// output or a sheet would replace any input of the batch, its own or another's.
Status InputsAndOutputs(const Options& options, std::vector<std::string>* inputs,
                        std::vector<std::string>* outputs) {
  Status status = ListInputs(options.inputs, options.recursive, inputs);
  if (status.ok()) status = OutputNames(*inputs, options.output, outputs);
  for (std::size_t i = 0; status.ok() && i < outputs->size(); ++i) {
    for (std::size_t k = 0; status.ok() && k < inputs->size(); ++k) {
      status = RefuseToReplaceInput((*inputs)[k], (*outputs)[i]);
    }
  }
  return status;
}

// As many at once as the cores, while each can keep its frames in memory: how many, and the
// memory each may hold.
std::size_t JobsFor(const Options& options, std::size_t inputs, std::size_t* cache_budget_bytes) {
  const std::size_t memory = AvailableMemory();
  std::size_t jobs = options.jobs > 0 ? static_cast<std::size_t>(options.jobs)
                                      : std::min<std::size_t>(
                                            static_cast<std::size_t>(UsableCores()),
                                            std::max<std::size_t>(1, memory / kCacheBudgetBytes));
  jobs = std::min(jobs, inputs);
  *cache_budget_bytes =
      std::clamp<std::size_t>(memory / 2 / jobs, std::size_t{64} << 20, kCacheBudgetBytes);
  return jobs;
}

// The batch's inputs, taken one at a time by each of its workers.
struct BatchWork {
  const Options& options;
  const std::vector<std::string>& inputs;
  const std::vector<std::string>& outputs;
  const InputRun& shared;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed{0};

  void operator()() {
    for (std::size_t i = next++; i < inputs.size(); i = next++) {
      Options one = options;
      one.input = inputs[i];
      one.inputs = {inputs[i]};
      one.output = outputs[i];
      InputRun run = shared;
      run.note_prefix = "velmorandastine: " + inputs[i] + ": ";
      const Status result = RenderInput(one, run);
      if (!result.ok()) {
        ++failed;
        shared.bar->Say(run.note_prefix + OneLine(result.message()));
      }
    }
  }
};

}  // namespace

int RunBatch(const Options& options) {
  std::vector<std::string> inputs, outputs;
  const Status status = InputsAndOutputs(options, &inputs, &outputs);
  if (!status.ok()) {
    Say(status.message());
    return kExitUsage;
  }
  InputRun shared;
  const std::size_t jobs = JobsFor(options, inputs.size(), &shared.cache_budget_bytes);
  ProgressBar bar(!options.quiet && isatty(STDERR_FILENO) != 0, stderr);
  bar.SetInputs(static_cast<std::int64_t>(inputs.size()));
  shared.bar = &bar;
  BatchWork work{options, inputs, outputs, shared};
  std::vector<std::thread> workers;
  for (std::size_t j = 1; j < jobs; ++j) {
    try {
      workers.emplace_back(std::ref(work));
    } catch (const std::system_error&) {
      break;  // fewer threads: the ones running take the rest
    }
  }
  work();
  for (std::thread& t : workers) t.join();
  bar.Finish();
  const std::size_t failed = work.failed;
  if (!options.quiet || failed > 0) {
    Say(std::to_string(inputs.size() - failed) + " of " + std::to_string(inputs.size()) +
        " sheets written" +
        (failed > 0 ? ", " + std::to_string(failed) + " failed" : std::string()));
  }
  return failed > 0 ? kExitFailed : kExitDone;
}

}  // namespace cli
