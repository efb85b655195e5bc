/*
 * Builds the text of the version report. The effect's line comes from loading the plug-in and
 * running its global setup, so it shows what that library declares, not what this program was
 * compiled with. When that fails, the reason takes the version's place, *effect_ok turns false and
 * the other lines are still given.
 */
#include "cli/program/version_report.h"

#include <cstring>

#include "cli/effect/effect_session.h"
#include "cli/media_in/ffmpeg.h"
#include "cli/program/plugin_locator.h"
#include "headless/driver/host.h"
#include "identity/effect_info.h"

namespace cli {
namespace {

std::string Dotted(int major, int minor, int micro) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
}

// "libavcodec 59.37.100", with the version built against when the running one differs.
std::string Library(const char* name, unsigned running, unsigned built) {
  // FFmpeg packs a version as major << 16 | minor << 8 | micro, so 3876196 unpacks to 59.37.100.
  const auto text = [](unsigned v) {
    return Dotted(static_cast<int>(AV_VERSION_MAJOR(v)), static_cast<int>(AV_VERSION_MINOR(v)),
                  static_cast<int>(AV_VERSION_MICRO(v)));
  };
  std::string line = std::string(name) + " " + text(running);
  if (running != built) line += " (built with " + text(built) + ")";
  return line;
}

const char* StageName(int stage) {
  static constexpr const char* kNames[] = {"development", "alpha", "beta", "release"};
  // The stage comes from the plug-in's own version number, so it is checked against the table's
  // four entries before indexing.
  return stage >= 0 && stage < 4 ? kNames[stage] : "unknown stage";
}

// The version the library declares in global setup, as a host reads it.
Status EffectVersion(const std::string& plugin_path, std::string* text) {
  // Probing first lets an unusable library come back as a Status before a Host is built on it.
  Status status = ProbePlugin(plugin_path);
  if (!status.ok()) return status;
  headless::Host host(plugin_path, headless::HostOptions{headless::Strictness::kWarn});
  host.set_log_enabled(false);
  headless::Command command = host.Prepare(PF_Cmd_GLOBAL_SETUP, nullptr);
  const PF_Err err = host.Run(command);
  if (err != PF_Err_NONE) {
    const char* msg = command.out_data.return_msg;
    return Status::Error(
        PluginFailure(PF_Cmd_GLOBAL_SETUP, err,
                      std::string(msg, strnlen(msg, sizeof command.out_data.return_msg)),
                      command.out_data.out_flags));
  }
  // my_version is an output of global setup, so it is read only once the command has returned
  // without error.
  const velm::VersionFields v = velm::UnpackVersion(command.out_data.my_version);
  *text = Dotted(v.major, v.minor, v.bug) + " (" + StageName(v.stage) + ", build " +
          std::to_string(v.build) + "), " + plugin_path;
  return Status::Ok();
}

}  // namespace

std::string ProgramVersion() {
  return Dotted(velm::kVersionMajor, velm::kVersionMinor, velm::kVersionBug);
}

std::string VersionReport(const std::string& plugin_path, bool* effect_ok) {
  std::string effect;
  const Status status = EffectVersion(plugin_path, &effect);
  *effect_ok = status.ok();
  return "velmorandastine " + ProgramVersion() + "\n" + "effect " +
         (status.ok() ? effect : "unavailable: " + status.message()) + "\n" + "FFmpeg " +
         Library("libavformat", avformat_version(), LIBAVFORMAT_VERSION_INT) + ", " +
         Library("libavcodec", avcodec_version(), LIBAVCODEC_VERSION_INT) + ", " +
         Library("libavutil", avutil_version(), LIBAVUTIL_VERSION_INT) + ", " +
         Library("libswscale", swscale_version(), LIBSWSCALE_VERSION_INT) + "\n";
}

}  // namespace cli
