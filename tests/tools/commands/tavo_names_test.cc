// Settings by name: settings show gives a value by the option name that
// values lists for its number, options shows option labels, and a custom
// size shows the name its user gave it.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr char kDemo[] = " --printer 'TAVO Demo' ";

// The NAME NUMBER [LABEL] lines of `values`, by number and by name.
struct Values {
  std::map<std::string, std::string> name_of;   // number -> name
  std::map<std::string, std::string> label_of;  // name -> label
};
Values ReadValues(const std::string& out) {
  Values v;
  for (const std::string& line : Lines(out)) {
    std::istringstream in(line);
    std::string name, number, label;
    in >> name >> number;
    std::getline(in >> std::ws, label);
    v.name_of.emplace(number, name);
    v.label_of[name] = label;
  }
  return v;
}

class TavoNames : public TavoDemoMachine {};

// Each value shows as the name values gives its number, --raw as the
// number, and the name shown is taken back by settings set.
TEST_F(TavoNames, SettingsShowGivesTheNameOfEachValue) {
  struct Case {
    const char* member;
    const char* words;  // settings set words first, or none
  };
  const Case cases[] = {
      {.member = "dmPaperSize", .words = ""},
      {.member = "dmPaperSize", .words = "dmPaperSize=A5"},
      {.member = "dmOrientation", .words = "dmOrientation=2"},
      {.member = "dmDuplex", .words = ""},
      {.member = "tdmNUPType", .words = "tdmFuncSelectNup=1 tdmNUPType=TDMNUPTYPE_33"},
      {.member = "dmCopies", .words = "dmCopies=4"},
  };
  const Values paper = ReadValues(OnRoot("values dmPaperSize").out);
  ASSERT_FALSE(paper.name_of.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " after '" + c.words + "'");
    const std::string dm = Scratch("named.dm");
    std::filesystem::remove(dm);
    const std::string devmode = c.words[0] != '\0' ? " --devmode '" + dm + "' " : " ";
    if (c.words[0] != '\0') {
      ASSERT_EQ(OnRoot("settings set" + std::string(kDemo) + "-o '" + dm + "' " + c.words).code, 0);
    }
    const std::string show = "settings show" + std::string(kDemo) + devmode;
    const std::string shown = ValueOf(OnRoot(show + c.member).out, c.member);
    const std::string number = ValueOf(OnRoot(show + "--raw " + c.member).out, c.member);
    ASSERT_FALSE(number.empty());
    const Values values = ReadValues(OnRoot(std::string("values ") + c.member).out);
    const auto named = values.name_of.find(number);
    // A setting whose values have no names shows its number.
    EXPECT_EQ(shown, named != values.name_of.end() ? named->second : number);
    // The name goes back in as the same number.
    const std::string again = Scratch("again.dm");
    ASSERT_EQ(OnRoot("settings set" + std::string(kDemo) + devmode + "-o '" + again + "' " +
                     c.member + "=" + shown)
                  .code,
              0);
    EXPECT_EQ(ValueOf(OnRoot("settings show --raw" + std::string(kDemo) + "--devmode '" + again +
                             "' " + c.member)
                          .out,
                      c.member),
              number);
  }
}

// --labels gives every option as NAME/LABEL, the label values gives it
// (quoted where it holds a blank); a custom size's is its user's name.
TEST_F(TavoNames, OptionsAndValuesShowLabelsAndTheUsersSizeNames) {
  ToolRun add =
      OnRoot("sizes add" + std::string(kDemo) + "2 --name 'Index card' --width 2100 --length 2970");
  ASSERT_EQ(add.code, 0) << add.err;
  // The slot line: N CODE WIDTH LENGTH TRAY ORIENTATION NAME.
  const std::string code = Lines(add.out).at(0).substr(2, 3);
  for (const char* member : {"dmPaperSize", "dmOrientation"}) {
    SCOPED_TRACE(member);
    const Values values =
        ReadValues(OnRoot("values" + std::string(kDemo) + std::string(member)).out);
    ToolRun options = OnRoot("options --labels" + std::string(kDemo) + member);
    ASSERT_EQ(options.code, 0) << options.err;
    std::string line = options.out.substr(options.out.find(": ") + 2);
    size_t checked = 0;
    for (const auto& [name, label] : values.label_of) {
      if (label.empty()) continue;
      const std::string shown = label.find(' ') == std::string::npos ? label : "\"" + label + "\"";
      EXPECT_NE(line.find(name + "/" + shown), std::string::npos) << name << "\n" << line;
      ++checked;
    }
    EXPECT_GT(checked, 1u);
  }
  const Values paper = ReadValues(OnRoot("values" + std::string(kDemo) + "dmPaperSize").out);
  ASSERT_EQ(paper.name_of.count(code), 1u) << code;
  EXPECT_EQ(paper.label_of.at(paper.name_of.at(code)), "Index card");
  // Without --labels a line too long for a terminal keeps to the names.
  ToolRun plain = OnRoot("options" + std::string(kDemo) + "dmPaperSize");
  EXPECT_EQ(plain.out.find('/', plain.out.find(": ")), std::string::npos) << plain.out;
}

}  // namespace
}  // namespace tavo_cli_test
