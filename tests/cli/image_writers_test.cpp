// PNG and EXR files of a sheet, read back by FFmpeg: every pixel's colour and alpha, at each
// depth, including the transparent ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "cli/base/channel_scale.h"
#include "cli/media_out/image_writers.h"
#include "cli/media_out/webp_icc.h"
#include "tests/cli/support/media.h"

namespace {

// Writes small and large sheets through the PNG and EXR writers, decodes the files with FFmpeg and
// compares the samples on a 0 to 1 scale with values worked out independently of the writer. Two
// further tests check the message for a missing folder and, on WebP files built byte by byte in
// memory, where an ICC profile is inserted or refused. The tests share no sheets; the image files
// go to the common work folder, so their names differ by case.
constexpr A_long kWidth = 5, kHeight = 3;

// Pixel (x, y): a colour ramp, the last column transparent black, the middle one half opaque.
void Fill(headless::OwnedWorld& w) {
  // Colour is straight, not premultiplied: column 2 keeps red 0.5 beside alpha 0.5. The pixel
  // structs take alpha first, whereas the decoded pictures are read as red, green, blue, alpha.
  for (A_long y = 0; y < kHeight; ++y) {
    for (A_long x = 0; x < kWidth; ++x) {
      const double r = x / 4.0, g = y / 2.0, b = 1.0 - r;
      const double a = x == kWidth - 1 ? 0.0 : x == 2 ? 0.5 : 1.0;
      // Zeroes the colour along with the alpha in the last column, so straight and premultiplied
      // files must agree there.
      const double k = x == kWidth - 1 ? 0.0 : 1.0;
      switch (w.shape().depth) {
        case headless::Depth::k8:
          *w.At<PF_Pixel>(x, y) = PF_Pixel{static_cast<A_u_char>(std::lround(a * 255)),
                                           static_cast<A_u_char>(std::lround(k * r * 255)),
                                           static_cast<A_u_char>(std::lround(k * g * 255)),
                                           static_cast<A_u_char>(std::lround(k * b * 255))};
          break;
        case headless::Depth::k16:
          *w.At<PF_Pixel16>(x, y) =
              PF_Pixel16{static_cast<A_u_short>(std::lround(a * cli::kMax16)),
                         static_cast<A_u_short>(std::lround(k * r * cli::kMax16)),
                         static_cast<A_u_short>(std::lround(k * g * cli::kMax16)),
                         static_cast<A_u_short>(std::lround(k * b * cli::kMax16))};
          break;
        case headless::Depth::kFloat:
          *w.At<PF_PixelFloat>(x, y) =
              PF_PixelFloat{float(a), float(k * r), float(k * g), float(k * b)};
          break;
      }
    }
  }
}

// The depth is the sheet's, bits the PNG sample size; bits is 0 for EXR because that writer takes
// none. The tolerance applies to samples scaled to 0 to 1.
struct Case {
  const char* label;
  headless::Depth depth;
  bool exr;
  int bits;
  double tolerance;
};

TEST(ImageWriters, FilesReadBackAsTheSheet) {
  // For 8-bit PNG, rounding costs up to 0.5/255 and the shift up to about 1/255, together under
  // 1.6/255. Example: 0.75 is stored as 191 and reads back as 48896/65535, about 0.746.
  const Case cases[] = {
      // FFmpeg widens 8-bit samples by a shift, v << 8, so 255 reads back as 65280 / 65535.
      {"png 8", headless::Depth::k8, false, 8, 1.6 / 255},
      {"png 16", headless::Depth::k16, false, 16, 1.0 / 32768},
      {"png 16 from float", headless::Depth::kFloat, false, 16, 1.0 / 65535},
      {"exr from float", headless::Depth::kFloat, true, 0, 1e-6},
      {"exr from 8", headless::Depth::k8, true, 0, 1.0 / 255},  // 8-bit rounding, premultiplied
  };
  // Must bind by reference: the file name takes its number from the address of c within the array.
  for (const Case& c : cases) {
    headless::OwnedWorld sheet(headless::WorldShape{kWidth, kHeight, c.depth});
    Fill(sheet);
    const std::string path =
        cli_test::WorkDir() + "/sheet_" + std::to_string(&c - cases) + (c.exr ? ".exr" : ".png");
    const cli::Status status =
        c.exr ? cli::WriteExr(sheet, path) : cli::WritePng(sheet, c.bits, path);
    ASSERT_TRUE(status.ok()) << c.label << ": " << status.message();
    if (!c.exr) {
      // Checks the stored sample size and the presence of an alpha channel, which decoded values
      // alone would not show: a 16-bit file would also meet the 8-bit tolerance. PNG keeps 16-bit
      // samples big-endian, hence rgba64be.
      const cli_test::RunResult probe = cli_test::Shell(
          "ffprobe -v error -show_entries stream=pix_fmt -of csv=p=0 " + cli_test::Quote(path));
      EXPECT_EQ(probe.output, c.bits == 8 ? "rgba\n" : "rgba64be\n") << c.label;
    }
    const auto frames = cli_test::DecodeFrames(path, c.exr);
    ASSERT_EQ(frames.size(), 1u) << c.label;
    const cli_test::Picture& p = frames[0];
    ASSERT_EQ(p.width, kWidth);
    ASSERT_EQ(p.height, kHeight);
    // The expected sheet is float whatever the case's depth, so the tolerance has to cover
    // rounding in the source sheet as well as in the file.
    headless::OwnedWorld expected(headless::WorldShape{kWidth, kHeight, headless::Depth::kFloat});
    Fill(expected);
    for (A_long y = 0; y < kHeight; ++y) {
      for (A_long x = 0; x < kWidth; ++x) {
        // Column 2 has red 0.5 and alpha 0.5: a PNG should give back 0.5, an EXR 0.25.
        const PF_PixelFloat e = *expected.At<PF_PixelFloat>(x, y);
        // EXR stores premultiplied colour; FFmpeg hands it back as stored.
        const double k = c.exr ? e.alpha : 1.0;
        const double* got = p.At(x, y);
        EXPECT_NEAR(got[0], e.red * k, c.tolerance) << c.label << " red at " << x << "," << y;
        EXPECT_NEAR(got[1], e.green * k, c.tolerance) << c.label << " green at " << x << "," << y;
        EXPECT_NEAR(got[2], e.blue * k, c.tolerance) << c.label << " blue at " << x << "," << y;
        EXPECT_NEAR(got[3], e.alpha, c.tolerance) << c.label << " alpha at " << x << "," << y;
      }
    }
  }
}

// A sheet large enough that the fast levels compress it in several bands on several threads; it
// reads back as the sheet, and as exactly the picture of libpng's own compression (level 6).
TEST(ImageWriters, APngInManyBandsReadsBackAtEveryLevel) {
  constexpr A_long kWide = 700, kTall = 400;
  struct LevelCase {
    int bits, level;
  };
  // Indexed directly by bit depth, so slots 8 and 16 are the ones used.
  std::vector<double> reference[17];
  // Level 6 must come first for each depth, since it fills the reference that the later levels are
  // compared with.
  for (const LevelCase c :
       {LevelCase{8, 6}, LevelCase{8, 1}, LevelCase{8, 0}, LevelCase{16, 6}, LevelCase{16, 1}}) {
    const headless::Depth depth = c.bits == 8 ? headless::Depth::k8 : headless::Depth::k16;
    headless::OwnedWorld sheet(headless::WorldShape{kWide, kTall, depth});
    // Restarted for each case, so that sheets of one depth are identical at every level; otherwise
    // the comparison with level 6 would fail.
    std::uint32_t noise = 7;
    const auto value = [&noise](A_long x, A_long y, int channel) {
      // Advances on ramp pixels too, so the noise depends on the number and order of calls.
      // Unsigned overflow wraps, as the generator needs.
      noise = noise * 1103515245u + 12345u;
      // Stripes of 50 columns alternate between a smooth ramp and noise, giving the compressor
      // easy and hard data in one row. Example: x 10, y 2, channel 1 gives 10 + 6 + 50 = 66.
      return x % 100 < 50 ? (x + 3 * y + 50 * channel) % 256 : static_cast<int>(noise >> 24);
    };
    for (A_long y = 0; y < kTall; ++y) {
      for (A_long x = 0; x < kWide; ++x) {
        // Separate declarators run left to right, which fixes the order of the noise. Pixel (0, 0)
        // gets alpha 0 with colours 50, 100 and 150, so colour under full transparency must
        // survive too.
        const int a = value(x, y, 0), r = value(x, y, 1), g = value(x, y, 2), b = value(x, y, 3);
        // Multiplying by 128 takes 255 to 32640, which stays within the 16-bit range.
        if (c.bits == 8) {
          *sheet.At<PF_Pixel>(x, y) = PF_Pixel{static_cast<A_u_char>(a), static_cast<A_u_char>(r),
                                               static_cast<A_u_char>(g), static_cast<A_u_char>(b)};
        } else {  // the host's 16 bits top out at 32768
          *sheet.At<PF_Pixel16>(x, y) =
              PF_Pixel16{static_cast<A_u_short>(a * 128), static_cast<A_u_short>(r * 128),
                         static_cast<A_u_short>(g * 128), static_cast<A_u_short>(b * 128)};
        }
      }
    }
    const std::string label = std::to_string(c.bits) + "-bit at level " + std::to_string(c.level);
    const std::string path = cli_test::WorkDir() + "/bands_" + std::to_string(c.bits) + "_" +
                             std::to_string(c.level) + ".png";
    const cli::Status status = cli::WritePng(sheet, c.bits, path, c.level);
    ASSERT_TRUE(status.ok()) << label << ": " << status.message();
    const auto frames = cli_test::DecodeFrames(path);
    ASSERT_EQ(frames.size(), 1u) << label;
    const cli_test::Picture& p = frames[0];
    ASSERT_EQ(p.width, kWide);
    ASSERT_EQ(p.height, kTall);
    // The level 6 case then matches itself trivially; its real check is the comparison with the
    // sheet below.
    if (c.level == 6) reference[c.bits] = p.rgba;
    EXPECT_TRUE(p.rgba == reference[c.bits]) << label << " reads back as level 6 does";
    const double tolerance = c.bits == 8 ? 1.6 / 255 : 1.0 / 32768;
    // Limits the output from a broken file. The channel loop still finishes its pixel, so a case
    // can report up to 8 failures.
    int wrong = 0;
    for (A_long y = 0; y < kTall && wrong < 5; ++y) {
      for (A_long x = 0; x < kWide && wrong < 5; ++x) {
        double want[4];
        if (c.bits == 8) {
          const PF_Pixel e = *sheet.At<PF_Pixel>(x, y);
          // Reordered to match the decoded picture's channel order.
          const int v[4] = {e.red, e.green, e.blue, e.alpha};
          for (int k = 0; k < 4; ++k) want[k] = v[k] / 255.0;
        } else {
          const PF_Pixel16 e = *sheet.At<PF_Pixel16>(x, y);
          const int v[4] = {e.red, e.green, e.blue, e.alpha};
          for (int k = 0; k < 4; ++k) want[k] = v[k] / 32768.0;
        }
        for (int k = 0; k < 4; ++k) {
          if (std::abs(p.At(x, y)[k] - want[k]) > tolerance) {
            ++wrong;
            ADD_FAILURE() << label << ": channel " << k << " at " << x << "," << y << " is "
                          << p.At(x, y)[k] << ", not " << want[k];
          }
        }
      }
    }
  }
}

// The sheet is left unfilled, as its content plays no part. Both writers must pass on the system's
// reason in their message.
TEST(ImageWriters, AFolderThatIsNotThereIsReported) {
  headless::OwnedWorld sheet(headless::WorldShape{2, 2, headless::Depth::k8});
  const std::string path = cli_test::WorkDir() + "/no/such/folder/x.png";
  const cli::Status png = cli::WritePng(sheet, 8, path);
  const cli::Status exr = cli::WriteExr(sheet, path);
  EXPECT_NE(png.message().find("No such file or directory"), std::string::npos) << png.message();
  EXPECT_NE(exr.message().find("No such file or directory"), std::string::npos) << exr.message();
}

// Files the profile cannot go into are left as they are: not WebP, a profile there already, an
// animation, a picture chunk cut short.
TEST(ImageWriters, AWebpProfileGoesOnlyIntoAStillWithoutOne) {
  // The size field is little-endian and leaves out the 8 bytes of the tag and of the field itself:
  // a 38-byte file stores 30.
  const auto riff = [](const std::string& chunks) {
    std::string file = "RIFF" + std::string(4, '\0') + "WEBP" + chunks;
    const std::size_t size = file.size() - 8;
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<char>(size >> (8 * i));
    return std::vector<std::uint8_t>(file.begin(), file.end());
  };
  // The chunk announces 10 bytes of payload: one flags byte, added by each case, then the 9 bytes
  // of canvas.
  const std::string vp8x_head = std::string("VP8X") + '\x0a' + std::string(3, '\0');
  const std::string canvas = std::string(3, '\0') + std::string(6, '\x07');
  const std::vector<std::uint8_t> refused[] = {
      {'P', 'N', 'G', ' ', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' ', 0, 0, 0, 0},
      riff(vp8x_head + '\x20' + canvas),                                   // a profile there
      riff(vp8x_head + '\x02' + canvas),                                   // an animation
      riff(std::string("VP8 ") + '\x04' + std::string(3, '\0') + "abcd"),  // cut short
      riff(std::string("VP8L") + '\x05' + std::string(3, '\0') +
           "\x2f"
           "1234"),  // lossless
  };
  const std::uint8_t profile[3] = {1, 2, 3};
  for (const std::vector<std::uint8_t>& file : refused) {
    // Edited in place, so a copy is compared afterwards to show that a refusal changes no byte.
    std::vector<std::uint8_t> edited = file;
    EXPECT_FALSE(cli::AddIccProfile(profile, sizeof profile, &edited)) << &file - refused;
    EXPECT_EQ(edited, file) << &file - refused;
  }
  // A profile of odd length is padded to an even chunk.
  std::vector<std::uint8_t> still =
      riff(vp8x_head + '\x10' + canvas + "ALPH" + std::string(4, '\0'));
  ASSERT_TRUE(cli::AddIccProfile(profile, sizeof profile, &still));
  const std::string edited(still.begin(), still.end());
  // The new chunk follows the 12-byte header and the 18-byte VP8X chunk, hence offset 30. Its size
  // field says 3, without the padding byte. The explicit length 12 keeps the zero bytes in the
  // expected string.
  EXPECT_EQ(edited.substr(30, 12), std::string("ICCP\3\0\0\0\1\2\3\0", 12));
  // The flags byte sits at 12 + 8 = 20; the profile bit 0x20 joins the 0x10 already set.
  EXPECT_EQ(edited[20], '\x30');
  EXPECT_EQ(edited.substr(42, 4), "ALPH");
  // Comparing the low size byte is enough here: the file grows from 38 to 50 bytes, so the field
  // holds 42.
  EXPECT_EQ(static_cast<std::size_t>(static_cast<unsigned char>(edited[4])), edited.size() - 8);
}

}  // namespace
