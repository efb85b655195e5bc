// The colour stage: which frames it touches and what it makes of them. SDR BT.601 and BT.709
// progressive frames must pass untouched, so that their sheets stay as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/media_in/colour_stage.h"
#include "cli/media_in/frame_converter.h"

namespace {

using cli::ColourSettings;
using cli::Deinterlacing;
using cli::FrameColour;
using cli::HdrHandling;

FrameColour Colour(AVColorTransferCharacteristic transfer, AVColorPrimaries primaries,
                   AVColorSpace matrix, bool interlaced = false) {
  FrameColour c;
  c.transfer = transfer;
  c.primaries = primaries;
  c.matrix = matrix;
  c.interlaced = interlaced;
  return c;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ColourStage, SdrProgressiveFramesAreLeftAsTheyAre) {
  const FrameColour untouched[] = {
      Colour(AVCOL_TRC_BT709, AVCOL_PRI_BT709, AVCOL_SPC_BT709),
      Colour(AVCOL_TRC_SMPTE170M, AVCOL_PRI_SMPTE170M, AVCOL_SPC_SMPTE170M),
      Colour(AVCOL_TRC_GAMMA28, AVCOL_PRI_BT470BG, AVCOL_SPC_BT470BG),
      Colour(AVCOL_TRC_UNSPECIFIED, AVCOL_PRI_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED),
      Colour(AVCOL_TRC_IEC61966_2_1, AVCOL_PRI_BT709, AVCOL_SPC_RGB),
  };
  for (const HdrHandling hdr : {HdrHandling::kToneMap, HdrHandling::kKeep}) {
    for (const FrameColour& c : untouched) {
      ColourSettings settings;
      settings.hdr = hdr;
      EXPECT_EQ(cli::ColourFilters(c, settings), "") << c.transfer << " " << c.primaries;
    }
  }
}

struct FiltersCase {
  const char* what;
  FrameColour colour;
  HdrHandling hdr;
  Deinterlacing deinterlace;
  bool float_output;
  const char* must_have;  // "" for no filters at all
  const char* must_not_have;
};

TEST(ColourStage, FramesOutsideTheWorkingSpaceGetTheirFilters) {
  const FrameColour pq = Colour(AVCOL_TRC_SMPTE2084, AVCOL_PRI_BT2020, AVCOL_SPC_BT2020_NCL);
  const FrameColour hlg = Colour(AVCOL_TRC_ARIB_STD_B67, AVCOL_PRI_BT2020, AVCOL_SPC_BT2020_NCL);
  const FrameColour wide = Colour(AVCOL_TRC_BT2020_10, AVCOL_PRI_BT2020, AVCOL_SPC_BT2020_NCL);
  const FrameColour fields = Colour(AVCOL_TRC_BT709, AVCOL_PRI_BT709, AVCOL_SPC_BT709, true);
  const FrameColour sdr = Colour(AVCOL_TRC_BT709, AVCOL_PRI_BT709, AVCOL_SPC_BT709);
  const auto kTone = HdrHandling::kToneMap;
  const auto kKeep = HdrHandling::kKeep;
  const auto kAuto = Deinterlacing::kAuto;
  const FiltersCase cases[] = {
      {"PQ", pq, kTone, kAuto, false, "tin=smpte2084:pin=2020:t=linear:npl=203.0000:p=709",
       "estdif"},
      {"PQ peak", pq, kTone, kAuto, false, "tonemap=mobius:desat=0:peak=4.9261", "keep"},
      {"HLG", hlg, kTone, kAuto, false, "tin=arib-std-b67", "estdif"},
      {"HLG to 16 bits", hlg, kTone, kAuto, false, "zscale=t=709,format=gbrp16le", "gbrpf32le,z"},
      {"PQ kept at 16 bits", pq, kKeep, kAuto, false, "", ""},
      {"PQ kept in float", pq, kKeep, kAuto, true, "t=linear:npl=203.0000,format=gbrpf32le",
       "p=709"},
      {"BT.2020 SDR", wide, kTone, kAuto, false, "tin=2020_10:pin=2020:t=linear", "tonemap"},
      {"BT.2020 SDR back", wide, kTone, kAuto, false, "p=709,format=gbrpf32le,zscale=t=2020_10",
       "tonemap"},
      {"interlaced", fields, kTone, kAuto, false, "estdif=mode=frame", "zscale"},
      {"interlaced, off", fields, kTone, Deinterlacing::kOff, false, "", ""},
      {"progressive, on", sdr, kTone, Deinterlacing::kOn, false, "estdif=mode=frame", "zscale"},
      {"progressive, off", sdr, kTone, Deinterlacing::kOff, false, "", ""},
  };
  for (const FiltersCase& c : cases) {
    ColourSettings settings;
    settings.hdr = c.hdr;
    settings.deinterlace = c.deinterlace;
    settings.float_output = c.float_output;
    const std::string filters = cli::ColourFilters(c.colour, settings);
    if (*c.must_have == '\0') {
      EXPECT_EQ(filters, "") << c.what;
      continue;
    }
    EXPECT_TRUE(Has(filters, c.must_have)) << c.what << ": " << filters;
    EXPECT_FALSE(Has(filters, c.must_not_have)) << c.what << ": " << filters;
  }
  // The mastering peak, in units of reference white: 4000 nits / 203.
  FrameColour mastered = pq;
  mastered.peak_nits = 4000;
  EXPECT_TRUE(Has(cli::ColourFilters(mastered, ColourSettings{}), "peak=19.7044"));
}

// A 10-bit 4:2:0 picture, limited range, with the colour tags given; sample(plane, x, row) is
// each plane's value.
template <typename Sample>
cli::FramePtr Frame10(int width, int height, const Sample& sample,
                      AVColorTransferCharacteristic transfer, AVColorPrimaries primaries,
                      AVColorSpace matrix) {
  cli::FramePtr frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P10LE;
  frame->width = width;
  frame->height = height;
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? height : height / 2, cols = plane == 0 ? width : width / 2;
    for (int r = 0; r < rows; ++r) {
      auto* row = reinterpret_cast<std::uint16_t*>(frame->data[plane] + r * frame->linesize[plane]);
      for (int x = 0; x < cols; ++x) row[x] = static_cast<std::uint16_t>(sample(plane, x, r));
    }
  }
  frame->color_trc = transfer;
  frame->color_primaries = primaries;
  frame->colorspace = matrix;
  frame->color_range = AVCOL_RANGE_MPEG;
  return frame;
}

// A flat 10-bit 4:2:0 picture: luma y, neutral chroma, limited range, with the colour tags.
cli::FramePtr FlatFrame(int y, AVColorTransferCharacteristic transfer, AVColorPrimaries primaries,
                        AVColorSpace matrix) {
  return Frame10(
      32, 16, [y](int plane, int, int) { return plane == 0 ? y : 512; }, transfer, primaries,
      matrix);
}

TEST(ColourStage, SdrFramesComeOutOfTheStageUntouched) {
  cli::ColourStage stage{ColourSettings{}};
  for (const AVColorSpace matrix : {AVCOL_SPC_BT709, AVCOL_SPC_SMPTE170M, AVCOL_SPC_UNSPECIFIED}) {
    const cli::FramePtr frame = FlatFrame(500, AVCOL_TRC_BT709, AVCOL_PRI_BT709, matrix);
    cli::FramePtr out(av_frame_alloc());
    ASSERT_TRUE(stage.Apply(*frame, &out).ok());
    EXPECT_EQ(out, nullptr) << matrix;  // no graph, no copy: the converter takes the frame itself
  }
}

// PQ at 1000 nits (code 723 of 1023 in limited range: 0.7518 of 876 steps from 64) is about 4.9
// times reference white: tone-mapped, it stays below white; kept in float, it is above 1.0 and
// unclipped.
TEST(ColourStage, PqHighlightToneMappedAndKeptInLinearLight) {
  const cli::FramePtr frame =
      FlatFrame(723, AVCOL_TRC_SMPTE2084, AVCOL_PRI_BT2020, AVCOL_SPC_BT2020_NCL);
  const cli::PictureLayout layout = cli::LayoutFor(32, 16, AVRational{1, 1}, cli::Rotation::k0);

  cli::FrameConverter mapped(layout, headless::Depth::kFloat);
  std::unique_ptr<headless::OwnedWorld> world;
  ASSERT_TRUE(mapped.Convert(*frame, &world).ok());
  const PF_PixelFloat toned = *world->At<PF_PixelFloat>(5, 5);
  EXPECT_GT(toned.green, 0.9f);
  EXPECT_LE(toned.green, 1.0f);

  ColourSettings keep;
  keep.hdr = HdrHandling::kKeep;
  cli::FrameConverter kept(layout, headless::Depth::kFloat, keep);
  ASSERT_TRUE(kept.Convert(*frame, &world).ok());
  const PF_PixelFloat linear = *world->At<PF_PixelFloat>(5, 5);
  EXPECT_NEAR(linear.green, 1000.0 / 203.0, 0.3);  // within a code of 1000 nits
  EXPECT_NEAR(linear.red, linear.green, 0.01);     // grey stays grey
  EXPECT_EQ(linear.alpha, 1.0f);
}

// An interlaced 8-bit picture whose two fields disagree: a vertical edge at column edge in the
// top field and 6 columns further right in the bottom one, on a grey of level base.
cli::FramePtr CombedFrame(int edge, int base) {
  cli::FramePtr frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = 64;
  frame->height = 32;
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  for (int y = 0; y < 32; ++y) {
    std::uint8_t* row = frame->data[0] + y * frame->linesize[0];
    for (int x = 0; x < 64; ++x) row[x] = x < edge + (y % 2) * 6 ? 200 : base;
  }
  for (int plane = 1; plane < 3; ++plane) {
    for (int y = 0; y < 16; ++y)
      std::memset(frame->data[plane] + y * frame->linesize[plane], 128, 32);
  }
  frame->interlaced_frame = 1;
  frame->top_field_first = 1;
  frame->color_trc = AVCOL_TRC_BT709;
  frame->color_primaries = AVCOL_PRI_BT709;
  frame->colorspace = AVCOL_SPC_BT709;
  frame->color_range = AVCOL_RANGE_MPEG;
  return frame;
}

// Every plane's bytes, rows without their padding.
std::string Pixels(const AVFrame& frame) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  std::string bytes;
  for (int plane = 0; plane < 4 && frame.data[plane] != nullptr; ++plane) {
    const int chroma = plane == 1 || plane == 2;
    const int rows = AV_CEIL_RSHIFT(frame.height, chroma ? desc->log2_chroma_h : 0);
    const int width =
        av_image_get_linesize(static_cast<AVPixelFormat>(frame.format), frame.width, plane);
    for (int y = 0; y < rows; ++y) {
      bytes.append(reinterpret_cast<const char*>(frame.data[plane] + y * frame.linesize[plane]),
                   static_cast<std::size_t>(width));
    }
  }
  return bytes;
}

// One stage lasts for all the frames a converter is given, in any order (as after seeks): each
// comes out deinterlaced as a stage of its own would make it, never the frame before.
TEST(ColourStage, OneStageDeinterlacesEachFrameAsItsOwn) {
  struct Case {
    const char* what;
    AVColorTransferCharacteristic transfer;  // PQ: deinterlaced, then tone-mapped
  };
  for (const Case c : {Case{"SDR", AVCOL_TRC_BT709}, Case{"PQ", AVCOL_TRC_SMPTE2084}}) {
    cli::ColourStage shared{ColourSettings{}};
    std::string before;
    for (const int edge : {10, 40, 20, 50, 30}) {
      cli::FramePtr frame = CombedFrame(edge, 30 + edge);
      frame->color_trc = c.transfer;
      cli::FramePtr out, alone;
      ASSERT_TRUE(shared.Apply(*frame, &out).ok()) << c.what << " " << edge;
      cli::ColourStage fresh{ColourSettings{}};
      ASSERT_TRUE(fresh.Apply(*frame, &alone).ok()) << c.what << " " << edge;
      ASSERT_NE(out, nullptr);
      ASSERT_NE(alone, nullptr);
      EXPECT_EQ(out->width, 64);
      EXPECT_EQ(out->height, 32);
      const std::string pixels = Pixels(*out);
      EXPECT_EQ(pixels, Pixels(*alone)) << c.what << ", edge at " << edge;
      EXPECT_NE(pixels, before) << c.what << ", edge at " << edge;
      if (c.transfer == AVCOL_TRC_BT709) {
        EXPECT_NE(pixels, Pixels(*frame)) << "the fields are still woven, edge at " << edge;
      }
      before = pixels;
    }
  }
}

// A PQ picture of the size given: a luma ramp from base across, tinted chroma, limited range.
cli::FramePtr PqRamp(int width, int height, int base) {
  const auto sample = [base](int plane, int x, int r) {
    return plane == 0 ? base + (x * 7 + r * 3) % 300 : 512 + (plane == 1 ? x : -r) % 90;
  };
  return Frame10(width, height, sample, AVCOL_TRC_SMPTE2084, AVCOL_PRI_BT2020,
                 AVCOL_SPC_BT2020_NCL);
}

// Stages on threads of their own, lent graphs by one pool, in frames of two sizes (so that the
// graphs they are lent were made for the other size as often as not): every frame comes out as
// a stage of its own makes it, and the pool holds no more graphs than there are stages.
TEST(ColourStage, StagesSharingGraphsConvertAsStagesOfTheirOwn) {
  constexpr int kStages = 4, kFrames = 12;
  const auto pool = std::make_shared<cli::ColourGraphPool>();
  std::vector<std::string> shared(kStages * kFrames), alone(kStages * kFrames);
  std::vector<std::thread> threads;
  for (int s = 0; s < kStages; ++s) {
    threads.emplace_back([&, s] {
      cli::ColourStage stage{ColourSettings{}, pool};
      for (int f = 0; f < kFrames; ++f) {
        const int i = s * kFrames + f;
        const cli::FramePtr frame = PqRamp(f % 2 == 0 ? 48 : 64, f % 2 == 0 ? 32 : 24, 300 + i * 9);
        cli::FramePtr out;
        if (stage.Apply(*frame, &out).ok() && out != nullptr) shared[i] = Pixels(*out);
        stage.Release();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_GE(pool->count(), 1u);
  EXPECT_LE(pool->count(), static_cast<std::size_t>(kStages));
  EXPECT_EQ(pool->lent(), 0u);
  for (int i = 0; i < kStages * kFrames; ++i) {
    const int f = i % kFrames;
    const cli::FramePtr frame = PqRamp(f % 2 == 0 ? 48 : 64, f % 2 == 0 ? 32 : 24, 300 + i * 9);
    cli::ColourStage fresh{ColourSettings{}};
    cli::FramePtr out;
    ASSERT_TRUE(fresh.Apply(*frame, &out).ok());
    ASSERT_NE(out, nullptr);
    alone[i] = Pixels(*out);
    EXPECT_FALSE(shared[i].empty()) << "frame " << i;
    EXPECT_EQ(shared[i], alone[i]) << "frame " << i;
    if (i > 0) {
      EXPECT_NE(alone[i], alone[i - 1]) << "frame " << i;
    }
  }
}

}  // namespace
