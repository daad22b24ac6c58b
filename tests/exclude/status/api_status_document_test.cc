// The document, job-action, settings-file, resolution and colour-plane
// status codes through the dispatcher, each record in a guarded buffer of
// its documented size.
#include "exclude/status/api_status_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/devmode/validation.h"
#include "common/dsc/capabilities.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/store/registry.h"
#include "tests/exclude/status/api_status_fixture.h"
#include "tests/support/demo_printer.h"
#include "tests/support/desc_variant.h"
#include "tests/support/whole_file.h"

namespace api_testing {
namespace {

constexpr uint32_t kSettingsFile = 1;
constexpr uint32_t kResolution = 34;
constexpr uint32_t kPlanes = 35;

// The single-value codes: the value lands in its setting, and codes 2, 5,
// 6 and 9 name their devmode field.
TEST_F(StatusTest, SingleValueCodes) {
  struct Case {
    const char* name;
    uint32_t code;
    uint32_t value;
    uint32_t setting;
    DWORD field;  // 0: none
    int32_t result;
  };
  const Case cases[] = {
      {"copies", 9, 3, kStgIdCopies, DM_COPIES, 0},
      {"orientation", 6, 2, kStgIdOrientation, DM_ORIENTATION, 0},
      {"print area", 27, 1, kStgIdExtPrintArea, 0, 0},
      {"copies past the range", 9, 1000, kStgIdCopies, DM_COPIES, -1},
      // No description node for the media type: refused.
      {"media type without a node", 3, 1, kStgIdTdmMediaType, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(ctx_->block->bytes);
    dm->dmFields &= ~c.field;
    const uint64_t before = Value(c.setting);
    EXPECT_EQ(SetValue(c.code, c.value), c.result);
    EXPECT_EQ(Value(c.setting), c.result == 0 ? c.value : before);
    if (c.field != 0) {
      EXPECT_EQ((dm->dmFields & c.field) != 0, c.result == 0);
    }
    Record record(c.code, 0);
    EXPECT_EQ(ApiGetStatus(handle_, static_cast<int32_t>(c.code), record.data(), 0), 32);
    EXPECT_EQ(record.U32(4), static_cast<uint32_t>(Value(c.setting)));
    EXPECT_TRUE(record.GuardsIntact());
  }
}

// Job-binding (code 29) needs its companion tool, found in the registry.
TEST_F(StatusTest, MergeNeedsTheJobBindingTool) {
  EXPECT_EQ(SetValue(29, 1), -1);
  EXPECT_EQ(LastError(), 7);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\HALVO\\Omnivel\\Folvane", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD count = 1;
  ASSERT_EQ(
      RegSetValueExW(key, u"INSTALL_COUNT", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4),
      ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(SetValue(29, 1), 0);
  EXPECT_EQ(Value(kStgIdActionMarge), 1u);
}

// The colour planes: the planes are not offered on the demo printer (it
// has no description node for them), so a set is refused at the presence
// gate; the handler's own rules on a context: all four off is refused, and
// every plane must be allowed before any is written.
TEST_F(StatusTest, ColourPlanes) {
  AllowColour();
  Record record(kPlanes, 1);
  for (size_t at : {4, 8, 12, 16}) record.U32(at, 1);
  EXPECT_EQ(ApiSetStatus(handle_, kPlanes, record.data(), nullptr, 1), -1);
  EXPECT_EQ(LastError(), 2);
  EXPECT_TRUE(record.GuardsIntact());

  struct Case {
    const char* name;
    uint32_t planes[4];
  };
  // The demo does not describe the planes, so the value check answers "no
  // node" for every value: refused, nothing written.
  const Case cases[] = {{"all four off", {0, 0, 0, 0}}, {"cyan off", {0, 1, 1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPlaneUseCMYKCyan, 1));
    Record planes(kPlanes, 1);
    for (size_t i = 0; i < 4; ++i) planes.U32(4 + 4 * i, c.planes[i]);
    EXPECT_EQ(ApiSetColourPlanes(ctx_, kPlanes, planes.data(), nullptr, 1), -1);
    EXPECT_EQ(Value(kStgIdPlaneUseCMYKCyan), 1u);
    EXPECT_TRUE(planes.GuardsIntact());
  }
  // Get and check read the four settings.
  Record got(kPlanes, 0);
  ASSERT_EQ(ApiGetStatus(handle_, kPlanes, got.data(), 0), 32);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(got.U32(4 + 4 * i), Value(kStgIdPlaneUseCMYKCyan + static_cast<uint32_t>(i)));
  EXPECT_EQ(ApiCheckColourPlanes(ctx_, kPlanes, got.data(), nullptr, 1), 1);
  got.U32(16, got.U32(16) ^ 1);
  EXPECT_EQ(ApiCheckColourPlanes(ctx_, kPlanes, got.data(), nullptr, 1), -1);
}

// Where the description describes the four planes (the demo does not), a
// set takes them when every value is allowed: the printer offers cyan,
// magenta, yellow and black each on or off.
TEST_F(StatusTest, ColourPlanesOnADescriptionThatDescribesThem) {
  std::string lines;
  for (const char* name : {"TVX_IDC_USER_PQC_CONTROL14", "TVX_IDC_USER_BALANCE_CONTROL4",
                           "TVX_IDC_USER_BALANCE_CONTROL8", "TVX_IDC_USER_BALANCE_CONTROL12"})
    lines += std::string("*OpenUI *") + name + ": Numeric\n*NumericValue: 0 \"0 1 0 1 1\"\n" +
             "*CloseUI: *" + name + "\n";
  UseVariant(lines);
  AllowColour();
  struct Case {
    const char* name;
    uint32_t planes[4];
    int32_t result;
  };
  const Case cases[] = {
      {"cyan off", {0, 1, 1, 1}, 0},
      {"black only", {0, 0, 0, 1}, 0},
      {"all four off", {0, 0, 0, 0}, -1},
      {"a plane value the node does not take", {1, 2, 1, 1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(StgSetValue(ctx_, kStgIdPlaneUseCMYKCyan + i, 1));
    Record record(kPlanes, 1);
    for (size_t i = 0; i < 4; ++i) record.U32(4 + 4 * i, c.planes[i]);
    EXPECT_EQ(ApiSetStatus(handle_, kPlanes, record.data(), nullptr, 1), c.result) << LastError();
    for (uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(Value(kStgIdPlaneUseCMYKCyan + i), c.result == 0 ? c.planes[i] : 1u) << i;
  }
}

// The list form: the record carries a code of the model's resolution table.
TEST_F(StatusTest, ResolutionInItsListForm) {
  AllowColour();
  Record record(kResolution, 0);
  ASSERT_EQ(ApiGetStatus(handle_, kResolution, record.data(), 0), 32);
  const uint32_t dpi = static_cast<uint32_t>(Value(kStgIdDstResolutionW));
  EXPECT_EQ(record.U32(4), DscMapResolutionPair(dpi, dpi));
  const uint32_t fine = DscMapResolutionPair(1200, 1200);
  ASSERT_NE(fine, 0u);
  EXPECT_EQ(SetValue(kResolution, fine), 0);
  EXPECT_EQ(Value(kStgIdDstResolutionW), 1200u);
  Record again(kResolution, 0);
  ASSERT_EQ(ApiGetStatus(handle_, kResolution, again.data(), 0), 32);
  EXPECT_EQ(again.U32(4), fine);
  // A code the table does not have.
  EXPECT_EQ(SetValue(kResolution, 0xFFFF), -1);
  EXPECT_EQ(LastError(), 100);
  EXPECT_EQ(Value(kStgIdDstResolutionW), 1200u);
}

// The combined form: a numeric resolution node, the record carries a value
// of tdmDstResolutionBoth. The description names that setting through an
// identifier only; the item table gives it no key of its own, and a set is
// checked by the item's key: a value is refused, as for any setting without
// one, and nothing is written.
TEST_F(StatusTest, ResolutionInItsCombinedForm) {
  std::string text = stg_testing::DemoDescriptionText();
  const std::string list =
      "*OpenUI *TVX_IDC_EDIT_CONTROL19: Identity *TVX_PrintQuality\n"
      "*CloseUI: *TVX_IDC_EDIT_CONTROL19\n";
  const size_t at = text.find(list);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, list.size(),
               "*OpenUI *TVX_IDC_EDIT_CONTROL19: Numeric\n"
               "*NumericValue: 0 \"0 600 300 1200 1\"\n"
               "*CloseUI: *TVX_IDC_EDIT_CONTROL19\n"
               "*OpenUI *TVX_IDC_USER_TTF_CONTROL9: Numeric\n"
               "*NumericValue: 0 \"0 3 1 37 1\"\n"
               "*CloseUI: *TVX_IDC_USER_TTF_CONTROL9\n");
  UseDescription(text);
  AllowColour();
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdDstResolutionW, 600));
  ASSERT_EQ(StgFindEntry(&ctx_->tables, kStgIdDstResolutionBoth)->key, 0u);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdDstResolutionBoth, 3));
  EXPECT_EQ(SetValue(kResolution, 4), -1);
  EXPECT_EQ(Value(kStgIdDstResolutionBoth), 3u);
  Record record(kResolution, 0);
  ASSERT_EQ(ApiGetStatus(handle_, kResolution, record.data(), 0), 32);
  EXPECT_EQ(record.U32(4), 3u);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdDstResolutionBoth, 4));
  ASSERT_EQ(ApiGetStatus(handle_, kResolution, record.data(), 0), 32);
  EXPECT_EQ(record.U32(4), 4u);
  // Without a value the form is unknown: last error 100.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdDstResolutionW, 0));
  EXPECT_EQ(ApiGetStatus(handle_, kResolution, record.data(), 0), -1);
  EXPECT_EQ(LastError(), 100);
}

// Code 1 with the settings file of tests/data copied to the machine.
class SettingsFileTest : public StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    const std::string text =
        tavo_test::ReadWholeFile(std::string(TAVO_TEST_DATA_DIR) + "/settings/office.ksd");
    ASSERT_FALSE(text.empty());
    const auto host = platform::MapPath(kPath);
    ASSERT_TRUE(host);
    ASSERT_TRUE(platform::WriteFileAtomic(*host, text));
  }
  Record FileRecord(const std::string& path) {
    Record record(kSettingsFile, 1);
    record.Text(kApiRecordPathOffset, path);
    return record;
  }
  static constexpr char16_t kPath[] = u"C:\\_tavo\\office.ksd";
  static constexpr char kAnsiPath[] = "C:\\_tavo\\office.ksd";
};

TEST_F(SettingsFileTest, SetRestoresTheFile) {
  ASSERT_EQ(Value(kStgIdCopies), 1u);
  Record record = FileRecord(kAnsiPath);
  EXPECT_EQ(ApiSetStatus(handle_, kSettingsFile, record.data(), nullptr, 1), 0);
  EXPECT_EQ(Value(kStgIdCopies), 5u);
  EXPECT_EQ(Value(kStgIdOrientation), 2u);
  EXPECT_TRUE(record.GuardsIntact());
}

TEST_F(SettingsFileTest, PathsThatAreRefused) {
  struct Case {
    const char* name;
    std::string path;
    bool terminated;
    int32_t last_error;
  };
  const Case cases[] = {
      {"relative", "_tavo\\office.ksd", true, 10},
      {"missing", "C:\\_tavo\\missing.ksd", true, 10},
      {"empty", "", true, 10},
      {"not terminated in its field", std::string(kApiRecordPathBytes, 'a'), false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record record(kSettingsFile, 1);
    if (c.terminated) {
      record.Text(kApiRecordPathOffset, c.path);
    } else {
      std::memcpy(record.bytes.data() + kApiRecordPathOffset, c.path.data(), c.path.size());
    }
    EXPECT_EQ(ApiSetStatus(handle_, kSettingsFile, record.data(), nullptr, 1), -1);
    EXPECT_EQ(LastError(), c.last_error);
    EXPECT_EQ(ApiGetStatus(handle_, kSettingsFile, record.data(), 0), -1);
    EXPECT_EQ(LastError(), c.last_error);
    EXPECT_EQ(Value(kStgIdCopies), 1u);
    EXPECT_TRUE(record.GuardsIntact());
  }
}

TEST_F(SettingsFileTest, LockedPrintMethodRefusesBeforeTheFile) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrnMethod, 7));
  Record record = FileRecord("C:\\_tavo\\missing.ksd");
  EXPECT_EQ(ApiSetStatus(handle_, kSettingsFile, record.data(), nullptr, 1), -1);
  // Refused before the path is looked at: not the missing file's 10.
  EXPECT_EQ(LastError(), 7);
}

TEST_F(SettingsFileTest, AnAdministratorLockNeedsTheLockedValuesInTheFile) {
  // The tray is locked and the file does not name a source.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdLock000InfoBitTray, 1));
  Record record = FileRecord(kAnsiPath);
  EXPECT_EQ(ApiSetStatus(handle_, kSettingsFile, record.data(), nullptr, 1), -1);
  EXPECT_EQ(LastError(), 7);
  EXPECT_EQ(Value(kStgIdCopies), 1u);
}

TEST_F(SettingsFileTest, AFileFromAnotherModelIsATransferFailure) {
  const auto host = platform::MapPath(kPath);
  ASSERT_TRUE(host);
  ASSERT_TRUE(platform::WriteFileAtomic(
      *host, "[Office]\r\nKstVersion=322\r\nKstMachine=99\r\nKstLanguage=1\r\ndmCopies=5\r\n"));
  Record record = FileRecord(kAnsiPath);
  EXPECT_EQ(ApiSetStatus(handle_, kSettingsFile, record.data(), nullptr, 1), -1);
  EXPECT_EQ(LastError(), 1001);
  EXPECT_EQ(ApiGetStatus(handle_, kSettingsFile, record.data(), 0), -1);
  EXPECT_EQ(LastError(), 1001);
  EXPECT_EQ(Value(kStgIdCopies), 1u);
}

TEST_F(SettingsFileTest, GetReadsNameAndCommentAndLeavesTheSettings) {
  const std::vector<uint8_t> before(ctx_->block->bytes, ctx_->block->bytes + 1236);
  Record record = FileRecord(kAnsiPath);
  // Reserved bytes stay as the caller left them.
  std::fill(record.bytes.begin() + 814, record.bytes.begin() + 824, 0xEE);
  EXPECT_EQ(ApiGetStatus(handle_, kSettingsFile, record.data(), 0), 824);
  EXPECT_EQ(record.TextAt(kApiRecordNameOffset), "Quarterly report");
  EXPECT_EQ(record.TextAt(kApiRecordCommentOffset), "Two-sided\r\nstapled, for the board");
  EXPECT_EQ(record.U32(0), 1u);
  for (size_t i = 814; i < 824; ++i) EXPECT_EQ(record.bytes[i], 0xEE) << i;
  EXPECT_TRUE(record.GuardsIntact());
  EXPECT_EQ(std::vector<uint8_t>(ctx_->block->bytes, ctx_->block->bytes + 1236), before);
}

TEST_F(SettingsFileTest, LongNameAndCommentStayInsideTheirFields) {
  const auto host = platform::MapPath(kPath);
  ASSERT_TRUE(host);
  std::string text = tavo_test::ReadWholeFile(*host);
  text += "wdmPresetName=" + std::string(80, 'N') + "\r\n";
  text += "wdmPresetComment=" + std::string(900, 'C') + "\r\n";
  // The later keys are not read; write a file whose first ones are long.
  const size_t name_at = text.find("wdmPresetName=Quarterly report\r\n");
  ASSERT_NE(name_at, std::string::npos);
  text.erase(name_at, text.find("\r\n", text.find("wdmPresetComment=")) + 2 - name_at);
  ASSERT_TRUE(platform::WriteFileAtomic(*host, text));
  Record record = FileRecord(kAnsiPath);
  EXPECT_EQ(ApiGetStatus(handle_, kSettingsFile, record.data(), 0), 824);
  EXPECT_EQ(record.TextAt(kApiRecordNameOffset).size(), kApiRecordNameBytes - 1);
  EXPECT_EQ(record.TextAt(kApiRecordCommentOffset).size(), kApiRecordCommentBytes - 1);
  EXPECT_TRUE(record.GuardsIntact());
}

}  // namespace
}  // namespace api_testing

namespace api_testing {
namespace {

// Code 18 is marked only on a printer with a shift-margin range: a restored
// file that turns the margin function on and moves the shift direction
// marks it on the demo printer and not on one without the vertical shift
// range.
TEST_F(SettingsFileTest, MarginCodeNeedsAShiftRange) {
  const auto host = platform::MapPath(kPath);
  ASSERT_TRUE(host);
  const std::string text =
      tavo_test::ReadWholeFile(*host) + "tdmFuncSelectMargin=1\r\ntdmShiftDir=2\r\n";
  for (bool with_range : {true, false}) {
    SCOPED_TRACE(with_range);
    if (!with_range)
      UseDescription(
          stg_testing::DropBlock(stg_testing::DemoDescriptionText(), "TVX_IDC_INIT_CONTROL27"));
    ASSERT_TRUE(platform::WriteFileAtomic(*host, text));
    ASSERT_EQ(Value(kStgIdFuncSelectMargin), 0u);
    Record record = FileRecord(kAnsiPath);
    Bitmap bitmap;
    ASSERT_EQ(ApiSetStatus(handle_, kSettingsFile, record.data(), bitmap.data(), 1), 0);
    ASSERT_EQ(Value(kStgIdFuncSelectMargin), 1u);
    const auto codes = bitmap.Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 18u), with_range ? 1 : 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 9u), 1);  // the copies came with it
  }
}

}  // namespace
}  // namespace api_testing

namespace api_testing {
namespace {

// A file whose settings turn the watermark on: a restore of it stores them
// as a stamp in the private INI. A get, and a set the header refuses, must
// store nothing.
TEST_F(SettingsFileTest, OnlyACommittedRestoreStores) {
  const auto host = platform::MapPath(kPath);
  ASSERT_TRUE(host);
  const std::string text =
      tavo_test::ReadWholeFile(*host) + "tdmFuncSelectWaterMark=1\r\ntdmWmID=0\r\n";
  ASSERT_TRUE(platform::WriteFileAtomic(*host, text));
  const auto ini = platform::MapPath(EnvGetPrivateIniPath(ctx_));
  ASSERT_TRUE(ini);
  auto read_ini = [&] { return tavo_test::ReadWholeFile(*ini); };
  const std::string before = read_ini();
  Record record = FileRecord(kAnsiPath);
  ASSERT_EQ(ApiGetStatus(handle_, kSettingsFile, record.data(), 0), 824);
  EXPECT_EQ(read_ini(), before);

  std::string refused = text;
  refused.replace(refused.find("KstMachine=19"), 13, "KstMachine=99");
  ASSERT_TRUE(platform::WriteFileAtomic(*host, refused));
  EXPECT_EQ(ApiSetStatus(handle_, kSettingsFile, record.data(), nullptr, 1), -1);
  EXPECT_EQ(LastError(), 1001);
  EXPECT_EQ(read_ini(), before);

  // The committed restore stores the stamp.
  ASSERT_TRUE(platform::WriteFileAtomic(*host, text));
  EXPECT_EQ(ApiSetStatus(handle_, kSettingsFile, record.data(), nullptr, 1), 0);
  EXPECT_NE(read_ini(), before);
}

}  // namespace
}  // namespace api_testing
