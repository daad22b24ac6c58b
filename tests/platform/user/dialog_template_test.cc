/*
 * Checks the binary dialog template format from both sides, and the text source that compiles into
 * it. Templates built in memory go through WriteDialogTemplate, the tests compare sizes and 16-bit
 * fields at fixed offsets, and ReadDialogTemplate must give the same values back. The refusal
 * tests patch a copy of a good payload and compare the reader's reason word for word, so their
 * offsets hold only while the strings in the sample templates keep their lengths. The source tests
 * compile short texts into a resource writer and compare either the resulting template or the
 * error, which carries the source name and line.
 */
#include "platform/user/dialog_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>

#include "platform/user/resource_source.h"

namespace {

using platform::user::ControlTemplate;
using platform::user::DialogTemplate;
using platform::user::ReadDialogTemplate;
using platform::user::WriteDialogTemplate;

// The first control record starts at byte 56, after 28 bytes of header and 28 of padded text, and
// the damage tables count from there. A longer caption or face name moves the offsets behind it.
// The label is a copy of the button, so it shares its style, position and size.
DialogTemplate Sample() {
  DialogTemplate d;
  d.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  d.ex_style = WS_EX_CONTEXTHELP;
  d.cx = 200;
  d.cy = 100;
  // Font size and face go together: the reader refuses a payload that has one without the other,
  // which the "font without face" case provokes by zeroing the size at byte 20.
  d.font_size = 8;
  d.caption = u"Caption";
  d.font_face = u"Tahoma";
  ControlTemplate ok;
  ok.style = WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON;
  ok.id = 1;
  // A negative position proves that coordinates are signed 16-bit values: -3 is stored as 0xFFFD.
  ok.x = -3;
  ok.y = 80;
  ok.cx = 50;
  ok.cy = 14;
  ok.class_name = u"BUTTON";
  ok.text = u"OK";
  ControlTemplate label = ok;
  // The 16-bit form of -1, which the dialog source writes for a control that needs no ID of its
  // own.
  label.id = 0xFFFF;
  label.class_name = u"STATIC";
  // Five UTF-16 units, two of them outside ASCII, so the text takes 10 bytes. Class names, in
  // contrast, must be printable ASCII.
  label.text = u"Gr\u00f6\u00dfe";
  d.controls = {ok, label};
  return d;
}

// Reads a little-endian field. There is no bounds check, so a test must have asserted the
// payload's size before it asks for an offset.
uint16_t At16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(DialogTemplate, WritesTheLayoutAndReadsItBack) {
  std::string why;
  auto bytes = WriteDialogTemplate(Sample(), &why);
  ASSERT_TRUE(bytes) << why;
  // Header 28, caption 14 + face 12 = 26 -> 28 after padding, then two
  // controls: 24 + 12 + 4 = 40 and 24 + 12 + 10 = 46 -> 48.
  ASSERT_EQ(bytes->size(), 28u + 28 + 40 + 48);
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "TDLG");
  EXPECT_EQ(At16(*bytes, 4), 1);  // version
  EXPECT_EQ(At16(*bytes, 6), 2);  // controls
  EXPECT_EQ(At16(*bytes, 16), 200);
  // Lengths count UTF-16 units without a terminator: 7 units here are the 14 caption bytes in the
  // sum above.
  EXPECT_EQ(At16(*bytes, 22), 7);            // caption length
  EXPECT_EQ(At16(*bytes, 56 + 10), 0xFFFD);  // x = -3
  auto back = ReadDialogTemplate(*bytes, &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->caption, u"Caption");
  EXPECT_EQ(back->font_face, u"Tahoma");
  ASSERT_EQ(back->controls.size(), 2u);
  EXPECT_EQ(back->controls[0].x, -3);
  EXPECT_EQ(back->controls[1].id, 0xFFFF);
  EXPECT_EQ(back->controls[1].text, u"Gr\u00f6\u00dfe");
  // Comparing the bytes again catches what the field checks leave out, such as a style or a size
  // that was read wrongly.
  EXPECT_EQ(WriteDialogTemplate(*back, &why), bytes) << "a round trip keeps every byte";
}

// A damaged copy of a good payload and the reason the reader gives.
using Patch = std::function<void(std::vector<uint8_t>&)>;
// The name only labels a failure in the trace; the reason must match the reader's message exactly.
struct Damage {
  const char* name;
  Patch patch;
  const char* why;
};

// Makes a patch that overwrites one little-endian field. The offset and value are captured by
// value, since the patch runs long after this call has returned. The offset must lie inside the
// payload.
Patch put16(size_t at, uint16_t v) {
  return [=](std::vector<uint8_t>& b) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
}

// Gives each case its own copy, so that damage does not add up. The reader reports one reason, so
// a patch must leave intact whatever is checked before the field it aims at.
void ExpectRefused(const std::vector<uint8_t>& good, std::span<const Damage> cases) {
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.patch(bytes);
    std::string why;
    EXPECT_FALSE(ReadDialogTemplate(bytes, &why));
    EXPECT_EQ(why, c.why);
  }
}

// Walks through the header and the first control field by field, with values just past a limit
// where there is one: 1025 controls, a height of 4097, a class name of 65 units.
TEST(DialogTemplate, RefusesDamagedPayloads) {
  const std::vector<uint8_t> good = *WriteDialogTemplate(Sample(), nullptr);
  // Some numbers depend on the sample. Caption length 4000 is within the text limit but far past
  // the 144-byte payload, while 4097 breaks the limit itself. Byte 54 is the first of two padding
  // bytes after 28 + 26. Byte 56 + 3 is the top byte of the control's style, which holds WS_CHILD.
  // Cutting 12 bytes removes the last 2 padding bytes and the label's 10 text bytes. The four
  // trailing zeros keep the length a multiple of four, so only their presence is wrong.
  const Damage cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "truncated dialog header"},
      {"bad magic", [](auto& b) { b[0] = 'X'; }, "bad dialog magic"},
      {"version", put16(4, 2), "unsupported dialog version"},
      {"too many controls", put16(6, 1025), "too many controls"},
      {"more controls than bytes", put16(6, 3), "truncated control"},
      {"zero width", put16(16, 0), "dialog size out of range"},
      {"huge height", put16(18, 4097), "dialog size out of range"},
      {"font without face", put16(20, 0), "font face and size disagree"},
      {"caption past the end", put16(22, 4000), "text outside the payload"},
      {"caption too long", put16(22, 4097), "text too long"},
      {"reserved", put16(26, 1), "reserved field not zero"},
      {"padding", [](auto& b) { b[54] = 1; }, "padding not zero"},
      {"control without WS_CHILD", [](auto& b) { b[56 + 3] = 0; }, "control without WS_CHILD"},
      {"control class empty", put16(56 + 18, 0), "bad class name length"},
      {"control class long", put16(56 + 18, 65), "bad class name length"},
      {"control text past the end", put16(56 + 20, 3000), "text outside the payload"},
      {"control width", put16(56 + 14, 5000), "control size out of range"},
      {"control x", put16(56 + 10, 0x8000), "control position out of range"},
      {"class not ASCII", [](auto& b) { b[56 + 24] = 0x01; }, "class name not printable ASCII"},
      {"trailing bytes", [](auto& b) { b.insert(b.end(), 4, 0); },
       "trailing bytes after the last control"},
      {"cut in the last text", [](auto& b) { b.resize(b.size() - 12); },
       "text outside the payload"},
  };
  ExpectRefused(good, cases);
}

// Horizontal units are a quarter of the base width 6, vertical ones an eighth of the base height
// 13: 4 * 6 / 4 = 6 and 8 * 13 / 8 = 13.
TEST(DialogTemplate, DialogUnitsRoundToNearest) {
  EXPECT_EQ(platform::user::DluToPixelsX(4), 6);
  EXPECT_EQ(platform::user::DluToPixelsX(1), 2);  // 1.5
  // -1.5 goes to -2, so halves round away from zero and a negative offset mirrors the positive
  // one. Plain integer division would give -1.
  EXPECT_EQ(platform::user::DluToPixelsX(-1), -2);
  EXPECT_EQ(platform::user::DluToPixelsY(8), 13);
  EXPECT_EQ(platform::user::DluToPixelsY(14), 23);  // 22.75
  EXPECT_EQ(LOWORD(GetDialogBaseUnits()), 6);
  EXPECT_EQ(HIWORD(GetDialogBaseUnits()), 13);
}

// Compiles one dialog that uses the optional parts of the syntax and reads it back through the
// resource file, then checks the message for each kind of bad source.
TEST(ResourceSource, CompilesDialogsAndReportsTheirErrors) {
  platform::res::ResourceWriter writer;
  std::string error;
  ASSERT_TRUE(platform::user::CompileResourceSource(
      "STRING 1 \"x\"\n"
      "DIALOG 9 100 50 \"D\" DS_CENTER | WS_POPUP FONT \"MS Shell Dlg\" 8\n"
      "  CONTROL -1 STATIC \"Label\" 0 0 10 8 SS_NOTIFY|NOT WS_VISIBLE EXSTYLE WS_EX_STATICEDGE\n"
      "  CONTROL 5 BUTTON \"B\" 0 0 10 8 0x0000000B\n"
      "END\n",
      "s", &writer, &error))
      << error;
  auto file = platform::res::ResourceFile::Parse(*writer.Build(), nullptr);
  ASSERT_TRUE(file);
  const platform::res::ResourceEntry* e = file->FindExact(5, 9, 0);
  ASSERT_NE(e, nullptr);
  auto d = ReadDialogTemplate(file->Payload(*e), nullptr);
  ASSERT_TRUE(d);
  // The source never names DS_SETFONT; the FONT clause adds it.
  EXPECT_EQ(d->style, WS_POPUP | DS_CENTER | DS_SETFONT);
  EXPECT_EQ(d->font_face, u"MS Shell Dlg");
  ASSERT_EQ(d->controls.size(), 2u);
  EXPECT_EQ(d->controls[0].id, 0xFFFF);
  // A control starts with WS_CHILD and WS_VISIBLE, and NOT takes a bit away again, so only
  // WS_CHILD is left of the two.
  EXPECT_EQ(d->controls[0].style, WS_CHILD | SS_NOTIFY);
  EXPECT_EQ(d->controls[0].ex_style, WS_EX_STATICEDGE);
  // A bare hex number is accepted among the styles and joined to the default bits: 0x0B is
  // BS_OWNERDRAW.
  EXPECT_EQ(d->controls[1].style, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW);

  struct Case {
    const char* source;
    const char* error;
  };
  // The line in a message is that of the statement at fault. A DIALOG without END is reported
  // where it was opened, a duplicate where the second one stands. WS_TABSTOP is a known style but
  // no extended one, so EXSTYLE refuses it, and a class name must be a bare word without quotes.
  const Case cases[] = {
      {"CONTROL 1 BUTTON \"x\" 0 0 1 1\n", "s:1: CONTROL outside a DIALOG"},
      {"END\n", "s:1: END without DIALOG or MENU"},
      {"DIALOG 1 10 10 \"a\"\n\n", "s:1: DIALOG: no END before the end of the file"},
      {"DIALOG 1 10 10 \"a\"\nDIALOG 2 10 10 \"b\"\n",
       "s:2: DIALOG inside a DIALOG (END it first)"},
      {"DIALOG 1 10 10 \"a\"\nEND\nDIALOG 1 10 10 \"b\"\nEND\n",
       "s:3: DIALOG: duplicate dialog ID 1"},
      {"DIALOG 0 10 10 \"a\"\n", "s:1: dialog ID below 1"},
      {"DIALOG 1 5000 10 \"a\"\n", "s:1: width above 4096"},
      {"DIALOG 1 10 10 \"a\" WS_WHATEVER\n", "s:1: unknown style 'WS_WHATEVER'"},
      {"DIALOG 1 10 10 \"a\" WS_POPUP||WS_CAPTION\n", "s:1: empty style between '|'"},
      {"DIALOG 1 10 10 \"a\" FONT \"\" 8\n", "s:1: DIALOG: bad font face"},
      {"DIALOG 1 10 10 \"a\" FONT \"f\" 99\n", "s:1: font size above 72"},
      {"DIALOG 1 10 10 \"a\"\nCONTROL 3 BUTTON \"x\" 0 0 1 1\nCONTROL 3 STATIC \"y\" 0 0 1 1\n",
       "s:3: CONTROL: duplicate control ID 3 in dialog 1"},
      {"DIALOG 1 10 10 \"a\"\nCONTROL 3 \"BUTTON\" \"x\" 0 0 1 1\n",
       "s:2: CONTROL: bad class name"},
      {"DIALOG 1 10 10 \"a\"\nCONTROL 3 BUTTON \"x\" 0 0 -1 1\n", "s:2: bad width '-1'"},
      {"DIALOG 1 10 10 \"a\"\nCONTROL 3 BUTTON \"x\" 0 0 1\n", "s:2: missing height"},
      {"DIALOG 1 10 10 \"a\"\nCONTROL 3 BUTTON \"x\" 0 0 1 1 EXSTYLE WS_TABSTOP\n",
       "s:2: unknown style 'WS_TABSTOP'"},
      {"DIALOG 1 10 10 \"a\"\nCONTROL 3 BUTTON \"x\" 0 0 1 1 0xZZ\n", "s:2: unknown style '0xZZ'"},
      {"DIALOG 1 10 10 \"a\"\nSTRING 4 \"s\"\n", "s:2: STRING inside a DIALOG (END it first)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    platform::res::ResourceWriter w;
    std::string e;
    EXPECT_FALSE(platform::user::CompileResourceSource(c.source, "s", &w, &e));
    EXPECT_EQ(e, c.error);
  }
}

}  // namespace

namespace {

// Turns the sample's button into a list with items and adds a scroll bar with a range, one fixture
// record each. The empty second item tests a text of length zero, and 70000 does not fit in 16
// bits, so a range stored too narrowly would show.
DialogTemplate WithFixtures() {
  DialogTemplate d = Sample();
  d.controls.resize(1);
  d.controls[0].class_name = u"LISTBOX";
  d.controls[0].text = u"";
  d.controls[0].items = {u"ab", u""};
  ControlTemplate bar = d.controls[0];
  bar.class_name = u"SCROLLBAR";
  // The bar is a copy of the list, so the items must go, or it would carry an items record in
  // front of its range.
  bar.items.clear();
  bar.range = std::pair<int32_t, int32_t>{-5, 70000};
  d.controls.push_back(bar);
  return d;
}

TEST(DialogTemplate, FixturesFollowTheControlsTextAndReadBack) {
  std::string why;
  auto bytes = WriteDialogTemplate(WithFixtures(), &why);
  ASSERT_TRUE(bytes) << why;
  // The list: 24 + class 14 + items (tag 4, "ab" 2 + 4, "" 2) 12 = 50 -> 52;
  // the bar: 24 + class 18 + range 12 = 54 -> 56.
  ASSERT_EQ(bytes->size(), 28u + 28 + 52 + 56);
  EXPECT_EQ(At16(*bytes, 56 + 22), 12);  // the list's fixture size
  // Both controls have empty text, so the fixture begins right after the class name: 24 bytes of
  // control header and 14 for the seven units of LISTBOX.
  EXPECT_EQ(At16(*bytes, 56 + 24 + 14), platform::user::kFixtureItems);
  EXPECT_EQ(At16(*bytes, 56 + 24 + 16), 2);  // items
  auto back = ReadDialogTemplate(*bytes, &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->controls[0].items, (std::vector<std::u16string>{u"ab", u""}));
  // A control without a range record reads back as having no range, which differs from a range of
  // 0 to 0.
  EXPECT_FALSE(back->controls[0].range);
  ASSERT_TRUE(back->controls[1].range);
  EXPECT_EQ(back->controls[1].range->first, -5);
  EXPECT_EQ(back->controls[1].range->second, 70000);
  EXPECT_EQ(WriteDialogTemplate(*back, &why), bytes);
}

TEST(DialogTemplate, RefusesDamagedFixtures) {
  const std::vector<uint8_t> good = *WriteDialogTemplate(WithFixtures(), nullptr);
  // Control and record starts, from the sizes worked out in the test above: the list is at 56 with
  // its items at 94, the bar at 108 with its range at 150. Each record begins with a 16-bit tag
  // and a 16-bit count.
  constexpr size_t kList = 56, kItems = kList + 24 + 14;
  constexpr size_t kBar = kList + 52, kRange = kBar + 24 + 18;
  // A range record is 12 bytes: tag, a count that must be zero, and two 32-bit bounds. Retagged as
  // items, its zero count makes it an empty list. A fixture size of 8 leaves only one bound, and a
  // size of 2 cannot even hold tag and count.
  const Damage cases[] = {
      {"fixture past the end", put16(kBar + 22, 400), "fixture outside the payload"},
      {"unknown record", put16(kItems, 9), "bad fixture record"},
      {"a range read as items", put16(kRange, 1), "empty fixture items"},
      {"range with a count", put16(kRange + 2, 1), "bad fixture record"},
      {"no items", put16(kItems + 2, 0), "empty fixture items"},
      {"item count past the record", put16(kItems + 2, 3), "truncated fixture item"},
      {"item longer than the record", put16(kItems + 4, 9), "text outside the payload"},
      {"item too long", put16(kItems + 4, 4097), "text too long"},
      {"too many items", put16(kItems + 2, 4097), "too many fixture items"},
      {"range cut", put16(kBar + 22, 8), "truncated fixture range"},
      {"record cut", put16(kBar + 22, 2), "truncated fixture record"},
  };
  ExpectRefused(good, cases);
  // One spelling: a range before the items is refused, as a writer never
  // puts it there.
  DialogTemplate both = WithFixtures();
  // One item "a" takes 4 + 2 + 2 = 8 bytes and the range 12. The writer accepts both on a LISTBOX;
  // the rule on which class takes which belongs to the source compiler.
  both.controls[0].items = {u"a"};
  both.controls[0].range = std::pair<int32_t, int32_t>{1, 2};
  std::vector<uint8_t> bytes = *WriteDialogTemplate(both, nullptr);
  ASSERT_EQ(At16(bytes, kList + 22), 8 + 12);
  // Swaps the two records in place: the 12 bytes of range move to the front and the 8 of items
  // behind them. The total stays 20, so the order is all that is wrong.
  std::rotate(bytes.begin() + kItems, bytes.begin() + kItems + 8, bytes.begin() + kItems + 20);
  std::string why;
  EXPECT_FALSE(ReadDialogTemplate(bytes, &why));
  EXPECT_EQ(why, "bad fixture record");
}

// ITEMS and RANGE apply to the control just before them, and its class decides whether they are
// allowed. ITEMS may be repeated for one control, RANGE may not.
TEST(ResourceSource, FixtureStatementsFollowTheirControl) {
  struct Case {
    const char* source;
    const char* error;  // "" for none
  };
  const Case cases[] = {
      {"DIALOG 1 9 9 \"d\"\nCONTROL 1 COMBOBOX \"\" 0 0 9 9\nITEMS \"a\" \"b\"\nITEMS \"c\"\nEND\n",
       ""},
      {"DIALOG 1 9 9 \"d\"\nCONTROL 1 msctls_trackbar32 \"\" 0 0 9 9\nRANGE -3 3\nEND\n", ""},
      {"DIALOG 1 9 9 \"d\"\nCONTROL 1 EDIT \"\" 0 0 9 9 ES_PASSWORD|ES_NUMBER\nEND\n", ""},
      {"DIALOG 1 9 9 \"d\"\nCONTROL 1 BUTTON \"\" 0 0 9 9\nITEMS \"a\"\nEND\n",
       "src:3: ITEMS after a control of class BUTTON, which takes none"},
      {"DIALOG 1 9 9 \"d\"\nCONTROL 1 LISTBOX \"\" 0 0 9 9\nRANGE 0 5\nEND\n",
       "src:3: RANGE after a control of class LISTBOX, which takes none"},
      {"DIALOG 1 9 9 \"d\"\nITEMS \"a\"\nEND\n", "src:2: ITEMS without a CONTROL before it"},
      {"ITEMS \"a\"\n", "src:1: ITEMS without a CONTROL before it"},
      {"DIALOG 1 9 9 \"d\"\nCONTROL 1 SCROLLBAR \"\" 0 0 9 9\nRANGE 5 1\nEND\n",
       "src:3: RANGE: maximum below minimum"},
      {"DIALOG 1 9 9 \"d\"\nCONTROL 1 SCROLLBAR \"\" 0 0 9 9\nRANGE 0 1\nRANGE 0 2\nEND\n",
       "src:4: RANGE: the control has a range already"},
      {"DIALOG 1 9 9 \"d\"\nCONTROL 1 SCROLLBAR \"\" 0 0 9 9\nRANGE 0 5000000000\nEND\n",
       "src:3: range maximum above 999999999"},
      {"DIALOG 1 9 9 \"d\"\nCONTROL 1 LISTBOX \"\" 0 0 9 9\nITEMS\nEND\n",
       "src:3: ITEMS: expected quoted text"},
      {"DIALOG 1 9 9 \"d\"\nCONTROL 1 LISTBOX \"\" 0 0 9 9 LBS_NOPE\nEND\n",
       "src:2: unknown style 'LBS_NOPE'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    platform::res::ResourceWriter writer;
    std::string error;
    const bool ok = platform::user::CompileResourceSource(c.source, "src", &writer, &error);
    EXPECT_EQ(ok, c.error[0] == 0);
    EXPECT_EQ(error, c.error);
    if (!ok) {
      // A refused source must add nothing to the writer, even when earlier statements in it were
      // good. The size of an untouched writer's image is the measure.
      EXPECT_EQ(writer.Build()->size(), platform::res::ResourceWriter().Build()->size())
          << "nothing written";
    }
  }
}

}  // namespace
