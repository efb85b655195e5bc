/*
 * Finds font files on disk for the text renderer. The main font comes from the environment
 * variable, then a fontconfig query, then a fixed Debian path, and the first of these that applies
 * settles the matter. A second query looks for a font that holds one given character. Both queries
 * run through one matching routine, which takes a test of the match because fontconfig hands back
 * its nearest font rather than failing. No state is kept between calls, and results leave as
 * copied strings.
 */
#include "cli/dressing/font_files.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace cli {
namespace {

constexpr char kFamily[] = "DejaVu Sans";
constexpr char kDebianPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Only tests that the file opens; whether it holds a usable font shows later, which is when
// NotAFontMessage is needed.
bool Readable(const std::string& path) { return std::ifstream(path).good(); }

struct ConfigFreer {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternFreer {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct CharSetFreer {
  void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFreer>;

// The file of fontconfig's best match for wanted, when accept says it will do.
template <typename Accept>
std::string BestMatch(FcPattern* wanted, Accept accept) {
  // The configuration is loaded afresh and freed on each call, so calls depend on nothing set up
  // before them, at the price of a reload each time.
  std::unique_ptr<FcConfig, ConfigFreer> config(FcInitLoadConfigAndFonts());
  if (config == nullptr) return "";
  // fontconfig needs both substitutions, the configured rules and then the defaults, done on the
  // pattern before FcFontMatch, or the match may be wrong.
  FcConfigSubstitute(config.get(), wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  Pattern found(FcFontMatch(config.get(), wanted, &result));
  FcChar8* file = nullptr;
  if (found == nullptr || result != FcResultMatch || !accept(found.get()) ||
      FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch) {
    return "";
  }
  // file points into found, which is freed on return; building the std::string copies the path
  // first.
  return reinterpret_cast<const char*>(file);
}

std::string AskFontconfig() {
  Pattern wanted(FcNameParse(reinterpret_cast<const FcChar8*>(kFamily)));
  if (wanted == nullptr) return "";
  // fontconfig always offers some font; only DejaVu Sans itself will do.
  return BestMatch(wanted.get(), [](FcPattern* found) {
    FcChar8* family = nullptr;
    // Only the first family name is compared, and it must be exactly kFamily.
    return FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch &&
           std::strcmp(reinterpret_cast<const char*>(family), kFamily) == 0;
  });
}

}  // namespace

Status FindFontFile(std::string* path) {
  const char* chosen = std::getenv(kFontVariable);
  if (chosen != nullptr && *chosen != '\0') {  // set to nothing is not set
    if (Readable(chosen)) {
      *path = chosen;
      return Status::Ok();
    }
    return Status::Error(std::string(kFontVariable) + " names the font \"" + chosen +
                         "\", which cannot be read; set it to a TrueType or OpenType file, or "
                         "unset it to use " +
                         kFamily);
  }
  // A match that cannot be opened counts as no match, and the Debian path is tried next; an empty
  // path means that both failed.
  const std::string found = AskFontconfig();
  *path = !found.empty() && Readable(found) ? found : Readable(kDebianPath) ? kDebianPath : "";
  if (!path->empty()) return Status::Ok();
  return Status::Error(std::string("the labels and the header need the font ") + kFamily +
                       ", which was not found (Debian: apt-get install fonts-dejavu-core), or a "
                       "font file named by " +
                       kFontVariable);
}

std::string NotAFontMessage(const std::string& path, bool only_bitmaps) {
  const std::string what = only_bitmaps ? "which holds only bitmaps of a few sizes, not outlines"
                                        : "which is not a font FreeType can read";
  const char* chosen = std::getenv(kFontVariable);
  // The same test as in FindFontFile, so the message blames the variable just when the path came
  // from it.
  if (chosen != nullptr && *chosen != '\0') {
    return std::string(kFontVariable) + " names \"" + path + "\", " + what +
           "; set it to a TrueType or OpenType file, or unset it to use " + kFamily;
  }
  return "the font " + path + ", " + what +
         ", cannot set the labels and the header; reinstall "
         "it (Debian: fonts-dejavu-core) or name another in " +
         kFontVariable;
}

std::string FallbackFontFile(std::uint32_t code_point, bool in_colour) {
  Pattern wanted(FcPatternCreate());
  std::unique_ptr<FcCharSet, CharSetFreer> wanted_chars(FcCharSetCreate());
  if (wanted == nullptr || wanted_chars == nullptr) return "";
  FcCharSetAddChar(wanted_chars.get(), code_point);
  // The pattern keeps its own hold on the set, so wanted_chars is still freed here.
  FcPatternAddCharSet(wanted.get(), FC_CHARSET, wanted_chars.get());
  if (in_colour) FcPatternAddBool(wanted.get(), FC_COLOR, FcTrue);
  // The match is the nearest font, which need not hold the character (nor be in colour): it is
  // checked.
  return BestMatch(wanted.get(), [code_point, in_colour](FcPattern* found) {
    // Borrowed from found, so it must not be destroyed here.
    FcCharSet* has = nullptr;
    FcBool colour = FcFalse;
    return FcPatternGetCharSet(found, FC_CHARSET, 0, &has) == FcResultMatch &&
           FcCharSetHasChar(has, code_point) != 0 &&
           (!in_colour ||
            (FcPatternGetBool(found, FC_COLOR, 0, &colour) == FcResultMatch && colour == FcTrue));
  });
}

}  // namespace cli
