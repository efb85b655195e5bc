#include "cli/program/manual_page.h"

#include <cstddef>
#include <string>
#include <vector>

#include "cli/base/text_lines.h"
#include "cli/program/option_table.h"
#include "cli/program/plugin_locator.h"
#include "cli/program/render_command.h"

namespace cli {
namespace {

// The help's paragraphs between options, as the page sets them: running text, a heading (a
// line of its own ending in a colon), or a term with its meaning ("INPUT   a video file ...").
struct Block {
  enum Kind { kParagraph, kHeading, kItem } kind = kParagraph;
  std::string term;
  std::vector<std::string> lines;
};

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "INPUT   a video file": a word at the line's start, two spaces or more, then its meaning.
bool StartsItem(const std::string& line, Block* block) {
  const std::size_t gap = line.find("  ");
  if (line.empty() || line[0] == ' ' || gap == std::string::npos || line.find(' ') != gap ||
      Trimmed(line.substr(gap)).empty())
    return false;
  *block = {Block::kItem, line.substr(0, gap), {Trimmed(line.substr(gap))}};
  return true;
}

void Close(Block* block, std::vector<Block>* blocks) {
  if (block->lines.empty()) return;
  if (block->kind == Block::kParagraph && block->lines.size() == 1 &&
      block->lines[0].back() == ':') {
    block->kind = Block::kHeading;
    block->lines[0].pop_back();
  }
  blocks->push_back(*block);
  *block = {};
}

std::vector<Block> Blocks(const std::string& text) {
  std::vector<Block> blocks;
  Block block;
  for (const std::string& line : Lines(text)) {
    Block item;
    if (Trimmed(line).empty()) {
      Close(&block, &blocks);
    } else if (StartsItem(line, &item)) {
      Close(&block, &blocks);
      block = item;
    } else if (block.kind == Block::kItem && line[0] == ' ') {
      block.lines.push_back(Trimmed(line));
    } else {
      if (block.kind == Block::kItem) Close(&block, &blocks);
      block.lines.push_back(line);
    }
  }
  Close(&block, &blocks);
  return blocks;
}

// Text as roff reads it literally: backslashes and minus signs escaped, and a line that would
// start with a control character kept as text.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Lines of the help joined into one line of running text.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : " ") + Trimmed(line);
  return Roff(text);
}

// A term's meaning; where a line after a full stop starts a new point of it (".vtt or .bif
// writes ..."), that point starts a line of its own, as in --help.
std::string ItemText(const std::vector<std::string>& lines) {
  std::string text;
  std::vector<std::string> point;
  for (const std::string& line : lines) {
    if (!point.empty() && point.back().back() == '.') {
      text += Joined(point) + "\n.br\n";
      point.clear();
    }
    point.push_back(line);
  }
  return text + Joined(point) + "\n";
}

std::string BlockText(const Block& block) {
  switch (block.kind) {
    case Block::kHeading: return ".SS " + Roff(block.lines[0]) + "\n";
    case Block::kItem: return ".TP\n.B " + Roff(block.term) + "\n" + ItemText(block.lines);
    case Block::kParagraph: break;
  }
  return ".PP\n" + Joined(block.lines) + "\n";
}

// ".TP", then "-o, --output OUTPUT" in bold and italics, then the help as running text.
std::string OptionText(const OptionDef& def) {
  std::string names;
  if (def.short_name != 0) names = "\\fB\\-" + std::string(1, def.short_name) + "\\fR, ";
  names += "\\fB" + Roff(def.name) + "\\fR";
  if (!def.value_name.empty()) names += " \\fI" + Roff(def.value_name) + "\\fR";
  return ".TP\n" + names + "\n" + Joined(Lines(FilledHelp(def))) + "\n";
}

std::string Entries(const std::vector<ManualEntry>& entries, bool commands) {
  std::string text;
  for (const ManualEntry& entry : entries) {
    if (commands) {
      text += ".PP\n" + Roff(entry.meaning) + "\n.PP\n.RS\n.nf\n\\fB" + Roff(entry.term) +
              "\\fR\n.fi\n.RE\n";
    } else {
      text += ".TP\n.B " + Roff(entry.term) + "\n" + Roff(entry.meaning) + "\n";
    }
  }
  return text;
}

const std::vector<ManualEntry> kExamples = {
    {"velmorandastine holiday.mp4 -o holiday_sheet.png --split 16",
     "A 4 x 4 sheet spread over the whole clip:"},
    {"velmorandastine holiday.mp4 -o middle.exr --split 9 --start 25 --end 75 --depth 32",
     "A 3 x 3 sheet of the clip's middle half in 32-bit float:"},
    {"velmorandastine holiday.mp4 -o walk.mkv --mode current --per 12 --range 0-5",
     "A five-second video in which each frame is the Current-mode sheet at that moment, twelve "
     "frames between cells:"},
    {"velmorandastine 'shots/frame_%04d.png' --fps 24 -o shots.png --split 25",
     "A 5 x 5 sheet of an image sequence read at 24 frames a second:"},
    {"velmorandastine --split 16 --downsample 2 --labels --header -o docs/example_sheet.jpg",
     "The built-in clip at half resolution, each cell labelled with its time, under a header "
     "strip:"},
    {"velmorandastine holidays/ *.mkv -r -o 'sheets/{stem}.jpg' --labels --header",
     "One labelled sheet with a header for each video of holidays/ and its subfolders and for "
     "each .mkv file here, named by the pattern:"},
    {"velmorandastine holiday.mp4 -o previews/holiday.vtt",
     "A seek preview: a WebVTT file with its sprite sheets beside it (holiday-001.jpg, ...), a "
     "thumbnail every 10 seconds:"},
    {"velmorandastine holiday.mp4 -o previews/holiday.bif --interval 5",
     "The same thumbnails as one Roku BIF file, one every 5 seconds:"},
};

const std::vector<ManualEntry> kExitStatus = {
    {std::to_string(kExitDone), "Every input done or skipped."},
    {std::to_string(kExitFailed),
     "A render failed for another reason: the plug-in, an output that exists without -y or "
     "--skip-existing, an output folder that cannot be written."},
    {std::to_string(kExitUsage), "The command line is wrong; nothing was started."},
    {std::to_string(kExitInput),
     "An input can never succeed: missing, unreadable, not video, damaged."},
    {std::to_string(kExitRetryable),
     "Worth a retry (with --skip-existing): out of memory, an I/O error, a full disk, a network "
     "error."},
    {"128+n",
     "Killed by signal n (Ctrl-C, a scheduler's time limit); nothing half-written is left."},
};

const std::vector<ManualEntry> kEnvironment = {
    {"VELMORANDASTINE_FONT",
     "The font file the labels and the header are drawn in (default: DejaVu Sans as fontconfig "
     "finds it, else /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)."},
    {kPluginEnvironment,
     "The plug-in library, where --plugin does not name one (default: velmorandastine64.so "
     "beside the program or in ../lib/velmorandastine/ from its folder)."},
    {"TMPDIR",
     "Where standard input read from a pipe is kept whole while it is read (default "
     "/tmp)."},
};

// The paragraphs of the table before its first option and after its last, and everything from
// the first option on, less what --help alone says (its usage line and exit status).
struct TableText {
  std::string synopsis, description, closing, options;
};

TableText FromTable() {
  const std::vector<OptionDef>& table = OptionTable();
  std::size_t first = table.size(), last = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].name.empty()) continue;
    if (first == table.size()) first = i;
    last = i;
  }
  TableText text;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const OptionDef& def = table[i];
    if (!def.name.empty()) {
      text.options += OptionText(def);
      continue;
    }
    if ((def.flags & kHelpOnly) != 0) continue;
    for (const Block& block : Blocks(def.help)) {
      const std::string& line = block.lines[0];
      if (text.synopsis.empty() && line.rfind("Usage: velmorandastine", 0) == 0)
        text.synopsis = Roff(Trimmed(line.substr(line.find(' ') + 1)));
      else if (i > last)
        text.closing += BlockText(block);
      else if (i < first && block.kind != Block::kHeading && text.options.empty())
        text.description += BlockText(block);
      else
        text.options += BlockText(block);
    }
  }
  return text;
}

}  // namespace

const std::vector<ManualEntry>& ManualExamples() { return kExamples; }
const std::vector<ManualEntry>& ManualEnvironment() { return kEnvironment; }

std::string ManualPage(const std::string& version) {
  const TableText table = FromTable();
  const std::string synopsis = table.synopsis.substr(table.synopsis.find(' ') + 1);
  return ".TH VELMORANDASTINE 1 \"\" \"velmorandastine " + Roff(version) +
         "\" \"User Commands\"\n"
         // Left-aligned and unhyphenated, so that options and file names stay whole.
         ".ad l\n.nh\n"
         ".SH NAME\nvelmorandastine \\- render the contact sheet of a clip through the "
         "Velmorandastine effect\n"
         ".SH SYNOPSIS\n.B velmorandastine\n" +
         synopsis + "\n.SH DESCRIPTION\n" + table.description + table.closing + ".SH OPTIONS\n" +
         table.options + ".SH EXAMPLES\n" + Entries(kExamples, true) + ".SH \"EXIT STATUS\"\n" +
         Entries(kExitStatus, false) +
         ".PP\nA batch exits with the most serious of its inputs' codes, in the order 2, 4, 1, "
         "3.\n.SH ENVIRONMENT\n" +
         Entries(kEnvironment, false);
}

}  // namespace cli
