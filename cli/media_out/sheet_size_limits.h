// The largest sheet each output format can hold, and what to do about a larger one: checked
// from the plan before any frame is rendered, and again by the writers themselves (a header
// makes the sheet taller than planned).
#pragma once

#include <string>

#include "cli/base/status.h"
#include "headless/world.h"

namespace cli {

enum class SheetFormat { kPng, kExr, kJpeg, kWebp, kFfv1, kH264 };

// Fails, naming the format's limit and the way out, when a width x height sheet does not fit.
Status CheckSheetSize(SheetFormat format, A_long width, A_long height);

}  // namespace cli
