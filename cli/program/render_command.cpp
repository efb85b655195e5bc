#include "cli/program/render_command.h"

#include <cstdio>

#include <unistd.h>

#include "cli/media_in/ffmpeg.h"
#include "cli/media_out/input_guard.h"
#include "cli/program/batch.h"
#include "cli/program/options.h"
#include "cli/program/plugin_locator.h"
#include "cli/program/progress_bar.h"
#include "cli/program/render_input.h"
#include "cli/program/version_report.h"

namespace cli {
namespace {

void Say(const std::string& text) { std::fprintf(stderr, "velmorandastine: %s\n", text.c_str()); }

int Fail(const Status& status) {
  Say(status.message());
  return kExitFailed;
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

}  // namespace cli
