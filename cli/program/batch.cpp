/*
 * Renders many inputs in one run. Named files, a list and folders become one list with an output
 * for each input; the whole set is checked before any rendering and then cut down to this
 * process's shard. JobsFor picks the number of workers, which share one BatchWork and claim inputs
 * through an atomic counter. Each claimed input that is started ends as an InputOutcome, which
 * goes to the report and is merged into the exit code. The totals are read for the closing lines
 * only after the threads are joined.
 */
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
#include "cli/base/counted.h"
#include "cli/base/io_failure.h"
#include "cli/base/url_secrets.h"
#include "cli/base/usable_cores.h"
#include "cli/media_in/ffmpeg.h"
#include "cli/media_in/stream_input.h"
#include "cli/media_out/input_guard.h"
#include "cli/media_out/output_path.h"
#include "cli/program/batch_jobs.h"
#include "cli/program/batch_report.h"
#include "cli/program/render_command.h"
#include "cli/program/render_input.h"
#include "cli/scheduling/memory_budget.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Files passed over that the summary names without -v.
constexpr std::size_t kNamesShown = 5;

// With the error_code overload, a path that cannot be examined counts as no folder instead of
// throwing, and goes on as a plain file name.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

// A file FFmpeg opens as a moving picture: a video stream, and not a single image or text.
bool OpensAsVideo(const std::string& path) {
  AVFormatContext* raw = nullptr;
  // On failure FFmpeg frees the context itself, so there is nothing to release; on success the
  // FormatInputPtr below takes it over.
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return false;
  FormatInputPtr input(raw);
  const char* format = input->iformat->name;
  // FFmpeg opens still pictures and text too, under demuxer names such as "image2", "png_pipe" and
  // "tty", and gives them a video stream. The stream test below would let them through.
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
  // The header often lists the streams already. Only when it shows no video is the costlier probe
  // run, which reads and may decode packets.
  if (has_video()) return true;
  return avformat_find_stream_info(input.get(), nullptr) >= 0 && has_video();
}

// Joins a message of several lines for the one-line notes and the report: "a\n  b" becomes "a; b".
// Spaces after the break are swallowed with it.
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
    // Lists with CRLF line ends leave a '\r' on each line. It goes before the empty test, so that
    // a blank line of such a list is passed over too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    inputs->push_back(line);
  }
  // getline stops alike at the end and at a failure; bad() tells a read error from a finished
  // list.
  if (in.bad()) return Status::Error("--from: cannot read " + path);
  return Status::Ok();
}

// Sorts positions, not names, so that each output stays with its input. Inputs c, a, b, d with
// index 1 of 2 sort to a, b, c, d and keep b and d. The index counts from 0, and count must be at
// least 1 or the loop would not advance.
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
                  std::vector<std::string>* files, std::vector<std::string>* not_video) {
  std::vector<std::string> passed_over;
  for (const std::string& path : given) {
    if (!IsFolder(path)) {
      files->push_back(path);
      continue;
    }
    std::vector<std::string> found, others;
    std::error_code error;
    const auto take = [&](const fs::directory_entry& entry) {
      // Kept apart from the walk's own error: an entry that cannot be examined lands among the
      // others and does not end the walk.
      std::error_code ignored;
      const std::string name = entry.path().filename().string();
      if (name.empty() || name[0] == '.' || entry.is_directory(ignored)) return;
      // Only a regular file is opened: a fifo among them would never answer.
      if (entry.is_regular_file(ignored) && OpensAsVideo(entry.path().string())) {
        found.push_back(entry.path().string());
      } else {
        others.push_back(entry.path().string());
      }
    };
    if (recursive) {
      fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied,
                                          error),
          end;
      // increment(error) reports a failure in place of throwing. The loop then stops and the check
      // below fails the whole listing, so a folder read only in part is not rendered as if
      // complete.
      for (; !error && it != end; it.increment(error)) take(*it);
    } else {
      fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, error), end;
      for (; !error && it != end; it.increment(error)) take(*it);
    }
    if (error) return Status::Error("cannot read the folder " + path + ": " + error.message());
    // A directory walk has no set order. Sorting each folder by itself makes the list repeatable
    // while the order of the arguments stays as given.
    std::sort(found.begin(), found.end());
    std::sort(others.begin(), others.end());
    files->insert(files->end(), found.begin(), found.end());
    passed_over.insert(passed_over.end(), others.begin(), others.end());
  }
  // Finding nothing is an error, and the text names the first few files passed over. RunBatch
  // relies on this: an empty list after it can only come from sharding.
  if (files->empty()) {
    const std::string skipped = NotVideoText(passed_over, false);
    return Status::Error("no video files in the inputs given" +
                         (skipped.empty() ? std::string() : " (" + skipped + ")"));
  }
  if (not_video != nullptr) *not_video = std::move(passed_over);
  return Status::Ok();
}

std::string NotVideoText(const std::vector<std::string>& not_video, bool all) {
  if (not_video.empty()) return "";
  // With 7 files and all false, five names are shown, followed by "and 2 more".
  const std::size_t shown = all ? not_video.size() : std::min(not_video.size(), kNamesShown);
  std::string text =
      Counted(static_cast<std::int64_t>(not_video.size()), "file") + " skipped: not video: ";
  for (std::size_t i = 0; i < shown; ++i) text += (i > 0 ? ", " : "") + not_video[i];
  if (shown < not_video.size())
    text += " and " + std::to_string(not_video.size() - shown) + " more (-v lists them all)";
  return text;
}

Status OutputNames(const std::vector<std::string>& inputs, const std::string& pattern,
                   std::vector<std::string>* outputs) {
  std::map<std::string, std::size_t> taken;  // the output's full path, and its first input
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string out = OutputNameFor(pattern, inputs[i]);
    // emplace leaves an existing entry alone, so when the key is taken, it->second is the earlier
    // input to name in the error. "-" is standard output and is not resolved as a path; two inputs
    // sent there clash as well.
    const auto [it, fresh] = taken.emplace(out == "-" ? out : OutputIdentity(out), i);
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

// Messages can quote an input's URL, so the text passes through HideUrlSecrets before it is
// printed.
void Say(const std::string& text) {
  std::fprintf(stderr, "velmorandastine: %s\n", HideUrlSecrets(text).c_str());
}

// The files to render and each one's output; fails before any work when two would share an
// output or a sheet would replace any input of the batch, its own or another's. These checks
// look at the whole batch, so that every shard of it agrees; then the shard is taken.
Status InputsAndOutputs(const Options& options, std::vector<std::string>* inputs,
                        std::vector<std::string>* outputs, std::vector<std::string>* not_video) {
  std::vector<std::string> given = options.inputs;
  Status status =
      options.from_file.empty() ? Status::Ok() : ReadInputList(options.from_file, &given);
  if (status.ok()) status = ListInputs(given, options.recursive, inputs, not_video);
  if (status.ok()) status = OutputNames(*inputs, options.output, outputs);
  // Each output is held against every input, so 3 inputs make 9 comparisons. Both loops test
  // status first: the first failure ends them and is not overwritten.
  for (std::size_t i = 0; status.ok() && i < outputs->size(); ++i) {
    if ((*outputs)[i] != "-") status = CheckOutputNameLength((*outputs)[i]);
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

// Gives -1 when the size cannot be read, which ReportLine writes as null.
std::int64_t FileBytes(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

// The largest picture among the first inputs, as their streams say (1920 x 1080 when none
// opens): what the job count is planned for. Only local files are looked at: a stream (a fifo,
// standard input) would be read or waited on here, and a URL opened twice.
constexpr std::size_t kInputsLookedAt = 8;

void LargestPicture(const std::vector<std::string>& inputs, int* width, int* height) {
  *width = 0;
  *height = 0;
  for (std::size_t i = 0; i < inputs.size() && i < kInputsLookedAt; ++i) {
    if (inputs[i] == "-" || inputs[i].find("://") != std::string::npos ||
        !RefuseStreamInput(inputs[i]).ok())
      continue;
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
    // An input whose size stays unknown and whose streams cannot be read is left out of the
    // estimate; its failure is left to its own render.
    if (!sized() && avformat_find_stream_info(input.get(), nullptr) < 0) continue;
    for (unsigned s = 0; s < input->nb_streams; ++s) {
      // Pictures are compared by area, 64 bits wide so that the product of two ints cannot
      // overflow. After 1920x1080 (2073600 pixels), 3840x2160 (8294400) takes over; an equal area
      // changes nothing.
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
  // A negative --jobs counts as 0, the default; cast straight to size_t it would turn into a huge
  // number.
  const JobPlan plan = PlanJobs(budget, JobNeedBytes(width, height, options),
                                static_cast<std::size_t>(UsableCores()), inputs.size(),
                                static_cast<std::size_t>(std::max(options.jobs, 0)));
  if (!plan.note.empty()) Say(plan.note);
  *cache_budget_bytes = plan.share;
  return plan.jobs;
}

// The batch's inputs, taken one at a time by each of its workers.
struct BatchWork {
  // These references point at locals of RunBatch, which joins the threads before it returns.
  const Options& options;
  const std::vector<std::string>& inputs;
  const std::vector<std::string>& outputs;
  const InputRun& shared;
  BatchReport& report;
  // The next index to claim. It runs past the end, as each worker's last claim finds nothing: 3
  // inputs and 2 workers leave it at 5. That is why tried is counted separately.
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed{0};
  std::atomic<std::size_t> skipped{0};
  std::atomic<std::size_t> sheets_written{0};
  std::atomic<std::size_t> tried{0};
  // Once a sheet could not be written for want of space, no further input is started.
  std::atomic<bool> disk_full{false};
  std::mutex mutex;  // exit_code, report_failed and disk_full_message
  int exit_code = kExitDone;
  bool report_failed = false;
  std::string disk_full_message;

  void operator()() {
    // The atomic increment hands an index to one worker only. disk_full is looked at after the
    // claim, so an index claimed too late is dropped without being counted in tried; renders
    // already running go on to their end.
    for (std::size_t i = next++; i < inputs.size() && !disk_full; i = next++) {
      ++tried;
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
    // RunBatch tells the bar the number of inputs, so a skipped one still gets an empty task,
    // opened and ended at once.
    shared.bar->EndTask(shared.bar->AddTask(0), true);
    if (!options.quiet) shared.bar->Say(prefix + "skipped: " + outcome->output + " exists");
  }

  void Render(std::size_t i, const std::string& prefix, InputOutcome* outcome) {
    // RenderInput gets a copy of the options cut down to this one input, so workers do not change
    // each other's.
    Options one = options;
    one.input = inputs[i];
    one.inputs = {inputs[i]};
    one.output = outputs[i];
    // A copy as well: the prefix and the facts belong to this input, while the bar behind the
    // pointer stays common to all workers.
    InputRun run = shared;
    run.note_prefix = prefix;
    RenderFacts facts;
    run.facts = &facts;
    const auto started = std::chrono::steady_clock::now();
    Status result = outputs[i] == "-" ? Status::Ok() : MakeOutputFolders(outputs[i]);
    if (result.ok()) result = RenderInput(one, run);
    outcome->seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Copied before the result is looked at, so a failed input's report line still carries what
    // was learned of its clip. Frames and output size are filled in on success only.
    outcome->clip_seconds = facts.clip_seconds;
    outcome->clip_width = facts.clip_width;
    outcome->clip_height = facts.clip_height;
    if (result.ok()) {
      ++sheets_written;
      outcome->frames = facts.frames;
      outcome->output_bytes = FileBytes(outputs[i]);
      return;
    }
    const std::string disk_full_text = DiskFullText(result);
    if (!disk_full_text.empty()) NoteDiskFull(outputs[i], disk_full_text);
    ++failed;
    outcome->state = InputOutcome::State::kFailed;
    // Only the wording is flattened to one line; the exit code below is taken from the original
    // result.
    outcome->status = result.Reworded(OneLine(result.message()));
    outcome->exit_code = ExitCodeOf(result);
    shared.bar->Say(prefix + outcome->status.message());
  }

  void NoteDiskFull(const std::string& output, const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex);
    // Several workers can hit the full disk together. exchange returns the old value, so the first
    // one's message stays and the others leave.
    if (disk_full.exchange(true)) return;
    disk_full_message =
        "the disk that holds " + output + " is full (" + why + "), so the batch stopped";
  }

  void Record(const InputOutcome& outcome) {
    // Called outside the lock, as BatchReport::Add has a mutex of its own; a slow report write
    // does not hold up workers waiting for this one.
    const Status written = report.Add(outcome);
    std::lock_guard<std::mutex> lock(mutex);
    exit_code = MoreSerious(exit_code, outcome.exit_code);
    // A report that fails again is neither announced nor weighed again, though the input's own
    // exit code above still counts.
    if (written.ok() || report_failed) return;
    // Told once; the batch goes on, and exits as worth a retry.
    report_failed = true;
    exit_code = MoreSerious(exit_code, ExitCodeOf(written));
    shared.bar->Say("velmorandastine: " + written.message());
  }
};

}  // namespace

namespace {

// The batch's closing lines: the files of the folders passed over, then what came of the inputs.
void SayOutcome(const Options& options, const BatchWork& work,
                const std::vector<std::string>& not_video) {
  const std::size_t failed = work.failed, skipped = work.skipped, written = work.sheets_written;
  // Inputs claimed after the disk filled up, or not claimed at all, are the ones missing from
  // tried.
  const std::size_t not_tried =
      work.inputs.size() - std::min(work.inputs.size(), work.tried.load());
  if (!work.disk_full_message.empty()) {
    Say(work.disk_full_message + "; " + std::to_string(not_tried) + " of " +
        Counted(static_cast<std::int64_t>(work.inputs.size()), "input") +
        " not tried: free some space, then run the batch again with --skip-existing");
  }
  if (!options.quiet && !not_video.empty()) Say(NotVideoText(not_video, options.verbose));
  // Under quiet the totals appear only when some input failed or was left untried.
  if (options.quiet && failed == 0 && not_tried == 0) return;
  // Parts that are zero are left out, giving for example "8 of 10 sheets written, 1 skipped, 1
  // failed (shard 0/2)".
  Say(std::to_string(written) + " of " +
      Counted(static_cast<std::int64_t>(work.inputs.size()), "sheet") + " written" +
      (skipped > 0 ? ", " + std::to_string(skipped) + " skipped" : std::string()) +
      (failed > 0 ? ", " + std::to_string(failed) + " failed" : std::string()) +
      (not_tried > 0 ? ", " + std::to_string(not_tried) + " not tried" : std::string()) +
      (options.shard_count > 0 ? " (shard " + ShardText(options) + ")" : std::string()));
}

// A report line for each file of the folders passed over; once, by the first shard.
Status ReportNotVideo(const Options& options, const std::vector<std::string>& not_video,
                      BatchReport* report) {
  if (options.shard_index != 0) return Status::Ok();
  for (const std::string& file : not_video) {
    InputOutcome outcome;
    outcome.input = file;
    outcome.state = InputOutcome::State::kSkipped;
    // The state is skipped, yet the status is an error: that is what makes ReportLine fill in the
    // "error" field with the reason.
    outcome.status = Status::Error("not video");
    Status status = report->Add(outcome);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace

int RunBatch(const Options& options) {
  std::vector<std::string> inputs, outputs, not_video;
  BatchReport report;
  Status status = InputsAndOutputs(options, &inputs, &outputs, &not_video);
  // Opened only after the checks pass, so a refused command leaves no new report file behind.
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
  // The bar is drawn only when stderr is a terminal; redirected output gets the plain lines.
  ProgressBar bar(!options.quiet && isatty(STDERR_FILENO) != 0, stderr);
  bar.SetInputs(static_cast<std::int64_t>(inputs.size()));
  shared.bar = &bar;
  // The values are matched to the fields by position, so a field added or moved in BatchWork must
  // be added or moved here too.
  BatchWork work{options, inputs, outputs, shared, report,    {0},   {0}, {0},
                 {0},     {0},    {false}, {},     kExitDone, false, {}};
  const Status reported = ReportNotVideo(options, not_video, &report);
  // A failing report does not stop the rendering. The fields are set without the lock, as no
  // worker runs yet, and report_failed keeps Record from telling it a second time.
  if (!reported.ok()) {
    work.report_failed = true;
    work.exit_code = ExitCodeOf(reported);
    bar.Say("velmorandastine: " + reported.message());
  }
  std::vector<std::thread> workers;
  // Starts at 1 because this thread works too: 4 jobs are 3 new threads and the call below.
  // std::ref is needed since a thread copies its callable, and the atomics and mutex cannot be
  // copied.
  for (std::size_t j = 1; j < jobs; ++j) {
    try {
      workers.emplace_back(std::ref(work));
    } catch (const std::system_error&) {
      break;  // fewer threads: the ones running take the rest
    }
  }
  work();
  // After the joins no worker is left, so the fields guarded by the mutex can be read without it.
  for (std::thread& t : workers) t.join();
  bar.Finish();
  SayOutcome(options, work, not_video);
  // A full disk also weighs in as retryable, next to the codes of the inputs that failed.
  return work.disk_full ? MoreSerious(work.exit_code, kExitRetryable) : work.exit_code;
}

}  // namespace cli
