// Every option of the command line, declared once: its names, the value it takes, its default
// and its help, and the handler that stores the value in Options. The parser, --help (and the
// manual page made from it) and the option tests all read this one table.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/base/status.h"
#include "cli/program/options.h"

namespace cli {

// What follows an option's name.
enum class ValueKind {
  kNone,       // nothing: a flag
  kWhole,      // a whole number from min to max
  kNumber,     // a number from min to max
  kChoice,     // one of the words in choices, in any case
  kTime,       // seconds, a clock time or a frame number
  kTimeRange,  // A-B, two times
  kColour,     // a colour name or #RRGGBB[AA]
  kByteSize,   // a size such as 512M
  kText,       // any text: a file name or a pattern
};

struct ValueDomain {
  ValueKind kind = ValueKind::kNone;
  double min = 0, max = 0;           // kWhole, kNumber
  std::vector<std::string> choices;  // kChoice; those past `listed` are quiet aliases
  std::size_t listed = 0;
};

struct OptionDef;
// Stores value in options, or says what is wrong with it; a flag's value is empty.
using OptionHandler = Status (*)(const OptionDef& def, const std::string& value, Options* options);

// Ways an option departs from the usual.
enum OptionFlags : unsigned {
  kValueOptional = 1,    // alone, it means its first choice (--labels is --labels time)
  kEndsCommandLine = 2,  // nothing after it is read (--help, --version)
  kLongUnderShort = 4,   // help: the long name lines up under those that follow a short one
  kHelpOnly = 8,         // text the manual page says in a section of its own (the exit status)
};

struct OptionDef {
  std::string name;        // "--split"; empty for text of the help between options
  char short_name;         // 'o' of -o, or 0
  std::string value_name;  // "N" of "--split N"; empty for a flag
  ValueDomain values;
  std::string default_value;  // as one would type it; empty when no value says it
  // The help: lines apart by \n, with {range}, {min}, {max}, {choices} and {default} filled in
  // from the above. For text between options, the text itself.
  std::string help;
  OptionHandler handle;
  unsigned flags;
};

// The options and the help's other paragraphs, in the order --help lists them.
const std::vector<OptionDef>& OptionTable();

// The option named arg ("--split", or "-o" for a short name), or nullptr.
const OptionDef* FindOption(const std::string& arg);

// Whether text is one of def's choices, in any case; the index in *index.
bool FindChoice(const OptionDef& def, const std::string& text, std::size_t* index);

// The option's help with its range, choices and default filled in.
std::string FilledHelp(const OptionDef& def);

// The listed choices as the help and the messages say them: "none, rle, zip1 or zip16".
std::string ChoiceList(const ValueDomain& values);

}  // namespace cli
