/*
 * Turns a header template into lines of text in two steps. Parsing splits the text into lines of
 * literal and field pieces and rejects bad braces and unknown fields; expanding later replaces
 * each field with a value worked out from the clip's facts. One table gives the values and decides
 * which names are accepted, while a second gives the names and meanings for display. Because names
 * are checked at parse time, expansion has no error to report.
 */
#include "cli/dressing/header_template.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "cli/dressing/clip_facts.h"

namespace cli {
namespace {

// Shown for an empty codec, for a depth or bit rate that is not positive, and for a negative file
// size; a size of 0 bytes is still printed as a size.
constexpr char kUnknown[] = "n/a";

struct FieldValue {
  const char* name;
  std::function<std::string(const ClipFacts&)> value;
};

std::string OrUnknown(const std::string& text) { return text.empty() ? kUnknown : text; }

// The names accepted in a template. HeaderFields must list the same ones, since the error for an
// unknown field offers that list.
const std::vector<FieldValue>& FieldValues() {
  static const std::vector<FieldValue> values = {
      {"name", [](const ClipFacts& f) { return f.name; }},
      {"path", [](const ClipFacts& f) { return f.path; }},
      {"duration",
       [](const ClipFacts& f) { return ClockText(SecondsOf(f.timing, f.timing.frame_count)); }},
      {"resolution",
       [](const ClipFacts& f) { return std::to_string(f.width) + "x" + std::to_string(f.height); }},
      {"fps", [](const ClipFacts& f) { return RateText(f.rate); }},
      {"codec", [](const ClipFacts& f) { return OrUnknown(f.codec); }},
      {"depth",
       [](const ClipFacts& f) {
         return f.bit_depth > 0 ? std::to_string(f.bit_depth) + "-bit" : kUnknown;
       }},
      {"hdr", [](const ClipFacts& f) { return f.hdr.empty() ? "SDR" : f.hdr; }},
      {"audio", [](const ClipFacts& f) { return f.audio.empty() ? "no audio" : f.audio; }},
      {"size",
       [](const ClipFacts& f) { return f.file_bytes >= 0 ? SizeText(f.file_bytes) : kUnknown; }},
      {"bitrate",
       [](const ClipFacts& f) { return f.bit_rate > 0 ? BitRateText(f.bit_rate) : kUnknown; }},
      {"facts", [](const ClipFacts& f) { return FactsLine(f); }},
  };
  return values;
}

// The pointer stays valid for the whole run, as the table is static and is not changed after it is
// built.
const FieldValue* FindField(const std::string& name) {
  for (const FieldValue& f : FieldValues()) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

std::string FieldList() {
  std::string list;
  for (const HeaderField& f : HeaderFields())
    list += (list.empty() ? "{" : ", {") + std::string(f.name) + "}";
  return list;
}

}  // namespace

const std::vector<HeaderField>& HeaderFields() {
  static const std::vector<HeaderField> fields = {
      {"name", "file name"},
      {"path", "as given"},
      {"duration", "H:MM:SS.mmm"},
      {"resolution", "WxH"},
      {"fps", "frame rate"},
      {"codec", "video codec"},
      {"depth", "bits per channel"},
      {"hdr", "PQ, HLG or SDR"},
      {"audio", "codec, rate, channels"},
      {"size", "file size"},
      {"bitrate", "bits a second"},
      {"facts", "the usual second line"},
  };
  return fields;
}

Status ParseHeaderTemplate(const std::string& option, const std::string& text,
                           HeaderTemplate* parsed) {
  // Built apart from *parsed, which is left untouched when an error is returned.
  HeaderTemplate out;
  // There is always one line, even for empty text, so a template with no lines at all was not
  // produced here; the header drawing uses that to choose its default.
  out.lines.emplace_back();
  // Adds to the last piece if it is literal and otherwise starts a new one, so "a{name}b" becomes
  // three pieces rather than one for each character.
  const auto literal = [&](char c) {
    auto& line = out.lines.back();
    if (line.empty() || line.back().field) line.push_back(HeaderTemplate::Piece{false, ""});
    line.back().text += c;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // A typed \n is two characters, so the second is skipped below; a backslash before another
    // character stays as literal text.
    if (c == '\n' || (c == '\\' && next == 'n')) {
      out.lines.emplace_back();
      i += c == '\\' ? 1 : 0;
    } else if ((c == '{' && next == '{') || (c == '}' && next == '}')) {
      // Doubled braces are tested before single ones, so "{{name}}" gives the literal text {name}
      // and not a field.
      literal(c);
      ++i;
    } else if (c == '{') {
      // The name runs to the first closing brace: for "{name}" at i = 0, close is 5 and the name
      // is the 4 characters from 1. "{}" gives an empty name, which is refused as unknown.
      const std::size_t close = text.find('}', i);
      if (close == std::string::npos) {
        // Positions in messages count from 1, in bytes of the text.
        return Status::Error(option + ": \"{\" at character " + std::to_string(i + 1) +
                             " is not closed; write {{ for a brace itself");
      }
      const std::string name = text.substr(i + 1, close - i - 1);
      if (FindField(name) == nullptr) {
        return Status::Error(option + ": {" + name + "} is not a field; the fields are " +
                             FieldList());
      }
      out.lines.back().push_back(HeaderTemplate::Piece{true, name});
      i = close;
    } else if (c == '}') {
      return Status::Error(option + ": \"}\" at character " + std::to_string(i + 1) +
                           " closes nothing; write }} for a brace itself");
    } else {
      literal(c);
    }
  }
  *parsed = std::move(out);
  return Status::Ok();
}

// Gives one string for each template line in the same order, so an index into the result also fits
// header.lines. FindField is used without a check, so the fields must have come through
// ParseHeaderTemplate.
std::vector<std::string> ExpandHeader(const HeaderTemplate& header, const ClipFacts& facts) {
  std::vector<std::string> lines;
  for (const auto& pieces : header.lines) {
    std::string line;
    for (const HeaderTemplate::Piece& p : pieces)
      line += p.field ? FindField(p.text)->value(facts) : p.text;
    lines.push_back(line);
  }
  return lines;
}

bool NamesTheFile(const std::vector<HeaderTemplate::Piece>& line) {
  return std::any_of(line.begin(), line.end(), [](const HeaderTemplate::Piece& p) {
    return p.field && (p.text == "name" || p.text == "path");
  });
}

}  // namespace cli
