// Document properties without a sheet and the devmode conversion: the size
// answers, the merges and write-outs, DM_PROMPT without pages, the
// conversion modes with their size errors, the driver's default for a new
// and a batch-installed printer, and a conversion of a printer never set
// up here.
#include "ui64/entry/ui_docprops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/setting_ids.h"
#include "platform/base/last_error.h"
#include "platform/spool/driver_calls.h"
#include "platform/spool/spooler.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/entry/ui_document_properties.h"

namespace {

using tavo_test::GuardedBuffer;
using ui_testing::ScopedCallRecorder;

// Calls the document-properties, merge and conversion functions on fenced buffers and checks the
// answer, the last error and whether the output was written. Inputs are mostly the printer's own
// devmode, fetched through the same call and then changed in one field, so a difference in the
// output can be traced to that field. Where the question is whether setup ran or a context was
// built, a call recorder is put in place just before the call under test and its filtered list is
// compared.
DEVMODEW* AsDevmode(GuardedBuffer& b) { return reinterpret_cast<DEVMODEW*>(b.bytes.data()); }
// The private part begins right behind the public part with these four bytes. The offset is a
// parameter because the 3.51 conversion writes a public part of 188 bytes.
bool Signed(const GuardedBuffer& b, size_t public_size = kStgPublicDevmodeSize) {
  return std::memcmp(b.bytes.data() + public_size, "TAVO", 4) == 0;
}

class UiDocPropsTest : public ui_testing::UiPrinterTest {
 protected:
  // Injected spooler faults are cleared first, so that one left armed by a test cannot reach the
  // base class's teardown.
  void TearDown() override {
    platform::test::ResetSpoolerFaults();
    UiPrinterTest::TearDown();
  }
  // The printer's current devmode through the call itself.
  GuardedBuffer Current() {
    GuardedBuffer out(kStgDevmodeSize);
    // An EXPECT, since ASSERT macros cannot be used in a function that returns a value; on failure
    // the buffer is still handed back.
    EXPECT_EQ(
        UiDocumentProperties(nullptr, printer_, kName, AsDevmode(out), nullptr, DM_OUT_BUFFER),
        kUiIdOk);
    return out;
  }
  // The call takes a writable string pointer, hence the cast. It points at a literal, so nothing
  // may be written through it.
  LPWSTR kName = const_cast<LPWSTR>(u"Office");
  // A default devmode names its printer and its dmFields say which members
  // are set.
  static void ExpectInLine(GuardedBuffer& dm, std::u16string_view printer) {
    const DEVMODEW* d = AsDevmode(dm);
    EXPECT_EQ(std::u16string_view(d->dmDeviceName), printer);
    EXPECT_EQ(std::u16string_view(d->dmFormName), u"A4");
    // The form name counts only when its flag is set, so text and flag are checked together.
    EXPECT_NE(d->dmFields & DM_FORMNAME, 0u);
    // The description's default media (Plain), which the private media
    // setting holds and the public field shows; not among the set members.
    EXPECT_EQ(d->dmFields & DM_MEDIATYPE, 0u);
    EXPECT_EQ(d->dmMediaType, 1u);
  }
};

TEST_F(UiDocPropsTest, DocumentPropertiesOverItsModes) {
  GuardedBuffer in = Current();
  ASSERT_TRUE(Signed(in));
  // Picks a count the printer does not have: 8 if it already has 7, otherwise 7. Finding this
  // value in an output then proves that the input was merged.
  const SHORT copies = static_cast<SHORT>(AsDevmode(in)->dmCopies == 7 ? 8 : 7);
  AsDevmode(in)->dmCopies = copies;
  // A devmode member counts only when its dmFields bit is set; without the bit the merge could
  // ignore the new count.
  AsDevmode(in)->dmFields |= DM_COPIES;
  // The defaults describe a call with both buffers that succeeds and writes. A row with written =
  // false demands that every byte of the output stays as it was.
  struct Case {
    const char* name = "";
    DWORD fmode = 0;
    bool with_out = true;
    bool with_in = true;
    LONG answer = kUiIdOk;
    bool written = true;
    bool merged = false;
  };
  // The size, 1236, is the answer both for fMode 0 and for an output request without a buffer.
  // Asking for a merge without an input devmode still writes the printer's own settings, so that
  // row is written but not merged.
  const Case cases[] = {
      {.name = "size: fMode 0", .fmode = 0, .answer = 1236, .written = false},
      {.name = "size: no output",
       .fmode = DM_OUT_BUFFER,
       .with_out = false,
       .answer = 1236,
       .written = false},
      {.name = "out only: the printer's settings", .fmode = DM_OUT_BUFFER},
      {.name = "in and out: merged", .fmode = DM_IN_BUFFER | DM_OUT_BUFFER, .merged = true},
      {.name = "in without a devmode", .fmode = DM_IN_BUFFER | DM_OUT_BUFFER, .with_in = false},
      {.name = "prompt: a sheet with no page to show",
       .fmode = DM_IN_PROMPT | DM_OUT_BUFFER,
       .answer = -1,
       .written = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A parked context of the same fMode keeps what the last caller merged.
    StgPurgeContextCache(TRUE);
    GuardedBuffer out(kStgDevmodeSize);
    // Cleared so that an error found after a negative answer must come from this call.
    SetLastError(ERROR_SUCCESS);
    const LONG answer =
        UiDocumentProperties(nullptr, printer_, kName, c.with_out ? AsDevmode(out) : nullptr,
                             c.with_in ? AsDevmode(in) : nullptr, c.fmode);
    EXPECT_EQ(answer, c.answer);
    EXPECT_TRUE(out.GuardsIntact());
    EXPECT_EQ(!out.Untouched(), c.written);
    if (answer < 0) {
      EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    }
    if (!c.written) continue;
    EXPECT_TRUE(Signed(out));
    // Checked in both directions: a row that does not merge must not show the chosen count, which
    // works only because that count differs from the printer's.
    EXPECT_EQ(AsDevmode(out)->dmCopies == copies, c.merged);
  }
}

TEST_F(UiDocPropsTest, MergeWithoutSheetReportsTheSizeInEveryCase) {
  DOCUMENTPROPERTYHEADER header{.cbSize = 48, .hPrinter = printer_, .fMode = 0};
  EXPECT_EQ(UiMergeDevmodeNoUi(&header, FALSE), 1236);
  EXPECT_EQ(header.cbOut, 1236u);
  GuardedBuffer out(kStgDevmodeSize);
  header.pdmOut = AsDevmode(out);
  header.fMode = DM_OUT_BUFFER;
  // Reset, so that the 1236 checked below is written by this second call and not left over from
  // the first.
  header.cbOut = 0;
  EXPECT_EQ(UiMergeDevmodeNoUi(&header, FALSE), 1);
  EXPECT_EQ(header.cbOut, 1236u);
  EXPECT_TRUE(out.GuardsIntact());
  // The upgrade check refuses: nothing written.
  ScopedCallRecorder recorder;
  // The recorder makes the upgrade check answer FALSE. A separate buffer is used so that an
  // untouched output can be told from the one filled above.
  recorder.record().check_upgrade = FALSE;
  GuardedBuffer refused(kStgDevmodeSize);
  header.pdmOut = AsDevmode(refused);
  EXPECT_EQ(UiMergeDevmodeNoUi(&header, TRUE), -1);
  EXPECT_TRUE(refused.Untouched());
  EXPECT_EQ(UiMergeDevmodeNoUi(nullptr, FALSE), -1);
}

TEST_F(UiDocPropsTest, ConversionModesAndSizes) {
  GuardedBuffer current = [&] {
    GuardedBuffer out(kStgDevmodeSize);
    UiDocumentProperties(nullptr, printer_, kName, AsDevmode(out), nullptr, DM_OUT_BUFFER);
    return out;
  }();
  // Only dmSize differs from the good devmode, so a refusal can have no other cause.
  GuardedBuffer odd = current;
  AsDevmode(odd)->dmSize = 100;
  // The defaults describe a convert call refused with ERROR_INVALID_PARAMETER, so each row lists
  // just what departs from that. size goes in as the stated buffer size, and size_after is what
  // the call leaves there.
  struct Case {
    const char* name = "";
    DWORD mode = CDM_CONVERT;
    bool with_in = true;
    bool odd_in = false;
    bool with_size = true;
    LONG size = 1236;
    size_t out_bytes = 1236;
    BOOL answer = FALSE;
    DWORD error = ERROR_INVALID_PARAMETER;
    LONG size_after = 1236;
  };
  // The 3.51 form needs 188 public and 1016 private bytes, 1204 in all, so 1203 fails and the call
  // reports 1204. The default probe with size 0 reports 1236 in the same way, while a convert into
  // 1000 bytes is an invalid parameter and leaves the size at 1000.
  const Case cases[] = {
      {.name = "no size", .with_size = false},
      {.name = "convert without input", .with_in = false},
      {.name = "convert an input of another public size", .odd_in = true},
      {.name = "convert into a buffer smaller than its devmode", .size = 1000, .size_after = 1000},
      {.name = "3.51 one byte short",
       .mode = CDM_CONVERT351,
       .size = 1203,
       .error = ERROR_INSUFFICIENT_BUFFER,
       .size_after = 1204},
      {.name = "3.51",
       .mode = CDM_CONVERT351,
       .size = 1204,
       .out_bytes = 1204,
       .answer = TRUE,
       .error = ERROR_SUCCESS,
       .size_after = 1204},
      {.name = "default probe",
       .mode = CDM_DRIVER_DEFAULT,
       .size = 0,
       .error = ERROR_INSUFFICIENT_BUFFER,
       .size_after = 1236},
      {.name = "an unknown mode", .mode = 8, .error = ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedBuffer out(c.out_bytes);
    // A convert gets an output that already holds a valid devmode; with an empty one, rows could
    // fail for that instead of the reason they name. The copy needs out_bytes of at least 1236,
    // which every convert row keeps by default.
    if (c.mode == CDM_CONVERT) std::memcpy(out.bytes.data(), current.bytes.data(), 1236);
    LONG size = c.size;
    SetLastError(ERROR_SUCCESS);
    const DEVMODEW* in = !c.with_in ? nullptr : c.odd_in ? AsDevmode(odd) : AsDevmode(current);
    EXPECT_EQ(
        UiConvertDevMode(u"Office", in, AsDevmode(out), c.with_size ? &size : nullptr, c.mode),
        c.answer);
    // This covers success too: the 3.51 row must leave the cleared error alone.
    EXPECT_EQ(GetLastError(), c.error);
    if (c.with_size) {
      EXPECT_EQ(size, c.size_after);
    }
    EXPECT_TRUE(out.GuardsIntact());
    if (c.mode == CDM_CONVERT351 && c.answer) {
      EXPECT_EQ(AsDevmode(out)->dmSize, 188);
      EXPECT_EQ(AsDevmode(out)->dmSpecVersion, 0x320);
      EXPECT_EQ(AsDevmode(out)->dmDriverVersion, 0x350);
      EXPECT_EQ(AsDevmode(out)->dmDriverExtra, 1016);
      EXPECT_TRUE(Signed(out, 188));
    }
  }
}

// The rows share one printer and run in order. The batch row stores values that are not removed
// again, so it has to stay last.
TEST_F(UiDocPropsTest, DriverDefaultRunsSetupOrFillsDefaultsForABatchInstalledPrinter) {
  struct Case {
    const char* name = "";
    bool batch = false;
    BOOL stamp = TRUE;
    BOOL answer = TRUE;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {.name = "new printer: setup and stamp",
       .calls = {"InstWriteInstallStamp kind=1 variant=2 -> 1"}},
      {.name = "the stamp fails",
       .stamp = FALSE,
       .answer = FALSE,
       .calls = {"InstWriteInstallStamp kind=1 variant=2 -> 0"}},
      {.name = "batch-installed with a stored devmode",
       .batch = true,
       .calls = {"UiCreateContext flags=0x1b00 mode=0x80000000 key=0x0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.batch) {
      DWORD done = 1;
      ASSERT_EQ(SetPrinterDataW(printer_, u"BatchInstallDone", REG_DWORD,
                                reinterpret_cast<BYTE*>(&done), sizeof(done)),
                static_cast<DWORD>(ERROR_SUCCESS));
      ASSERT_TRUE(stg_testing::StoreDefaultDevmode(printer_));
    }
    // Installed after the batch preparation, so that calls made while storing the devmode do not
    // enter the list.
    ScopedCallRecorder recorder;
    recorder.record().write_install_stamp = c.stamp;
    GuardedBuffer out(kStgDevmodeSize);
    LONG size = 1236;
    SetLastError(ERROR_SUCCESS);
    const BOOL answer =
        UiConvertDevMode(u"Office", nullptr, AsDevmode(out), &size, CDM_DRIVER_DEFAULT);
    EXPECT_EQ(answer, c.answer);
    EXPECT_TRUE(out.GuardsIntact());
    // The filter picks contexts by their flags, so contexts built with other flags are not
    // compared. For a new printer the exact list also shows that no context with these flags was
    // created.
    EXPECT_EQ(recorder.Only({"InstWriteInstallStamp", "UiCreateContext flags=0x1b00"}), c.calls);
    if (answer) {
      EXPECT_TRUE(Signed(out));
      ExpectInLine(out, u"Office");
    } else {
      // A failed stamp fails the whole request, and the caller sees it as a write fault.
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    }
  }
}

TEST_F(UiDocPropsTest, ConvertLeavesAPrinterNeverSetUpHereAlone) {
  WCHAR ini[kStgPathChars] = {};
  ASSERT_TRUE(EnvGetPrivateIniPathForPrinter(ini, FALSE, printer_));
  // The case depends on this: with a private INI the printer would count as set up here.
  ASSERT_FALSE(EnvFileExists(ini)) << "the fixture's printer has no private INI";
  GuardedBuffer in(kStgDevmodeSize);
  UiDocumentProperties(nullptr, printer_, kName, AsDevmode(in), nullptr, DM_OUT_BUFFER);
  AsDevmode(in)->dmCopies = 3;
  // The output starts as a copy that differs only in its copies, 1 against the input's 3, so a
  // final 3 can only have come from the input.
  GuardedBuffer out = in;
  AsDevmode(out)->dmCopies = 1;
  ScopedCallRecorder recorder;
  LONG size = 1236;
  EXPECT_TRUE(UiConvertDevMode(u"Office", AsDevmode(in), AsDevmode(out), &size, CDM_CONVERT));
  EXPECT_EQ(AsDevmode(out)->dmCopies, 3);
  EXPECT_TRUE(out.GuardsIntact());
  // The conversion succeeds without building a context or writing a stamp. The recorder was
  // installed after the input was fetched, so that call cannot show up here.
  EXPECT_TRUE(recorder.Only({"UiCreateContext", "InstWriteInstallStamp"}).empty());
}

TEST_F(UiDocPropsTest, AServerConnectionGetsTheBuiltInDefaultsWithoutSetup) {
  // The printer is installed and shared locally, then opened under its server name, which gives a
  // connection without a real server.
  HANDLE shared = stg_testing::InstallPrinter(
      {.name = u"Shared", .share = u"Shared", .data_text = stg_testing::DemoDescriptionText()});
  ASSERT_NE(shared, nullptr);
  HANDLE connection = stg_testing::ConnectPrinter(u"\\\\PRINTSRV\\Shared");
  ASSERT_NE(connection, nullptr);
  EXPECT_TRUE(UiIsServerConnectionByName(u"\\\\PRINTSRV\\Shared"));
  EXPECT_FALSE(UiIsServerConnectionByName(u"Office"));
  EXPECT_FALSE(UiIsServerConnectionByName(u"No such printer"));
  EXPECT_FALSE(UiIsServerConnectionByName(nullptr));

  ScopedCallRecorder recorder;
  GuardedBuffer out(kStgDevmodeSize);
  LONG size = 1236;
  EXPECT_TRUE(UiConvertDevMode(u"\\\\PRINTSRV\\Shared", nullptr, AsDevmode(out), &size,
                               CDM_DRIVER_DEFAULT));
  EXPECT_TRUE(Signed(out));
  EXPECT_TRUE(out.GuardsIntact());
  ExpectInLine(out, u"\\\\PRINTSRV\\Shared");
  // The stamp is in the filter but not in the expected list, so this also proves that setup wrote
  // none for the connection.
  EXPECT_EQ(recorder.Only({"InstWriteInstallStamp", "UiCreateContext flags=0x1b00"}),
            std::vector<std::string>{"UiCreateContext flags=0x1b00 mode=0x80000000 key=0x0"});
  ClosePrinter(connection);
  ClosePrinter(shared);
}

}  // namespace
