// Escapes on an enabled device state: every caller buffer has guard bytes
// behind it, and every size too small for what an escape reads or writes is
// answered 0 with nothing touched.
#include "gr64/device/gr_escape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/env/ini_paths.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_devinfo.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/base/gr_settings.h"
#include "gr64/device/gr_device.h"
#include "gr64/device/gr_entry.h"
#include "gr64/stream/gr_option_resources.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_printer.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/test_root.h"
#include "tools/core/job_reader.h"

namespace {

using tavo_test::GuardedBuffer;

// A caller's input: the bytes, then guard bytes; with `terminator_after`
// a 0 stands right behind the input, so a text read past the input's size
// would find a terminator there.
GuardedBuffer Input(const std::string& bytes, bool terminator_after = false) {
  GuardedBuffer in(bytes.size());
  std::memcpy(in.bytes.data(), bytes.data(), bytes.size());
  // The 0 goes to the index equal to the input's size, the first guard byte, so `size` still
  // leaves it out. An escape that stops at the size never sees it.
  if (terminator_after) in.bytes[bytes.size()] = 0;
  return in;
}

// The explicit length keeps zero bytes in the string. On the little-endian host U16(17) is the two
// bytes 11 00, and a length-less constructor would stop at the first zero.
std::string U16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// The terminator counts as part of the input: u"C:\\x.ini" has 8 units and becomes 2 * (8 + 1) =
// 18 bytes. The path cases below cut this string at chosen byte counts.
std::string Wide(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), 2 * (text.size() + 1));
}

// The fixture builds a device state by hand, without DrvEnablePDEV: attach, new state, context,
// settings, clip cache. The surface object carries only the device handle, which is how DrvEscape
// reaches the state. Tests change fields of `pdev_` directly and read the effects back through the
// settings context.
class GrEscape : public ::testing::Test {
 protected:
  void SetUp() override {
    printer_ = stg_testing::InstallOfficePrinter();
    ASSERT_NE(printer_, nullptr);
    const std::u16string driver = stg_testing::PrinterDriverPath(printer_);
    // Cutting the driver path at its last backslash leaves the driver's directory, which MapPath
    // turns into a host directory. It has to exist before copy_file runs, and overwrite_existing
    // keeps a file already there from being an error.
    const std::string dir = *platform::MapPath(driver.substr(0, driver.rfind(u'\\')));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(TAVO_HOST_KV3FC124, dir + "/KV3FC124.DLL",
                               std::filesystem::copy_options::overwrite_existing);
    // The module handle is just a non-null number; no module is loaded at that address.
    ASSERT_TRUE(GrAttach(reinterpret_cast<HMODULE>(0x1000)));
    pdev_ = GrNewPdev(printer_, GrModuleHandle());
    ASSERT_NE(pdev_, nullptr);
    // GrInitPdevFromSettings gets nothing but the device state, so the context has to be in it
    // before that call.
    pdev_->ctx = GrCreateContext(printer_, nullptr);
    ASSERT_NE(pdev_->ctx, nullptr);
    GrInitPdevFromSettings(pdev_);
    pdev_->clip_cache = GrCreateClipCache(pdev_);
    so_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
    // The option texts belong to no device state: GrOptionResourceText takes only an id. Without a
    // reset here and in TearDown, texts sent by one test would still be there in the next.
    gr_testing::ResetOptionResourceTable();
  }
  // This runs even when an ASSERT in SetUp stopped halfway, hence the null checks. The device
  // state goes before GrDetach and the printer handle last, since the state was made for that
  // printer. The context is not destroyed here, because it goes with the device state.
  void TearDown() override {
    if (pdev_ != nullptr) DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev_));
    gr_testing::ResetOptionResourceTable();
    GrDetach();
    StgInstallModuleOps(nullptr);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // The escape with both buffers; a null buffer is passed as null with
  // size 0.
  ULONG Escape(ULONG escape, GuardedBuffer* in, GuardedBuffer* out) {
    // The sizes passed are the ones without the guard bytes, so a write that goes beyond the size
    // told to the escape lands in the guards and shows.
    return DrvEscape(&so_, escape, in != nullptr ? static_cast<ULONG>(in->size) : 0,
                     in != nullptr ? in->bytes.data() : nullptr,
                     out != nullptr ? static_cast<ULONG>(out->size) : 0,
                     out != nullptr ? out->bytes.data() : nullptr);
  }
  // For a text setting the value is the address of a narrow string. The copy into std::string
  // keeps the result independent of later changes to the setting.
  std::string Text(uint32_t id) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(StgGetValue(pdev_->ctx, id)));
  }
  // Each wide unit is narrowed to one char, which is enough for a plain ASCII file name. A null
  // name gives an empty string.
  std::string OutputName() {
    std::string name;
    for (const WCHAR* p = pdev_->output_library_name; p != nullptr && *p != 0; ++p)
      name += static_cast<char>(*p);
    return name;
  }

  // As the first member it is constructed before SetUp runs and destroyed after TearDown, so the
  // files of the test are there for the whole of both.
  tavo_test::TestRoot root_;
  HANDLE printer_ = nullptr;
  GrPdev* pdev_ = nullptr;
  SURFOBJ so_{};
};

// Escapes that write an output: each with an output that holds it exactly
// (the answer and its bytes), one byte short of it and none at all (0 or
// the answer without an output, nothing touched).
TEST_F(GrEscape, OutputsWrittenOnlyWhenTheirSizeHoldsThem) {
  // The two settings get different numbers, 7 and 3, so that the answers of escapes 120 and 126
  // can't be mistaken for each other.
  ASSERT_EQ(StgSetValue(pdev_->ctx, kStgIdPrnMethod, 7), TRUE);
  ASSERT_EQ(StgSetValue(pdev_->ctx, kStgIdAPIUseFlag, 3), TRUE);
  const uint16_t source = static_cast<uint16_t>(StgGetValue(pdev_->ctx, kStgIdDefaultSource));
  // The expected answer is four 32-bit numbers, 16 bytes: width, length and two offsets, which are
  // 0 while no page is started. DeviceUnitsDuringAPage covers the offsets of a started page.
  std::string units;
  for (int32_t v : {pdev_->printable_width, pdev_->printable_length, 0, 0})
    units += U32(static_cast<uint32_t>(v));
  const std::string name = OutputName();
  // With an empty name the expected output would be a lone terminator, and the name itself would
  // go unchecked.
  ASSERT_FALSE(name.empty());
  struct Case {
    const char* name;
    ULONG escape;
    std::string in;
    std::string out;  // what a fitting output receives
    ULONG answer_without_output;
  };
  // The text answers count their terminator: "TAVO" is 4 + 1 = 5 bytes and the version text 25 + 1
  // = 26. The copy count is held to 1 through 999, so 0 gives 1 and 5000 gives 999. The order of
  // the two copy rows matters, because the checks after the loop expect the later one's result.
  const Case cases[] = {
      {"query 17 answers 999", 8, U16(17), "", 999},
      {"copy count 0 becomes 1", 17, U32(0), U32(1), 1},
      {"copy count 5000 becomes 999", 17, U32(5000), U32(999), 1},
      {"technology", 20, "", std::string("TAVO", 5), 0},
      {"device units before a page", 42, "", units, 0},
      {"paper source", 119, "", U16(source), 1},
      {"print method", 120, "", U16(7), 1},
      {"API use", 126, "", U16(3), 1},
      {"library version", 140, "", std::string("VINTRA.LIB MASTER 1.66.07", 26), 0},
      {"output-library name", 141, "", name + '\0', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedBuffer in = Input(c.in);
    // An escape without input gets a null pointer and size 0, not a pointer to an empty buffer.
    GuardedBuffer* in_ptr = c.in.empty() ? nullptr : &in;
    // The query row writes no output. It has to skip this block, as size() - 1 of an empty string
    // would wrap round to a huge size.
    if (!c.out.empty()) {
      GuardedBuffer exact(c.out.size());
      EXPECT_EQ(Escape(c.escape, in_ptr, &exact), 1u);
      EXPECT_EQ(std::string(exact.chars(), exact.size), c.out);
      EXPECT_TRUE(exact.GuardsIntact());
      GuardedBuffer short_by_one(c.out.size() - 1);
      EXPECT_EQ(Escape(c.escape, in_ptr, &short_by_one), 0u);
      EXPECT_TRUE(short_by_one.Untouched());
    }
    // The answer without an output differs by escape: those returning a text or the device units
    // say 0, while the copy count is still taken and answered 1.
    EXPECT_EQ(Escape(c.escape, in_ptr, nullptr), c.answer_without_output);
  }
  EXPECT_EQ(pdev_->copies, 999) << "the last copy count taken";
  // The escape updates both the device state's own count and the setting, so both are checked.
  EXPECT_EQ(StgGetValue(pdev_->ctx, kStgIdCopies), 999u);
}

TEST_F(GrEscape, SupportQueries) {
  struct Case {
    const char* name;
    uint16_t asked;
    ULONG expected;
  };
  // The answer is the return value, and for the copy count it is the largest count, 999, instead
  // of a plain 1. The rows 126 and 127 stand on both sides of the upper end of the private range.
  // Escape 19 is answered 0 here because the mode is not switched on until after the loop.
  const Case cases[] = {
      {"copy count", 17, 999},      {"pass-through outside its mode", 19, 0},
      {"technology", 20, 1},        {"device units", 42, 1},
      {"first private", 111, 1},    {"last private", 126, 1},
      {"past the private", 127, 0}, {"library version", 140, 1},
      {"output library", 141, 1},   {"unsupported", 9, 0},
      {"the query itself", 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedBuffer in = Input(U16(c.asked));
    EXPECT_EQ(Escape(8, &in, nullptr), c.expected);
  }
  pdev_->pass_through = 1;
  GuardedBuffer in = Input(U16(19));
  EXPECT_EQ(Escape(8, &in, nullptr), 1u) << "pass-through in its mode";
  // The byte 0x11 is the low half of 17, whose query answers 999. The 0 therefore shows that the
  // size was checked before the number was read.
  GuardedBuffer one_byte = Input(std::string(1, '\x11'));
  EXPECT_EQ(Escape(8, &one_byte, nullptr), 0u) << "an input too short for the number";
  EXPECT_EQ(Escape(9, nullptr, nullptr), 0u) << "an unsupported escape itself";
}

TEST_F(GrEscape, CopyCountSizes) {
  const uint64_t before = StgGetValue(pdev_->ctx, kStgIdCopies);
  // A missing input is answered with all ones, while an input that is there but too short gets 0.
  // The two refusals must stay apart.
  EXPECT_EQ(Escape(17, nullptr, nullptr), 0xFFFFFFFFu) << "no input";
  GuardedBuffer three = Input(U32(5).substr(0, 3));
  GuardedBuffer out(4);
  EXPECT_EQ(Escape(17, &three, &out), 0u) << "an input too short for the count";
  EXPECT_TRUE(out.Untouched());
  GuardedBuffer count = Input(U32(5));
  // Here the input is valid and only the output is too small. The output's size therefore has to
  // be checked before the count is stored, or the refused call would leave 5 in the setting.
  GuardedBuffer small(3);
  EXPECT_EQ(Escape(17, &count, &small), 0u) << "an output too short for the answer";
  EXPECT_TRUE(small.Untouched());
  EXPECT_EQ(StgGetValue(pdev_->ctx, kStgIdCopies), before) << "a refused escape sets nothing";
}

// The private escapes that store a text: the text is taken up to the
// member's size; a text not terminated inside the input's size is refused
// even when a terminator follows right behind it.
TEST_F(GrEscape, TextEscapesStoreTheirSettings) {
  struct Case {
    ULONG escape;
    uint32_t id;
  };
  // Number 117 is left out because it stores a number and has its own test below. Numbers 119 to
  // 122 take or give something other than a stored text.
  const Case cases[] = {
      {111, kStgIdUserCode},
      {112, kStgIdOwnerName},
      {113, kStgIdJOBPassword},
      {114, kStgIdUserID},
      {115, kStgIdDocumentName},
      {116, kStgIdTelNo},
      {118, kStgIdStoredPassword},
      {123, kStgIdAuthenticationUserName},
      {124, kStgIdAuthenticationNetworkKey},
      {125, kStgIdAuthenticationPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escape);
    // The length 3 brings the terminator into the input. Without it the constructor would stop at
    // the zero and the input would be an unterminated "A1".
    GuardedBuffer in = Input(std::string("A1\0", 3));
    EXPECT_EQ(Escape(c.escape, &in, nullptr), 1u);
    EXPECT_EQ(Text(c.id), "A1");
    // The size is 2 and the 0 stands at index 2. A scan running one byte too far would accept
    // "B2", and the check of the stored text would find it.
    GuardedBuffer unterminated = Input("B2", true);
    EXPECT_EQ(Escape(c.escape, &unterminated, nullptr), 0u);
    EXPECT_EQ(Escape(c.escape, nullptr, nullptr), 0u) << "no input";
    EXPECT_EQ(Text(c.id), "A1") << "a refused text changes nothing";
    // A text longer than the member is cut to it.
    std::string long_text(2001, 'x');
    // The last of the 2001 characters becomes the terminator, so the text is 2000 characters long
    // and properly ended.
    long_text.back() = '\0';
    GuardedBuffer longer = Input(long_text);
    EXPECT_EQ(Escape(c.escape, &longer, nullptr), 1u);
    const StgItemRow* row = nullptr;
    StgGetValue(pdev_->ctx, c.id, &row);
    ASSERT_NE(row, nullptr);
    // A length under 2000 shows that the text was cut, and the comparison with as many x shows
    // that the kept part ends cleanly, with no stray bytes behind it.
    EXPECT_LT(Text(c.id).size(), 2000u);
    EXPECT_EQ(Text(c.id), std::string(Text(c.id).size(), 'x'));
  }
}

// The input is text but the setting is a number: "2" is stored as 2. The unterminated "3" with a 0
// right behind it must leave that 2 standing.
TEST_F(GrEscape, TelephoneLineTakesTheDecimalValue) {
  GuardedBuffer two = Input(std::string("2\0", 2));
  EXPECT_EQ(Escape(117, &two, nullptr), 1u);
  EXPECT_EQ(StgGetValue(pdev_->ctx, kStgIdTelLine), 2u);
  GuardedBuffer unterminated = Input("3", true);
  EXPECT_EQ(Escape(117, &unterminated, nullptr), 0u);
  EXPECT_EQ(StgGetValue(pdev_->ctx, kStgIdTelLine), 2u);
}

// Only an absolute drive path terminated inside the input and fitting the
// context's 260-unit path field (terminator included) replaces the
// private INI; the device's release forgets it.
TEST_F(GrEscape, PrivateIniPathRule) {
  // This copy of the path from before any escape is what every refused case must leave in place,
  // and what the reused context must build again at the end.
  const std::u16string built = EnvGetPrivateIniPath(pdev_->ctx);
  struct Case {
    const char* name;
    std::string in;
    bool terminator_after;
    ULONG expected;
  };
  // The whole of u"C:\\x.ini" is 18 bytes. Cut to 14 it holds 7 units and no terminator; cut to 17
  // it holds all 8 units and half a terminator, which the 0 placed behind the input would complete
  // if the size were rounded up. The last row has 3 + 257 = 260 characters and would need 261
  // units with its terminator.
  const Case cases[] = {
      {"relative name", Wide(u"other.ini"), false, 0},
      {"drive-relative", Wide(u"C:other.ini"), false, 0},
      {"server share", Wide(u"\\\\server\\share\\x.ini"), false, 0},
      {"rooted without drive", Wide(u"\\x.ini"), false, 0},
      {"not a drive letter", Wide(u"1:\\x.ini"), false, 0},
      {"empty", Wide(u""), false, 0},
      {"unterminated", Wide(u"C:\\x.ini").substr(0, 14), true, 0},
      {"odd size cuts the terminator", Wide(u"C:\\x.ini").substr(0, 17), true, 0},
      {"260 characters", Wide(u"C:\\" + std::u16string(257, u'a')), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedBuffer in = Input(c.in, c.terminator_after);
    EXPECT_EQ(Escape(121, &in, nullptr), c.expected);
    EXPECT_EQ(std::u16string(EnvGetPrivateIniPath(pdev_->ctx)), built);
  }
  // 3 + 256 = 259 characters and the terminator fill the 260 units exactly, the longest path that
  // is taken.
  const std::u16string longest = u"D:\\" + std::u16string(256, u'b');
  GuardedBuffer in = Input(Wide(longest));
  EXPECT_EQ(Escape(121, &in, nullptr), 1u) << "259 characters";
  EXPECT_EQ(std::u16string(EnvGetPrivateIniPath(pdev_->ctx)), longest);
  // A shorter path after the longest one shows that the new terminator is written too; otherwise
  // the rest of the old path would follow.
  GuardedBuffer path = Input(Wide(u"E:\\ini\\ZO3VE170.ini"));
  EXPECT_EQ(Escape(121, &path, nullptr), 1u);
  EXPECT_EQ(std::u16string(EnvGetPrivateIniPath(pdev_->ctx)), u"E:\\ini\\ZO3VE170.ini");

  // The context goes back to the cache without the device's path: the next
  // context of the printer (the cached one, within its 500 ms) builds it.
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev_));
  // The state is already released, and the null keeps TearDown from releasing it again.
  pdev_ = nullptr;
  StgContext* again = GrCreateContext(printer_, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::u16string(EnvGetPrivateIniPath(again)), built);
  // This context belongs to no device state, so the test has to release it itself.
  GrDestroyContext(again, 5);
}

TEST_F(GrEscape, OptionTextsFromTheCallersTable) {
  // The caller's table as the user-interface module sends it: its rows and
  // the end row, texts by index.
  std::vector<OptionTextRow> rows(4);
  const std::u16string texts[] = {u"first", u"second", std::u16string(300, u'z')};
  for (size_t i = 0; i < 3; ++i) {
    rows[i].option_code = static_cast<uint16_t>(900 + i);  // codes are not matched
    // The 300 z are cut to kOptionTextChars + 1 units, so this row's text has no terminator within
    // them. Reading it back must give kOptionTextChars characters and not run on into the next
    // row.
    const size_t n = std::min(texts[i].size(), kOptionTextChars + 1);
    std::copy_n(texts[i].begin(), n, rows[i].text);
  }
  const std::string bytes(reinterpret_cast<const char*>(rows.data()),
                          rows.size() * sizeof(OptionTextRow));
  // One byte is missing from the third row. The first two rows are complete, yet none may be
  // taken, which the empty text of 731 shows.
  GuardedBuffer short_table = Input(bytes.substr(0, 3 * sizeof(OptionTextRow) - 1));
  EXPECT_EQ(Escape(122, &short_table, nullptr), 0u);
  EXPECT_EQ(GrOptionResourceText(731), u"") << "a short table changes no row";
  EXPECT_EQ(Escape(122, nullptr, nullptr), 1u) << "no input";
  GuardedBuffer table = Input(bytes);
  EXPECT_EQ(Escape(122, &table, nullptr), 1u);
  EXPECT_EQ(GrOptionResourceText(731), u"first");
  // The row's position picks the text it replaces: rows 0, 1 and 2 go to 731, 733 and 735.
  EXPECT_EQ(GrOptionResourceText(733), u"second");
  EXPECT_EQ(GrOptionResourceText(735), std::u16string(kOptionTextChars, u'z'));
  // Three rows without the end row are enough.
  rows[0].text[0] = u'F';
  // The changed first letter tells this table from the previous one: "First" can only come from
  // the second call.
  GuardedBuffer three(3 * sizeof(OptionTextRow));
  std::memcpy(three.bytes.data(), rows.data(), three.size);
  EXPECT_EQ(Escape(122, &three, nullptr), 1u);
  EXPECT_EQ(GrOptionResourceText(731), u"First");
}

// Adds a real spooler job round the escapes, so that what they write can be read back from the
// spool file.
class GrEscapeJob : public GrEscape {
 protected:
  // The spooler job is opened first because DrvStartDoc needs its id. StartDocPrinterW returns 0
  // on failure, so a job id is never 0.
  void StartDoc() {
    std::u16string name = u"doc";
    DOC_INFO_1W doc{name.data(), nullptr, nullptr};
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job_, 0u);
    ASSERT_TRUE(DrvStartDoc(&so_, name.data(), job_));
  }
  // The driver ends its document while the spooler job is still open, so its last records get into
  // the job; the file is read only after both ends. The checks are EXPECTs because an ASSERT can't
  // stand in a function that returns a value.
  std::vector<uint8_t> EndJob() {
    EXPECT_TRUE(DrvEndDoc(&so_, 0));
    EXPECT_TRUE(EndDocPrinter(printer_));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadJobSpoolFile(printer_, job_, &bytes));
    return bytes;
  }
  DWORD job_ = 0;
};

TEST_F(GrEscapeJob, DeviceUnitsDuringAPage) {
  // Two different offsets, set before the page starts, would show a swapped x and y.
  pdev_->offset_x = 118;
  pdev_->offset_y = 96;
  StartDoc();
  ASSERT_TRUE(DrvStartPage(&so_));
  GuardedBuffer out(16);
  EXPECT_EQ(Escape(42, nullptr, &out), 1u);
  int32_t units[4];
  std::memcpy(units, out.bytes.data(), sizeof(units));
  EXPECT_EQ(units[0], pdev_->printable_width);
  EXPECT_EQ(units[1], pdev_->printable_length);
  EXPECT_EQ(units[2], 118);
  EXPECT_EQ(units[3], 96);
  EXPECT_TRUE(out.GuardsIntact());
  ASSERT_TRUE(DrvSendPage(&so_));
  EndJob();
}

// In pass-through mode the application's bytes stand in the stream as they
// are, after the records buffered before them; the first page has no
// framing of its own.
TEST_F(GrEscapeJob, PassThroughWritesRawBytes) {
  pdev_->pass_through = 1;
  StartDoc();
  ASSERT_TRUE(DrvStartPage(&so_));
  // The input is a 16-bit length followed by that many bytes; a length of 0 needs no bytes behind
  // it.
  GuardedBuffer empty = Input(U16(0));
  EXPECT_EQ(Escape(19, &empty, nullptr), 0u) << "length 0 flushes and writes nothing";
  GuardedBuffer abc = Input(U16(3) + "ABC");
  EXPECT_EQ(Escape(19, &abc, nullptr), 3u);
  // The length 5 equals the size of the whole input, 2 + 3 bytes, but only 3 bytes follow the
  // length. Comparing it with the full size would wrongly let it through.
  GuardedBuffer overlong = Input(U16(5) + "XYZ");
  EXPECT_EQ(Escape(19, &overlong, nullptr), 0u) << "a length past the input";
  GuardedBuffer one = Input(std::string(1, '\x01'));
  EXPECT_EQ(Escape(19, &one, nullptr), 0u) << "no room for the length";
  ASSERT_TRUE(DrvSendPage(&so_));
  const std::vector<uint8_t> bytes = EndJob();
  const std::string stream(bytes.begin(), bytes.end());
  // The job head, then the bytes as they are (no block header before them).
  const size_t at = stream.find("ABC");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(stream.find("ABC", at + 1), std::string::npos);
  // Everything before "ABC" has to parse as complete blocks. A block header written for the raw
  // bytes would be left at the end of this part without its data, and the reader would stop on it.
  const job_reader::Job head = job_reader::ReadJob(
      std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(at)));
  EXPECT_TRUE(head.ok()) << "the bytes start where the blocks before them end";
  EXPECT_EQ(stream.find("XYZ"), std::string::npos);
}

TEST_F(GrEscapeJob, PassThroughOutsideItsModeWritesNothing) {
  StartDoc();
  ASSERT_TRUE(DrvStartPage(&so_));
  GuardedBuffer abc = Input(U16(3) + "ABC");
  EXPECT_EQ(Escape(19, &abc, nullptr), 0u);
  ASSERT_TRUE(DrvSendPage(&so_));
  const std::vector<uint8_t> bytes = EndJob();
  // The whole stream must still parse, so the refused call left neither raw bytes nor half a block
  // in it.
  const job_reader::Job job = job_reader::ReadJob(bytes);
  EXPECT_TRUE(job.ok());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("ABC"), std::string::npos);
}

TEST_F(GrEscapeJob, FailedPassThroughAnswersAllOnes) {
  pdev_->pass_through = 1;
  StartDoc();
  ASSERT_TRUE(DrvStartPage(&so_));
  // The write function is replaced only now, after the document and page have started with the
  // working one, so the escape's own output is what fails.
  pdev_->out.write = [](HANDLE, LPVOID, DWORD, LPDWORD) -> BOOL { return FALSE; };
  GuardedBuffer abc = Input(U16(3) + "ABC");
  // A failed write answers all ones, which keeps it apart from the 0 of a refused input.
  EXPECT_EQ(Escape(19, &abc, nullptr), 0xFFFFFFFFu);
  EXPECT_NE(pdev_->flags & kGrFlagOutputFailed, 0u);
  // The results are not checked, as the output has already failed; the calls only close the
  // document and the spooler job before TearDown.
  DrvEndDoc(&so_, 0);
  EndDocPrinter(printer_);
}

}  // namespace
