// The job and form check: the formatter of resource texts, the form lookup
// and DevQueryPrintEx over the recording fake.
#include "ui64/entry/ui_job_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/memory.h"
#include "platform/base/memory.h"
#include "platform/system/module.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_message_format.h"

namespace {

using tavo_test::GuardedBuffer;
using ui_testing::ScopedCallRecorder;
using Arg = UiMessageArg;

// --- The formatter ------------------------------------------------------------

TEST(UiFormatResourceMessage, ConversionsTakeOnlyTheirKindOfArgument) {
  // Each row gives a format, up to two arguments and the resulting text; the expected lengths are
  // derived from that text.
  struct Case {
    const char* name = "";
    std::u16string format{};
    std::vector<Arg> args{};
    std::u16string expected{};
  };
  // The smallest signed number is written as a difference because 2147483648 does not fit an int
  // before the minus is applied. In the last row all three items lack an argument, so they insert
  // nothing and only the plain characters remain.
  const Case cases[] = {
      {.name = "percent", .format = u"100%%", .expected = u"100%"},
      {.name = "signed",
       .format = u"[%d]",
       .args = {Arg::Signed(-2147483647 - 1)},
       .expected = u"[-2147483648]"},
      {.name = "unsigned",
       .format = u"%u",
       .args = {Arg::Number(0xFFFFFFFFu)},
       .expected = u"4294967295"},
      {.name = "hex",
       .format = u"%x %X",
       .args = {Arg::Number(0xBEEF), Arg::Number(0xBEEF)},
       .expected = u"beef BEEF"},
      {.name = "text and char",
       .format = u"%s=%c",
       .args = {Arg::Text(u"tray"), Arg::Char(u'2')},
       .expected = u"tray=2"},
      {.name = "null text is a blank",
       .format = u"<%s>",
       .args = {Arg::Text(nullptr)},
       .expected = u"< >"},
      {.name = "other characters stand for themselves", .format = u"%q%-", .expected = u"q-"},
      {.name = "a closing percent inserts nothing", .format = u"ab%", .expected = u"ab"},
      // A number item does not eat a text: the text waits for its own item.
      {.name = "mismatch keeps the argument",
       .format = u"%d%s",
       .args = {Arg::Text(u"x")},
       .expected = u"x"},
      {.name = "missing arguments", .format = u"a%d%s%cb", .expected = u"ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR out[64];
    // Filled with a visible character, so a terminator the call failed to write would show up as
    // extra text in the comparison.
    std::fill(std::begin(out), std::end(out), u'#');
    size_t needed = 0;
    // The list is handed over as the callers write it, one initializer list.
    size_t written = 0;
    // An initializer list cannot be built from a vector at run time, so there is one call per
    // argument count. The default branch reads two arguments; a row with three would lose its
    // last.
    switch (c.args.size()) {
      case 0:
        written = UiFormatResourceMessage(nullptr, out, 64, &needed, c.format.c_str());
        break;
      case 1:
        written = UiFormatResourceMessage(nullptr, out, 64, &needed, c.format.c_str(), {c.args[0]});
        break;
      default:
        written = UiFormatResourceMessage(nullptr, out, 64, &needed, c.format.c_str(),
                                          {c.args[0], c.args[1]});
        break;
    }
    EXPECT_EQ(std::u16string(out), c.expected);
    // The return value leaves out the terminator and the needed length includes it: "100%" gives 4
    // and 5.
    EXPECT_EQ(written, c.expected.size());
    EXPECT_EQ(needed, c.expected.size() + 1);
  }
}

TEST(UiFormatResourceMessage, StopsAtTheBufferUnlessTheNeededLengthIsAsked) {
  // chars is the buffer size in characters, terminator included. With ask_needed false the call
  // gets a null pointer for the needed length.
  struct Case {
    const char* name = "";
    size_t chars = 0;
    bool ask_needed = false;
    std::u16string expected{};
  };
  // "%s" inserts 5 characters, "%u" 2: 11 characters and the terminator.
  const Case cases[] = {
      {.name = "room for all", .chars = 12, .ask_needed = true, .expected = u"ab:hello42!"},
      {.name = "one short", .chars = 11, .ask_needed = true, .expected = u"ab:hello42"},
      {.name = "cut inside the text", .chars = 5, .ask_needed = false, .expected = u"ab:h"},
      {.name = "terminator only", .chars = 1, .ask_needed = true, .expected = u""},
      {.name = "no buffer", .chars = 0, .ask_needed = true, .expected = u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer has exactly the stated size, so writing even one character too many damages the
    // guard bytes.
    GuardedBuffer buffer(c.chars * sizeof(WCHAR));
    // The row without room also passes a null pointer, which is how a caller asks for the length
    // alone.
    auto* out = c.chars != 0 ? reinterpret_cast<WCHAR*>(buffer.bytes.data()) : nullptr;
    size_t needed = 0;
    const size_t written =
        UiFormatResourceMessage(nullptr, out, c.chars, c.ask_needed ? &needed : nullptr,
                                u"ab:%s%u!", {Arg::Text(u"hello"), Arg::Number(42)});
    // The return value counts what fitted, while the needed length covers the full text even when
    // it was cut: with 11 characters, 10 are written and 12 are needed.
    EXPECT_EQ(written, c.expected.size());
    if (c.ask_needed) {
      EXPECT_EQ(needed, 12u);
    }
    if (out != nullptr) {
      EXPECT_EQ(std::u16string(out), c.expected);
      // The last character of the buffer is set whatever was cut.
      EXPECT_EQ(out[c.expected.size()], 0);
    }
    EXPECT_TRUE(buffer.GuardsIntact());
  }
  // The Part's own example: "%%" into two characters.
  WCHAR two[2] = {u'#', u'#'};
  EXPECT_EQ(UiFormatResourceMessage(nullptr, two, 2, nullptr, u"%%"), 1u);
  // Both characters are compared, so the terminator has to be in the second place.
  EXPECT_EQ(std::u16string(two, 2), std::u16string(u"%\0", 2));
}

// Lends the printer fixture's file root to the one formatter test that needs a real module on
// disk.
class UiFormatStrings : public ui_testing::UiPrinterTest {};

TEST_F(UiFormatStrings, StringItemsLoadFromTheModuleAndMissingOnesAreEmpty) {
  std::filesystem::create_directories(root_.Host("c/drivers"));
  std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"));
  HMODULE module = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
  ASSERT_NE(module, nullptr);
  constexpr UINT kId = 563;
  WCHAR loaded[kUiMessageStringChars] = {};
  // The expected text is read from the module itself, so the test does not depend on its wording.
  // The assertion makes sure the string exists; otherwise two empty texts would compare equal.
  ASSERT_GT(LoadStringW(module, kId, loaded, static_cast<int>(kUiMessageStringChars)), 0);
  WCHAR out[512] = {};
  size_t needed = 0;
  // The second number has no string in the module, so its brackets stay empty and the rest of the
  // format is still written.
  UiFormatResourceMessage(module, out, 512, &needed, u"[%!][%!]",
                          {Arg::StringId(kId), Arg::StringId(0xFFF0)});
  EXPECT_EQ(std::u16string(out), u"[" + std::u16string(loaded) + u"][]");
  EXPECT_EQ(needed, std::u16string(out).size() + 1);
  FreeLibrary(module);
}

// --- Forms ----------------------------------------------------------------------

class UiJobCheck : public ui_testing::UiPrinterTest {
 protected:
  // The printer's default devmode, with its public part as given.
  std::vector<BYTE> Devmode() {
    // The devmode is taken from a freshly created context and copied into the vector before the
    // context is destroyed, so the caller owns bytes that no longer depend on it.
    StgContext* ctx = StgCreateContext(printer_, printer_, nullptr, 0);
    EXPECT_NE(ctx, nullptr);
    if (ctx == nullptr) return {};
    std::vector<BYTE> devmode(ctx->block->bytes, ctx->block->bytes + kStgDevmodeSize);
    StgDestroyContext(ctx, kStgReleaseFreeNow);
    return devmode;
  }
  // The pointer leads into the vector's storage, so it is good only while the vector lives and is
  // not resized.
  static DEVMODEW* Dm(std::vector<BYTE>& bytes) {
    return reinterpret_cast<DEVMODEW*>(bytes.data());
  }
  // The position of the spooler's form `name`, or -1.
  long FormIndex(const std::u16string& name) {
    // The position counts from 0, while a paper-size code counts from 1, so the tests add 1 to
    // turn one into the other.
    DWORD count = 0;
    FORM_INFO_1W* forms = UiEnumForms(printer_, &count);
    long index = -1;
    // A failed enumeration leaves the index at -1. The loop does not stop at a hit, so of two
    // forms with the same name the later one counts.
    for (DWORD i = 0; forms != nullptr && i < count; ++i)
      if (forms[i].pName != nullptr && name == forms[i].pName) index = static_cast<long>(i);
    // The caller owns the list and has to free it.
    StgFreeMem(forms);
    return index;
  }
  // Sizes are in thousandths of a millimetre, and the printable area covers the whole sheet.
  void AddForm(const char16_t* name, LONG cx, LONG cy) {
    // The form structure wants a writable name, so the literal is copied into a string that lives
    // through the call.
    std::u16string n = name;
    FORM_INFO_1W form{0, n.data(), {cx, cy}, {0, 0, cx, cy}};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
  }
};

// The devmode measures in tenths of a millimetre and the forms in thousandths, so sizes differ by
// a factor of 100: A4 is 2100 by 2970 in one and 210,000 by 297,000 in the other.
TEST_F(UiJobCheck, FormsMatchBySizeThenCodeThenName) {
  // dmPaperWidth is a signed 16-bit number, so 32,767 is the most it can say; this form is added
  // to show that it is passed over.
  AddForm(u"Banner", 3300000, 2000000);  // 33,000 tenths: too wide for the devmode
  AddForm(u"Wide", 3276700, 2000000);    // exactly the widest the devmode holds
  // Positions are looked up after both forms are added, because adding could move the others.
  const long a4 = FormIndex(u"A4");
  const long banner = FormIndex(u"Banner");
  const long wide = FormIndex(u"Wide");
  ASSERT_GE(a4, 0);
  ASSERT_GE(banner, 0);
  DWORD count = 0;
  // Only the count is wanted here, for the codes at and just past the end, so the list is freed at
  // once.
  StgFreeMem(UiEnumForms(printer_, &count));
  // The defaults describe a search that finds nothing. found is a position from 0, and custom_cx
  // is in thousandths of a millimetre.
  struct Case {
    const char* name = "";
    DWORD fields = 0;
    SHORT width = 0;
    SHORT length = 0;
    SHORT code = 0;
    std::u16string form_name{};
    int answer = kUiFormNone;
    long found = -1;  // the form written back
    LONG custom_cx = 0;
  };
  const DWORD kSize = DM_PAPERWIDTH | DM_PAPERLENGTH;
  // A width of 2090 means 209,000, which is 1,000 away from A4 and still matches; 2089 means
  // 208,900, which is 1,100 away and becomes a custom size. Codes apply when a size flag is
  // missing or a length is zero, so the row with one size flag and code 1 gets the first form in
  // the list, position 0.
  const Case cases[] = {
      {.name = "A4 by size",
       .fields = kSize,
       .width = 2100,
       .length = 2970,
       .answer = kUiFormFound,
       .found = a4},
      {.name = "1,000 thousandths off still matches",
       .fields = kSize,
       .width = 2090,
       .length = 2980,
       .answer = kUiFormFound,
       .found = a4},
      {.name = "1,100 off is a custom size",
       .fields = kSize,
       .width = 2089,
       .length = 2970,
       .answer = kUiFormCustomSize,
       .custom_cx = 208900},
      {.name = "the widest form that fits matches",
       .fields = kSize,
       .width = 32767,
       .length = 20000,
       .answer = kUiFormFound,
       .found = wide},
      {.name = "size flags win over the code",
       .fields = kSize | DM_PAPERSIZE,
       .width = 2100,
       .length = 2970,
       .code = 1,
       .answer = kUiFormFound,
       .found = a4},
      {.name = "one size flag falls to the code",
       .fields = DM_PAPERWIDTH | DM_PAPERSIZE,
       .width = 2100,
       .length = 2970,
       .code = 1,
       .answer = kUiFormFound,
       .found = 0},
      {.name = "zero length falls to the code",
       .fields = kSize | DM_PAPERSIZE,
       .width = 2100,
       .code = static_cast<SHORT>(a4 + 1),
       .answer = kUiFormFound,
       .found = a4},
      {.name = "code of the last form",
       .fields = DM_PAPERSIZE,
       .code = static_cast<SHORT>(count),
       .answer = kUiFormFound,
       .found = static_cast<long>(count) - 1},
      {.name = "code past the forms",
       .fields = DM_PAPERSIZE,
       .code = static_cast<SHORT>(count + 1)},
      {.name = "code 0", .fields = DM_PAPERSIZE, .code = 0},
      {.name = "code of an oversized form",
       .fields = DM_PAPERSIZE,
       .code = static_cast<SHORT>(banner + 1)},
      {.name = "name",
       .fields = DM_FORMNAME,
       .form_name = u"A4",
       .answer = kUiFormFound,
       .found = a4},
      {.name = "names are exact", .fields = DM_FORMNAME, .form_name = u"a4"},
      {.name = "name of an oversized form", .fields = DM_FORMNAME, .form_name = u"Banner"},
      {.name = "no flags", .fields = 0, .width = 2100, .length = 2970},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> bytes = Devmode();
    DEVMODEW* dm = Dm(bytes);
    dm->dmFields = c.fields;
    dm->dmPaperWidth = c.width;
    dm->dmPaperLength = c.length;
    dm->dmPaperSize = c.code;
    // The whole field is cleared first, because the copy below brings no terminator and relies on
    // the zeros behind it.
    std::memset(dm->dmFormName, 0, sizeof dm->dmFormName);
    std::memcpy(dm->dmFormName, c.form_name.data(), c.form_name.size() * sizeof(WCHAR));
    // A full copy, so that any byte written during a failed or custom-size search is noticed.
    const std::vector<BYTE> before = bytes;
    UiFormMatch match;
    EXPECT_EQ(UiFindFormForDevmode(printer_, dm, &match), c.answer);
    if (c.answer == kUiFormFound) {
      DWORD n = 0;
      FORM_INFO_1W* forms = UiEnumForms(printer_, &n);
      ASSERT_NE(forms, nullptr);
      const FORM_INFO_1W& form = forms[c.found];
      // The devmode is rewritten to agree with the form in code, size and name. A size within the
      // tolerance is therefore replaced by the form's exact one: 2090 by 2980 becomes 2100 by
      // 2970.
      EXPECT_EQ(dm->dmPaperSize, c.found + 1);
      EXPECT_EQ(dm->dmPaperWidth, form.Size.cx / 100);
      EXPECT_EQ(dm->dmPaperLength, form.Size.cy / 100);
      EXPECT_EQ(std::u16string(dm->dmFormName), std::u16string(form.pName));
      // Only the form-name flag is added. The flags that led to the form stay, and no paper-size
      // flag is set although the code was written.
      EXPECT_EQ(dm->dmFields, c.fields | DM_FORMNAME);
      EXPECT_EQ(match.form.Size.cx, form.Size.cx);
      // Compares pointers: the name in the match has to be the match's own copy, not one inside an
      // enumerated list that gets freed.
      EXPECT_EQ(match.form.pName, match.name);
      EXPECT_EQ(std::u16string(match.name), std::u16string(form.pName));
      StgFreeMem(forms);
    } else {
      EXPECT_EQ(bytes, before) << "the devmode is left alone";
    }
    // A custom size is described as a form without flags or name whose printable area is the whole
    // sheet: 2089 by 2970 gives 208,900 by 297,000.
    if (c.answer == kUiFormCustomSize) {
      EXPECT_EQ(match.form.Flags, 0u);
      EXPECT_EQ(match.form.Size.cx, c.custom_cx);
      EXPECT_EQ(match.form.ImageableArea.right, c.custom_cx);
      EXPECT_EQ(match.form.ImageableArea.bottom, LONG{c.length} * 100);
      EXPECT_EQ(match.name[0], 0);
    }
  }
}

TEST_F(UiJobCheck, LongFormNamesAreCutAndShortDevmodesLeftAlone) {
  // The name has 31 characters, which with the terminator exactly fill the 32 of dmFormName.
  // 100,000 on each side is 1000 in the devmode, so the search below finds it by size.
  AddForm(u"A form name of thirty-one chars", 100000, 100000);
  std::vector<BYTE> bytes = Devmode();
  DEVMODEW* dm = Dm(bytes);
  dm->dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
  dm->dmPaperWidth = 1000;
  dm->dmPaperLength = 1000;
  UiFormMatch match;
  ASSERT_EQ(UiFindFormForDevmode(printer_, dm, &match), kUiFormFound);
  EXPECT_EQ(std::u16string(dm->dmFormName), u"A form name of thirty-one chars");
  EXPECT_EQ(dm->dmFormName[CCHFORMNAME - 1], 0);

  // A devmode whose dmSize ends before dmFormName is not written.
  dm->dmSize = offsetof(DEVMODEW, dmFormName);
  // The first search wrote a form code here; with 0 in its place, another write would show in the
  // comparison.
  dm->dmPaperSize = 0;
  const std::vector<BYTE> before = bytes;
  // The size still fits the form, so the shortened dmSize is the only reason for finding none.
  EXPECT_EQ(UiFindFormForDevmode(printer_, dm, &match), kUiFormNone);
  EXPECT_EQ(bytes, before);
}

// --- DevQueryPrintEx --------------------------------------------------------------

TEST_F(UiJobCheck, AcceptsEveryMergingJobAndNeverWritesTheRejectionText) {
  // The defaults describe a complete job that the check accepts. form_written says whether the
  // job's devmode comes back with the form's name.
  struct Case {
    const char* name = "";
    bool info = true;
    bool devmode = true;
    bool printer = true;
    BOOL check_upgrade = TRUE;
    BOOL answer = TRUE;
    bool form_written = false;
  };
  // Missing info and a missing printer refuse the job. A missing devmode and a failing upgrade
  // check accept it, but without looking up a form.
  const Case cases[] = {
      {.name = "a merging job gets its form", .form_written = true},
      {.name = "no info", .info = false, .answer = FALSE},
      {.name = "no devmode", .devmode = false},
      {.name = "a failing upgrade check accepts without a context", .check_upgrade = FALSE},
      {.name = "no context without a printer", .printer = false, .answer = FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the reset a context parked by an earlier row could be taken up again and hide
    // whether this row builds one.
    StgResetContextCache();
    std::vector<BYTE> bytes = Devmode();
    // The job asks for A4 by size alone and its name is cleared, so an "A4" found there afterwards
    // was written by the check.
    Dm(bytes)->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    Dm(bytes)->dmPaperWidth = 2100;
    Dm(bytes)->dmPaperLength = 2970;
    std::memset(Dm(bytes)->dmFormName, 0, sizeof Dm(bytes)->dmFormName);
    GuardedBuffer error_text(64 * sizeof(WCHAR));
    DEVQUERYPRINT_INFO info{};
    info.cbSize = sizeof info;
    info.Level = 1;
    info.hPrinter = c.printer ? printer_ : nullptr;
    info.pDevMode = c.devmode ? Dm(bytes) : nullptr;
    info.pszErrorStr = reinterpret_cast<WCHAR*>(error_text.bytes.data());
    info.cchErrorStr = 64;
    // A marker value, so that the check below can tell an untouched member from one that was set
    // to 0.
    info.cchNeeded = 0x5A5A;
    // Installed after the devmode was made, so the context built for that is not in the recorded
    // calls.
    ScopedCallRecorder recorder;
    recorder.record().check_upgrade = c.check_upgrade;
    EXPECT_EQ(UiDevQueryPrint(c.info ? &info : nullptr), c.answer);
    EXPECT_TRUE(error_text.Untouched());
    EXPECT_EQ(info.cchNeeded, 0x5A5Au);
    // The form is written into the caller's own devmode, not into a copy.
    EXPECT_EQ(std::u16string(Dm(bytes)->dmFormName), c.form_written ? u"A4" : u"");
    const bool checked = !recorder.Only({"UiCheckJobStub"}).empty();
    // The job check runs in the one row that also gets its form; the other accepted rows return
    // before reaching it.
    EXPECT_EQ(checked, c.form_written);
    if (c.check_upgrade == FALSE) {
      EXPECT_TRUE(recorder.Only({"UiCreateContext"}).empty());
    }
  }
}

TEST_F(UiJobCheck, AJobWhoseMergeFailsIsRefusedAndLeftAlone) {
  // Every allocation in turn fails: whenever the answer is TRUE the check
  // ran, and a merge that failed always refuses the job.
  bool saw_failed_merge = false;
  // Each round fails a later allocation. Once n is larger than the number the call makes, no fault
  // strikes and the job goes through, which covers the TRUE side as well.
  for (size_t n = 1; n < 300; ++n) {
    SCOPED_TRACE(n);
    // A parked context would save allocations and shift which one the n-th is, so each round
    // starts with empty caches.
    StgResetContextCache();
    std::vector<BYTE> bytes = Devmode();
    Dm(bytes)->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    Dm(bytes)->dmPaperWidth = 2100;
    Dm(bytes)->dmPaperLength = 2970;
    std::memset(Dm(bytes)->dmFormName, 0, sizeof Dm(bytes)->dmFormName);
    DEVQUERYPRINT_INFO info{};
    info.hPrinter = printer_;
    info.pDevMode = Dm(bytes);
    ScopedCallRecorder recorder;
    // Armed just before the call and cleared right after it, so the fault cannot strike the test's
    // own allocations or the recorder queries below.
    platform::test::FailNthAllocation(n);
    const BOOL answer = UiDevQueryPrint(&info);
    platform::test::ResetMemoryFaults();
    // This only says that the merge was reached; whether it succeeded shows in whether the job
    // check followed.
    const bool merged = !recorder.Only({"UiMergeDevmode"}).empty();
    const bool checked = !recorder.Only({"UiCheckJobStub"}).empty();
    EXPECT_EQ(answer == TRUE, checked);
    // A merge that was reached but not followed by the job check has failed. The job must then be
    // refused with its form name still empty.
    if (merged && !checked) {
      saw_failed_merge = true;
      EXPECT_EQ(answer, FALSE);
      EXPECT_EQ(std::u16string(Dm(bytes)->dmFormName), u"");
    }
  }
  // Makes sure at least one round failed inside the merge; otherwise the checks in that branch
  // would never have run.
  EXPECT_TRUE(saw_failed_merge);
}

}  // namespace
