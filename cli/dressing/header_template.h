// The header's text from a template of the user's: fields in braces ({name}, {duration}, ...)
// filled in from the clip's facts, {{ and }} for braces themselves, and a line break at each
// newline or at "\n" as typed on a command line.
#pragma once

#include <string>
#include <vector>

#include "cli/base/status.h"

namespace cli {

struct ClipFacts;

// The fields, as the help lists them: "{name}  the file's name", ...
struct HeaderField {
  const char* name;
  const char* meaning;
};
const std::vector<HeaderField>& HeaderFields();

// A template split into lines of literal text and fields; checked when parsed, so that an
// unknown field is a command-line error.
struct HeaderTemplate {
  struct Piece {
    bool field = false;
    std::string text;  // the literal text, or the field's name
  };
  std::vector<std::vector<Piece>> lines;
};

// option names the option in messages.
Status ParseHeaderTemplate(const std::string& option, const std::string& text,
                           HeaderTemplate* parsed);

// The header's lines for these facts.
std::vector<std::string> ExpandHeader(const HeaderTemplate& header, const ClipFacts& facts);

// Whether a field of the line names the clip's file ({name}, {path}): such a line is shortened
// in its middle rather than set smaller when it does not fit.
bool NamesTheFile(const std::vector<HeaderTemplate::Piece>& line);

}  // namespace cli
