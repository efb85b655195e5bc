#include "cli/media_out/png_image_data.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include <zlib.h>

#include "cli/base/out_of_memory.h"
#include "cli/base/parallel_tasks.h"

namespace cli {
namespace {

constexpr std::size_t kWindowBytes = 32768;  // deflate's window: what a band is primed with
// Bands are cut by the image's size alone, never by the threads at hand, so that the same sheet
// has the same bytes on every machine: a band per this many filtered bytes, at most kMaxBands.
constexpr std::size_t kBandBytes = 512 * 1024;  // below this a band's start costs too much
constexpr std::size_t kMaxBands = 64;
constexpr std::size_t kHeaderBytes = 2;

struct Band {
  std::size_t first_row = 0, end_row = 0;
  std::vector<std::uint8_t> dictionary;  // the filtered rows just before first_row
  std::vector<std::uint8_t> row;         // one filtered row
  std::vector<std::uint8_t> out;         // the deflated band (band 0: after the header's room)
  uLong adler = 1;                       // Adler-32 of the band's filtered bytes
  bool out_of_memory = false;
};

// Row y as the stream holds it: its filter byte, then its bytes filtered.
void FilterRow(const PngRows& rows, PngRowFilter filter, std::size_t y, std::uint8_t* out) {
  const std::uint8_t* row = rows.pixels + y * rows.row_bytes;
  out[0] = static_cast<std::uint8_t>(filter);
  if (filter == PngRowFilter::kNone || y == 0) {  // Up on the top row: the row above is zeros
    std::memcpy(out + 1, row, rows.row_bytes);
    return;
  }
  const std::uint8_t* above = row - rows.row_bytes;
  for (std::size_t i = 0; i < rows.row_bytes; ++i) {
    out[1 + i] = static_cast<std::uint8_t>(row[i] - above[i]);
  }
}

// deflateEnd on every way out.
class Deflater {
 public:
  Deflater(int level, int strategy) {
    std::memset(&stream_, 0, sizeof stream_);
    result_ = deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, strategy);
  }
  ~Deflater() {
    if (result_ == Z_OK) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  int result() const { return result_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_;
  int result_;
};

// Feeds data to the stream with flush, growing out as needed; produced counts out's bytes.
bool Feed(z_stream& z, const std::uint8_t* data, std::size_t size, int flush,
          std::vector<std::uint8_t>& out, std::size_t& produced) {
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  for (;;) {
    if (produced == out.size()) out.resize(out.size() * 2 + 64);
    const std::size_t room = std::min<std::size_t>(out.size() - produced, UINT_MAX);
    z.next_out = out.data() + produced;
    z.avail_out = static_cast<uInt>(room);
    const int rc = deflate(&z, flush);
    produced += room - z.avail_out;
    if (rc == Z_STREAM_END) return true;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
    // Done once the input is taken and, for a flush, once deflate left room unused.
    if (z.avail_in == 0 && (flush == Z_NO_FLUSH || z.avail_out > 0) && flush != Z_FINISH) {
      return true;
    }
  }
}

bool CompressBand(const PngRows& rows, PngRowFilter filter, int level, bool last, Band& band) {
  const std::size_t filtered_row = rows.row_bytes + 1;
  Deflater deflater(level, filter == PngRowFilter::kUp ? Z_FILTERED : Z_DEFAULT_STRATEGY);
  if (deflater.result() != Z_OK) {
    band.out_of_memory = deflater.result() == Z_MEM_ERROR;
    return false;
  }
  z_stream& z = deflater.stream();
  if (!band.dictionary.empty()) {
    const std::size_t before = band.dictionary.size() / filtered_row;
    for (std::size_t k = 0; k < before; ++k) {
      FilterRow(rows, filter, band.first_row - before + k,
                band.dictionary.data() + k * filtered_row);
    }
    const std::size_t used = std::min(band.dictionary.size(), kWindowBytes);
    if (deflateSetDictionary(&z, band.dictionary.data() + band.dictionary.size() - used,
                             static_cast<uInt>(used)) != Z_OK) {
      return false;
    }
  }
  std::size_t produced = band.first_row == 0 ? kHeaderBytes : 0;
  try {
    // Made here, on the band's own thread, at a guess of a quarter of the band: filtered rows
    // mostly compress that well, and Feed grows it when they do not (level 0 stores them).
    const std::size_t in = (band.end_row - band.first_row) * filtered_row;
    band.out.resize(produced + in / 4 + 64);
    for (std::size_t y = band.first_row; y < band.end_row; ++y) {
      FilterRow(rows, filter, y, band.row.data());
      band.adler = adler32(band.adler, band.row.data(), static_cast<uInt>(filtered_row));
      const int flush = y + 1 < band.end_row ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
      if (!Feed(z, band.row.data(), filtered_row, flush, band.out, produced)) return false;
    }
  } catch (const std::bad_alloc&) {
    band.out_of_memory = true;
    return false;
  }
  band.out.resize(produced);
  return true;
}

// CMF and FLG: deflate with a 32 KB window, the level's hint, no dictionary, and the check bits.
void WriteHeader(int level, std::uint8_t* header) {
  const unsigned cmf = 0x78;
  const unsigned hint = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned flg = hint << 6;
  flg += 31 - (cmf * 256 + flg) % 31;
  header[0] = static_cast<std::uint8_t>(cmf);
  header[1] = static_cast<std::uint8_t>(flg);
}

}  // namespace

Status CompressPngRows(const PngRows& rows, PngRowFilter filter, int level, int threads,
                       std::vector<std::vector<std::uint8_t>>* pieces) {
  const std::size_t filtered_row = rows.row_bytes + 1;
  const std::size_t total = filtered_row * rows.height;
  const std::size_t count = std::clamp<std::size_t>(
      total / kBandBytes, 1,
      std::min<std::size_t>(kMaxBands, std::max<std::size_t>(rows.height, 1)));
  const std::size_t dictionary_rows = (kWindowBytes + filtered_row - 1) / filtered_row;

  std::vector<Band> bands;
  Status made = Guarded("the PNG's compression buffers", total, [&] {
    bands.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      Band& b = bands[i];
      b.first_row = rows.height * i / count;
      b.end_row = rows.height * (i + 1) / count;
      b.dictionary.resize(std::min(b.first_row, dictionary_rows) * filtered_row);
      b.row.resize(filtered_row);
    }
    return Status::Ok();
  });
  if (!made.ok()) return made;

  const bool ok = RunTasks(count, threads, [&](std::size_t i) {
    return CompressBand(rows, filter, level, i + 1 == count, bands[i]);
  });
  if (!ok) {
    for (const Band& b : bands) {
      if (b.out_of_memory) return OutOfMemory("compressing the PNG");
    }
    return Status::Error("zlib could not compress the PNG's rows");
  }

  WriteHeader(level, bands.front().out.data());
  uLong adler = bands.front().adler;
  for (std::size_t i = 1; i < count; ++i) {
    const std::size_t bytes = (bands[i].end_row - bands[i].first_row) * filtered_row;
    adler = adler32_combine(adler, bands[i].adler, static_cast<z_off_t>(bytes));
  }
  return Guarded("the PNG's image data", total, [&] {
    std::vector<std::uint8_t>& tail = bands.back().out;
    for (int shift = 24; shift >= 0; shift -= 8) {
      tail.push_back(static_cast<std::uint8_t>(adler >> shift));
    }
    pieces->clear();
    pieces->reserve(count);
    for (Band& b : bands) pieces->push_back(std::move(b.out));
    return Status::Ok();
  });
}

}  // namespace cli
