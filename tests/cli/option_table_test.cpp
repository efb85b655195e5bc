// The option table walked: every option takes its documented default, refuses a value outside
// its range or not of its kind, naming itself, and has its entry in --help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/program/option_table.h"
#include "cli/program/options.h"

namespace {

using cli::OptionDef;
using cli::ValueKind;

std::vector<const OptionDef*> NamedOptions() {
  std::vector<const OptionDef*> named;
  for (const OptionDef& def : cli::OptionTable())
    if (!def.name.empty()) named.push_back(&def);
  return named;
}

// The option with value, for the first of a few outputs, and of the options it may tune, that
// uses it (--quality is refused for a PNG, --label-size without --labels).
cli::Status ParseWithValue(const OptionDef& def, const std::string& value) {
  cli::Status status = cli::Status::Ok();
  for (const char* output : {"x.png", "x.jpg", "x.exr", "x.vtt"}) {
    for (const char* tuned : {"", "--labels", "--scenes", "--skip-blank"}) {
      std::vector<std::string> args = {"-o", output};
      if (*tuned != '\0') args.push_back(tuned);
      args.push_back(def.name + "=" + value);
      cli::Options options;
      status = cli::ParseOptions(args, &options);
      if (status.message().find("it does nothing") == std::string::npos) return status;
    }
  }
  return status;
}

std::string WholeText(double v) { return std::to_string(static_cast<long>(v)); }

// Values no option of the kind takes; none for a file name, which any text can be.
std::vector<std::string> WrongValues(const cli::ValueDomain& values) {
  switch (values.kind) {
    case ValueKind::kWhole:
    case ValueKind::kNumber: return {WholeText(values.min - 1), WholeText(values.max + 1), "x"};
    case ValueKind::kChoice: return {values.choices[0] + "x", ""};
    case ValueKind::kTime: return {"-1", "soon", "1:60"};
    case ValueKind::kTimeRange: return {"2", "2-1", "0-soon"};
    case ValueKind::kColour: return {"mauve", "#12345"};
    case ValueKind::kByteSize: return {"0", "12Q"};
    case ValueKind::kText:
    case ValueKind::kNone: return {};
  }
  return {};
}

// The lines of --help that hold def: its names, then those indented under them.
std::string HelpEntryOf(const std::string& help, const OptionDef& def) {
  std::string names = def.short_name != 0 ? std::string{'-', def.short_name} + ", " : "";
  names += def.name + (def.value_name.empty() ? "" : " " + def.value_name);
  const std::size_t start = help.find("  " + names);
  if (start == std::string::npos) return "";
  const std::string indent(21, ' ');
  std::size_t end = help.find('\n', start);
  while (end != std::string::npos && help.compare(end + 1, indent.size(), indent) == 0)
    end = help.find('\n', end + 1);
  return help.substr(start, end - start);
}

TEST(OptionTable, EveryOptionTakesItsDocumentedDefault) {
  int checked = 0;
  for (const OptionDef* def : NamedOptions()) {
    if (def->default_value.empty()) continue;
    const cli::Status status = ParseWithValue(*def, def->default_value);
    EXPECT_TRUE(status.ok()) << def->name << " " << def->default_value << ": " << status.message();
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(OptionTable, EveryOptionRefusesAWrongValueAndSaysItsName) {
  int checked = 0;
  for (const OptionDef* def : NamedOptions()) {
    for (const std::string& wrong : WrongValues(def->values)) {
      const cli::Status status = ParseWithValue(*def, wrong);
      EXPECT_FALSE(status.ok()) << def->name << "=" << wrong;
      EXPECT_EQ(status.message().rfind(def->name + ": ", 0), 0u)
          << def->name << "=" << wrong << ": " << status.message();
      ++checked;
    }
    // A range is checked at both ends.
    if (def->values.kind == ValueKind::kWhole || def->values.kind == ValueKind::kNumber) {
      const std::string above = WholeText(def->values.max + 1);
      EXPECT_EQ(ParseWithValue(*def, above).message(),
                def->name + ": " + above + " is out of range (" + WholeText(def->values.min) +
                    " to " + WholeText(def->values.max) + ")");
      EXPECT_TRUE(ParseWithValue(*def, WholeText(def->values.min)).ok()) << def->name;
      EXPECT_TRUE(ParseWithValue(*def, WholeText(def->values.max)).ok()) << def->name;
    }
    // A flag takes no value.
    if (def->values.kind == ValueKind::kNone) {
      EXPECT_EQ(ParseWithValue(*def, "1").message(),
                "unknown option " + def->name + " (see --help)");
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(OptionTable, EveryOptionIsInTheHelpWithItsDefaultRangeAndChoices) {
  const std::string help = cli::HelpText();
  for (const OptionDef* def : NamedOptions()) {
    const std::string entry = HelpEntryOf(help, *def);
    ASSERT_FALSE(entry.empty()) << def->name << " is not in --help";
    if (!def->default_value.empty()) {
      EXPECT_NE(entry.find("default " + def->default_value), std::string::npos) << entry;
    }
    if (def->values.kind == ValueKind::kWhole || def->values.kind == ValueKind::kNumber) {
      EXPECT_NE(entry.find(WholeText(def->values.min)), std::string::npos) << entry;
      EXPECT_NE(entry.find(WholeText(def->values.max)), std::string::npos) << entry;
    }
    for (std::size_t i = 0; i < def->values.listed; ++i) {
      EXPECT_NE(entry.find(def->values.choices[i]), std::string::npos) << entry;
    }
  }
}

}  // namespace
