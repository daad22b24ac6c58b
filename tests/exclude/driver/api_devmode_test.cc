// Devmode retrieval of driver handles: the three modes against the stores,
// the flags, the merge of a tool's devmode and the re-import rules.
#include "exclude/driver/api_devmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/devmode/private_devmode.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/queries.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_bundle.h"
#include "common/env/preset_list.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/env/quality_sets.h"
#include "common/stg/api_command_table.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/devmode_state.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_resolution.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/exclude/api_fixture.h"
#include "tests/support/demo_printer.h"
#include "tests/support/guarded_buffer.h"

namespace api_testing {
namespace {

// dmPaperSize and dmColor values.
constexpr uint64_t kPaperA3 = 8;
constexpr short kPaperCustom = 256;
constexpr short kPaperA4 = 9;
constexpr uint64_t kColour = 2;
constexpr uint64_t kMonochrome = 1;

// A caller's devmode buffer followed by guard bytes.
// The 1236-byte devmode buffer with guard bytes.
struct GuardedDevmode : tavo_test::GuardedBuffer {
  GuardedDevmode() : GuardedBuffer(kApiDevmodeBytes) {}
  void* data() { return bytes.data(); }
  const DEVMODEW* dm() const { return reinterpret_cast<const DEVMODEW*>(bytes.data()); }
};

class DevmodeTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    WriteModelIni("16");
    handle_ = Enable();
    ASSERT_NE(handle_, 0u);
    InitLevel(16);
    ctx_ = ApiHandleContext(handle_);
    ASSERT_NE(ctx_, nullptr);
  }
  static void InitLevel(int32_t level) {
    const ApiInitInfo info{0, level};
    ASSERT_EQ(ApiInit(1, &info), 1);
  }
  // Stores the printer-wide settings (area 2) of the handle's context as
  // they stand now.
  void StorePrinterWide() {
    ctx_->printer = ctx_->printer2 = printer_;
    ASSERT_TRUE(EnvWriteSettingsClass(printer_, ctx_, 2, kEnvWriteForce));
    ctx_->printer = ctx_->printer2 = nullptr;
  }
  // Stores the printer's default devmode (as the spooler hands it out):
  // the handle's devmode with `copies`.
  void StorePrinterDevmode(short copies) {
    std::vector<BYTE> devmode(ctx_->block->bytes, ctx_->block->bytes + kApiDevmodeBytes);
    reinterpret_cast<DEVMODEW*>(devmode.data())->dmCopies = copies;
    ASSERT_TRUE(
        stg_testing::StorePrinterDevmode(printer_, reinterpret_cast<DEVMODEW*>(devmode.data())));
  }
  // The handle's devmode with `id` set to `value`; the live value is put
  // back.
  std::vector<BYTE> DevmodeWith(uint32_t id, uint64_t value) {
    const uint64_t was = Get(id);
    Set(id, value);
    std::vector<BYTE> dm(ctx_->block->bytes, ctx_->block->bytes + kApiDevmodeBytes);
    Set(id, was);
    return dm;
  }
  uint32_t EnableVariant(const char16_t* name, const char16_t* driver, const char16_t* file,
                         const std::string& text) {
    HANDLE p = stg_testing::InstallPrinter(
        {.name = name, .driver = driver, .data_file = file, .data_text = text});
    EXPECT_NE(p, nullptr);
    if (p != nullptr) ClosePrinter(p);
    return Enable(Utf16ToUtf8(name).c_str());
  }
  uint64_t Get(uint32_t id) const { return StgGetValue(ctx_, id); }
  void Set(uint32_t id, uint64_t value) { ASSERT_TRUE(StgSetValue(ctx_, id, value)) << id; }

  uint32_t handle_ = 0;
  StgContext* ctx_ = nullptr;
};

TEST_F(DevmodeTest, PrinterModeGivesBuiltInDefaultsWithThePrinterWideSettings) {
  // The printer-wide store says the duplex unit is not fitted; the live
  // settings say otherwise, and a job setting was changed.
  Set(kStgIdSourceOptionTypeDuplex, 0);
  StorePrinterWide();
  Set(kStgIdSourceOptionTypeDuplex, 1);
  const uint64_t default_copies = Get(kStgIdCopies);
  Set(kStgIdCopies, default_copies + 6);
  Set(kStgIdUIModeChange, 1);
  ASSERT_EQ(ApiSetLastError(handle_, 77), 1);

  GuardedDevmode out;
  EXPECT_EQ(ApiGetDevmode(handle_, kApiDevmodePrinter, out.data()), 1236);
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_EQ(ApiGetLastError(handle_), 0);
  EXPECT_EQ(Get(kStgIdSourceOptionTypeDuplex), 0u);
  EXPECT_EQ(Get(kStgIdCopies), default_copies);
  // The request's own clearing of the UI mode does not outlive it.
  EXPECT_EQ(Get(kStgIdUIModeChange), 1u);
  EXPECT_EQ(Get(kStgIdUseUserMacro), 0u);
  // What is handed out is the handle's devmode, signed as this driver's.
  EXPECT_EQ(std::memcmp(out.data(), ctx_->block->bytes, kApiDevmodeBytes), 0);
  EXPECT_EQ(out.dm()->dmSize, 220);
  EXPECT_EQ(out.dm()->dmDriverExtra, 1016);
  EXPECT_EQ(std::memcmp(out.bytes.data() + 220, "TAVO", 4), 0);
  // The printer is not kept open between calls.
  EXPECT_EQ(ctx_->printer, nullptr);
}

// The fill the PJL interface uses: a context of its own, made in PJL mode
// on an open printer, without any driver-handle state.
TEST_F(DevmodeTest, PrinterModeFillsAContextWithoutHandleState) {
  Set(kStgIdSourceOptionTypeDuplex, 0);
  StorePrinterWide();
  StgContext* pjl = StgCreateContext(printer_, printer_, u"Office", kStgModePjl);
  ASSERT_NE(pjl, nullptr);
  ASSERT_EQ(pjl->ws->api_driver_state, nullptr);
  StgSetValue(pjl, kStgIdSourceOptionTypeDuplex, 1);
  StgSetValue(pjl, kStgIdCopies, 9);
  GuardedDevmode out;
  EXPECT_EQ(ApiFillDevmode(pjl, kApiDevmodePrinter, out.data()), 1236);
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_EQ(StgGetValue(pjl, kStgIdSourceOptionTypeDuplex), 0u);
  EXPECT_NE(StgGetValue(pjl, kStgIdCopies), 9u);
  EXPECT_EQ(std::memcmp(out.data(), pjl->block->bytes, kApiDevmodeBytes), 0);

  // Through a handle the same printer gives the same settings.
  GuardedDevmode by_handle;
  ASSERT_EQ(ApiGetDevmode(handle_, kApiDevmodePrinter, by_handle.data()), 1236);
  EXPECT_EQ(by_handle.dm()->dmCopies, out.dm()->dmCopies);
  EXPECT_EQ(Get(kStgIdSourceOptionTypeDuplex), 0u);
  // Without a mode bit nothing is filled and nothing is recorded.
  GuardedDevmode none;
  EXPECT_EQ(ApiFillDevmode(pjl, 0x10, none.data()), -1);
  EXPECT_TRUE(none.Untouched());
  EXPECT_EQ(ApiFillDevmode(nullptr, kApiDevmodePrinter, none.data()), -1);
  StgReleaseContext(pjl);
  StgPurgeContextCache(TRUE);
}

TEST_F(DevmodeTest, FlagsPickTheLowestModeBit) {
  // Copies tell the modes apart: the built-in default (printer mode), the
  // printer's stored devmode (default mode), the live value (current mode),
  // the tool's devmode (merge).
  StorePrinterDevmode(4);
  const uint64_t built_in = StgGetBuiltinModelInfo().copies;
  const std::vector<BYTE> input = DevmodeWith(kStgIdCopies, 9);
  const auto* in = reinterpret_cast<const DEVMODEW*>(input.data());
  struct Case {
    const char* name;
    bool ex;
    int32_t flags;
    const DEVMODEW* input;
    int32_t result;
    int32_t last_error;  // after 77 was stored
    uint64_t copies;
  };
  const Case cases[] = {
      {"printer", false, 1, nullptr, 1236, 0, built_in},
      {"3 acts as printer", false, 3, nullptr, 1236, 0, built_in},
      {"defaults", false, 2, nullptr, 1236, 0, 4},
      {"6 acts as defaults", false, 6, nullptr, 1236, 0, 4},
      {"current keeps the last error", false, 4, nullptr, 1236, 77, 7},
      {"current with the bidi bit", false, 0x14, nullptr, 1236, 77, 7},
      {"no bit", false, 0, nullptr, -1, 1, 7},
      {"bidi alone", false, 0x10, nullptr, -1, 1, 7},
      {"merge only through Ex", false, 8, nullptr, -1, 1, 7},
      {"Ex 9 is printer, input ignored", true, 9, in, 1236, 0, built_in},
      {"Ex 2 is defaults, input ignored", true, 2, in, 1236, 0, 4},
      {"Ex merge", true, 8, in, 1236, 77, 9},
      {"Ex merge without input", true, 8, nullptr, -1, 5, 7},
      {"Ex merge with the bidi bit", true, 0x18, in, -1, 1, 7},
      {"Ex no bit", true, 0, in, -1, 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdCopies, 7);
    ASSERT_EQ(ApiSetLastError(handle_, 77), 1);
    GuardedDevmode out;
    const int32_t r = c.ex ? ApiGetDevmodeEx(handle_, c.flags, out.data(), c.input)
                           : ApiGetDevmode(handle_, c.flags, out.data());
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(ApiGetLastError(handle_), c.last_error);
    EXPECT_EQ(Get(kStgIdCopies), c.copies);
    if (c.result < 0) {
      EXPECT_TRUE(out.Untouched());
    } else {
      EXPECT_TRUE(out.GuardsIntact());
      EXPECT_EQ(static_cast<uint64_t>(out.dm()->dmCopies), c.copies);
    }
    // No buffer: the size alone.
    if (c.result > 0) {
      EXPECT_EQ(c.ex ? ApiGetDevmodeEx(handle_, c.flags, nullptr, c.input)
                     : ApiGetDevmode(handle_, c.flags, nullptr),
                1236);
    }
  }
}

TEST_F(DevmodeTest, HandlesThatCannotAnswer) {
  for (uint32_t bad : {0u, handle_ + 1000}) {
    SCOPED_TRACE(bad);
    GuardedDevmode out;
    EXPECT_EQ(ApiGetDevmode(bad, 1, out.data()), -1);
    EXPECT_EQ(ApiGetDevmodeEx(bad, 8, out.data(), reinterpret_cast<DEVMODEW*>(ctx_->block)), -1);
    EXPECT_TRUE(out.Untouched());
  }
  // The printer is gone: last error 100, nothing written.
  Set(kStgIdCopies, 7);
  platform::test::SetPrinterGone(true);
  for (int32_t flags : {1, 2, 4, 8}) {
    SCOPED_TRACE(flags);
    ASSERT_EQ(ApiSetLastError(handle_, 0), 1);
    GuardedDevmode out;
    EXPECT_EQ(ApiGetDevmodeEx(handle_, flags, out.data(), reinterpret_cast<DEVMODEW*>(ctx_->block)),
              -1);
    EXPECT_EQ(ApiGetLastError(handle_), 100);
    EXPECT_TRUE(out.Untouched());
  }
  platform::test::SetPrinterGone(false);
  EXPECT_EQ(Get(kStgIdCopies), 7u);
}

TEST_F(DevmodeTest, DefaultModeSetsTheAdministratorByteAndKeepsTheUiMode) {
  Set(kStgIdUIModeChange, 1);
  for (const char16_t* admin : {u"0", u"1"}) {
    SCOPED_TRACE(Utf16ToUtf8(admin));
    platform::test::OverrideFact("IsAdmin", admin);
    ASSERT_EQ(ApiGetDevmode(handle_, kApiDevmodeDefaults, nullptr), 1236);
    EXPECT_EQ(StgGetAdminFlag(ctx_), admin[0] == u'1' ? 1 : 0);
    EXPECT_EQ(Get(kStgIdUIModeChange), 1u);
  }
  platform::test::ClearOverrides();
}

TEST_F(DevmodeTest, CurrentModeBringsTheHandlesSettingsUpToDate) {
  Set(kStgIdCopies, 5);
  Set(kStgIdUseUserMacro, 1);
  Set(kStgIdAdjustMode, 1);
  for (uint64_t sort : {1u, 0u}) {
    SCOPED_TRACE(sort);
    Set(kStgIdFuncSelectSort, sort);
    Set(kStgIdCollate, sort ^ 1);
    GuardedDevmode out;
    ASSERT_EQ(ApiGetDevmode(handle_, kApiDevmodeCurrent, out.data()), 1236);
    EXPECT_TRUE(out.GuardsIntact());
    EXPECT_EQ(Get(kStgIdCopies), 5u);
    EXPECT_EQ(Get(kStgIdUseUserMacro), 1u) << "only printer mode clears the user macro";
    EXPECT_EQ(Get(kStgIdAdjustMode), 1u) << "put back after the import";
    // Collate follows sort.
    EXPECT_EQ(Get(kStgIdCollate), sort);
    EXPECT_EQ(static_cast<uint64_t>(out.dm()->dmCollate), sort);
  }
}

// A tool's custom size (the custom paper code with both sides and both
// field bits) survives the merge's own paper step; a standard paper stays
// standard.
TEST_F(DevmodeTest, MergeKeepsACustomSizeWithItsFieldBits) {
  std::vector<BYTE> input(ctx_->block->bytes, ctx_->block->bytes + kApiDevmodeBytes);
  auto* in = reinterpret_cast<DEVMODEW*>(input.data());
  in->dmPaperSize = kPaperCustom;
  in->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PAPERSIZE;
  in->dmPaperWidth = 1500;
  in->dmPaperLength = 2500;
  GuardedDevmode out;
  ASSERT_EQ(ApiGetDevmodeEx(handle_, kApiDevmodeMerge, out.data(), in), 1236);
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_EQ(out.dm()->dmPaperWidth, 1500);
  EXPECT_EQ(out.dm()->dmPaperLength, 2500);
  EXPECT_EQ(out.dm()->dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH), DM_PAPERWIDTH | DM_PAPERLENGTH);
  EXPECT_EQ(out.dm()->dmFields & DM_PAPERSIZE, 0u);

  in->dmPaperSize = static_cast<short>(kPaperA3);
  in->dmFields =
      (in->dmFields | DM_PAPERSIZE) & ~static_cast<DWORD>(DM_PAPERWIDTH | DM_PAPERLENGTH);
  ASSERT_EQ(ApiGetDevmodeEx(handle_, kApiDevmodeMerge, out.data(), in), 1236);
  EXPECT_EQ(out.dm()->dmPaperSize, static_cast<short>(kPaperA3));
  EXPECT_NE(out.dm()->dmFields & DM_PAPERSIZE, 0u);
}

// The size fields decide, not the paper code: a devmode that carries both
// sides and both field bits without DM_PAPERSIZE keeps its custom size
// through the merge even when its paper code still names A4.
TEST_F(DevmodeTest, MergeKeepsACustomSizeWhosePaperCodeWasLeftAtA4) {
  std::vector<BYTE> input(ctx_->block->bytes, ctx_->block->bytes + kApiDevmodeBytes);
  auto* in = reinterpret_cast<DEVMODEW*>(input.data());
  in->dmPaperSize = kPaperA4;
  in->dmFields =
      (in->dmFields | DM_PAPERWIDTH | DM_PAPERLENGTH) & ~static_cast<DWORD>(DM_PAPERSIZE);
  in->dmPaperWidth = 1000;
  in->dmPaperLength = 2000;
  GuardedDevmode out;
  ASSERT_EQ(ApiGetDevmodeEx(handle_, kApiDevmodeMerge, out.data(), in), 1236);
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_EQ(out.dm()->dmPaperWidth, 1000);
  EXPECT_EQ(out.dm()->dmPaperLength, 2000);
  EXPECT_EQ(out.dm()->dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH), DM_PAPERWIDTH | DM_PAPERLENGTH);
  EXPECT_EQ(out.dm()->dmFields & DM_PAPERSIZE, 0u);
  // The code that goes with sides of the user's own.
  EXPECT_EQ(out.dm()->dmPaperSize, kPaperCustom);
  // The handle's settings are the merged ones: a current-mode request
  // hands the same size out again.
  ASSERT_EQ(ApiGetDevmode(handle_, kApiDevmodeCurrent, out.data()), 1236);
  EXPECT_EQ(out.dm()->dmPaperWidth, 1000);
  EXPECT_EQ(out.dm()->dmPaperLength, 2000);
  EXPECT_EQ(out.dm()->dmFields & DM_PAPERSIZE, 0u);

  // With DM_PAPERSIZE as well the code is meant: A4 stays A4.
  in->dmFields |= DM_PAPERSIZE;
  ASSERT_EQ(ApiGetDevmodeEx(handle_, kApiDevmodeMerge, out.data(), in), 1236);
  EXPECT_EQ(out.dm()->dmPaperSize, kPaperA4);
}

// A grayed finishing switch keeps its choice through a merge; while the
// switch can be used the tool's choice is taken. The reference description
// grays the two-sided switch without the duplex unit, staple and punch
// without the finisher and fold without the folding unit.
TEST_F(DevmodeTest, MergeKeepsTheChoicesOfGrayedSwitches) {
  struct Case {
    const char* name;
    uint32_t unit;  // the unit whose absence grays the switch
    uint32_t choice;
    uint64_t live, incoming;
  };
  const Case cases[] = {
      {"duplex", kStgIdSourceOptionTypeDuplex, kStgIdTdmDuplexType, 1, 2},
      {"staple", kStgIdOutputOption2Type2Step, kStgIdTdmStapleType, 33, 34},
      {"punch", kStgIdOutputOption2Type2Step, kStgIdTdmPunchType, 1, 2},
      {"fold", kStgIdSourceOptionType1Step, kStgIdTdmFoldType, 1, 2},
  };
  for (const Case& c : cases) {
    for (uint64_t fitted : {0u, 1u}) {
      SCOPED_TRACE(std::string(c.name) + (fitted ? ", unit fitted" : ", unit missing"));
      Set(c.unit, fitted);
      const std::vector<BYTE> input = DevmodeWith(c.choice, c.incoming);
      Set(c.choice, c.live);
      ASSERT_EQ(ApiGetDevmodeEx(handle_, kApiDevmodeMerge, nullptr,
                                reinterpret_cast<const DEVMODEW*>(input.data())),
                1236);
      EXPECT_EQ(Get(c.choice), fitted ? c.incoming : c.live);
    }
  }
}

// A read that writes, as the interface always has: with the user-macro
// quality chosen, current mode saves the quality settings as entry 128.
TEST_F(DevmodeTest, CurrentModeSavesTheUserMacroQuality) {
  WCHAR dir[MAX_PATH];
  ASSERT_GT(EnvGetDataDirectory(dir, MAX_PATH, ctx_), 0u);
  ASSERT_TRUE(EnvAddQualityListEntry(ctx_, (std::u16string(dir) + u"\\user.ksq").c_str(), u"U"));
  ASSERT_TRUE(ApiAddQualityEntry(ctx_));
  WCHAR path[MAX_PATH] = {};
  ctx_->printer = ctx_->printer2 = printer_;
  ASSERT_TRUE(EnvReadListFilePath(ctx_, u"QualityList128", path, MAX_PATH));
  ctx_->printer = ctx_->printer2 = nullptr;
  const std::string file = *platform::MapPath(path);
  for (uint64_t macro : {32u, 160u}) {
    SCOPED_TRACE(macro);
    std::filesystem::remove(file);
    Set(kStgIdUseUserMacro, 1);
    Set(kStgIdUserPrintMacro, macro);
    ASSERT_EQ(ApiGetDevmode(handle_, kApiDevmodeCurrent, nullptr), 1236);
    EXPECT_EQ(std::filesystem::exists(file), macro == 160);
  }
}

TEST_F(DevmodeTest, QualityPlanesTakeNothingElseOfTheSet) {
  WCHAR dir[MAX_PATH];
  ASSERT_GT(EnvGetDataDirectory(dir, MAX_PATH, ctx_), 0u);
  const std::u16string file = std::u16string(dir) + u"\\planes.ksq";
  ASSERT_TRUE(EnvAddQualityListEntry(ctx_, file.c_str(), u"Planes"));
  // Set 0 holds another resolution and set name than the live settings.
  const uint64_t resolution = Get(kStgIdDstResolutionW);
  Set(kStgIdDstResolutionW, resolution == 600 ? 300 : 600);
  ASSERT_TRUE(EnvSaveQualitySlot(ctx_, 0));
  Set(kStgIdDstResolutionW, resolution);
  Set(kStgIdUseUserMacro, 1);
  Set(kStgIdUserPrintMacro, 32);
  const uint64_t planes[] = {1, 0, 1, 0};
  const uint32_t plane_ids[] = {kStgIdPlaneUseCMYKCyan, kStgIdPlaneUseCMYKMagenta,
                                kStgIdPlaneUseCMYKYellow, kStgIdPlaneUseCMYKBlack};
  for (size_t i = 0; i < 4; ++i) Set(plane_ids[i], planes[i]);
  ApiApplyQualityPlanes(ctx_);
  EXPECT_EQ(Get(kStgIdDstResolutionW), resolution);
  EXPECT_EQ(StgGetChangeDepth(ctx_), 0u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Get(plane_ids[i]), planes[i]) << i;
}

TEST_F(DevmodeTest, NotificationModifierFromLevel10) {
  WCHAR system[MAX_PATH] = {};
  ASSERT_NE(EnvGetSystemDirectory(system, MAX_PATH), 0u);
  const std::filesystem::path folder = *platform::MapPath(system);
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(TAVO_HOST_DUZODAR, folder / "DUZODar.dll",
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(folder / "DUZODar.ini", std::ios::trunc) << "[Office]\r\nCapability=3\r\n";
  struct Case {
    int32_t level;
    int32_t flags;
    uint64_t expected;  // 562 after it was 0
  };
  const Case cases[] = {{9, 0x24, 0}, {10, 0x24, 1}, {10, 0x04, 0}, {16, 0x21, 1}, {16, 0x22, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.flags));
    InitLevel(c.level);
    Set(kStgIdSupportFunc2SelectJobComplete, 0);
    Set(kStgIdSupportFunc2SelectJobErr, 0);
    ASSERT_EQ(ApiGetDevmode(handle_, c.flags, nullptr), 1236);
    EXPECT_EQ(Get(kStgIdSupportFunc2SelectJobComplete), c.expected);
    EXPECT_EQ(Get(kStgIdSupportFunc2SelectJobErr), c.expected);
  }
  std::filesystem::remove(folder / "DUZODar.dll");
  std::filesystem::remove(folder / "DUZODar.ini");
}

// The default presets come with 0x40 from level 11 only; below it the flag
// is inert and the list stays as it was. The bundle is the package's own,
// named by "DefaultKst" as setup names it.
TEST_F(DevmodeTest, PresetModifierFromLevel11) {
  const std::u16string driver_dir = EnvGetDriverDirectory(ctx_);
  const std::filesystem::path folder = *platform::MapPath(driver_dir);
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(TAVO_SAMPLES_DIR) / "presets"))
    std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  const std::u16string kst = driver_dir + u"TAVODEF.KSB";
  ASSERT_TRUE(EnvIniWriteString(EnvGetListSectionName(ctx_), kEnvDefaultKstKey, kst.c_str(),
                                EnvGetPrivateIniPath(ctx_)));
  ASSERT_TRUE(StgClearPresetList(ctx_));
  InitLevel(10);
  ASSERT_EQ(ApiGetDevmode(handle_, 0x44, nullptr), 1236);
  EXPECT_EQ(EnvGetPresetCount(ctx_), 0u);
  InitLevel(11);
  ASSERT_EQ(ApiGetDevmode(handle_, 0x04, nullptr), 1236);
  EXPECT_EQ(EnvGetPresetCount(ctx_), 0u);
  ASSERT_EQ(ApiGetDevmode(handle_, 0x44, nullptr), 1236);
  EXPECT_EQ(EnvGetPresetCount(ctx_), 1u);
}

// The device query of the bidi modifier: printer and default modes only.
// The bidi library traces every call it answers.
TEST_F(DevmodeTest, BidiModifierQueriesTheDeviceInPrinterAndDefaultModes) {
  const std::filesystem::path folder = *platform::MapPath(EnvGetDriverDirectory(ctx_));
  std::filesystem::copy_file(TAVO_HOST_DU4RER64, folder / "du4rer64.dll",
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(folder / "KV3FE172.ini", std::ios::trunc)
      << "[TAVOAPI]\nTAVOAPIVer=16\n[Models]\nTAVO Demo=Demo 5000\n";
  std::ofstream(folder / "bidi-device.ini", std::ios::trunc)
      << "Trace=1\n[Office]\nModel=Demo 5000\n";
  ctx_->ws->attributes_known = TRUE;
  ctx_->ws->attributes = PRINTER_ATTRIBUTE_ENABLE_BIDI;
  struct Case {
    int32_t flags;
    bool queried;
  };
  const Case cases[] = {{0x11, true}, {0x12, true}, {0x14, false}, {0x01, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    std::filesystem::remove(folder / "bidi-device.trace");
    ASSERT_EQ(ApiGetDevmode(handle_, c.flags, nullptr), 1236);
    EXPECT_EQ(std::filesystem::exists(folder / "bidi-device.trace"), c.queried);
  }
  std::filesystem::remove(folder / "du4rer64.dll");
}

TEST_F(DevmodeTest, JobControlFieldsComeWithEveryDevmodeHandedOut) {
  const std::filesystem::path folder = *platform::MapPath(EnvGetDriverDirectory(ctx_));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(TAVO_HOST_ZIVOD64, folder / "ZIVOD64.DLL",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string printer = "Office";
  std::ofstream(folder / "ZIVOD64.state", std::ios::trunc)
      << "value\t" << printer << "\t2\tOwner\n";
  auto owner = [&] {
    WCHAR text[64] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdOwnerName), text, 64);
    return Utf16ToUtf8(text);
  };
  auto set_owner = [&](const char16_t* text) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdOwnerName), text), nullptr);
  };
  std::vector<BYTE> input(ctx_->block->bytes, ctx_->block->bytes + kApiDevmodeBytes);
  for (int32_t flags : {1, 2, 8}) {
    SCOPED_TRACE(flags);
    set_owner(u"old");
    ASSERT_EQ(ApiGetDevmodeEx(handle_, flags, nullptr, reinterpret_cast<DEVMODEW*>(input.data())),
              1236);
    EXPECT_EQ(owner(), "Owner");
  }
  // Without the library the settings stay as they were.
  std::filesystem::remove(folder / "ZIVOD64.DLL");
  set_owner(u"kept");
  ASSERT_EQ(ApiGetDevmodeEx(handle_, 8, nullptr, reinterpret_cast<DEVMODEW*>(ctx_->block)), 1236);
  EXPECT_EQ(owner(), "kept");
}

// A page too large for the fine resolution: A3 at 1200 dpi scaled to 400%.
class FineResolutionTest : public DevmodeTest {
 protected:
  void FinePage(uint64_t scale) {
    Set(kStgIdPaperSize, kPaperA3);
    Set(kStgIdPrintQuality, 1200);
    Set(kStgIdDstResolutionW, 1200);
    Set(kStgIdDstResolutionH, 1200);
    Set(kStgIdFuncSelectScale, 1);
    Set(kStgIdScaleType, 0);
    Set(kStgIdScaleH, scale);
    Set(kStgIdScaleV, scale);
  }
};

TEST_F(FineResolutionTest, PageSizeAndTheDuplexMemoryRule) {
  struct Case {
    const char* name;
    uint64_t machine, scale, duplex, memory, cf_unit, both;
    int expected;
  };
  // 32 is the memory that goes without the CF unit, 160 with it.
  const Case cases[] = {
      {"another machine", 19, 400, 0, 0, 0, 0, 0},
      {"page too large", 130, 400, 0, 0, 0, 0, 1},
      {"page fits", 130, 100, 0, 0, 0, 0, 0},
      {"two-sided at 4 with 32", 130, 100, 1, 32, 0, 4, 1},
      {"two-sided at 4 with 160", 130, 100, 1, 160, 0, 4, 0},
      {"two-sided at 4 with 160 and the CF unit", 130, 100, 1, 160, 1, 4, 1},
      {"two-sided at 3", 130, 100, 1, 32, 0, 3, 0},
      {"one-sided", 130, 100, 0, 32, 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FinePage(c.scale);
    Set(kStgIdMachineID, c.machine);
    Set(kStgIdSourceOptionTypeDuplex, 1);
    Set(kStgIdFuncSelectDuplex, c.duplex);
    Set(kStgIdPrinterMemory, c.memory);
    Set(kStgIdOutOptionSupportCFUnit, c.cf_unit);
    Set(kStgIdOutputOptionTypeCFUnit, c.cf_unit);
    Set(kStgIdDstResolutionBoth, c.both);
    EXPECT_EQ(ApiNeedsFineResolutionFallback(ctx_), c.expected);
  }
  // At 600 dpi every page fits.
  FinePage(400);
  Set(kStgIdDstResolutionW, 600);
  EXPECT_EQ(ApiFitsFineResolution(ctx_), 1);
}

TEST_F(FineResolutionTest, CurrentModeFallsBackTo600OnMachine130) {
  // Two-sided printing at combined resolution 4 with the memory that goes
  // without the CF unit.
  for (uint64_t machine : {19u, 130u}) {
    SCOPED_TRACE(machine);
    FinePage(100);
    Set(kStgIdMachineID, machine);
    Set(kStgIdSourceOptionTypeDuplex, 1);
    Set(kStgIdFuncSelectDuplex, 1);
    Set(kStgIdPrinterMemory, 32);
    Set(kStgIdDstResolutionBoth, 4);
    GuardedDevmode out;
    ASSERT_EQ(ApiGetDevmode(handle_, kApiDevmodeCurrent, out.data()), 1236);
    EXPECT_TRUE(out.GuardsIntact());
    if (machine == 130) {
      EXPECT_EQ(Get(kStgIdDstResolutionW), 600u);
      EXPECT_EQ(Get(kStgIdDstResolutionH), 600u);
      EXPECT_EQ(Get(kStgIdDstResolutionBoth), 3u);
      EXPECT_EQ(out.dm()->dmPrintQuality, 600);
    } else {
      EXPECT_EQ(Get(kStgIdDstResolutionW), 1200u);
      EXPECT_EQ(Get(kStgIdDstResolutionBoth), 4u);
      EXPECT_EQ(out.dm()->dmPrintQuality, 1200);
    }
  }
}

// The resolution form on the reference description (a list) and on a
// variant whose resolution is numeric and whose combined-resolution node
// turns the colour off while the prompt setting is 1.
class ResolutionFormTest : public DevmodeTest {
 protected:
  static std::string Variant(bool with_node) {
    std::string text = stg_testing::DemoDescriptionText();
    const std::string list =
        "*OpenUI *TVX_IDC_EDIT_CONTROL19: Identity *TVX_PrintQuality\n"
        "*CloseUI: *TVX_IDC_EDIT_CONTROL19\n";
    const size_t at = text.find(list);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return text;
    const std::string numeric = with_node ? "*OpenUI *TVX_IDC_EDIT_CONTROL19: Numeric\n"
                                            "*NumericValue: 0 \"0 600 300 1200 1\"\n"
                                            "*CloseUI: *TVX_IDC_EDIT_CONTROL19\n"
                                          : "";
    text.replace(at, list.size(), numeric);
    text +=
        "*OpenUI *TVX_IDC_USER_TTF_CONTROL9: Numeric\n"
        "*NumericValue: 0 \"0 3 1 37 1\"\n"
        "*CloseUI: *TVX_IDC_USER_TTF_CONTROL9\n"
        "*Judge 30=Prompting: TVX_UIPromptFalg == 1\n"
        "*Action 30=PromptMono: {{TVX_IDC_PRESET_CONTROL24 TkMonochrome}}\n"
        "*Transact 30=ResolutionPrompt: {{Prompting PromptMono}}\n"
        "*Exclusive: {\n"
        "  {TVX_IDC_USER_TTF_CONTROL9 NULL NULL NULL NULL ResolutionPrompt NULL NULL}\n"
        "}\n";
    return text;
  }
};

TEST_F(ResolutionFormTest, ListNumericOrNone) {
  const uint32_t list = handle_;
  const uint32_t numeric =
      EnableVariant(u"Numeric", u"TAVO Numeric", u"TAVONUM.DSC", Variant(true));
  const uint32_t none = EnableVariant(u"Bare", u"TAVO Bare", u"TAVOBARE.DSC", Variant(false));
  ASSERT_NE(list, 0u);
  ASSERT_NE(numeric, 0u);
  ASSERT_NE(none, 0u);
  EXPECT_EQ(ApiGetResolutionForm(ApiHandleContext(list)), 0);
  StgContext* ctx = ApiHandleContext(numeric);
  ASSERT_EQ(DscGetNodeKind(kStgIdDstResolutionW, ctx), kDscKindNumeric);
  ASSERT_TRUE(StgSetValue(ctx, kStgIdDstResolutionW, 600));
  EXPECT_EQ(ApiGetResolutionForm(ctx), 1);
  ASSERT_TRUE(StgSetValue(ctx, kStgIdDstResolutionW, 0));
  EXPECT_EQ(ApiGetResolutionForm(ctx), -1);
  EXPECT_EQ(ApiGetResolutionForm(ApiHandleContext(none)), -1);
  EXPECT_EQ(ApiGetResolutionForm(nullptr), -1);
}

TEST_F(ResolutionFormTest, CurrentModeRunsTheCombinedResolutionActionsOnlyInNumericForm) {
  const uint32_t list = handle_;
  const uint32_t numeric =
      EnableVariant(u"Numeric", u"TAVO Numeric", u"TAVONUM.DSC", Variant(true));
  ASSERT_NE(list, 0u);
  ASSERT_NE(numeric, 0u);
  for (uint32_t h : {list, numeric}) {
    SCOPED_TRACE(h == list ? "list" : "numeric");
    StgContext* ctx = ApiHandleContext(h);
    ASSERT_TRUE(StgSetValue(ctx, kStgIdColor, kColour));
    ASSERT_TRUE(StgSetValue(ctx, kStgIdDstResolutionW, 600));
    ASSERT_EQ(ApiGetDevmode(h, kApiDevmodeCurrent, nullptr), 1236);
    EXPECT_EQ(StgGetValue(ctx, kStgIdColor), h == list ? kColour : kMonochrome);
    // The prompt setting is 1 only while the actions run.
    EXPECT_EQ(StgGetValue(ctx, kStgIdCtrlWorkPrompt), 0u);
  }
}

}  // namespace
}  // namespace api_testing
