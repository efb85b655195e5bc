// Options that would do nothing for the output chosen (--quality for a PNG, --png-level for a
// JPEG, a seek preview's --tile for a contact sheet) or without the option they tune
// (--label-size without --labels). They are refused, so that a setting the user believes in is
// never silently dropped.
#pragma once

#include "cli/base/status.h"
#include "cli/program/options.h"

namespace cli {

// Fails, naming the first option given (options.given) that the output, or the options given
// with it, would not use, and what it is for.
Status RefuseUnusedOptions(const Options& options);

}  // namespace cli
