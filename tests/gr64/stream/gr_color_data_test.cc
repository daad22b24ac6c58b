/*
 * Checks how a printer model and a colour-matching selection become the name of a colour data
 * file. The table test asks the generated tables directly through their lookup functions. The
 * fixture tests write settings into a driver context, run a table row through GrRunSpecialCommand
 * and compare the text it produces. The row's value_kind chooses between two rules, 101 and 102,
 * which can name different files for the same model. Settings stay in the context from case to
 * case, so a case must write what it depends on before it asks for a name.
 */
#include "gr64/stream/gr_color_data.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "gr64/stream/gr_special_commands.h"
#include "platform/files/file.h"
#include "tests/gr64/stream/gr_job_text_fixture.h"

namespace {

using gr_test::HandNode;
using gr_test::Produce;

// The tables as generated: codes unique, characters two of 0-9A-F, cells
// from the six variants, the default row last; and rows as given.
TEST(ColorDataTables, RowsAreConsistentAndAsGiven) {
  std::set<uint16_t> codes;
  for (const GrColorModel& row : kGrColorModels) {
    SCOPED_TRACE(row.code);
    EXPECT_TRUE(codes.insert(row.code).second);
    ASSERT_EQ(std::strlen(row.chars), 2u);
    // std::isxdigit also accepts a to f, so the second test is what holds the characters to upper
    // case; they go into file names such as KV8EC15H.kcm unchanged.
    for (char c : std::string(row.chars)) EXPECT_TRUE(std::isxdigit(c) && !std::islower(c));
    EXPECT_NE(row.group, GrColorGroup::kOther);
  }
  const std::set<std::string> cells = {"C151", "C152", "C153", "C154", "C15H", "C15B"};
  codes.clear();
  size_t defaults = 0;
  for (const GrColorMatching& row : kGrColorMatchings) {
    SCOPED_TRACE(row.code);
    EXPECT_TRUE(codes.insert(row.code).second);
    if (row.code == 0) ++defaults;
    // A row with a file of its own answers that file for different values, as model 181 does below
    // for 2 and 37, so its cells are not held to the six variants.
    if (row.file != nullptr) continue;
    for (const char* cell : row.cells) EXPECT_EQ(cells.count(cell), 1u) << cell;
    // Every model with its own cells names its file by its characters.
    if (row.code != 0) {
      EXPECT_NE(GrFindColorModel(row.code), nullptr);
    }
  }
  // Code 0 is the row that models without one of their own fall back to. The uniqueness check
  // already rules out a second, so this catches a missing one.
  EXPECT_EQ(defaults, 1u);

  struct Model {
    uint32_t code;
    const char* chars;
  };
  // Characters do not identify a model the way codes do: 181 and 100 both give 99.
  for (const Model& m :
       {Model{130, "80"}, Model{141, "84"}, Model{156, "8C"}, Model{160, "8E"}, Model{162, "8D"},
        Model{170, "8B"}, Model{179, "98"}, Model{181, "99"}, Model{100, "99"}}) {
    SCOPED_TRACE(m.code);
    EXPECT_STREQ(GrColorModelChars(m.code), m.chars);
  }
  struct File {
    uint32_t model;
    uint32_t c;
    const char* file;
  };
  // A composed name is KV, the model's two characters, the cell chosen by the value, then .kcm.
  // Model 160 has 8E and value 36 picks C15H, giving KV8EC15H.kcm. The cell depends on the row
  // too: value 37 is C15B for model 160 but C151 for 143.
  const File kFiles[] = {
      {143, 2, "KV85C152.kcm"},
      {143, 32, "KV85C15H.kcm"},
      {143, 37, "KV85C151.kcm"},
      {160, 36, "KV8EC15H.kcm"},
      {160, 37, "KV8EC15B.kcm"},
      {179, 6, "KV98C153.kcm"},
      {172, 99, "KV90C151.kcm"},
      {181, 2, "KV94C050.dat"},
      {181, 37, "KV94C050.dat"},
      // Models without a row of their own, the first group's among them.
      {130, 2, "KV99C152.kcm"},
      {200, 32, "KV99C151.kcm"},
      {200, 6, "KV99C153.kcm"},
  };
  for (const File& f : kFiles) {
    SCOPED_TRACE(std::to_string(f.model) + " " + std::to_string(f.c));
    EXPECT_EQ(GrColorMatchingFile(f.model, f.c), f.file);
  }
}

// Starts each test as a colour machine with media type 1 and the per-object selections switched
// off.
class ColorData : public gr_test::JobTextTest {
 protected:
  void SetUp() override {
    gr_test::JobTextTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be tested
    // for here before ctx_ is used.
    if (HasFatalFailure()) return;
    dir_ = Narrow(EnvGetDriverDirectory(ctx_));
    ASSERT_FALSE(dir_.empty());
    Set(kStgIdMachineTypeColor, 1);
    Set(kStgIdAdjustMode, 0);
    Set(kStgIdTdmMediaType, 1);
  }
  // ASSERT_TRUE leaves this helper but not the test that called it, which runs on after a refused
  // value.
  void Set(uint32_t id, uint64_t value) { ASSERT_TRUE(StgSetValue(ctx_, id, value)) << id; }
  // Cuts each UTF-16 unit down to one char, which keeps the text right for ASCII paths; null gives
  // an empty string.
  static std::string Narrow(const WCHAR* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text);
    return out;
  }
  // The name kind 101 or 102 writes for a node of `sub_key`.
  std::string Name(uint32_t kind, uint16_t sub_key) {
    HandNode node(kDscKindPickOne, 0, nullptr, nullptr);
    node.node.alternative = sub_key;
    // A copy, so that changing value_kind leaves the context's own table as it was.
    StgItemRow row = *StgFindEntry(&ctx_->tables, kStgIdColorMatchingMode);
    row.value_kind = kind;
    return Produce([&](GrTextWriter& out) {
      // The command answers 1 even where it writes no text, so an empty name is a valid result and
      // not a failure.
      EXPECT_EQ(GrRunSpecialCommand(ctx_, &row, 0, &node.node, out), 1);
    });
  }
  std::string dir_;
};

struct Case {
  const char* name;
  uint32_t model;
  uint16_t sub_key = 0;
  uint32_t mode = 1;  // tdmColorMatchingMode
  uint32_t media = 1;
  uint32_t adjust = 0;
  uint32_t text = 0, line = 0, image = 0;  // the per-object selections
  const char* file;                        // after the driver directory; "" none
};

// Writes the defaults along with the values a case names, so nothing set by the case before shows
// through.
void Apply(StgContext* ctx, const Case& c) {
  ctx->model->machine_id = c.model;
  for (auto [id, value] : {std::pair<uint32_t, uint32_t>{kStgIdColorMatchingMode, c.mode},
                           {kStgIdTdmMediaType, c.media},
                           {kStgIdAdjustMode, c.adjust},
                           {kStgIdColorMatchingText, c.text},
                           {kStgIdColorMatchingLine, c.line},
                           {kStgIdColorMatchingImage, c.image}})
    ASSERT_TRUE(StgSetValue(ctx, id, value)) << id;
}

// Kind 101 goes by the model's group, the value and the media. Model 130 with value 1 gives C151
// on media 1 and C153 on media 2. The file table is not what decides here: it has no row for 130
// and would say KV99, while this rule says KV80.
TEST_F(ColorData, ByMode) {
  const Case kCases[] = {
      {.name = "first group, media 2", .model = 130, .media = 2, .file = "KV80C153.kcm"},
      {.name = "first group, media 1", .model = 130, .file = "KV80C151.kcm"},
      {.name = "first group, other value", .model = 131, .mode = 5, .file = "KV81C152.kcm"},
      // Image sub-key, value 5: counts as 2, which is no colour value.
      {.name = "second group, image",
       .model = 137,
       .sub_key = 3,
       .mode = 5,
       .file = "KV82C152.kcm"},
      {.name = "second group, text", .model = 137, .mode = 128, .media = 2, .file = "KV82C153.kcm"},
      {.name = "second group, no file", .model = 139, .mode = 131, .file = ""},
      {.name = "second group, per object line",
       .model = 141,
       .sub_key = 1,
       .mode = 5,
       .adjust = 1,
       .line = 130,
       .file = "KV84C151.kcm"},
      {.name = "third group, colour", .model = 143, .mode = 130, .file = "KV85C151.kcm"},
      // No file is defined: nothing at all, not the directory alone.
      {.name = "third group, undefined value", .model = 160, .mode = 5, .file = ""},
      {.name = "third group, image keeps value 1",
       .model = 179,
       .sub_key = 4,
       .mode = 1,
       .file = "KV98C151.kcm"},
      {.name = "third group, image of value 7", .model = 179, .sub_key = 4, .mode = 7, .file = ""},
      {.name = "other model, colour", .model = 200, .mode = 1, .file = "KV99C151.kcm"},
      {.name = "other model, media 2", .model = 200, .mode = 9, .media = 2, .file = "KV99C154.kcm"},
      {.name = "other model, image", .model = 181, .sub_key = 3, .mode = 1, .file = "KV99C152.kcm"},
      {.name = "other model, per object text 0", .model = 200, .adjust = 1, .file = ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Apply(ctx_, c);
    // An empty expectation stays empty; putting dir_ before it would accept the bare directory.
    EXPECT_EQ(Name(101, c.sub_key), *c.file == 0 ? "" : dir_ + c.file);
  }
}

// Kind 102 first turns 128 to 130 into a table value, then looks up the file. For model 147, 128
// on text becomes 6, whose cell is C153, hence KV86C153.kcm. Model 137 has names of its own under
// kind 101 but gets the default row's KV99 here.
TEST_F(ColorData, ByMatching) {
  const Case kCases[] = {
      {.name = "129 counts as 2", .model = 143, .mode = 129, .file = "KV85C152.kcm"},
      {.name = "128 with the text sub-key: 6", .model = 147, .mode = 128, .file = "KV86C153.kcm"},
      {.name = "130 with a line sub-key: 1",
       .model = 164,
       .sub_key = 2,
       .mode = 130,
       .file = "KV8FC151.kcm"},
      {.name = "image sub-key 3: 2",
       .model = 170,
       .sub_key = 3,
       .mode = 128,
       .file = "KV8BC152.kcm"},
      {.name = "131: nothing", .model = 143, .mode = 131, .file = ""},
      {.name = "128 with sub-key 4: nothing", .model = 143, .sub_key = 4, .mode = 128, .file = ""},
      {.name = "per object text", .model = 160, .adjust = 1, .text = 37, .file = "KV8EC15B.kcm"},
      {.name = "per object image",
       .model = 162,
       .sub_key = 5,
       .adjust = 1,
       .image = 32,
       .file = "KV8DC15H.kcm"},
      {.name = "one file for every value", .model = 181, .mode = 36, .file = "KV94C050.dat"},
      {.name = "other model", .model = 137, .mode = 2, .file = "KV99C152.kcm"},
      {.name = "value 0", .model = 143, .mode = 0, .file = ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Apply(ctx_, c);
    EXPECT_EQ(Name(102, c.sub_key), *c.file == 0 ? "" : dir_ + c.file);
  }
}

TEST_F(ColorData, AMonochromeMachineAndOtherKinds) {
  // On a colour machine kind 102 gives KV85C152.kcm for this selection, so the empty name below
  // comes from the machine type.
  Apply(ctx_, {.name = "", .model = 143, .mode = 129, .file = ""});
  Set(kStgIdMachineTypeColor, 0);
  EXPECT_EQ(Name(101, 0), "");
  EXPECT_EQ(Name(102, 0), "");
  HandNode node(kDscKindPickOne, 0, nullptr, nullptr);
  StgItemRow row = *StgFindEntry(&ctx_->tables, kStgIdColorMatchingMode);
  for (uint64_t kind : {0u, 4u, 100u, 103u}) {
    SCOPED_TRACE(kind);
    row.value_kind = kind;
    GrTextWriter out;
    EXPECT_EQ(GrEmitColorDataFileName(ctx_, &row, 0, &node.node, out), 0);
  }
  GrTextWriter out;
  EXPECT_EQ(GrEmitColorDataFileName(nullptr, &row, 0, &node.node, out), 0);
  EXPECT_EQ(GrEmitColorDataFileName(ctx_, nullptr, 0, &node.node, out), 0);
}

// Values 200-215 name the user's own colour-matching entries: the entry's
// profile path stands alone, without the driver directory; a quote inside
// the quoted value is replaced.
TEST_F(ColorData, AUserEntryGivesItsProfilePathAlone) {
  const std::u16string ini = EnvGetPrivateIniPath(ctx_);
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(ini)));
  const std::u16string language = EnvGetLanguageCode(ctx_);
  const std::u16string paths[] = {u"C:\\icc\\zero.icm", u"C:\\icc\\one.icm",
                                  u"C:\\icc\\\"two\".icm", u"C:\\icc\\three.icm"};
  for (int i = 0; i < 4; ++i) {
    // The section name is ColorMatching, one digit and the language code. Value 201 therefore
    // reads the section with digit 1, and a single digit leaves room for ten entries.
    const std::u16string section =
        u"ColorMatching" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + language;
    ASSERT_TRUE(EnvIniWriteString(section.c_str(), u"tdmColorMatchingMode", u"Mine", ini.c_str()));
    ASSERT_TRUE(
        EnvIniWriteString(section.c_str(), u"wdmColorProfilePath", paths[i].c_str(), ini.c_str()));
  }
  // The number of entries stands in the section named by the language alone; 4 covers the values
  // 200 to 203.
  ASSERT_TRUE(EnvIniWriteString(language.c_str(), u"CmmCount", u"4", ini.c_str()));
  // The node's own text puts the path between quotes, so a quote inside the path would end the PJL
  // value early. Value 202 shows both of them turned into apostrophes.
  HandNode quoted(kDscKindPickOne, 0, "@PJL SET PROFILE = \"", "\" \r\n");
  StgItemRow row = *StgFindEntry(&ctx_->tables, kStgIdColorMatchingMode);
  row.value_kind = 102;
  const auto name = [&]() {
    return Produce([&](GrTextWriter& out) {
      EXPECT_EQ(GrRunSpecialCommand(ctx_, &row, 0, &quoted.node, out), 1);
    });
  };
  struct Entry {
    uint32_t adjust;
    uint32_t id;
    uint32_t value;
    std::string expected;
  };
  const Entry kEntries[] = {
      {0, kStgIdColorMatchingMode, 201, "@PJL SET PROFILE = \"C:\\icc\\one.icm\" \r\n"},
      {0, kStgIdColorMatchingMode, 203, "@PJL SET PROFILE = \"C:\\icc\\three.icm\" \r\n"},
      {1, kStgIdColorMatchingText, 202, "@PJL SET PROFILE = \"C:\\icc\\'two'.icm\" \r\n"},
      {0, kStgIdColorMatchingMode, 200, "@PJL SET PROFILE = \"C:\\icc\\zero.icm\" \r\n"},
  };
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.value);
    ctx_->model->machine_id = 143;
    // Written in each round because the third entry switches the per-object selections on and the
    // fourth needs them off again to be read from the general mode.
    Set(kStgIdAdjustMode, e.adjust);
    Set(e.id, e.value);
    EXPECT_EQ(name(), e.expected);
  }
}

}  // namespace
