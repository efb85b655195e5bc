#include "cli/program/render_command.h"

#include <cstdio>

#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include "cli/base/container_limits.h"
#include "cli/base/out_of_memory.h"
#include "cli/scheduling/memory_budget.h"

#include "cli/base/url_secrets.h"
#include "cli/media_in/ffmpeg.h"
#include "cli/media_out/input_guard.h"
#include "cli/media_out/output_path.h"
#include "cli/media_out/pending_file.h"
#include "cli/media_out/standard_streams.h"
#include "cli/program/batch.h"
#include "cli/program/options.h"
#include "cli/program/plugin_locator.h"
#include "cli/program/progress_bar.h"
#include "cli/program/render_input.h"
#include "cli/program/version_report.h"

namespace cli {
namespace {

void Say(const std::string& text) {
  std::fprintf(stderr, "velmorandastine: %s\n", HideUrlSecrets(text).c_str());
}

int Fail(const Status& status) {
  Say(status.message());
  return ExitCodeOf(status);
}

// With -v: the limits the defaults were taken from.
void TellLimits() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  const std::size_t machine =
      pages > 0 && page > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page) : 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  const int allowed = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  for (const std::string& line :
       LimitNotes(ProcessContainerLimits(), machine, allowed, DefaultMemoryBudget()))
    Say(line);
}

// Frames and sheets (megabytes each) are freed and made all the time. Left to itself, the
// allocator raises its mapping threshold after the first such block is freed and serves the next
// ones from its per-thread arenas, where freed frames stay resident: a process then held about a
// third more than its memory budget counts. Under a bound that must hold (--memory, or a control
// group's limit the kernel enforces) each such block is mapped on its own; that costs page faults
// (a batch of 4K sheets at Split 100 took 1.3x the time), so a run bounded only by the default
// share of the machine keeps the allocator's own ways.
void KeepToTheBound(const Options& options) {
  if (options.memory != 0 || ProcessContainerLimits().memory_bytes != 0)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace

std::vector<std::string> LimitNotes(const ContainerLimits& limits, std::size_t machine_bytes,
                                    int allowed_cores, std::size_t default_budget) {
  std::vector<std::string> notes;
  if (limits.memory_bytes > 0 && (machine_bytes == 0 || limits.memory_bytes < machine_bytes)) {
    notes.push_back("memory: the limit " + SizeText(limits.memory_bytes) + " of " +
                    limits.memory_file + ", not the machine's " + SizeText(machine_bytes) +
                    ", sets the default --memory (" + SizeText(default_budget) + ")");
  }
  if (limits.cores > 0 && limits.cores < allowed_cores) {
    notes.push_back("cores: the quota of " + limits.cores_file + " allows " +
                    std::to_string(limits.cores) + " of the " + std::to_string(allowed_cores) +
                    " this process may run on");
  }
  return notes;
}

int ExitCodeOf(const Status& status) {
  if (status.ok()) return kExitDone;
  switch (status.kind()) {
    case FailureKind::kInput: return kExitInput;
    case FailureKind::kRetryable: return kExitRetryable;
    case FailureKind::kOther: break;
  }
  return kExitFailed;
}

int MoreSerious(int a, int b) {
  const auto rank = [](int code) {
    switch (code) {
      case kExitUsage: return 4;
      case kExitRetryable: return 3;
      case kExitFailed: return 2;
      case kExitInput: return 1;
      default: return 0;
    }
  };
  return rank(b) > rank(a) ? b : a;
}

int RunCommand(const std::vector<std::string>& args) {
  // The renderer says in its own words what went wrong; FFmpeg's running commentary stays off.
  av_log_set_level(AV_LOG_FATAL);
  // Before anything is written, even standard input's copy: a file-size limit then fails a
  // write (EFBIG) rather than ending the program, and a signal removes what is pending.
  PendingFile::CleanUpOnSignals();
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
  if (options.verbose) TellLimits();
  KeepToTheBound(options);
  if (IsBatch(options)) return RunBatch(options);
  const std::string pattern = options.output;
  options.output = OutputNameFor(pattern, options.input);
  // Checked before anything is rendered: they do not depend on the clip.
  status = RefuseToReplaceInput(options.input, options.output);
  if (status.ok() && options.output != kStandardStream)
    status = CheckOutputNameLength(options.output);
  if (!status.ok()) {
    Say(status.message());
    return kExitUsage;
  }
  // The folders a pattern names are made for it, as a batch makes them.
  if (options.output != pattern) status = MakeOutputFolders(options.output);
  if (!status.ok()) return Fail(status);
  ProgressBar bar(!options.quiet && isatty(STDERR_FILENO) != 0, stderr);
  InputRun run;
  run.bar = &bar;
  run.summary_ends_bar = true;
  status = RenderInput(options, run);
  bar.Finish();
  return status.ok() ? kExitDone : Fail(status);
}

}  // namespace cli
