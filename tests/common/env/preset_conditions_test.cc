// The file tests of the bundle's default presets: the condition evaluator
// (terms, "!", "|" skipping, "&", missing symbols, groups and alternatives)
// over the demo description's TVX_ConditionOption node, the disable rule and
// the stamp rule.
#include "common/env/preset_conditions.h"

#include "common/stg/context_cache.h"
#include "tests/common/env/settings_file_fixture.h"
#include "tests/support/demo_printer.h"

namespace settings_file_test {
namespace {

// The demo printer is a colour model (TDMCOLOR_COLOR holds,
// TDMCOLOR_MONOCHROME does not) with the duplex unit (TDMDUPLEX_VERTICAL
// holds) and without the finisher (TDMDUPLEX_HORIZONTAL does not).
class PresetConditionsTest : public SettingsFileTest {
 protected:
  void SetUp() override {
    SettingsFileTest::SetUp();
    // A fatal failure in the base class only returns from its SetUp. Without this check the code
    // below would go on with a context that may not be set up.
    if (HasFatalFailure()) return;
    WCHAR dir[kEnvPathChars];
    ASSERT_GT(EnvGetDataDirectory(dir, kEnvPathChars, ctx_), 0u);
    file_ = std::u16string(dir) + u"\\cond.ksd";
  }
  void PutConditions(const std::string& lines) {
    Put(file_.c_str(), "[" + Language() + "]\r\n" + Header() + "[condition]\r\n" + lines);
  }
  // The stamp test replaces the last three characters of this path, so the extension has to stay
  // three letters long.
  std::u16string file_;
};

TEST_F(PresetConditionsTest, TermsAreParsedWithTheirNegationAndLink) {
  struct Case {
    const char* name;
    const char16_t* text;
    bool found;
    bool negate;
    const char16_t* term;
    EnvConditionLink link;
    const char16_t* rest;
  };
  // In the negated row the blanks before and after "!" are passed, the blank before "|" does not
  // become part of the name, and the cursor stops right behind the link, at "DEF". Blanks after a
  // link are left for the next call, which is why "A \t& B" leaves " B". A link without a name
  // still counts as a term, with an empty name, whereas blanks alone do not.
  const Case cases[] = {
      {"plain", u"ABC", true, false, u"ABC", EnvConditionLink::kEnd, u""},
      {"negated, blanks", u" \t! ABC |DEF", true, true, u"ABC", EnvConditionLink::kOr, u"DEF"},
      {"and", u"A&B", true, false, u"A", EnvConditionLink::kAnd, u"B"},
      {"blank before the link", u"A \t& B", true, false, u"A", EnvConditionLink::kAnd, u" B"},
      {"only blanks", u" \t ", false, false, u"", EnvConditionLink::kEnd, u""},
      {"a link without a name", u"|B", true, false, u"", EnvConditionLink::kOr, u"B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LPCWSTR cursor = c.text;
    // The fields are compared even when no term is found, so they must hold an empty name, no
    // negation and kEnd in that case too.
    EnvConditionTerm term;
    EXPECT_EQ(EnvParseConditionTerm(&cursor, &term) != 0, c.found);
    EXPECT_EQ(term.negate, c.negate);
    EXPECT_EQ(std::u16string(term.name), c.term);
    EXPECT_EQ(term.link, c.link);
    EXPECT_EQ(std::u16string(cursor), c.rest);
  }
  // A name longer than the buffer is cut, and the cursor still passes it.
  std::u16string long_name(400, u'N');
  // The buffer keeps kEnvConditionChars - 1 characters and the terminating null. The rest of the
  // 400 is passed over, so that it is not taken for the next term.
  long_name += u"&B";
  LPCWSTR cursor = long_name.c_str();
  EnvConditionTerm term;
  EXPECT_TRUE(EnvParseConditionTerm(&cursor, &term));
  EXPECT_EQ(std::u16string(term.name).size(), kEnvConditionChars - 1);
  EXPECT_EQ(std::u16string(cursor), u"B");
}

TEST_F(PresetConditionsTest, ExpressionsFollowTheSkipAndStopRules) {
  // Derivation: no precedence; a term after "|" is skipped while the result
  // holds; a false term followed by "&" ends the expression false; a missing
  // symbol is false, "!" or not.
  struct Case {
    const char* name;
    const char16_t* text;
    bool holds;
  };
  // Two rows show the difference between skipping and stopping. In "true | skipped & false
  // decides", TDMCOLOR_COLOR holds, TDMCOLOR_MONOCHROME is skipped, and TDMDUPLEX_HORIZONTAL after
  // "&" is evaluated and makes the result false. In "true & false | true", the false
  // TDMDUPLEX_HORIZONTAL is followed by "|" and not "&", so the evaluation goes on and
  // TDMDUPLEX_VERTICAL makes it true.
  const Case cases[] = {
      {"one true term", u"TDMCOLOR_COLOR", true},
      {"one false term", u"TDMCOLOR_MONOCHROME", false},
      {"negated true", u"!TDMCOLOR_COLOR", false},
      {"negated false", u"!TDMCOLOR_MONOCHROME", true},
      {"missing symbol", u"NO_SUCH_SYMBOL", false},
      {"missing symbol negated", u"!NO_SUCH_SYMBOL", false},
      {"a symbol the node has no option for", u"TDMPAPERSIZE_A4", true},
      {"true | skipped false & true", u"TDMCOLOR_COLOR | TDMCOLOR_MONOCHROME & TDMDUPLEX_VERTICAL",
       true},
      {"true | skipped & false decides",
       u"TDMCOLOR_COLOR | TDMCOLOR_MONOCHROME & TDMDUPLEX_HORIZONTAL", false},
      {"true | skipped missing", u"TDMCOLOR_COLOR|NO_SUCH_SYMBOL", true},
      {"false | true", u"TDMCOLOR_MONOCHROME | TDMDUPLEX_VERTICAL", true},
      {"false & ends", u"TDMCOLOR_MONOCHROME & TDMCOLOR_COLOR | TDMDUPLEX_VERTICAL", false},
      {"true & true", u"TDMCOLOR_COLOR&TDMDUPLEX_VERTICAL", true},
      {"true & false | true: only a false term before & ends it",
       u"TDMCOLOR_COLOR & TDMDUPLEX_HORIZONTAL | TDMDUPLEX_VERTICAL", true},
      {"blanks and tabs", u" \t!TDMDUPLEX_HORIZONTAL\t&\tTDMCOLOR_COLOR ", true},
      {"empty", u"", false},
      {"non-ASCII name", u"TDMCOLOR_COLOR\u00e9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EnvEvalConditionExpression(c.text, ctx_) != 0, c.holds);
  }
}

TEST_F(PresetConditionsTest, EveryGroupNeedsOneHoldingAlternative) {
  // t holds on the demo printer and f does not, so each row depends only on how its keys are
  // numbered.
  const std::string t = "TDMCOLOR_COLOR";
  const std::string f = "TDMCOLOR_MONOCHROME";
  struct Case {
    const char* name;
    std::string lines;
    bool holds;
  };
  // The first number of a key is the group, the second the alternative. Alternatives are read from
  // 0 up to the first missing one: with 0_0 false and 0_1 missing, the true 0_2 is never reached
  // and the group fails. In the last row group 0 holds at once and group 5 holds through 5_1, so
  // the false 5_3 does not matter.
  const Case cases[] = {
      {"no conditions", "", true},
      {"false then true alternative", "ConditionOption0_0=" + f + "\r\nConditionOption0_1=" + t,
       true},
      {"false and no second alternative", "ConditionOption0_0=" + f, false},
      {"a gap ends the alternatives", "ConditionOption0_0=" + f + "\r\nConditionOption0_2=" + t,
       false},
      {"second group fails", "ConditionOption0_0=" + t + "\r\nConditionOption1_0=" + f, false},
      {"a group without alternative 0 is passed over",
       "ConditionOption0_1=" + f + "\r\nConditionOption1_0=" + t, true},
      {"group 9 counts", "ConditionOption9_0=" + f, false},
      {"two holding groups",
       "ConditionOption0_0=" + t + "\r\nConditionOption5_3=" + f + "\r\nConditionOption5_0=" + f +
           "\r\nConditionOption5_1=" + t,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutConditions(c.lines.empty() ? "" : c.lines + "\r\n");
    EXPECT_EQ(EnvCheckFileConditions(file_.c_str(), ctx_) != 0, c.holds);
  }
  // A damaged file holds no conditions that could be trusted.
  Put(file_.c_str(), "[condition]\r\nConditionOption0_0=" + t + "\r\n[broken\r\n");
  // The condition in this file holds on the demo printer, so the refusal can only come from the
  // broken section line.
  EXPECT_FALSE(EnvCheckFileConditions(file_.c_str(), ctx_));
}

TEST_F(PresetConditionsTest, ADescriptionWithoutTheNodeLetsEveryFilePass) {
  std::string text = stg_testing::DemoDescriptionText();
  const size_t at = text.find("*OpenUI *TVX_ConditionOption");
  ASSERT_NE(at, std::string::npos);
  // Cuts the node out up to the next "*% ---" separator and leaves the rest of the description as
  // it was. The position is asserted first because erase throws when it is given npos.
  text.erase(at, text.find("*% ---", at) - at);
  // A second printer with its own driver name and data file, so that the demo printer keeps its
  // node and can be compared with it below.
  HANDLE other = stg_testing::InstallPrinter(
      {.name = u"Plain", .driver = u"TAVO Plain", .data_file = u"PLAIN.DSC", .data_text = text});
  ASSERT_NE(other, nullptr);
  StgContext* plain = StgCreateContext(other, other, nullptr, 0);
  ASSERT_NE(plain, nullptr);
  PutConditions("ConditionOption0_0=TDMCOLOR_MONOCHROME\r\n");
  // The same file with the same false condition gives opposite answers for the two contexts, so
  // the missing node alone makes the difference.
  EXPECT_TRUE(EnvCheckFileConditions(file_.c_str(), plain));
  EXPECT_FALSE(EnvCheckFileConditions(file_.c_str(), ctx_));
  // The context was created from this printer handle, so it is destroyed before the handle is
  // closed.
  StgDestroyContext(plain, kStgReleaseFreeNow);
  ClosePrinter(other);
}

TEST_F(PresetConditionsTest, TheDisableSectionNamesDrivers) {
  const std::string driver = Narrow(EnvGetDriverName(ctx_));
  struct Case {
    const char* name;
    std::string disable;
    bool enabled;
  };
  // The value decides, not the presence of the key: the driver's name with 0 leaves the file
  // enabled. The damaged file names no driver at all and is still refused.
  const Case cases[] = {
      {"no section", "", true},
      {"this driver 1", "[disable]\r\n" + driver + "=1\r\n", false},
      {"this driver 0", "[disable]\r\n" + driver + "=0\r\n", true},
      {"another driver", "[disable]\r\nOther Driver=1\r\n", true},
      {"damaged", "[disable\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(file_.c_str(), "[" + Language() + "]\r\n" + Header() + c.disable);
    EXPECT_EQ(EnvIsFileEnabledForDriver(file_.c_str(), ctx_) != 0, c.enabled);
  }
}

TEST_F(PresetConditionsTest, TheStampRuleReadsTheSectionOfTheFilesKind) {
  const std::string watermark = Member(kStgIdFuncSelectWaterMark);
  // Keeps the path up to and including the dot, so "cond.ksd" becomes "cond.ksr".
  const std::u16string ksr = file_.substr(0, file_.size() - 3) + u"ksr";
  const std::u16string txt = file_.substr(0, file_.size() - 3) + u"txt";
  struct Case {
    const char* name;
    uint64_t tint_block;
    // Points to file_ or to one of the two strings above, which outlive the table.
    const std::u16string* file;
    std::string section;
    std::string value;
    bool passes;
  };
  // With the tint block on, a ksd file is judged by its language section and a ksr file by its
  // printer section. A watermark of 1 there fails the file, while the same value in the other
  // section goes unnoticed. A txt file fails even with 0, but passes once the tint block is off,
  // since the rule then does not apply.
  const Case cases[] = {
      {"tint block off", 0, &txt, Language(), "1", true},
      {"ksd, watermark in its language section", 1, &file_, Language(), "1", false},
      {"ksd, no watermark", 1, &file_, Language(), "0", true},
      {"ksd, watermark in the printer section", 1, &file_, Printer(), "1", true},
      {"ksr, watermark in its printer section", 1, &ksr, Printer(), "1", false},
      {"ksr, watermark in the language section", 1, &ksr, Language(), "1", true},
      {"other extension", 1, &txt, Language(), "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setting stays in the context from row to row, so every row sets it, the first one to 0.
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFunc2SelectTintBlockUI, c.tint_block));
    Put(c.file->c_str(), "[" + c.section + "]\r\n" + watermark + "=" + c.value + "\r\n");
    EXPECT_EQ(EnvCheckFileStampRule(c.file->c_str(), ctx_) != 0, c.passes);
  }
}

}  // namespace
}  // namespace settings_file_test
