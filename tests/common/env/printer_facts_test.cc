#include "common/env/printer_facts.h"

#include <gtest/gtest.h>

#include <string>

#include "common/env/ini_paths.h"
#include "common/env/sys_services.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_printer.h"
#include "tests/support/hand_context.h"
#include "tests/support/test_root.h"

namespace {

std::string U8(LPCWSTR s) { return Utf16ToUtf8(s != nullptr ? s : u""); }

// A hand context with the built-in model, on a printer when a test needs one.
class PrinterFacts : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = StgGetBuiltinModelInfo();
    hand_.ctx()->model = &model_;
  }
  void TearDown() override { env_test::ResetSystemCaches(); }
  ~PrinterFacts() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
  }
  StgContext* ctx() { return hand_.ctx(); }
  void Set(uint32_t id, uint64_t v) { ASSERT_TRUE(StgSetValue(ctx(), id, v)) << id; }
  void AddPrinter() {
    printer_ = stg_testing::InstallPrinter();
    ASSERT_NE(printer_, nullptr);
    ctx()->printer = ctx()->printer2 = printer_;
    ctx()->ws->driver_name[0] = 0;  // forget a name cached before the printer
  }

  tavo_test::TestRoot root_;
  stg_testing::HandContext hand_;
  StgModelInfo model_{};
  HANDLE printer_ = nullptr;
};

TEST_F(PrinterFacts, DriverIdComesFromTheModelIniOnlyForADrivePath) {
  // No printer: no model-INI path, so 0 is written over the old value.
  Set(684, 5);
  EXPECT_EQ(StgLoadDriverId(ctx()), 0);
  EXPECT_EQ(StgGetValue(ctx(), 684), 0u);

  AddPrinter();
  LPCWSTR path = EnvGetModelIniPath(ctx());
  ASSERT_EQ(path[1], u':');
  auto host = platform::MapPath(path);
  ASSERT_TRUE(host);
  ASSERT_TRUE(platform::EnsureParentDirs(*host));
  ASSERT_TRUE(
      platform::WriteFileAtomic(*host, "[Other]\r\nDriverID=3\r\n[TAVO Demo]\r\nDriverID=77\r\n"));
  EXPECT_EQ(StgLoadDriverId(ctx()), 77);
  EXPECT_EQ(StgGetValue(ctx(), 684), 77u);
}

TEST_F(PrinterFacts, LanguageOfTheHelpFile) {
  EXPECT_EQ(StgGetUiLanguageId(ctx()), 1u);  // no printer
  AddPrinter();
  EXPECT_EQ(StgGetUiLanguageId(ctx()), 1u);  // no help file name
  const std::u16string help = u"TVHLPGM.CHM";
  ASSERT_EQ(SetPrinterDataW(printer_, u"HelpFileName", REG_SZ,
                            reinterpret_cast<const BYTE*>(help.c_str()),
                            static_cast<DWORD>((help.size() + 1) * 2)),
            ERROR_SUCCESS);
  EXPECT_EQ(StgGetUiLanguageId(ctx()), 4u);
  EXPECT_EQ(U8(StgGetUiLanguageCode(ctx())), "gm");
  // A value that is not text, or unterminated text, is read safely.
  const BYTE odd[] = {'T', 0, 'V', 0, 'J', 0, 'P', 0, '.', 0, 'H', 0};
  ASSERT_EQ(SetPrinterDataW(printer_, u"HelpFileName", REG_SZ, odd, sizeof(odd)), ERROR_SUCCESS);
  EXPECT_EQ(StgGetUiLanguageId(ctx()), 0u);
  // The one reader of the help file name takes the text whatever the type
  // it was stored with, as the help file itself is found.
  ASSERT_EQ(SetPrinterDataW(printer_, u"HelpFileName", REG_BINARY, odd, sizeof(odd)),
            ERROR_SUCCESS);
  EXPECT_EQ(StgGetUiLanguageId(ctx()), 0u);
  // A name that fills the buffer to its last character is still read.
  std::u16string longest(258, u'x');
  longest += u"GM.CHM";
  longest = longest.substr(longest.size() - 259);
  ASSERT_EQ(SetPrinterDataW(printer_, u"HelpFileName", REG_SZ,
                            reinterpret_cast<const BYTE*>(longest.c_str()),
                            static_cast<DWORD>((longest.size() + 1) * 2)),
            ERROR_SUCCESS);
  EXPECT_EQ(StgGetUiLanguageId(ctx()), 4u);
}

}  // namespace
