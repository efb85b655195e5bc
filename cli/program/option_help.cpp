// --help, written from the option table: each option's names in a column, its help beside them.
#include <cstddef>
#include <string>
#include <vector>

#include "cli/base/text_lines.h"
#include "cli/program/option_table.h"
#include "cli/program/options.h"

namespace cli {
namespace {

constexpr std::size_t kNamesWidth = 19;  // after an indent of two
const std::string kHelpIndent(2 + kNamesWidth, ' ');

std::string NumberText(double v) { return std::to_string(static_cast<long>(v)); }

// "1-100", or "-1000..1000" where a dash would read as a minus.
std::string RangeText(const ValueDomain& values) {
  return NumberText(values.min) + (values.min < 0 ? ".." : "-") + NumberText(values.max);
}

std::string Replaced(std::string text, const std::string& field, const std::string& by) {
  for (std::size_t at = text.find(field); at != std::string::npos; at = text.find(field, at)) {
    text.replace(at, field.size(), by);
    at += by.size();
  }
  return text;
}

// "-o, --output OUTPUT", "--split N"; a long name alone may line up under those after a short one.
std::string Names(const OptionDef& def) {
  std::string names;
  if (def.short_name != 0)
    names = std::string{'-', def.short_name} + ", ";
  else if ((def.flags & kLongUnderShort) != 0)
    names = "    ";
  names += def.name;
  if (!def.value_name.empty()) names += " " + def.value_name;
  return names;
}

// The names, then the help beside them; names too wide for their column are followed by two
// spaces when the help is one line, else stand on a line of their own.
std::string HelpEntry(const OptionDef& def) {
  const std::string names = Names(def);
  const std::vector<std::string> lines = Lines(FilledHelp(def));
  std::string entry = "  " + names;
  std::size_t first = 0;
  if (names.size() < kNamesWidth) {
    entry += std::string(kNamesWidth - names.size(), ' ') + lines[0] + "\n";
    first = 1;
  } else if (lines.size() == 1) {
    entry += "  " + lines[0] + "\n";
    first = 1;
  } else {
    entry += "\n";
  }
  for (std::size_t i = first; i < lines.size(); ++i) entry += kHelpIndent + lines[i] + "\n";
  return entry;
}

}  // namespace

std::string FilledHelp(const OptionDef& def) {
  std::string help = Replaced(def.help, "{default}", def.default_value);
  help = Replaced(help, "{choices}", ChoiceList(def.values));
  help = Replaced(help, "{range}", RangeText(def.values));
  help = Replaced(help, "{min}", NumberText(def.values.min));
  return Replaced(help, "{max}", NumberText(def.values.max));
}

std::string HelpText() {
  std::string text;
  for (const OptionDef& def : OptionTable())
    text += def.name.empty() ? def.help + "\n" : HelpEntry(def);
  return text;
}

}  // namespace cli
