// A PNG's image data, the zlib stream of its filtered rows, compressed on several threads.
// The rows are cut into bands; each band is deflated on its own, primed with the 32 KB of
// filtered rows before it (so that a band compresses almost as well as it would inside one long
// stream) and ended on a byte boundary, the last one finishing the stream. Joined in order, with
// the zlib header before them and the Adler-32 of the whole (combined from the bands') after
// them, they are one valid stream that any PNG reader inflates in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cli/base/status.h"

namespace cli {

// The filters that cost no trial: every row None, or every row Up (minus the row above).
enum class PngRowFilter : std::uint8_t { kNone = 0, kUp = 2 };

struct PngRows {
  const std::uint8_t* pixels = nullptr;  // height rows of row_bytes each, one after another
  std::size_t row_bytes = 0;
  std::size_t height = 0;
};

// The stream's pieces in order (concatenated, they are the stream), for IDAT chunks. level is
// zlib's, 0 to 9; threads at least 1.
Status CompressPngRows(const PngRows& rows, PngRowFilter filter, int level, int threads,
                       std::vector<std::vector<std::uint8_t>>* pieces);

}  // namespace cli
