// HDR, wide-gamut and interlaced clips made by ffmpeg from SDR pictures, rendered by the
// program and compared with the sheet of the SDR picture they were made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/cli/support/media.h"

namespace {

using cli_test::MakeMedia;
using cli_test::Picture;
using cli_test::Quote;

cli_test::RunResult Velm(const std::string& args) {
  return cli_test::Shell(Quote(VELM_CLI_PATH) + " " + args);
}

// The sheet of clip, decoded; an empty picture (and a failure) when the program failed.
Picture SheetOf(const std::string& clip, const std::string& name, const std::string& args = "") {
  const std::string out = cli_test::WorkDir() + "/" + name;
  const cli_test::RunResult run = Velm(Quote(clip) + " " + args + " -q -y -o " + Quote(out));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  if (run.exit_code != 0) return Picture{};
  std::vector<Picture> frames = cli_test::DecodeFrames(out);
  return frames.empty() ? Picture{} : frames[0];
}

double Psnr(const Picture& a, const Picture& b) {
  double sum = 0;
  std::size_t n = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const double d = (a.At(x, y)[c] - b.At(x, y)[c]) * 255.0;
        sum += d * d;
        ++n;
      }
    }
  }
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

// Mean HSV saturation, (max - min) / max, over the picture.
double Saturation(const Picture& p) {
  double sum = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const double* c = p.At(x, y);
      const double hi = std::max({c[0], c[1], c[2]});
      const double lo = std::min({c[0], c[1], c[2]});
      sum += hi > 0 ? (hi - lo) / hi : 0;
    }
  }
  return sum / (static_cast<double>(p.width) * p.height);
}

const char kSdrRecipe[] =
    "-f lavfi -i testsrc2=s=320x180:r=24:d=1.5 -c:v libx264 -crf 12 -pix_fmt yuv420p "
    "-color_primaries bt709 -color_trc bt709 -colorspace bt709";

// SDR white at 203 nits, BT.2020 primaries, the transfer given, 10-bit HEVC: how SDR material
// is carried in an HDR stream.
std::string HdrFrom(const std::string& sdr, const std::string& transfer, const std::string& name,
                    double white_nits = 203, const std::string& x265_extra = "") {
  return MakeMedia(
      name, "-i " + Quote(sdr) + " -vf zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=linear:npl=" +
                std::to_string(white_nits) + ",format=gbrpf32le,zscale=p=bt2020:t=" + transfer +
                ":m=bt2020nc:r=tv:npl=" + std::to_string(white_nits) +
                ",format=yuv420p10le -c:v libx265 -x265-params " +
                Quote("log-level=error:crf=12" + x265_extra) +
                " -color_primaries bt2020 -color_trc " + transfer + " -colorspace bt2020nc");
}

struct HdrCase {
  const char* transfer;
  const char* file;
};

TEST(ColourTest, HdrSheetsLookLikeTheSdrSheetTheyWereMadeFrom) {
  const std::string sdr = MakeMedia("colour/sdr.mp4", kSdrRecipe);
  ASSERT_FALSE(sdr.empty());
  const Picture reference = SheetOf(sdr, "sdr.png");
  ASSERT_GT(reference.width, 0);
  for (const HdrCase& c :
       {HdrCase{"smpte2084", "colour/pq.mkv"}, HdrCase{"arib-std-b67", "colour/hlg.mkv"}}) {
    const std::string hdr = HdrFrom(sdr, c.transfer, c.file);
    ASSERT_FALSE(hdr.empty());
    const Picture sheet = SheetOf(hdr, std::string(c.transfer) + ".png");
    ASSERT_EQ(sheet.width, reference.width);
    ASSERT_EQ(sheet.height, reference.height);
    const double psnr = Psnr(sheet, reference);
    const double saturation = Saturation(sheet) / Saturation(reference);
    std::printf("%s: %.2f dB from the SDR sheet, %.3f of its saturation\n", c.transfer, psnr,
                saturation);
    EXPECT_GE(psnr, 18.0) << c.transfer;
    EXPECT_GE(saturation, 0.75) << c.transfer;
  }
}

// A ramp from black to white carried as PQ with white at the mastering display's peak (and the
// content's light level): the tone-mapped sheet keeps the ramp's top distinct rather than
// clipping everything above SDR white to flat white.
TEST(ColourTest, PqHighlightsToneMapWithoutClippingAtTheirMasteringPeak) {
  const std::string ramp = MakeMedia(
      "colour/ramp.mp4",
      "-f lavfi -i color=black:s=320x180:r=24:d=0.5,format=yuv444p,geq=lum='16+219*X/319':cb=128:"
      "cr=128 -c:v libx264 -crf 0 -pix_fmt yuv444p -color_primaries bt709 -color_trc bt709 "
      "-colorspace bt709 -color_range tv");
  ASSERT_FALSE(ramp.empty());
  for (int peak : {1000, 4000}) {
    const std::string mastering =
        ":master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(" +
        std::to_string(peak * 10000) + ",1):max-cll=" + std::to_string(peak) + ",400";
    const std::string clip =
        HdrFrom(ramp, "smpte2084", "colour/ramp" + std::to_string(peak) + ".mkv", peak, mastering);
    ASSERT_FALSE(clip.empty());
    // At 16 bits, where the top of the range has room for the highlights' steps.
    const Picture sheet =
        SheetOf(clip, "ramp" + std::to_string(peak) + ".png", "--split 1 --depth 16");
    ASSERT_EQ(sheet.width, 320);
    double alpha = 0;
    auto level = [&](int x) { return cli_test::MeanColour(sheet, x, 80, x + 4, 100, &alpha).g; };
    // The ramp's upper half, from a quarter of the peak up (SDR white is at a third of the
    // ramp in the 1000-nit clip, at a sixth in the 4000-nit one): each step brighter than the
    // one before, and the first short of white. Clipped, they would all be white.
    const double steps[] = {level(160), level(200), level(240), level(280)};
    EXPECT_LT(steps[0], 249.0) << peak << " nits";
    for (int i = 1; i < 4; ++i) {
      EXPECT_GT(steps[i], steps[i - 1] + 0.75) << peak << " nits, step " << i;
    }
    // The ramp's foot, below the curve's knee, comes out as the light it carries. zscale's
    // BT.709 is the display's curve (BT.1886, gamma 2.4) both ways, so the foot's level is
    // scaled by (peak / 203)^(1/2.4): x 16 to 19, 17.5/319 = 0.0549 of the ramp, is at 27.1
    // for 1000 nits and at 48.2 for 4000.
    const double expected = 255.0 * 0.0549 * std::pow(peak / 203.0, 1.0 / 2.4);
    EXPECT_NEAR(level(16), expected, 4.0) << peak << " nits";
  }
}

struct Hue {
  const char* name;
  cli_test::Rgb colour;
};

// Saturated BT.709 colours carried with BT.2020 primaries (SDR, 10-bit): each comes back as
// itself, not turned towards another hue or greyed.
TEST(ColourTest, Bt2020SdrKeepsItsHues) {
  const Hue hues[] = {{"red", {255, 0, 0}},    {"green", {0, 255, 0}},
                      {"blue", {0, 0, 255}},   {"yellow", {255, 255, 0}},
                      {"cyan", {0, 255, 255}}, {"magenta", {255, 0, 255}}};
  for (const Hue& h : hues) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", static_cast<int>(h.colour.r),
                  static_cast<int>(h.colour.g), static_cast<int>(h.colour.b));
    const std::string clip = MakeMedia(
        std::string("colour/wide_") + h.name + ".mkv",
        std::string("-f lavfi -i color=0x") + hex +
            ":s=64x48:r=24:d=0.5,format=gbrp,setparams=range=pc:color_primaries=bt709:"
            "color_trc=bt709:colorspace=gbr,zscale=t=linear,"
            "format=gbrpf32le,zscale=p=bt2020:t=bt2020-10:m=bt2020nc:r=tv,format=yuv444p10le "
            "-c:v libx265 -x265-params log-level=error:crf=4 -color_primaries bt2020 "
            "-color_trc bt2020-10 -colorspace bt2020nc");
    ASSERT_FALSE(clip.empty());
    const Picture sheet = SheetOf(clip, std::string("wide_") + h.name + ".png", "--split 1");
    ASSERT_GT(sheet.width, 0);
    double alpha = 0;
    const cli_test::Rgb got = cli_test::MeanColour(sheet, 16, 12, 48, 36, &alpha);
    EXPECT_NEAR(got.r, h.colour.r, 16.0) << h.name;
    EXPECT_NEAR(got.g, h.colour.g, 16.0) << h.name;
    EXPECT_NEAR(got.b, h.colour.b, 16.0) << h.name;
  }
}

TEST(ColourTest, KeptHdrPngCarriesItsCicpChunk) {
  const std::string sdr = MakeMedia("colour/sdr.mp4", kSdrRecipe);
  ASSERT_FALSE(sdr.empty());
  for (const HdrCase& c :
       {HdrCase{"smpte2084", "colour/pq.mkv"}, HdrCase{"arib-std-b67", "colour/hlg.mkv"}}) {
    const std::string hdr = HdrFrom(sdr, c.transfer, c.file);
    ASSERT_FALSE(hdr.empty());
    const std::string out = cli_test::WorkDir() + "/kept_" + c.transfer + ".png";
    const cli_test::RunResult run =
        Velm(Quote(hdr) + " --hdr keep --depth 16 -q -y -o " + Quote(out));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.find("cICP");
    ASSERT_NE(at, std::string::npos) << c.transfer;
    ASSERT_LT(at, bytes.find("IDAT")) << "cICP must come before the pixels";
    EXPECT_EQ(bytes.substr(at - 4, 4), std::string("\0\0\0\4", 4));  // its length
    const int transfer = std::string(c.transfer) == "smpte2084" ? 16 : 18;
    EXPECT_EQ(bytes.substr(at + 4, 4), std::string({9, static_cast<char>(transfer), 0, 1}));
  }
}

// The linear-light EXR of kept HDR says BT.2020's primaries; the attribute goes into the
// header without upsetting the offsets of the pixels after it, in every compression.
TEST(ColourTest, KeptHdrExrSaysItsPrimaries) {
  const std::string sdr = MakeMedia("colour/sdr.mp4", kSdrRecipe);
  ASSERT_FALSE(sdr.empty());
  const std::string hdr = HdrFrom(sdr, "smpte2084", "colour/pq.mkv");
  ASSERT_FALSE(hdr.empty());
  std::vector<Picture> first;
  for (const char* compression : {"none", "zip16", "rle"}) {
    const std::string out = cli_test::WorkDir() + "/kept_" + compression + ".exr";
    const cli_test::RunResult run = Velm(Quote(hdr) + " --hdr keep --depth 32 --split 4 -q -y " +
                                         "--exr-compression " + compression + " -o " + Quote(out));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = std::string("chromaticities") + '\0' + "chromaticities" + '\0';
    const std::size_t at = bytes.find(name);
    ASSERT_NE(at, std::string::npos) << compression;
    float values[8];
    std::memcpy(values, bytes.data() + at + name.size() + 4, sizeof values);
    const float bt2020[8] = {0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, 0.3127f, 0.3290f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(values[i], bt2020[i]) << compression << " " << i;
    std::vector<Picture> frames = cli_test::DecodeFrames(out, true);
    ASSERT_EQ(frames.size(), 1u) << compression;
    if (first.empty()) {
      first = frames;
    } else {
      EXPECT_EQ(frames[0].rgba, first[0].rgba) << compression << " decodes to other pixels";
    }
  }
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What ffprobe says of the first frame's side data, as "side_data_type=..." lines.
std::string SideData(const std::string& path) {
  return cli_test::Shell(
             "ffprobe -v error -show_entries frame_side_data=side_data_type -of "
             "default=nw=1 " +
             Quote(path))
      .output;
}

// Every SDR still says it is sRGB in its own format's way: PNG an sRGB chunk (and no cICP),
// JPEG and WebP an ICC profile of sRGB (WebP's in the extended format's ICCP chunk, for an
// opaque sheet and for one with transparent cells), the EXR BT.709's chromaticities.
TEST(ColourTest, SdrStillsSayTheyAreSrgb) {
  const std::string sdr = MakeMedia("colour/sdr.mp4", kSdrRecipe);
  ASSERT_FALSE(sdr.empty());
  const struct {
    const char* name;
    const char* args;
  } stills[] = {{"sdr8.png", "--split 4"},       {"sdr16.png", "--split 4 --depth 16"},
                {"sdr.jpg", "--split 4"},        {"sdr_opaque.webp", "--split 4"},
                {"sdr_alpha.webp", "--split 7"}, {"sdr.exr", "--split 4 --depth 32"}};
  for (const auto& still : stills) {
    const std::string out = cli_test::WorkDir() + "/" + still.name;
    const cli_test::RunResult run = Velm(Quote(sdr) + " " + still.args + " -q -y -o " + Quote(out));
    ASSERT_EQ(run.exit_code, 0) << still.name << ": " << run.output;
    const std::string bytes = FileBytes(out);
    const std::string kind = out.substr(out.rfind('.') + 1);
    if (kind == "png") {
      const std::size_t at = bytes.find("sRGB");
      ASSERT_NE(at, std::string::npos) << still.name;
      EXPECT_LT(at, bytes.find("IDAT")) << still.name;
      EXPECT_EQ(bytes.substr(at - 4, 9), std::string("\0\0\0\1sRGB\0", 9)) << still.name;
      EXPECT_EQ(bytes.find("cICP"), std::string::npos) << still.name;
    } else if (kind == "jpg" || kind == "webp") {
      EXPECT_NE(SideData(out).find("ICC profile"), std::string::npos) << still.name;
      EXPECT_NE(bytes.find(kind == "jpg" ? "ICC_PROFILE" : "ICCP"), std::string::npos)
          << still.name;
      EXPECT_NE(bytes.find("acsp"), std::string::npos) << still.name;  // the profile's signature
      if (kind == "webp") {
        ASSERT_EQ(bytes.substr(12, 4), "VP8X") << still.name;
        EXPECT_EQ(bytes[20] & 0x20, 0x20) << still.name << ": the ICC flag";
        EXPECT_EQ(bytes.substr(30, 4), "ICCP") << still.name;
        EXPECT_EQ(FileBytes(out).size() - 8,
                  static_cast<std::size_t>(static_cast<unsigned char>(bytes[4]) |
                                           static_cast<unsigned char>(bytes[5]) << 8 |
                                           static_cast<unsigned char>(bytes[6]) << 16))
            << still.name << ": the RIFF size";
      }
      const std::vector<Picture> frames = cli_test::DecodeFrames(out);
      ASSERT_EQ(frames.size(), 1u) << still.name;
      EXPECT_GT(frames[0].width, 0) << still.name;
    } else {
      const std::string name = std::string("chromaticities") + '\0' + "chromaticities" + '\0';
      const std::size_t at = bytes.find(name);
      ASSERT_NE(at, std::string::npos) << still.name;
      float values[8];
      std::memcpy(values, bytes.data() + at + name.size() + 4, sizeof values);
      const float bt709[8] = {0.640f, 0.330f, 0.300f, 0.600f, 0.150f, 0.060f, 0.3127f, 0.3290f};
      for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(values[i], bt709[i]) << i;
    }
  }
}

TEST(ColourTest, HdrKeepRefusesOutputsThatCannotHoldIt) {
  const char* refused[] = {"-o x.png",
                           "-o x.png --depth 32",
                           "-o x.jpg --depth 16",
                           "-o x.webp --depth 16",
                           "-o x.exr --depth 16",
                           "-o x.mkv --depth 16 --range 0-1"};
  for (const char* args : refused) {
    const cli_test::RunResult run = Velm(std::string("--hdr keep ") + args);
    EXPECT_EQ(run.exit_code, 2) << args << ": " << run.output;
    EXPECT_NE(run.output.find("--hdr keep"), std::string::npos) << args << ": " << run.output;
  }
}

// A white edge moving right by 8 pixels a field, coded as interlaced fields: the frame's two
// fields put it 8 pixels apart, which shows as alternate rows when the fields are woven.
TEST(ColourTest, InterlacedClipShowsNoCombing) {
  const std::string clip = MakeMedia(
      "colour/interlaced.mkv",
      "-f lavfi -i color=black:s=320x180:r=50:d=2,format=gray,geq=lum='if(lt(X\\,mod(N*8\\,"
      "320))\\,235\\,16)',format=yuv420p,tinterlace=mode=interleave_top,setfield=tff "
      "-c:v libx264 -crf 10 -flags +ildct+ilme -x264-params tff=1 -pix_fmt yuv420p");
  ASSERT_FALSE(clip.empty());
  // The largest difference between neighbouring rows, against that of rows two apart, near
  // the edge: woven fields differ row to row while rows of one field agree.
  auto comb = [](const Picture& p) {
    double worst = 0;
    for (int y = 60; y < 120; ++y) {
      for (int x = 150; x < 260; ++x) {
        const double up = p.At(x, y - 1)[1], here = p.At(x, y)[1], down = p.At(x, y + 1)[1];
        worst = std::max(
            worst, std::min(std::abs(here - up), std::abs(here - down)) - std::abs(up - down));
      }
    }
    return worst;
  };
  const std::string at = "--split 1 --mode current --time 0.5";
  const Picture woven = SheetOf(clip, "woven.png", at + " --deinterlace off");
  const Picture sheet = SheetOf(clip, "deinterlaced.png", at);
  ASSERT_GT(woven.width, 0);
  ASSERT_GT(sheet.width, 0);
  EXPECT_GT(comb(woven), 0.5);  // the clip does comb when its fields are woven
  EXPECT_LT(comb(sheet), 0.1);
}

}  // namespace
