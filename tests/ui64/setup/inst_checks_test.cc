// The printer and system tests of the setup code that the entry points
// ask, and the driver's help file name.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/wstr.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"

namespace {

using InstChecks = ui_testing::UiPrinterTest;

// The spooler keeps a live printer's "printerName"; only Vista or later
// asks for it.
TEST_F(InstChecks, DirectoryServiceNameIsMissedOnlyFromVistaOn) {
  // The fixture's printer starts with the value in place, and a null handle is answered FALSE
  // rather than as a missing name.
  EXPECT_FALSE(InstLacksDsPrinterName(printer_));
  EXPECT_FALSE(InstLacksDsPrinterName(nullptr));
  const std::u16string long_name(200, u'n');  // 402 bytes: more than 260
  ASSERT_EQ(SetPrinterDataExW(printer_, u"DsSpooler", u"printerName", REG_SZ,
                              reinterpret_cast<const BYTE*>(long_name.c_str()),
                              static_cast<DWORD>((long_name.size() + 1) * 2)),
            ERROR_SUCCESS);
  // A stored name too long for the check counts as lacking, just as the deleted one does below.
  EXPECT_TRUE(InstLacksDsPrinterName(printer_));
  ASSERT_EQ(DeletePrinterDataExW(printer_, u"DsSpooler", u"printerName"), ERROR_SUCCESS);
  EXPECT_TRUE(InstLacksDsPrinterName(printer_));
  // The value is still deleted at this point, so only the switch to version 5.1 can turn the
  // answer to FALSE.
  SetFact("OsMajor", u"5");
  SetFact("OsMinor", u"1");
  EXPECT_FALSE(InstLacksDsPrinterName(printer_));
}

TEST_F(InstChecks, CsrPrintersByTheirNamesFirstSixCharacters) {
  struct Case {
    const char16_t* name;
    const char16_t* os_major;
    BOOL expected;
  };
  // The first six characters must be \\CSR| in either case. "\\CSR:Office" differs at the sixth,
  // "Office \\CSR|" has the prefix in the wrong place, "\\CS" is too short, and the last row has a
  // fitting name but a major version of 5.
  const Case cases[] = {
      {u"\\\\CSR|Office", u"10", TRUE},  {u"\\\\csr|office", u"6", TRUE},
      {u"\\\\CSR:Office", u"10", FALSE}, {u"Office \\\\CSR|", u"10", FALSE},
      {u"\\\\CS", u"10", FALSE},         {u"\\\\CSR|Office", u"5", FALSE},
  };
  PRINTER_INFO_2W info2 = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    SetFact("OsMajor", c.os_major);
    info2.pPrinterName = const_cast<LPWSTR>(c.name);
    EXPECT_EQ(InstIsCsrPrinter(printer_, &info2), c.expected);
  }
  EXPECT_FALSE(InstIsCsrPrinter(printer_, nullptr));
}

TEST_F(InstChecks, Windows2000ServicePacks) {
  struct Case {
    const char16_t *major, *minor, *service_pack;
    BOOL sp4, before_sp4;
  };
  // sp4 needs 5.0 with service pack 4 exactly, and before_sp4 needs 5.0 with a lower one, so
  // service pack 5 is neither. The rows for 5.1, 6.0 and 4.0 answer FALSE to both.
  const Case cases[] = {
      {u"5", u"0", u"0", FALSE, TRUE},  {u"5", u"0", u"3", FALSE, TRUE},
      {u"5", u"0", u"4", TRUE, FALSE},  {u"5", u"0", u"5", FALSE, FALSE},
      {u"5", u"1", u"4", FALSE, FALSE}, {u"6", u"0", u"2", FALSE, FALSE},
      {u"4", u"0", u"4", FALSE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(std::u16string(c.major) + u"." + c.minor + u" SP" + c.service_pack));
    SetFact("OsMajor", c.major);
    SetFact("OsMinor", c.minor);
    SetFact("OsServicePackMajor", c.service_pack);
    EXPECT_EQ(InstIsWin2000Sp4(), c.sp4);
    EXPECT_EQ(InstIsWin2000BeforeSp4(), c.before_sp4);
  }
}

TEST_F(InstChecks, HostIsTheExplorerOfTheWindowsDirectoryOnly) {
  struct Case {
    const char16_t* program;
    BOOL expected;
  };
  // The whole path is compared without regard to case, so the right file name in System32 or on
  // drive D is not enough.
  const Case cases[] = {
      {u"C:\\Windows\\explorer.exe", TRUE},
      {u"c:\\WINDOWS\\EXPLORER.EXE", TRUE},
      {u"C:\\Windows\\System32\\explorer.exe", FALSE},
      {u"C:\\Windows\\System32\\spoolsv.exe", FALSE},
      {u"D:\\Windows\\explorer.exe", FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.program));
    SetFact("ProgramPath", c.program);
    EXPECT_EQ(InstIsHostExplorer(), c.expected);
  }
}

TEST_F(InstChecks, HelpFileBaseNameIsThePartAfterTheLastBackslash) {
  struct Case {
    const char* name;
    const char16_t* help_file;
    size_t chars;
    int found;
    const char16_t* expected;
  };
  // `chars` is the buffer size. TAVOHLUS.CHM needs 12 characters and a terminator, so with 8 the
  // answer is 0 and an empty buffer, not a shortened name. A path that ends in a backslash counts
  // as found, with an empty name.
  const Case cases[] = {
      {"driver folder", u"C:\\drivers\\x64\\TAVOHLUS.CHM", 1025, 1, u"TAVOHLUS.CHM"},
      {"no backslash", u"TAVOHLUS.CHM", 1025, 0, u""},
      {"ends in a backslash", u"C:\\drivers\\", 1025, 1, u""},
      {"does not fit", u"C:\\drivers\\TAVOHLUS.CHM", 8, 0, u""},
      {"no help file", nullptr, 1025, 0, u""},
  };
  DRIVER_INFO_3W info3 = {};
  info3.cVersion = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    info3.pHelpFile = const_cast<LPWSTR>(c.help_file);
    StgContext* ctx = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, &info3);
    ASSERT_NE(ctx, nullptr);
    // The '#' filling shows whether a failed call really empties the buffer, since untouched
    // characters would fail the comparison.
    std::u16string buffer(c.chars, u'#');
    EXPECT_EQ(InstGetHelpFileBaseName(nullptr, buffer.data(), c.chars, ctx), c.found);
    EXPECT_EQ(std::u16string(buffer.c_str()), c.expected);
    UiDestroyContext(ctx, kStgReleaseFreeNow);
  }
  // Without a context the answer is 0 too, and the buffer must still be emptied.
  WCHAR none[4] = {u'#'};
  EXPECT_EQ(InstGetHelpFileBaseName(nullptr, none, 4, nullptr), 0);
  EXPECT_EQ(none[0], 0);
}

}  // namespace
