#include "cli/program/batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "cli/base/container_limits.h"
#include "cli/base/url_secrets.h"
#include "cli/base/usable_cores.h"
#include "cli/media_in/ffmpeg.h"
#include "cli/media_out/input_guard.h"
#include "cli/program/batch_jobs.h"
#include "cli/program/batch_report.h"
#include "cli/program/render_command.h"
#include "cli/program/render_input.h"
#include "cli/scheduling/memory_budget.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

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

}  // namespace

bool IsBatch(const Options& options) {
  return options.inputs.size() > 1 || IsFolder(options.input) || !options.from_file.empty() ||
         options.shard_count > 0 || options.skip_existing || !options.report_path.empty();
}

Status ReadInputList(const std::string& path, std::vector<std::string>* inputs) {
  std::ifstream file;
  if (path != "-") {
    file.open(path);
    if (!file) return Status::Error("--from: cannot read " + path + ": " + std::strerror(errno));
  }
  std::istream& in = path == "-" ? std::cin : file;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    inputs->push_back(line);
  }
  if (in.bad()) return Status::Error("--from: cannot read " + path);
  return Status::Ok();
}

void TakeShard(int index, int count, std::vector<std::string>* inputs,
               std::vector<std::string>* outputs) {
  std::vector<std::size_t> order(inputs->size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return (*inputs)[a] < (*inputs)[b]; });
  std::vector<std::string> kept_inputs, kept_outputs;
  for (std::size_t k = static_cast<std::size_t>(index); k < order.size();
       k += static_cast<std::size_t>(count)) {
    kept_inputs.push_back((*inputs)[order[k]]);
    kept_outputs.push_back((*outputs)[order[k]]);
  }
  *inputs = std::move(kept_inputs);
  *outputs = std::move(kept_outputs);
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

std::string ShardText(const Options& options) {
  return std::to_string(options.shard_index) + "/" + std::to_string(options.shard_count);
}

void Say(const std::string& text) {
  std::fprintf(stderr, "velmorandastine: %s\n", HideUrlSecrets(text).c_str());
}

// The files to render and each one's output; fails before any work when two would share an
// output or a sheet would replace any input of the batch, its own or another's. These checks
// look at the whole batch, so that every shard of it agrees; then the shard is taken.
Status InputsAndOutputs(const Options& options, std::vector<std::string>* inputs,
                        std::vector<std::string>* outputs) {
  std::vector<std::string> given = options.inputs;
  Status status =
      options.from_file.empty() ? Status::Ok() : ReadInputList(options.from_file, &given);
  if (status.ok()) status = ListInputs(given, options.recursive, inputs);
  if (status.ok()) status = OutputNames(*inputs, options.output, outputs);
  for (std::size_t i = 0; status.ok() && i < outputs->size(); ++i) {
    for (std::size_t k = 0; status.ok() && k < inputs->size(); ++k) {
      status = RefuseToReplaceInput((*inputs)[k], (*outputs)[i]);
    }
  }
  if (status.ok() && options.shard_count > 0)
    TakeShard(options.shard_index, options.shard_count, inputs, outputs);
  return status;
}

bool OutputExists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::int64_t FileBytes(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

// The largest picture among the first inputs, as their streams say (1920 x 1080 when none
// opens): what the job count is planned for.
constexpr std::size_t kInputsLookedAt = 8;

void LargestPicture(const std::vector<std::string>& inputs, int* width, int* height) {
  *width = 0;
  *height = 0;
  for (std::size_t i = 0; i < inputs.size() && i < kInputsLookedAt; ++i) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, inputs[i].c_str(), nullptr, nullptr) < 0) continue;
    FormatInputPtr input(raw);
    // Most containers' headers give the size; reading the streams (which decodes) is for those
    // that do not.
    const auto sized = [&input] {
      for (unsigned s = 0; s < input->nb_streams; ++s) {
        if (input->streams[s]->codecpar->width > 0) return true;
      }
      return false;
    };
    if (!sized() && avformat_find_stream_info(input.get(), nullptr) < 0) continue;
    for (unsigned s = 0; s < input->nb_streams; ++s) {
      const AVCodecParameters* p = input->streams[s]->codecpar;
      if (p->codec_type != AVMEDIA_TYPE_VIDEO ||
          std::int64_t{p->width} * p->height <= std::int64_t{*width} * *height)
        continue;
      *width = p->width;
      *height = p->height;
    }
  }
  if (*width == 0) {
    *width = 1920;
    *height = 1080;
  }
}

// As many at once as the cores, while each job's need fits in its share of the one memory
// budget: how many, and the share each job's budget is.
std::size_t JobsFor(const Options& options, const std::vector<std::string>& inputs,
                    std::size_t* cache_budget_bytes) {
  int width = 0, height = 0;
  LargestPicture(inputs, &width, &height);
  const std::size_t budget = options.memory != 0 ? options.memory : DefaultMemoryBudget();
  const JobPlan plan = PlanJobs(budget, JobNeedBytes(width, height, options),
                                static_cast<std::size_t>(UsableCores()), inputs.size(),
                                static_cast<std::size_t>(std::max(options.jobs, 0)));
  if (!plan.note.empty()) Say(plan.note);
  *cache_budget_bytes = plan.share;
  return plan.jobs;
}

// The batch's inputs, taken one at a time by each of its workers.
struct BatchWork {
  const Options& options;
  const std::vector<std::string>& inputs;
  const std::vector<std::string>& outputs;
  const InputRun& shared;
  BatchReport& report;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed{0};
  std::atomic<std::size_t> skipped{0};
  std::mutex mutex;  // exit_code and report_failed
  int exit_code = kExitDone;
  bool report_failed = false;

  void operator()() {
    for (std::size_t i = next++; i < inputs.size(); i = next++) {
      InputOutcome outcome;
      outcome.input = inputs[i];
      outcome.output = outputs[i];
      const std::string prefix = "velmorandastine: " + inputs[i] + ": ";
      if (options.skip_existing && OutputExists(outputs[i])) {
        Skip(prefix, &outcome);
      } else {
        Render(i, prefix, &outcome);
      }
      Record(outcome);
    }
  }

  void Skip(const std::string& prefix, InputOutcome* outcome) {
    ++skipped;
    outcome->state = InputOutcome::State::kSkipped;
    outcome->output_bytes = FileBytes(outcome->output);
    shared.bar->EndTask(shared.bar->AddTask(0), true);
    if (!options.quiet) shared.bar->Say(prefix + "skipped: " + outcome->output + " exists");
  }

  void Render(std::size_t i, const std::string& prefix, InputOutcome* outcome) {
    Options one = options;
    one.input = inputs[i];
    one.inputs = {inputs[i]};
    one.output = outputs[i];
    InputRun run = shared;
    run.note_prefix = prefix;
    RenderFacts facts;
    run.facts = &facts;
    const auto started = std::chrono::steady_clock::now();
    const Status result = RenderInput(one, run);
    outcome->seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    outcome->clip_seconds = facts.clip_seconds;
    outcome->clip_width = facts.clip_width;
    outcome->clip_height = facts.clip_height;
    if (result.ok()) {
      outcome->frames = facts.frames;
      outcome->output_bytes = FileBytes(outputs[i]);
      return;
    }
    ++failed;
    outcome->state = InputOutcome::State::kFailed;
    outcome->status = result.Reworded(OneLine(result.message()));
    outcome->exit_code = ExitCodeOf(result);
    shared.bar->Say(prefix + outcome->status.message());
  }

  void Record(const InputOutcome& outcome) {
    const Status written = report.Add(outcome);
    std::lock_guard<std::mutex> lock(mutex);
    exit_code = MoreSerious(exit_code, outcome.exit_code);
    if (written.ok() || report_failed) return;
    // Told once; the batch goes on, and exits as worth a retry.
    report_failed = true;
    exit_code = MoreSerious(exit_code, ExitCodeOf(written));
    shared.bar->Say("velmorandastine: " + written.message());
  }
};

}  // namespace

int RunBatch(const Options& options) {
  std::vector<std::string> inputs, outputs;
  BatchReport report;
  Status status = InputsAndOutputs(options, &inputs, &outputs);
  if (status.ok()) status = report.Open(options.report_path);
  if (!status.ok()) {
    Say(status.message());
    return kExitUsage;
  }
  if (inputs.empty()) {
    // More shards than inputs: this one has nothing to do.
    if (!options.quiet) Say("shard " + ShardText(options) + " holds no inputs");
    return kExitDone;
  }
  InputRun shared;
  const std::size_t jobs = JobsFor(options, inputs, &shared.cache_budget_bytes);
  ProgressBar bar(!options.quiet && isatty(STDERR_FILENO) != 0, stderr);
  bar.SetInputs(static_cast<std::int64_t>(inputs.size()));
  shared.bar = &bar;
  BatchWork work{options, inputs, outputs, shared, report, {0}, {0}, {0}, {}, kExitDone, false};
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
  const std::size_t failed = work.failed, skipped = work.skipped;
  if (!options.quiet || failed > 0) {
    Say(std::to_string(inputs.size() - failed - skipped) + " of " + std::to_string(inputs.size()) +
        " sheets written" +
        (skipped > 0 ? ", " + std::to_string(skipped) + " skipped" : std::string()) +
        (failed > 0 ? ", " + std::to_string(failed) + " failed" : std::string()) +
        (options.shard_count > 0 ? " (shard " + ShardText(options) + ")" : std::string()));
  }
  return work.exit_code;
}

}  // namespace cli
