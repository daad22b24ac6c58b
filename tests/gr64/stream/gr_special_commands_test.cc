/*
 * Checks the PJL text written for settings whose value the driver works out itself: the date,
 * names, file paths, margins, chapters and fonts. Many tests go the long way round: Use installs a
 * device description with a JobStart group, the test then sets values on ctx_ or the printer, and
 * Text expands the group for comparison. Others hand a producer a HandNode and collect its output
 * through Produce, which reaches code that no setting leads to. A recurring concern is that
 * outside text, such as a printer or font name, must not end its quoted value or begin a PJL line.
 */
#include "gr64/stream/gr_special_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/font_tables.h"
#include "common/env/ini_paths.h"
#include "common/stg/chapter_list.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "gr64/stream/gr_option_resources.h"
#include "platform/files/file.h"
#include "platform/gdi/services.h"
#include "platform/system/resource_file.h"
#include "tests/gr64/stream/gr_job_text_fixture.h"
#include "tests/support/demo_printer.h"
#include "tests/support/desc_variant.h"
#include "tests/support/hand_context.h"

namespace {

using gr_test::HandNode;
using gr_test::Produce;
using gr_test::TextEdits;
using gr_test::WithGroups;

// Nodes for the settings whose job text the driver makes itself, each with
// an option command around the value.
constexpr char kSpecialNodes[] =
    "*OpenUI *TVX_PrintMethodTime: Numeric\n*NumericValue: 0 \"0 0 0 1\"\n"
    "*OptionCommand: {\"@PJL SET TIME = \" \" <0D0A>\"}\n*CloseUI: *TVX_PrintMethodTime\n"
    "*OpenUI *TVX_DeviceName: String\n*StringValue: 31 MultiByte\n"
    "*OptionCommand: {\"@PJL SET PRINTERNAME = \" \" <0D0A>\"}\n*CloseUI: *TVX_DeviceName\n"
    "*OpenUI *TVX_IniFileName: String\n*StringValue: 15 MultiByte\n"
    "*OptionCommand: {\"@PJL SET INIFILE = %\"\" \"%\" <0D0A>\"}\n*CloseUI: *TVX_IniFileName\n"
    "*OpenUI *TVX_LogFileName: String\n*StringValue: 31 MultiByte\n"
    "*OptionCommand: {\"@PJL SET LOGFILE = %\"\" \"%\" <0D0A>\"}\n*CloseUI: *TVX_LogFileName\n"
    "*OpenUI *TVX_DriverFileName: String\n*StringValue: 31 MultiByte\n"
    "*OptionCommand: {\"@PJL SET DRIVERFILE = %\"\" \"%\" <0D0A>\"}\n"
    "*CloseUI: *TVX_DriverFileName\n"
    "*OpenUI *TVX_DitherFileName: String\n*StringValue: 16 MultiByte\n"
    "*OptionCommand: {\"@PJL SET DRIVERDIR = %\"\" \"%\" <0D0A>\"}\n"
    "*CloseUI: *TVX_DitherFileName\n";

// The shift margins with a ratio of 1/1 and an option command each.
const TextEdits kShiftEdits = {
    {"*OpenUI *TVX_IDC_INIT_CONTROL23: Numeric\n*NumericValue: 153 \"0 0 -2400 2400 1\"\n",
     "*OpenUI *TVX_IDC_INIT_CONTROL23: Numeric\n*NumericValue: 153 \"0 0 -2400 2400 1 1 1\"\n"
     "*OptionCommand: {\"@PJL SET SHIFTX = \" \" <0D0A>\"}\n"},
    {"*OpenUI *TVX_IDC_INIT_CONTROL27: Numeric\n*NumericValue: 153 \"0 0 -2400 2400 1\"\n",
     "*OpenUI *TVX_IDC_INIT_CONTROL27: Numeric\n*NumericValue: 153 \"0 0 -2400 2400 1 1 1\"\n"
     "*OptionCommand: {\"@PJL SET SHIFTY = \" \" <0D0A>\"}\n"},
};

// The nodes go ahead of the group so that the names in the body's "Type:" entries have something
// to refer to. Only the first body line is indented here, so a caller with several entries puts
// the two spaces in front of the later ones itself.
std::string JobStartOf(const std::string& body) {
  return std::string(kSpecialNodes) + "*CommandGroup: JobStart {\n  " + body + "\n}\n";
}

// Casts each UTF-16 unit to a char, so the result is right for ASCII text only. A null pointer
// gives an empty string rather than a crash.
std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text);
  return out;
}

// Fixture for both routes: it works on the ctx_ and printer_ of the base class and adds shortcuts
// for setting values and expanding the job start.
class SpecialCommands : public gr_test::JobTextTest {
 protected:
  // The fixed clock and the option resource table are reset through free functions, so they do not
  // live in the fixture. Left alone, they would carry over into whichever test runs next.
  void TearDown() override {
    platform::gdi::test::ClearLocalTime();
    gr_testing::ResetOptionResourceTable();
    gr_test::JobTextTest::TearDown();
  }
  // A failed ASSERT leaves only this helper, not the test that called it. The id is added to the
  // message because the calling line is not in it.
  void Set(uint32_t id, uint64_t value) { ASSERT_TRUE(StgSetValue(ctx_, id, value)) << id; }
  // Goes to the printer's own data, not to a setting of the context, so printer_ must be open by
  // then.
  void SetLogFileName(const std::u16string& name) {
    // The size is in bytes and counts the terminator: 14 characters give 15 * 2 = 30.
    const auto bytes = static_cast<DWORD>((name.size() + 1) * sizeof(char16_t));
    ASSERT_EQ(SetPrinterDataW(printer_, u"LogFileName", REG_SZ,
                              reinterpret_cast<const BYTE*>(name.c_str()), bytes),
              ERROR_SUCCESS);
  }
  // Checks the fill result with EXPECT, so the text is still returned and a failing test shows
  // what was written as well.
  std::string Text() {
    const gr_test::Expansion e = JobStart();
    EXPECT_EQ(e.fill_result, 0);
    return e.text;
  }
};

// The single-digit month, day, hour, minute and second show the zero padding: month 3 has to come
// out as 03.
TEST_F(SpecialCommands, DateAndTimeComeFromTheEnginesClock) {
  platform::gdi::test::FixLocalTime({.wYear = 2026,
                                     .wMonth = 3,
                                     .wDayOfWeek = 3,
                                     .wDay = 4,
                                     .wHour = 5,
                                     .wMinute = 6,
                                     .wSecond = 7,
                                     .wMilliseconds = 0});
  // One entry in the group gives two lines. The node's option command holds the words of the TIME
  // line only; the DATE line in front of it comes from the producer.
  ASSERT_NE(Use(WithGroups(JobStartOf("Type: GroupType TVX_PrintMethodTime"))), nullptr);
  EXPECT_EQ(Text(), "@PJL SET DATE = \"2026/03/04\" \r\n@PJL SET TIME = \"05:06:07\" \r\n");

  // The date line alone measures the quoted date and 19 bytes.
  constexpr uint16_t kTimeKey = 65;  // TVX_PrintMethodTime
  // Looks up the node by its key so that the producer can be called without going through the
  // group.
  const DscNode* node = GrFindNodeByKey(kTimeKey, 0, ctx_);
  ASSERT_NE(node, nullptr);
  // No buffer is given to this writer; the test only reads how far its position moves.
  GrTextWriter measure;
  // The flag true asks for the extra line that goes ahead of the value, here the date, and leaves
  // the time out.
  EXPECT_EQ(GrEmitDateTime(ctx_, true, node, measure), 1);
  EXPECT_EQ(measure.position(), 31u);
  // "@PJL SET DATE = " is 16 bytes and the closing space, CR and LF are 3, which makes the 19. The
  // quoted date is 12, so the sum is 31.
  EXPECT_EQ(measure.position(), std::strlen("\"2026/03/04\"") + 19);
}

constexpr uint16_t kDeviceNameKey = 88;  // TVX_DeviceName

// Like the date, this one entry gives two lines: the driver's name first, then the printer's name,
// which is the second argument of Use.
TEST_F(SpecialCommands, DriverAndPrinterNames) {
  ASSERT_NE(Use(WithGroups(JobStartOf("Type: GroupType TVX_DeviceName")), u"Front Desk"), nullptr);
  EXPECT_EQ(Text(),
            "@PJL SET TAVODRIVERNAME = \"TAVO Demo\" \r\n"
            "@PJL SET PRINTERNAME = \"Front Desk\" \r\n");
  // Without a printer both names are empty: no line, no value, handled.
  stg_testing::HandContext bare;
  // The node comes from ctx_, which has a description, while the calls below use the bare context.
  // Only the names are missing, not the node.
  const DscNode* node = GrFindNodeByKey(kDeviceNameKey, 0, ctx_);
  ASSERT_NE(node, nullptr);
  GrTextWriter out;
  // The flag true asks for the driver name line and false for the printer name value. Both still
  // return 1, because an empty name is a handled case and not a request to format the value in
  // some other way.
  EXPECT_EQ(GrEmitDriverName(bare.ctx(), true, node, out), 1);
  EXPECT_EQ(GrEmitDriverName(bare.ctx(), false, node, out), 1);
  EXPECT_EQ(out.position(), 0u);
}

// A printer name cannot start a PJL line of its own: a quote inside the
// quoted name is replaced and line breaks are dropped. The spooler takes no
// control characters in a name; a connection's name, built from printer
// data, may hold them, so the context's name is written directly.
TEST_F(SpecialCommands, APrinterNameCannotStartALine) {
  // The quotes inside the name become apostrophes, so the quotes around the value stay the only
  // ones on the line.
  ASSERT_NE(Use(WithGroups(JobStartOf("Type: GroupType TVX_DeviceName")), u"Front \"Desk\""),
            nullptr);
  EXPECT_EQ(Text(),
            "@PJL SET TAVODRIVERNAME = \"TAVO Demo\" \r\n"
            "@PJL SET PRINTERNAME = \"Front 'Desk'\" \r\n");
  const std::u16string hostile = u"Desk\" \r\n@PJL SET COPIES = 99";
  // Strictly less, because the copy below also writes the terminator: a name as long as the array
  // would run one unit past its end.
  ASSERT_LT(hostile.size(), std::size(ctx_->ws->printer_name));
  std::memcpy(ctx_->ws->printer_name, hostile.c_str(), (hostile.size() + 1) * sizeof(char16_t));
  // The second expansion picks up the changed name without another Use. The quote becomes an
  // apostrophe, the space stays and CR and LF vanish, so the would-be command ends up as plain
  // text inside the quotes.
  EXPECT_EQ(Text(),
            "@PJL SET TAVODRIVERNAME = \"TAVO Demo\" \r\n"
            "@PJL SET PRINTERNAME = \"Desk' @PJL SET COPIES = 99\" \r\n");
}

TEST_F(SpecialCommands, PathsOfTheDriverAndThePrinter) {
  ASSERT_NE(Use(WithGroups(JobStartOf("Type: GroupType TVX_IniFileName\n"
                                      "  Type: GroupType TVX_DitherFileName"))),
            nullptr);
  // The expected paths are read from the same context that the producers use, so the test holds
  // wherever the test directories lie.
  const std::string ini = Narrow(EnvGetPrivateIniPath(ctx_));
  const std::string dir = Narrow(EnvGetDriverDirectory(ctx_));
  ASSERT_FALSE(ini.empty());
  // The directory keeps its trailing backslash in the job text, where it stands directly before
  // the closing quote.
  ASSERT_EQ(dir.back(), '\\');
  // The quotes around these paths come from the nodes' option commands, where a quote is spelled
  // %". The commands for the time and the printer name have none, and there the producer adds
  // them.
  EXPECT_EQ(Text(),
            "@PJL SET INIFILE = \"" + ini + "\" \r\n@PJL SET DRIVERDIR = \"" + dir + "\" \r\n");
}

// Printer data "LogFileName" gives the log file and, with "DLL" for its last
// three characters, the driver file; a value above 260 bytes is refused.
TEST_F(SpecialCommands, LogAndDriverFileNames) {
  // The last entry writes the PAGEPROTECT line. It shows that the group goes on after entries that
  // gave no text.
  const std::string group = JobStartOf(
      "Type: GroupType TVX_LogFileName\n  Type: GroupType TVX_DriverFileName\n"
      "  Type: StringType 3");
  struct Case {
    const char* name;
    std::u16string value;
    std::string expected;
  };
  // (129 + 1) * 2 = 260, the largest size accepted; one more character makes 262.
  const std::u16string fits(129, u'a');  // 260 bytes with the terminator
  // The driver file is the log file with its last three characters replaced: "Job.log" becomes
  // "Job.DLL", and 129 letters become 126 and "DLL". A value of just three characters has nothing
  // in front of them and is kept as it is. The 31 in the nodes' StringValue does not shorten the
  // text, as the 129-letter case shows. A refused value drops both lines, not only the driver
  // file's.
  const Case kCases[] = {
      {"a name", u"C:\\Logs\\Job.log",
       "@PJL SET LOGFILE = \"C:\\Logs\\Job.log\" \r\n@PJL SET DRIVERFILE = \"C:\\Logs\\Job.DLL\" "
       "\r\n"},
      {"three characters", u"abc",
       "@PJL SET LOGFILE = \"abc\" \r\n@PJL SET DRIVERFILE = \"abc\" \r\n"},
      {"line breaks and quotes", u"x\"\r\n@PJL.log",
       "@PJL SET LOGFILE = \"x'@PJL.log\" \r\n@PJL SET DRIVERFILE = \"x'@PJL.DLL\" \r\n"},
      {"260 bytes", fits,
       "@PJL SET LOGFILE = \"" + std::string(129, 'a') + "\" \r\n@PJL SET DRIVERFILE = \"" +
           std::string(126, 'a') + "DLL\" \r\n"},
      {"262 bytes", fits + u"a", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The description is installed anew for every case, and the printer data is written after that
    // and before the expansion that reads it.
    ASSERT_NE(Use(WithGroups(group)), nullptr);
    SetLogFileName(c.value);
    EXPECT_EQ(Text(), c.expected + "@PJL SET PAGEPROTECT=AUTO\r\n");
  }
  // Without the value both give nothing.
  ASSERT_NE(Use(WithGroups(group)), nullptr);
  EXPECT_EQ(Text(), "@PJL SET PAGEPROTECT=AUTO\r\n");
}

// Margins are kept in 1200-dpi dots and written in dots of the destination
// resolution (here 600 dpi: half); the settings are signed, so a negative
// margin stays negative. The shift direction negates X (2), Y (3) or both
// (4).
TEST_F(SpecialCommands, ScaledMarginsAndShiftDirections) {
  // The entries are in the order of the expected lines. The edits are needed for the two shift
  // nodes, which have no ratio and no option command in the demo description.
  ASSERT_NE(Use(WithGroups(JobStartOf("Type: GroupType TVX_IDC_INIT_CONTROL31\n"
                                      "  Type: GroupType TVX_IDC_INIT_CONTROL35\n"
                                      "  Type: GroupType TVX_IDC_INIT_CONTROL23\n"
                                      "  Type: GroupType TVX_IDC_INIT_CONTROL27"),
                           kShiftEdits)),
            nullptr);
  Set(kStgIdDstResolutionW, 600);
  Set(kStgIdMarginOdd, 2400);
  // Settings are stored as unsigned 64-bit values, so -2400 goes in as a very large number. The
  // expected -1200 comes out only if the producer reads it back as signed before it scales.
  Set(kStgIdMarginEven, static_cast<uint64_t>(-2400));
  // 240 * 600 / 1200 = 120 and 120 * 600 / 1200 = 60. X and Y differ so that a mix-up of the two
  // would show.
  Set(kStgIdShiftMarginX, 240);
  Set(kStgIdShiftMarginY, 120);
  struct Case {
    uint64_t direction;
    const char* x;
    const char* y;
  };
  // Directions 0 and 1 leave both signs alone. Direction 4 gives the effect of 2 and 3 together.
  const Case kCases[] = {
      {0, "120", "60"}, {1, "120", "60"}, {2, "-120", "60"}, {3, "120", "-60"}, {4, "-120", "-60"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.direction);
    Set(kStgIdShiftDir, c.direction);
    // MARGINODD and MARGINEVEN are the same in every case: the direction acts on the shift margins
    // and not on these.
    EXPECT_EQ(Text(),
              std::string("@PJL SET MARGINODD = 1200 \r\n@PJL SET MARGINEVEN = -1200 \r\n") +
                  "@PJL SET SHIFTX = " + c.x + " \r\n@PJL SET SHIFTY = " + c.y + " \r\n");
  }
}

// The demo's shift margins have no ratio: no text, and the group goes on.
TEST_F(SpecialCommands, AMarginWithoutARatioGivesNoText) {
  // No edits are passed here, so the node keeps the demo's form without a ratio.
  ASSERT_NE(Use(WithGroups(JobStartOf("Type: GroupType TVX_IDC_INIT_CONTROL23\n"
                                      "  Type: StringType 3"))),
            nullptr);
  // A value other than zero, so the missing text can only be due to the ratio and not to an empty
  // margin.
  Set(kStgIdShiftMarginX, 240);
  EXPECT_EQ(Text(), "@PJL SET PAGEPROTECT=AUTO\r\n");
}

// --- Producers no setting of the item table reaches ------------------------

// The dispatcher reaches every producer by the entry's kind; a kind nothing
// produces is left to the node's formatter.
TEST_F(SpecialCommands, TheDispatcherGoesByTheEntrysKind) {
  // The last two arguments are the texts in front of and behind the value, kept short so the
  // result is easy to read.
  HandNode node(kDscKindString, kStgIdUserCode, "<", ">");
  const StgItemRow* user_code = StgFindEntry(&ctx_->tables, kStgIdUserCode);
  ASSERT_NE(user_code, nullptr);
  // A copy, so that its kind can be changed without touching the context's own item table.
  StgItemRow row = *user_code;
  // Text values travel as a pointer inside an integer, the same way a stored string setting is
  // handed over.
  const auto value = reinterpret_cast<uintptr_t>("(03)-5");
  // Any result other than 0 tells the caller that the value was dealt with here.
  for (const uint64_t kind : {8u, 11u, 13u}) {
    SCOPED_TRACE(kind);
    row.value_kind = kind;
    GrTextWriter out;
    EXPECT_NE(GrRunSpecialCommand(ctx_, &row, value, &node.node, out), 0);
  }
  // Kind 8 leads to the filtered text: "(03)-5" loses its parentheses and its dash and becomes 035
  // between the node's two texts.
  row.value_kind = 8;
  EXPECT_EQ(
      Produce([&](GrTextWriter& out) { GrRunSpecialCommand(ctx_, &row, value, &node.node, out); }),
      "<035>");
  // With 0 the caller still has to format the value, so the writer must be untouched or the text
  // would be doubled.
  for (const uint64_t kind : {4u, 14u, 100u}) {
    SCOPED_TRACE(kind);
    row.value_kind = kind;
    GrTextWriter out;
    EXPECT_EQ(GrRunSpecialCommand(ctx_, &row, value, &node.node, out), 0);
    EXPECT_EQ(out.position(), 0u);
  }
  GrTextWriter out;
  // A missing context or row also counts as not handled; the call must not read through either
  // pointer.
  EXPECT_EQ(GrRunSpecialCommand(nullptr, &row, value, &node.node, out), 0);
  EXPECT_EQ(GrRunSpecialCommand(ctx_, nullptr, value, &node.node, out), 0);
}

// The user code holds 9 bytes: no more source characters are read.
TEST_F(SpecialCommands, FilteredTextDropsDashesAndParentheses) {
  // The node carries the user code's id, and that setting's size limits how much of the text is
  // read.
  HandNode node(kDscKindString, kStgIdUserCode, "@PJL SET FAX = ", " \r\n");
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  };
  // The limit counts characters before the filter. Of "(03)-55-512345" the first nine are
  // "(03)-55-5", which leaves 03555; counting afterwards would give 035551234. When nothing is
  // left, the node's own texts are dropped too, so no command with an empty value goes out.
  const Case kCases[] = {
      {"digits", "12345", "@PJL SET FAX = 12345 \r\n"},
      {"cut at the setting's size", "(03)-55-512345", "@PJL SET FAX = 03555 \r\n"},
      {"line breaks", "1\r\n@PJL", "@PJL SET FAX = 1@PJL \r\n"},
      {"nothing left", "()--", ""},
      {"empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Produce([&](GrTextWriter& out) {
                EXPECT_EQ(
                    GrEmitFilteredText(ctx_, reinterpret_cast<uintptr_t>(c.text), &node.node, out),
                    1);
              }),
              c.expected);
  }
  GrTextWriter out;
  // A value of 0 is a null text pointer and is treated like an empty text.
  EXPECT_EQ(GrEmitFilteredText(ctx_, 0, &node.node, out), 1);
  EXPECT_EQ(out.position(), 0u);
}

// Options 731, 733 and 735 take the resource strings 15000-15002, loaded
// anew at each expansion; other options keep their own text.
TEST_F(SpecialCommands, OptionResourceRowsLoadTheirStrings) {
  platform::res::ResourceWriter writer;
  // Two of the three strings are supplied and 15002 is left out on purpose, for the case of option
  // 735. The second string carries a line break to test the filter.
  ASSERT_TRUE(writer.AddString(15000, 0, u"STAPLE"));
  ASSERT_TRUE(writer.AddString(15001, 0, u"PUNCH\r\n@PJL SET COPIES = 99"));
  const auto bytes = writer.Build();
  ASSERT_TRUE(bytes);
  WCHAR dir[kEnvPathChars];
  EnvGetDriverDirectoryByPrinter(printer_, dir);
  // The strings are looked for in a library in the printer's driver directory, so the built file
  // has to be placed there before the expansions below.
  const auto target = platform::MapPath(std::u16string(dir) + u"TAVORUS.DLL");
  ASSERT_TRUE(target);
  ASSERT_TRUE(platform::WriteFileAtomic(*target, std::string(bytes->begin(), bytes->end())));
  ASSERT_NE(Fresh(), nullptr);

  HandNode node(kDscKindPickOne, 0, "@PJL SET FINISH = ", " \r\n");
  // The three special options get a text of their own as well. If "own731" turned up in the
  // output, the resource string would not have been used.
  node.Options(
      {{731, "own731"}, {733, "own733"}, {735, "own735"}, {900, "OWN900"}, {901, nullptr}});
  struct Case {
    uint64_t value;
    const char* expected;
  };
  // Only the low 16 bits of the value pick the option: 0x10000 + 733 still finds 733. A missing
  // resource string and a missing option differ: 735 writes the command around an empty value, 902
  // writes nothing.
  const Case kCases[] = {
      {731, "@PJL SET FINISH = STAPLE \r\n"},
      {0x10000 + 733, "@PJL SET FINISH = PUNCH@PJL SET COPIES = 99 \r\n"},
      {735, "@PJL SET FINISH =  \r\n"},  // no string 15002: empty, still written
      {900, "@PJL SET FINISH = OWN900 \r\n"},
      {901, ""},  // an option without text
      {902, ""},  // no such option
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Produce([&](GrTextWriter& out) {
                EXPECT_EQ(GrEmitOptionResourceText(ctx_, c.value, &node.node, out), 1);
              }),
              c.expected);
  }
  // Read after the expansions, which fill the table. It keeps the string as loaded, line break
  // included; the break is dropped only on the way into the job text. Option 900 has no row and
  // gives an empty string.
  EXPECT_EQ(GrOptionResourceText(731), u"STAPLE");
  EXPECT_EQ(GrOptionResourceText(733), u"PUNCH\r\n@PJL SET COPIES = 99");
  EXPECT_EQ(GrOptionResourceText(735), u"");
  EXPECT_EQ(GrOptionResourceText(900), u"");
}

// Checks how chapter entries turn into tray lines followed by page lines, and what happens to them
// when the limits or the tray node change.
TEST_F(SpecialCommands, ChapterLines) {
  HandNode node(kDscKindBoolean, 0, "@PJL SET CHAPTER=", "\r\n");
  node.Texts("ON", "OFF");
  // The test's own short form of a chapter entry; fill copies it into the context field by field.
  struct Entry {
    int16_t page;
    int16_t tray;
    uint8_t kind;
    uint8_t print;
    const char16_t* range;
  };
  // A copy page and a range on tray value 2 (the third tray; one tray line,
  // the range's later print flag 1 decides its duplex), a single-page range
  // on the bypass tray (4), a break, and a copy page on a third tray past
  // the limit of two.
  const Entry kEntries[] = {{1, 2, 0, 2, u""},
                            {3, 2, 3, 1, u"3-7"},
                            {9, 4, 3, 0, u"9"},
                            {12, 1, 1, 0, u""},
                            {15, 5, 0, 0, u""}};
  // Kept as a lambda because it is run a second time, after the description has been replaced
  // further down.
  const auto fill = [&] {
    Set(kStgIdChapterMax, 10);
    Set(kStgIdChapterTrayMax, 2);
    Set(kStgIdFuncSelectDuplex, 1);
    Set(kStgIdChapterNum, std::size(kEntries));
    for (size_t i = 0; i < std::size(kEntries); ++i) {
      StgChapterEntry* e = StgGetChapterEntry(ctx_, static_cast<int32_t>(i));
      ASSERT_NE(e, nullptr);
      e->page = kEntries[i].page;
      e->tray = kEntries[i].tray;
      e->kind = kEntries[i].kind;
      e->print = kEntries[i].print;
      std::u16string range(kEntries[i].range);
      // The terminator is copied too, so that a shorter range does not run on into older text.
      std::memcpy(e->range, range.c_str(), (range.size() + 1) * sizeof(char16_t));
    }
  };
  const auto lines = [&](uint64_t value) {
    return Produce([&](GrTextWriter& out) {
      EXPECT_EQ(GrEmitChapterCommands(ctx_, value, &node.node, out), 1);
    });
  };
  // Trays are numbered by first use, not by value: 2 becomes 1, 4 becomes 2 and 5 becomes 3. The
  // break names tray 1 but uses no number, or the last entry would refer to tray 4. These lines do
  // not depend on the tray node, so both descriptions share them.
  const std::string pages =
      "@PJL SET CHAPTERPAGENUMBER1 = 1 \r\n"
      "@PJL SET CHAPTERPAGE1 = COPY \r\n"
      "@PJL SET CHAPTERPAGETRAY1 = CHAPTERPRINTTRAY1 \r\n"
      "@PJL SET CHAPTERPAGESTART2 = 3 \r\n"
      "@PJL SET CHAPTERPAGEEND2 = 7 \r\n"
      "@PJL SET CHAPTERPAGETRAY2 = CHAPTERPRINTTRAY1 \r\n"
      "@PJL SET CHAPTERPAGESTART3 = 9 \r\n"
      "@PJL SET CHAPTERPAGEEND3 = 9 \r\n"
      "@PJL SET CHAPTERPAGETRAY3 = CHAPTERPRINTTRAY2 \r\n"
      "@PJL SET CHAPTERPAGENUMBER4 = 12 \r\n"
      "@PJL SET CHAPTERPAGE4 = BREAK \r\n"
      "@PJL SET CHAPTERPAGENUMBER5 = 15 \r\n"
      "@PJL SET CHAPTERPAGE5 = BLANK \r\n"
      "@PJL SET CHAPTERPAGETRAY5 = CHAPTERPRINTTRAY3 \r\n";
  // The demo's chapter tray node gives each tray line its tray's word.
  fill();
  // The limit of two stops the tray lines after the second tray, although page 15 still refers to
  // a third. Tray 2 has print flag 0 and so gets OFF.
  EXPECT_EQ(lines(1),
            "@PJL SET CHAPTER=ON\r\n"
            "@PJL SET CHAPTERPRINTTRAY1 = TRAY3 \r\n"
            "@PJL SET CHAPTERPRINTDUPLEX1 = ON \r\n"
            "@PJL SET CHAPTERPRINTTRAY2 = BYPASS \r\n"
            "@PJL SET CHAPTERPRINTDUPLEX2 = OFF \r\n" +
                pages);
  // Switched off, the node's own word is all that is written, even with five entries stored.
  EXPECT_EQ(lines(0), "@PJL SET CHAPTER=OFF\r\n");
  Set(kStgIdFuncSelectDuplex, 0);
  // The entries are unchanged, flag 1 included: with the duplex function off, no entry can turn it
  // on for its tray.
  EXPECT_NE(lines(1).find("CHAPTERPRINTDUPLEX1 = OFF"), std::string::npos);
  // A tray limit of 0 leaves only the node's text.
  Set(kStgIdChapterTrayMax, 0);
  EXPECT_EQ(lines(1), "@PJL SET CHAPTER=ON\r\n");

  // Without a node for the trays their CHAPTERPRINTTRAY lines are left out.
  ASSERT_NE(Use(stg_testing::DropBlock(stg_testing::DemoDescriptionText(),
                                       "TVX_IDC_CHAPTER_CHOICE_TRAY")),
            nullptr);
  fill();
  // The duplex lines and the page lines keep their numbers; only the two lines that need a word
  // from the missing node are gone.
  EXPECT_EQ(lines(1),
            "@PJL SET CHAPTER=ON\r\n"
            "@PJL SET CHAPTERPRINTDUPLEX1 = ON \r\n"
            "@PJL SET CHAPTERPRINTDUPLEX2 = OFF \r\n" +
                pages);
}

// Checks the small lookups the producers build on: option texts, node kinds, indexed names and
// list membership.
TEST_F(SpecialCommands, OptionTextsOfStoredValues) {
  struct Case {
    const char* name;
    uint32_t id;
    uint64_t stored;
    const char* expected;  // null: none
    uint8_t kind;
  };
  // A text is found for list and boolean nodes only. A numeric node has none even for a valid
  // number, and a setting without a node has kind 0.
  const Case kCases[] = {
      {"tray list (0x201)", kStgIdDefaultSource, 7, "AUTO", 1},
      {"another tray", kStgIdDefaultSource, 1, "TRAY1", 1},
      {"a value no option has", kStgIdDefaultSource, 99, nullptr, 1},
      {"boolean, on", kStgIdCollate, 1, "ON", 4},
      {"boolean, off", kStgIdCollate, 0, "OFF", 4},
      {"numeric", kStgIdCopies, 1, nullptr, 8},
      {"no node", kStgIdBackCoverType, 1, nullptr, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const char* text = GrGetOptionText(ctx_, c.id, c.stored);
    EXPECT_EQ(text != nullptr ? std::string(text) : "<none>",
              c.expected != nullptr ? c.expected : "<none>");
    EXPECT_EQ(GrGetNodeKindByte(c.id, ctx_), c.kind);
  }
  EXPECT_EQ(GrFormatIndexedName("CHAPTERPRINTTRAY", 2), "CHAPTERPRINTTRAY2");
  // 2 and 4 are the shift directions that negate X in the margin test above; 3 negates Y alone and
  // so is not in the list.
  const uint64_t values[] = {2, 4};
  Set(kStgIdShiftDir, 4);
  EXPECT_EQ(GrIsSettingInList(ctx_, kStgIdShiftDir, 2, values), 1);
  Set(kStgIdShiftDir, 3);
  EXPECT_EQ(GrIsSettingInList(ctx_, kStgIdShiftDir, 2, values), 0);
  // Without a value the name is not written either, which avoids a command that sets nothing.
  EXPECT_EQ(Produce([](GrTextWriter& out) { GrAppendPjlSet("X", nullptr, out); }), "");
}

// --- Device fonts and substitutions ------------------------------------------

// A table of `rows` in the context's own memory (the context frees it).
void SetDeviceFonts(StgContext* ctx, const std::vector<std::pair<uint16_t, std::u16string>>& rows) {
  // Frees the previous table while the settings still point to it. Overwriting the pointer first
  // would leak it, since this helper runs once per case on one context.
  EnvFreeFontBuffers(ctx);
  // A row is 68 bytes: the id at 0 and 32 UTF-16 units of name from 4 on (4 + 64 = 68). At least
  // one row is allocated, so an empty list still has a valid pointer. The zero fill ends the
  // shorter names, while a name of 32 units has no terminator in its row.
  auto* table = static_cast<BYTE*>(StgAllocZero(68 * std::max<size_t>(rows.size(), 1)));
  ASSERT_NE(table, nullptr);
  for (size_t i = 0; i < rows.size(); ++i) {
    std::memcpy(table + 68 * i, &rows[i].first, 2);
    std::memcpy(table + 68 * i + 4, rows[i].second.c_str(),
                std::min<size_t>(rows[i].second.size(), 32) * 2);
  }
  ASSERT_TRUE(StgSetValue(ctx, kStgIdDeviceFont, reinterpret_cast<uintptr_t>(table)));
  ASSERT_TRUE(StgSetValue(ctx, kStgIdDeviceFontNum, rows.size()));
}

TEST_F(SpecialCommands, DeviceFontLine) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, std::u16string>> rows;
    const char* expected;
  };
  // Id 0xFFFF marks a row as empty whether or not it has a name. Empty rows still give the line
  // with an empty value, but a count of 0 gives no line at all. The slash stands between written
  // names only, so a skipped first row leaves none behind.
  const Case kCases[] = {
      {"two rows",
       {{12, u"Alpha"}, {34, u"Beta"}},
       "@PJL SET DEVFONTID = \"12+Alpha/34+Beta\" \r\n"},
      {"empty rows only", {{0xFFFF, u"Alpha"}, {0xFFFF, u""}}, "@PJL SET DEVFONTID = \"\" \r\n"},
      {"empty rows skipped",
       {{0xFFFF, u"Alpha"}, {7, u"Gamma"}},
       "@PJL SET DEVFONTID = \"7+Gamma\" \r\n"},
      // A name cannot end the quoted value or start a line.
      {"a hostile name",
       {{5, u"A\"\r\n@PJL SET X"}},
       "@PJL SET DEVFONTID = \"5+A'@PJL SET X\" \r\n"},
      // 32 characters fill the name with no terminator inside the row.
      {"a full name",
       {{1, u"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"}},
       "@PJL SET DEVFONTID = \"1+nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\" \r\n"},
      {"no rows", {}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetDeviceFonts(ctx_, c.rows);
    // The result is 0 here also when the line was written, unlike the producers above that return
    // 1. No node is passed: the whole line is the producer's own.
    EXPECT_EQ(Produce([&](GrTextWriter& out) { EXPECT_EQ(GrEmitDeviceFontIds(ctx_, out), 0); }),
              c.expected);
  }
}

// The font-table node of the demo, under a member whose setting the item
// table has (setting 106), with an option command and PJL words.
const TextEdits kFontTableEdits = {
    {"*OpenUI *TVX_IDC_TTF_CHOICE_TTF: FontTbl\n*DefaultTVX_IDC_TTF_CHOICE_TTF",
     "*OpenUI *TVX_IDC_TTF_CHOICE_DEVICEFONT: FontTbl\n*DefaultTVX_IDC_TTF_CHOICE_DEVICEFONT"},
    {"*TVX_IDC_TTF_CHOICE_TTF TDMHFFUNCSELECT6_OFF: \"Download as TrueType\"\n"
     "*TVX_IDC_TTF_CHOICE_TTF TDMHFFUNCSELECT6_ON: \"Substitute device fonts\"\n"
     "*TTFS TVX_IDC_TTF_CHOICE_TTF",
     "*TVX_IDC_TTF_CHOICE_DEVICEFONT TDMHFFUNCSELECT6_OFF: \"DOWNLOAD\"\n"
     "*TVX_IDC_TTF_CHOICE_DEVICEFONT TDMHFFUNCSELECT6_ON: \"SUBSTITUTE\"\n"
     "*TTFS TVX_IDC_TTF_CHOICE_DEVICEFONT"},
    {"*CloseUI: *TVX_IDC_TTF_CHOICE_TTF\n",
     "*OptionCommand: {\"@PJL SET FONTMODE=\" \"<0D0A>\"}\n"
     "*CloseUI: *TVX_IDC_TTF_CHOICE_DEVICEFONT\n"},
};

// Rows are 128 bytes, with the font at 0 and its substitute at 64. The names are copied without a
// terminator and rely on the zero fill, and nothing here shortens them, so a caller keeps each
// within 32 units.
void SetSubstitutions(StgContext* ctx,
                      const std::vector<std::pair<std::u16string, std::u16string>>& rows) {
  EnvFreeFontBuffers(ctx);
  auto* table = static_cast<BYTE*>(StgAllocZero(128 * std::max<size_t>(rows.size(), 1)));
  ASSERT_NE(table, nullptr);
  for (size_t i = 0; i < rows.size(); ++i) {
    std::memcpy(table + 128 * i, rows[i].first.c_str(), rows[i].first.size() * 2);
    std::memcpy(table + 128 * i + 64, rows[i].second.c_str(), rows[i].second.size() * 2);
  }
  ASSERT_TRUE(StgSetValue(ctx, kStgIdFontTable, reinterpret_cast<uintptr_t>(table)));
  ASSERT_TRUE(StgSetValue(ctx, kStgIdFontTableNum, rows.size()));
}

// The pairs have no entry in the group. They follow from the font-table node in front of them, and
// only when its chosen option is the one for substitution.
TEST_F(SpecialCommands, SubstitutionLineFollowsAFontTableNode) {
  ASSERT_NE(Use(WithGroups(JobStartOf("Type: GroupType TVX_IDC_TTF_CHOICE_DEVICEFONT\n"
                                      "  Type: StringType 3"),
                           kFontTableEdits)),
            nullptr);
  SetSubstitutions(ctx_, {{u"Arial", u"Helvetica"}, {u"Times \"New\"\r\n", u"Times"}});
  Set(kStgIdHFFuncSelect6, 1);
  EXPECT_EQ(Text(),
            "@PJL SET FONTMODE=SUBSTITUTE\r\n"
            "@PJL SET SUBFONTTABLE = \"Arial+Helvetica/Times 'New'+Times\" \r\n"
            "@PJL SET PAGEPROTECT=AUTO\r\n");
  // The download option has no substitution pairs.
  Set(kStgIdHFFuncSelect6, 0);
  EXPECT_EQ(Text(), "@PJL SET FONTMODE=DOWNLOAD\r\n@PJL SET PAGEPROTECT=AUTO\r\n");
  // Nor does an empty table give a line.
  Set(kStgIdHFFuncSelect6, 1);
  // The pointer is valid and only the count is 0, so it is the count that suppresses the line.
  SetSubstitutions(ctx_, {});
  EXPECT_EQ(Text(), "@PJL SET FONTMODE=SUBSTITUTE\r\n@PJL SET PAGEPROTECT=AUTO\r\n");
}

}  // namespace
