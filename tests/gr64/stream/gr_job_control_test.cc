// Job-control data at document start: the stand-in job-control library in
// the printer's driver directory with its programmed items, transform and
// call trace, and a fake interface in the test for the item reader and the
// password transform's limits.
#include "gr64/stream/gr_job_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "gr64/base/gr_settings.h"
#include "gr64/device/gr_entry.h"
#include "gr64/stream/gr_job_settings.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/system/module.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"
#include "tests/support/whole_file.h"

namespace {

using platform::test::OverrideFact;

// Runs the reader against a real loadable library placed in the printer's driver directory. Tests
// steer that library through a state file beside it and learn what was called from the trace file
// it writes, so a test calls WriteState first, then reads, then looks at settings and trace.
class GrJobControl : public ::testing::Test {
 protected:
  void SetUp() override {
    printer_ = stg_testing::InstallOfficePrinter();
    ASSERT_NE(printer_, nullptr);
    const std::u16string driver = stg_testing::PrinterDriverPath(printer_);
    ASSERT_FALSE(driver.empty());
    // Cuts the driver's path at its last backslash to get the directory, then maps it to a host
    // path. The library has to lie there to be found.
    folder_ = *platform::MapPath(driver.substr(0, driver.rfind(u'\\')));
    std::filesystem::create_directories(folder_);
    // The module handle is a made-up number; attaching has to come before a context is created.
    ASSERT_TRUE(GrAttach(reinterpret_cast<HMODULE>(0x1000)));
    ctx_ = GrCreateContext(printer_, nullptr);
    ASSERT_NE(ctx_, nullptr);
    InstallLibrary();
  }
  // GoogleTest calls this even when a fatal check ended SetUp early, hence the null tests. The
  // context goes before the detach and the printer is closed after both. Clearing the overrides
  // keeps a changed user name from reaching the next test.
  void TearDown() override {
    if (ctx_ != nullptr) GrDestroyContext(ctx_, kStgReleaseFreeNow);
    GrDetach();
    StgInstallModuleOps(nullptr);
    if (printer_ != nullptr) ClosePrinter(printer_);
    platform::test::ClearOverrides();
  }

  // A new file each time: a loaded copy may still be mapped.
  void InstallLibrary(const std::string& source = TAVO_HOST_ZIVOD64) {
    // The removal is also needed because copy_file without options throws when the target exists;
    // removing a file that is not there is no error.
    std::filesystem::remove(folder_ / "ZIVOD64.DLL");
    std::filesystem::copy_file(source, folder_ / "ZIVOD64.DLL");
  }
  // Programs the library for the next read. The old trace is deleted so that counts cover only
  // what follows, which lets a loop call this once per case and compare with fixed numbers.
  void WriteState(const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the library can look at it.
    std::ofstream(folder_ / "ZIVOD64.state", std::ios::trunc) << "trace\ntrace-unload\n" << text;
    std::filesystem::remove(folder_ / "ZIVOD64.trace");
  }
  std::string Trace() const { return tavo_test::ReadWholeFile(folder_ / "ZIVOD64.trace"); }
  // Counts whole lines only: "close" does not match "transform-close".
  size_t TraceCount(const std::string& line) const {
    const std::string trace = "\n" + Trace();
    size_t n = 0;
    // The newline put in front lets the first line match too. The search resumes one character
    // after a match, so the newline that ends one line can begin the next: "close" on two adjacent
    // lines counts as 2.
    for (size_t at = trace.find("\n" + line + "\n"); at != std::string::npos;
         at = trace.find("\n" + line + "\n", at + 1))
      ++n;
    return n;
  }
  // Every interface disposed of and the library gone from the process.
  void ExpectReleased(size_t interfaces) const {
    EXPECT_EQ(TraceCount("dispose"), interfaces);
    EXPECT_EQ(TraceCount("unload"), 1u);
    EXPECT_EQ(GetModuleHandleW(u"ZIVOD64.DLL"), nullptr);
  }

  // The buffer is zeroed first, so a setting that yields nothing reads as an empty text.
  std::string Text(uint32_t id) {
    WCHAR buffer[300] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), buffer, 300);
    return Utf16ToUtf8(buffer);
  }
  // A fatal check in a helper returns from the helper only; the test is marked as failed but
  // carries on. The same goes for SetSecureMode.
  void SetText(uint32_t id, const char* text) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), Utf8ToUtf16(text).c_str()),
              nullptr);
  }
  // A new spooler job; the handle's previous one is ended first.
  DWORD StartJob() {
    if (job_open_) EndDocPrinter(printer_);
    job_open_ = true;
    // Kept in a variable because DOC_INFO_1W takes a pointer to writable characters.
    std::u16string name = u"doc";
    DOC_INFO_1W doc{name.data(), nullptr, nullptr};
    const DWORD job = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    // Not a fatal check, since those cannot be used in a function that returns a value.
    EXPECT_NE(job, 0u);
    return job;
  }
  void SetSecureMode(uint32_t value) {
    ASSERT_EQ(SetPrinterDataW(printer_, u"AuthenticationSecureMode", REG_DWORD,
                              reinterpret_cast<const BYTE*>(&value), sizeof(value)),
              0u);
  }

  // Declared first, so it is constructed before the other members and destroyed after them.
  tavo_test::TestRoot root_;
  HANDLE printer_ = nullptr;
  std::filesystem::path folder_;
  StgContext* ctx_ = nullptr;
  bool job_open_ = false;
};

// The state lines pair an item number with a text; "value" lines also name the printer, "secret"
// lines do not. The items go to differently named settings, for example 1 to the user code, 4 to
// the user ID and 9 to the authentication user name.
TEST_F(GrJobControl, ReadsTheMaskedItemsIntoTheirSettings) {
  WriteState(
      "value\tOffice\t1\tU1\nvalue\tOffice\t2\tOwner\nvalue\tOffice\t4\tID4\n"
      "value\tOffice\t5\tDocName\nvalue\tOffice\t6\t5551234\nvalue\tOffice\t7\t3\n"
      "value\tOffice\t9\tAlice\nsecret\t3\tjobpw\nsecret\t8\tstored\nsecret\t10\tauthpw\n"
      "secret\t11\tkey\n");
  // The telephone settings get values that differ from the programmed 5551234 and 3, so an
  // unwanted read would show.
  SetText(kStgIdTelNo, "kept");
  StgSetValue(ctx_, kStgIdTelLine, 1);
  EXPECT_EQ(GrReadJobControlItems(ctx_, printer_, StartJob(), kGrJobControlMask), 1);
  EXPECT_EQ(Text(kStgIdUserCode), "U1");
  EXPECT_EQ(Text(kStgIdOwnerName), "Owner");
  EXPECT_EQ(Text(kStgIdJOBPassword), "jobpw");
  EXPECT_EQ(Text(kStgIdUserID), "ID4");
  EXPECT_EQ(Text(kStgIdDocumentName), "DocName");
  EXPECT_EQ(Text(kStgIdStoredPassword), "stored");
  EXPECT_EQ(Text(kStgIdAuthenticationUserName), "Alice");
  // The stand-in's transforms hand their input back.
  EXPECT_EQ(Text(kStgIdAuthenticationPassword), "authpw");
  EXPECT_EQ(Text(kStgIdAuthenticationNetworkKey), "key");
  // The telephone items are not in the mask.
  EXPECT_EQ(Text(kStgIdTelNo), "kept");
  EXPECT_EQ(StgGetValue(ctx_, kStgIdTelLine), 1u);
  // Item 6 is not merely read and thrown away, it is never asked for.
  EXPECT_EQ(Trace().find("get 6 "), std::string::npos);
  EXPECT_EQ(TraceCount("open Office"), 1u);
  EXPECT_EQ(TraceCount("close"), 1u);
  ExpectReleased(2);  // interfaces 517 and 642
  // The trace names the secret items by number only.
  EXPECT_EQ(Trace().find("authpw"), std::string::npos);
}

// The mask 0x60 asks for items 6 and 7, which kGrJobControlMask leaves out. Item 7 arrives as text
// but its setting is a number: "42 lines" gives 42.
TEST_F(GrJobControl, TelephoneItemsWhenAsked) {
  WriteState("value\tOffice\t6\t5551234\nvalue\tOffice\t7\t42 lines\n");
  EXPECT_EQ(GrReadJobControlItems(ctx_, printer_, StartJob(), 0x60), 1);
  EXPECT_EQ(Text(kStgIdTelNo), "5551234");
  EXPECT_EQ(StgGetValue(ctx_, kStgIdTelLine), 42u);
}

TEST_F(GrJobControl, TheDocumentStartReadsTheItems) {
  WriteState("value\tOffice\t1\tFROMJC\n");
  SetText(kStgIdUserCode, "OLD");
  // Enters through the settings refresh instead of the reader, which shows that the item wins over
  // the value set before.
  ASSERT_TRUE(GrRefreshJobSettings(ctx_, nullptr, 0, kGrDocumentMergeFlags, printer_, StartJob()));
  EXPECT_EQ(Text(kStgIdUserCode), "FROMJC");
}

// A missing library counts as nothing to read: the item reader answers 0, while the two outer
// calls still succeed, so a document can start without it.
TEST_F(GrJobControl, WithoutTheLibraryTheSettingsStay) {
  std::filesystem::remove(folder_ / "ZIVOD64.DLL");
  SetText(kStgIdUserCode, "MINE");
  EXPECT_EQ(GrReadJobControlItems(ctx_, printer_, StartJob(), kGrJobControlMask), 0);
  EXPECT_EQ(GrReadJobControlData(ctx_, printer_, 0), 1);
  ASSERT_TRUE(GrRefreshJobSettings(ctx_, nullptr, 0, kGrDocumentMergeFlags, printer_, 0));
  EXPECT_EQ(Text(kStgIdUserCode), "MINE");
}

TEST_F(GrJobControl, TextsLongerThanTheirSettingsAreCut) {
  // The owner name has 21 characters and keeps 16. The "claim" lines make the library report 600
  // bytes, far more than the settings hold, and the result must still be cut to 8 and 32
  // characters.
  const struct {
    const char* name;
    const char* state;
    uint32_t setting;
    std::string expected;
  } cases[] = {
      // 18 bytes of UTF-16 hold eight characters and the terminator.
      {"user code", "value\tOffice\t1\tABCDEFGHIJKLMNOP\n", kStgIdUserCode, "ABCDEFGH"},
      {"owner name", "value\tOffice\t2\t0123456789abcdefghijk\n", kStgIdOwnerName,
       "0123456789abcdef"},
      // A library that claims 600 bytes is read through a buffer of its own.
      {"claimed user ID", "claim\t4\t600\n", kStgIdUserID, "xxxxxxxx"},
      {"claimed network key", "claim\t11\t600\n", kStgIdAuthenticationNetworkKey,
       std::string(32, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteState(c.state);
    EXPECT_EQ(GrReadJobControlItems(ctx_, printer_, StartJob(), kGrJobControlMask), 1);
    EXPECT_EQ(Text(c.setting), c.expected);
  }
}

// A refused item and an item with an empty text are treated alike: the setting keeps its value and
// the read as a whole still answers 1.
TEST_F(GrJobControl, RefusedAndEmptyItemsLeaveTheirSettings) {
  WriteState("refuse\t1\nvalue\tOffice\t2\t\n");
  SetText(kStgIdUserCode, "KEEP1");
  SetText(kStgIdOwnerName, "KEEP2");
  EXPECT_EQ(GrReadJobControlItems(ctx_, printer_, StartJob(), kGrJobControlMask), 1);
  EXPECT_EQ(Text(kStgIdUserCode), "KEEP1");
  EXPECT_EQ(Text(kStgIdOwnerName), "KEEP2");
}

TEST_F(GrJobControl, AJobOfAnUnknownUserIsReadOnlyWithACallingUser) {
  WriteState("value\tOffice\t1\tU1\n");
  // In force while the job is started, so the job belongs to UNKNOWN. The empty name set
  // afterwards concerns only the caller of the read.
  OverrideFact("UserName", u"UNKNOWN");
  const DWORD job = StartJob();
  OverrideFact("UserName", u"");
  SetText(kStgIdUserCode, "MINE");
  EXPECT_EQ(GrReadJobControlItems(ctx_, printer_, job, kGrJobControlMask), 0);
  EXPECT_EQ(Text(kStgIdUserCode), "MINE");
  EXPECT_EQ(TraceCount("open Office"), 0u);
  // Both interfaces were obtained before the read was given up, so both have to be disposed of
  // although the printer was never opened.
  ExpectReleased(2);

  // Same job as before; only the caller now has a name, and that is enough for the items to be
  // read.
  WriteState("value\tOffice\t1\tU1\n");
  OverrideFact("UserName", u"caller");
  EXPECT_EQ(GrReadJobControlItems(ctx_, printer_, job, kGrJobControlMask), 1);
  EXPECT_EQ(Text(kStgIdUserCode), "U1");
}

// Losing the transform interface alone still lets the items be read, with one interface to dispose
// of. Without the main interface or the dispose export the answer is 0 and no disposal is traced.
// The library must be unloaded in all five cases.
TEST_F(GrJobControl, InterfacesDisposedAndLibraryUnloadedOnEveryPath) {
  const struct {
    const char* name;
    const char* state;
    bool no_dispose_export;
    int result;
    size_t interfaces;  // disposed of
  } cases[] = {
      {"all read", "value\tOffice\t1\tU1\n", false, 1, 2},
      {"transform interface refused", "version\t517\n", false, 1, 1},
      {"interface refused", "version\t257\n", false, 0, 0},
      {"open refused", "open-error\t5\n", false, 0, 2},
      {"dispose export missing", "", true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Installed anew for each case because the last one uses a different build of the library.
    InstallLibrary(c.no_dispose_export ? TAVO_HOST_ZIVOD64_NODISPOSE : TAVO_HOST_ZIVOD64);
    WriteState(c.state);
    EXPECT_EQ(GrReadJobControlItems(ctx_, printer_, StartJob(), kGrJobControlMask), c.result);
    ExpectReleased(c.interfaces);
  }
}

TEST_F(GrJobControl, PasswordTransformModes) {
  const struct {
    const char* name;
    // Tells whether the printer value is written at all. Nothing removes it again, so the case
    // without it has to stay first.
    bool secure;
    uint32_t secure_value;
    // Only the beginning of the calls, compared from the first "transform-open" on. Lengths follow
    // the programmed texts: "authpw" gives transform 6 and "key" gives key-length 3. In secure
    // mode the user name and the key are read and passed as a parameter before the password item
    // is touched.
    std::string expected_calls;
  } cases[] = {
      {"secure mode absent", false, 0,
       "transform-open 4\nstate 10\nget 10 size\nget 10 read\ntransform 6 size\ntransform 6 "
       "run\ntransform-close\ntransform-open 1\ntransform 6 size\ntransform 6 run\n"
       "transform-close\n"},
      {"secure mode bit clear", true, 2, "transform-open 4\n"},
      {"secure mode set", true, 1,
       "transform-open 2\nstate 9\nget 9 size\nget 9 read\nstate 11\nget 11 size\nget 11 "
       "read\ntransform-parameter 256 size 16 user Alice key-length 3\nstate 10\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.secure) SetSecureMode(c.secure_value);
    // Only the lowest bit counts: 2 & 1 is 0, so the value 2 behaves like an absent one, while 1
    // turns the mode on.
    EXPECT_EQ(GrIsAuthSecureMode(printer_), c.secure_value & 1);
    WriteState("value\tOffice\t9\tAlice\nsecret\t10\tauthpw\nsecret\t11\tkey\n");
    EXPECT_EQ(GrReadJobControlItems(ctx_, printer_, StartJob(), 0x1000), 1);
    EXPECT_EQ(Text(kStgIdAuthenticationPassword), "authpw");
    const std::string trace = Trace();
    const size_t from = trace.find("transform-open");
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(trace.substr(from, c.expected_calls.size()), c.expected_calls);
    EXPECT_EQ(trace.find("transform-parameter") != std::string::npos, (c.secure_value & 1) != 0);
  }
}

// The setting must end up empty: neither the earlier "before" nor the password as it was read may
// remain. The read itself still answers 1.
TEST_F(GrJobControl, AFailedTransformStoresAnEmptyPassword) {
  const struct {
    const char* name;
    const char* state;
    // 0 where no transform was opened. It is 1 for the later failures, which shows that the handle
    // is closed on the error path and that no second transform is opened.
    size_t closes;  // every transform opened is closed
  } cases[] = {
      {"open fails", "fail\ttransform-open\t5\n", 0},
      {"parameter fails", "fail\tparameter\t5\n", 1},
      {"transform fails", "fail\ttransform\t5\n", 1},
      {"no transform interface", "version\t517\n", 0},
  };
  // Needed for the "parameter fails" case, because the parameter call is made only in secure mode.
  SetSecureMode(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(kStgIdAuthenticationPassword, "before");
    WriteState(std::string("secret\t10\tauthpw\n") + c.state);
    EXPECT_EQ(GrReadJobControlItems(ctx_, printer_, StartJob(), 0x1000), 1);
    EXPECT_EQ(Text(kStgIdAuthenticationPassword), "");
    EXPECT_EQ(TraceCount("transform-close"), c.closes);
  }
}

TEST_F(GrJobControl, ALongTransformedPasswordIsCutToItsSetting) {
  // 255 characters read, grown by 300 bytes at each transform.
  WriteState("secret\t10\t" + std::string(300, 'p') + "\ngrow\t300\n");
  EXPECT_EQ(GrReadJobControlItems(ctx_, printer_, StartJob(), 0x1000), 1);
  EXPECT_EQ(Text(kStgIdAuthenticationPassword), std::string(32, 'p'));
}

// --- The item reader and the transform on a fake interface -------------------

struct Fake {
  std::u16string value;       // the item's text
  uint32_t probe_answer = 0;  // the size probe's answer
  // Wider than the 32-bit size it stands in for, so -1 can mean "not set" while 0 and 0x7FFFFFFF
  // remain usable claims.
  int64_t claimed = -1;       // needed size claimed (-1: the value's)
  uint32_t state = kEnvJcItemAvailable;
  uint32_t grow = 0;            // bytes the transform appends
  std::vector<uint32_t> modes;  // transforms opened
  // Opens minus closes; 0 at the end of a test means that they balance.
  int open_handles = 0;
} g_fake;

// Imitates the library's two-call reading: without a buffer it gives the needed size and the
// programmed probe answer, with one it copies the text or reports that the buffer is too small.
uint32_t FakeGet(EnvJcJob, uint32_t, uint32_t, void* buffer, uint32_t size, uint32_t* needed) {
  // Counts the terminator: "abc" needs (3 + 1) * 2 = 8 bytes.
  const uint32_t bytes = static_cast<uint32_t>((g_fake.value.size() + 1) * sizeof(WCHAR));
  *needed = g_fake.claimed >= 0 ? static_cast<uint32_t>(g_fake.claimed) : bytes;
  if (buffer == nullptr) return g_fake.probe_answer;
  if (size < *needed) return kEnvJcBufferTooSmall;
  std::memset(buffer, 0x41, *needed);  // bytes past the text show as 'A' pairs
  // The smaller of the two sizes, so a claim below the text's length cannot write past what the
  // caller was told. With "ab" and a claim of 40, 6 bytes are text and terminator and the other 34
  // stay 0x41.
  std::memcpy(buffer, g_fake.value.c_str(), std::min(bytes, *needed));
  return 0;
}
uint32_t FakeState(EnvJcJob, uint32_t, uint32_t* state) {
  *state = g_fake.state;
  return 0;
}
uint32_t FakeOpen(uint32_t mode, EnvJcJob* handle) {
  g_fake.modes.push_back(mode);
  ++g_fake.open_handles;
  *handle = &g_fake;
  return 0;
}
uint32_t FakeClose(EnvJcJob) {
  --g_fake.open_handles;
  return 0;
}
uint32_t FakeParameter(EnvJcJob, uint32_t, const void*, uint32_t) { return 0; }
// Hands the input back with g_fake.grow bytes of 'g' behind it. A null or short output buffer gets
// only the needed size, so the caller has to ask first and then run.
uint32_t FakeTransform(EnvJcJob, const void* in, uint32_t length, void* out, uint32_t size,
                       uint32_t* needed) {
  *needed = length + g_fake.grow;
  if (out == nullptr || size < *needed) return kEnvJcBufferTooSmall;
  std::memcpy(out, in, length);
  std::memset(static_cast<char*>(out) + length, 'g', g_fake.grow);
  return 0;
}

class GrJobControlFake : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_fake is global, so it is reset here or one test's values would carry over into the next.
    g_fake = Fake{};
    // Only these two entries are filled and the rest stay null, so code under test that reached
    // for another function of the interface would crash.
    api_.get = FakeGet;
    api_.item_state = FakeState;
    transform_ = {FakeOpen, FakeClose, FakeParameter, FakeTransform};
  }
  EnvJobControlApi api_{};
  EnvJobControlGraphicsApi transform_{};
  // Its address serves as the job handle; the fakes never look at it.
  int job_ = 0;
};

TEST_F(GrJobControlFake, ItemReader) {
  const struct {
    const char* name;
    std::u16string value;
    // The size probe may answer either kEnvJcBufferTooSmall or 0, and both lead on to the read.
    // Other answers, such as 50, end it with result 0.
    uint32_t probe_answer;
    int64_t claimed;
    // Counted in bytes of UTF-16, while the output is one char per character: 18 bytes give 9
    // chars, which is 8 of text and the terminator. A size of 2 leaves room for the terminator
    // only and is turned down.
    uint32_t buffer_size;
    int result;
    std::string text;
  } cases[] = {
      {"fits", u"abc", kEnvJcBufferTooSmall, -1, 18, 1, "abc"},
      {"probe answers 0", u"abc", 0, -1, 18, 1, "abc"},
      {"cut to the buffer", u"abcdefghijkl", kEnvJcBufferTooSmall, -1, 18, 1, "abcdefgh"},
      {"refused", u"abc", kEnvJcRefused, -1, 18, 0, ""},
      {"probe fails", u"abc", 50, -1, 18, 0, ""},
      {"only the terminator", u"", kEnvJcBufferTooSmall, -1, 18, 1, ""},
      {"nothing needed", u"abc", kEnvJcBufferTooSmall, 0, 18, 0, ""},
      {"past the bound", u"abc", kEnvJcBufferTooSmall, 0x7FFFFFFF, 18, 0, ""},
      {"no room for a character", u"abc", kEnvJcBufferTooSmall, -1, 2, 0, ""},
      // A claim longer than the buffer: read whole, then cut.
      {"claims more than the buffer", u"ab", kEnvJcBufferTooSmall, 40, 18, 1, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_fake.value = c.value;
    g_fake.probe_answer = c.probe_answer;
    g_fake.claimed = c.claimed;
    // For a size of 18 this makes 13 chars, of which the reader may use indexes 0 to 8; 9 to 12
    // must still be '#' afterwards.
    std::vector<char> text(c.buffer_size / 2 + 4, '#');  // guard bytes past the text
    uint32_t needed = 7;
    const int result =
        GrReadJobControlItem(&api_, &job_, 1, 1, c.buffer_size, text.data(), &needed);
    EXPECT_EQ(result, c.result);
    // Checked for the failing cases too: they must leave an empty string behind, not the '#'
    // filling.
    EXPECT_EQ(std::string(text.data()), c.text);
    for (size_t i = c.buffer_size / 2; i < text.size(); ++i) EXPECT_EQ(text[i], '#') << i;
  }
}

TEST_F(GrJobControlFake, TransformOutputIsCutTo256Bytes) {
  g_fake.value.assign(200, u'p');
  g_fake.probe_answer = kEnvJcBufferTooSmall;
  // 200 characters plus 300 appended bytes make 500, so the first output alone already exceeds the
  // limit of 256.
  g_fake.grow = 300;
  std::vector<char> text(kGrAuthPasswordMaxBytes + 1 + 8, '#');
  EXPECT_EQ(GrTransformAuthPassword(nullptr, text.data(), &transform_, &api_, &job_), 0);
  EXPECT_EQ(std::strlen(text.data()), kGrAuthPasswordMaxBytes);
  EXPECT_EQ(std::string(text.data(), 200), std::string(200, 'p'));
  for (size_t i = kGrAuthPasswordMaxBytes + 1; i < text.size(); ++i) EXPECT_EQ(text[i], '#') << i;
  // With a null printer the plain transform is used, and the final one always follows it when
  // there is text to pass on.
  EXPECT_EQ(g_fake.modes, (std::vector<uint32_t>{kGrTransformPlain, kGrTransformFinal}));
  EXPECT_EQ(g_fake.open_handles, 0);
}

TEST_F(GrJobControlFake, TransformWithoutAValueOrInterface) {
  char text[kGrAuthPasswordMaxBytes + 1] = "x";
  // The text starts as "x" in each part of this test, so an empty string afterwards proves that
  // the failing call cleared it.
  EXPECT_EQ(GrTransformAuthPassword(nullptr, text, nullptr, &api_, &job_), -1);
  EXPECT_STREQ(text, "");
  g_fake.state = 0;  // item 10 holds no value
  std::strcpy(text, "x");
  EXPECT_EQ(GrTransformAuthPassword(nullptr, text, &transform_, &api_, &job_), -1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(g_fake.open_handles, 0);
  // An empty password gives an empty first output and no second transform.
  g_fake.state = kEnvJcItemAvailable;
  // Here the answer is 0, unlike the -1 for an item without a value: an empty password is a valid
  // result, and the list of modes shows that only the first transform was opened.
  g_fake.value = u"";
  g_fake.modes.clear();
  std::strcpy(text, "x");
  EXPECT_EQ(GrTransformAuthPassword(nullptr, text, &transform_, &api_, &job_), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(g_fake.modes, std::vector<uint32_t>{kGrTransformPlain});
  // Ends with the ordinary case: one character passes through both transforms unchanged because
  // grow is 0.
  g_fake.value = u"a";
  g_fake.modes.clear();
  EXPECT_EQ(GrTransformAuthPassword(nullptr, text, &transform_, &api_, &job_), 0);
  EXPECT_STREQ(text, "a");
}

}  // namespace
