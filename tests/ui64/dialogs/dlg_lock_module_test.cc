// Row 8 of the feature module table, setting locks: its commands (locked
// stamps under the master lock, the printer-default reload, the print type
// remembered for the lock), the stamps' lock sections, the lock entries
// taken out of an exported package (through the real export) and the
// paths it passes over, the limitation dialog and its status dialog from
// their templates through the page engine, and the device sheet's apply.
#include "ui64/dialogs/dlg_lock_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode/group_answers.h"
#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/lock_propagation.h"
#include "common/env/preset_list.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/env/stamps.h"
#include "common/env/store_undo.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/lock_keys.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/files/refused_folder.h"
#include "platform/gdi/window_paint.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "platform/system/module.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "tests/support/demo_printer.h"
#include "tests/ui64/ui_box_answers.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/dialogs/dlg_module_table.h"
#include "ui64/setup/inst_package.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

using ui_testing::BoxLine;

std::u16string U(const std::string& s) { return Utf8ToUtf16(s); }
std::string N(std::u16string_view s) { return Utf16ToUtf8(std::u16string(s)); }

class DlgLockModule : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    SetFact("LocalTime", u"20261212184000");
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    std::filesystem::create_directories(root_.Host("c/drivers"));
    std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"));
    ctx_->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(ctx_->resource_library, nullptr);
    WCHAR data[kEnvPathChars] = {};
    ASSERT_NE(EnvGetDataDirectory(data, kEnvPathChars, ctx_), 0u);
    data_ = data;
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(data_ + u"\\x")));
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(u"C:\\Users\\x")));
    ini_ = EnvGetPrivateIniPath(ctx_);
    lang_ = EnvGetLanguageSectionName(ctx_);
    printer_section_ = EnvGetListSectionName(ctx_);
    name_ = EnvGetPrinterName(ctx_);
    ASSERT_FALSE(name_.empty());
  }
  void TearDown() override {
    for (size_t i = 0; ctx_ != nullptr && i < ctx_->tables.dialogs.count; ++i)
      const_cast<StgDialogDef&>(ctx_->tables.dialogs.rows[i]).window = nullptr;
    platform::user::DestroyThreadWindows();
    platform::user::ResetThreadQueue();
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }

  std::u16string Member(uint32_t id) {
    LPCWSTR m = StgGetMemberName(&ctx_->tables, id);
    return m != nullptr ? m : u"";
  }
  std::string Char() {
    WCHAR text[64] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdWmChar), text, 64);
    return N(text);
  }
  void SetChar(const std::string& text) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdWmChar), U(text).c_str()),
              nullptr);
  }
  std::u16string StampSection(uint32_t n, bool lock) {
    return u"Stamp" + U(std::to_string(n)) + lang_ + (lock ? u"Lock" : u"");
  }
  // `count` stamps, stamp n's text "S<n>".
  void MakeStamps(uint32_t count) {
    for (uint32_t n = 0; n < count; ++n) {
      SetChar("S" + std::to_string(n));
      ASSERT_TRUE(EnvStoreStamp(ctx_, n));
    }
    ASSERT_EQ(EnvGetStampCount(ctx_), count);
  }
  static void Put(const std::u16string& path, const std::string& text) {
    const std::string host = *platform::MapPath(path);
    ASSERT_TRUE(platform::EnsureParentDirs(host));
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string Bytes(const std::u16string& path) {
    return ui_testing::FileBytes(path).value_or("<missing>");
  }
  static std::map<std::string, std::string> Section(const std::u16string& path,
                                                    const std::u16string& section) {
    return ui_testing::IniSection(path, section);
  }
  std::vector<BYTE> Settings() const {
    return std::vector<BYTE>(ctx_->block->bytes, ctx_->block->bytes + sizeof(ctx_->block->bytes));
  }
  std::string DebugLog() const { return root_.ReadHostFile("debug.log"); }
  std::u16string Folder() { return data_ + u"\\tavo\\20261212184000office"; }

  StgContext* ctx_ = nullptr;
  std::u16string data_;
  std::u16string ini_;
  std::u16string lang_;
  std::u16string printer_section_;
  std::u16string name_;
};

// --- The row --------------------------------------------------------------------------

TEST(DlgLockModuleRow, RowEightPutsItsEntriesBeforeTheLibrarys) {
  const StgGroupHandler& row = DlgGetModuleTable()[kStgGroupLocks];
  EXPECT_EQ(row.command, DlgLockModuleCommand);
  EXPECT_EQ(row.control_event, DlgLockModuleControl);
  EXPECT_EQ(row.notify, DlgLockModuleNotify);
  EXPECT_EQ(row.data_size, 0u);
}

// Command 312 and the resets stay the library's: they answer through row 8
// as before; codes nobody knows pass on.
TEST_F(DlgLockModule, TheLibrarysCodesStillAnswerThroughTheRow) {
  StgSetValue(ctx_, kStgIdDefaultSource, 4);
  EXPECT_EQ(DlgLockModuleCommand(ctx_, kStgCommandCopyLockValues, nullptr, kStgGroupLocks), 1);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdLock001Info), 4u);
  EXPECT_EQ(DlgLockModuleCommand(ctx_, kStgFirstLockKeyCode, nullptr, kStgGroupLocks), 0)
      << "a reset without the master lock";
  StgSetValue(ctx_, kStgIdLock000InfoBitDefault, 1);
  EXPECT_EQ(DlgLockModuleCommand(ctx_, kStgFirstLockKeyCode, nullptr, kStgGroupLocks), 1);
  for (uint16_t code : {317, 324, 325, 327}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(DlgLockModuleCommand(ctx_, code, nullptr, kStgGroupLocks), 0);
  }
  EXPECT_EQ(DlgLockModuleNotify(ctx_, 65, nullptr, nullptr), 0);
  EXPECT_EQ(DlgLockModuleNotify(ctx_, 58, nullptr, nullptr), 0);
}

// 318-322 load the locked copy of stamps 0-4 under the master lock only;
// the printer name the load borrows is back afterwards.
TEST_F(DlgLockModule, LockedStampsLoadOnlyUnderTheMasterLock) {
  MakeStamps(5);
  for (uint32_t n = 0; n < 5; ++n) {
    SetChar("L" + std::to_string(n));
    ASSERT_TRUE(EnvStoreStampSection(ctx_, StampSection(n, true).c_str()));
  }
  struct Case {
    uint64_t master = 0;
    int answer = 0;
  };
  for (const Case& c : {Case{.master = 0, .answer = 0}, Case{.master = 1, .answer = 1}}) {
    for (uint16_t code = kDlgCommandFirstLockedStamp; code <= kDlgCommandLastLockedStamp; ++code) {
      SCOPED_TRACE(std::to_string(code) + " master " + std::to_string(c.master));
      StgSetValue(ctx_, kStgIdLock000InfoBitDefault, c.master);
      StgSetOptionCode(ctx_, kStgIdWmID, 9);
      SetChar("live");
      // Through the command walk: row 8 answers or nobody does.
      EXPECT_EQ(StgOfferGroupCommand(ctx_, code), c.answer ? TRUE : FALSE);
      const uint32_t n = code - kDlgCommandFirstLockedStamp;
      EXPECT_EQ(Char(), c.answer ? "L" + std::to_string(n) : "live");
      EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdWmID), c.answer ? n : 9u);
      EXPECT_EQ(std::u16string(EnvGetPrinterName(ctx_)), name_);
    }
  }
}

// 326 remembers the print type for the lock unless it is 2, 5 or 7.
TEST_F(DlgLockModule, PrintTypeIsRememberedExceptTheThreeUnlockedOnes) {
  for (uint64_t method = 0; method <= 8; ++method) {
    SCOPED_TRACE(method);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdLockPrnMethod, 9));
    const uint64_t before = StgGetValue(ctx_, kStgIdLockPrnMethod);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrnMethod, method));
    EXPECT_TRUE(StgOfferGroupCommand(ctx_, kDlgCommandLockPrintMethod));
    const bool kept = method == 2 || method == 5 || method == 7;
    EXPECT_EQ(StgGetValue(ctx_, kStgIdLockPrnMethod), kept ? before : method);
  }
}

// 323 takes the printer's default devmode, keeps the two bidirectional
// state bytes the context had and marks the settings the printer's.
TEST_F(DlgLockModule, ReloadTakesThePrinterDefaultsButKeepsTheTwoStateBytes) {
  std::vector<BYTE> stored(ctx_->block->bytes, ctx_->block->bytes + kStgDevmodeSize);
  auto* dm = reinterpret_cast<DEVMODEW*>(stored.data());
  dm->dmCopies = 7;
  StgDmSetBidiActive(dm, 0);
  StgDmSetBidiConfiguredFlag(dm, 0);
  ASSERT_TRUE(stg_testing::StorePrinterDevmode(printer_, dm, true));
  StgSetValue(ctx_, kStgIdCopies, 2);
  StgSetBidiActive(ctx_, 1);
  StgSetBidiConfiguredFlag(ctx_, 0x5A);
  StgSetStateFlag718(ctx_, 0);
  EXPECT_TRUE(StgOfferGroupCommand(ctx_, kDlgCommandReloadDefaults));
  EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), 7u);
  EXPECT_EQ(StgGetStateByte(ctx_, kStgIdBiDirect), 1);
  EXPECT_EQ(StgGetBidiConfiguredFlag(ctx_), 0x5A);
  EXPECT_EQ(StgGetStateByte(ctx_, kStgIdPropertyType), 1);
}

// --- Stamps' lock sections ------------------------------------------------------------

TEST_F(DlgLockModule, StampLockSectionsAreWrittenAndDeletedForEveryStamp) {
  for (uint32_t count : {0u, 1u, 3u}) {
    SCOPED_TRACE(count);
    // A fresh list of `count` stamps.
    for (uint32_t n = 0; n < 4; ++n) {
      WritePrivateProfileStringW(StampSection(n, false).c_str(), nullptr, nullptr, ini_.c_str());
      WritePrivateProfileStringW(StampSection(n, true).c_str(), nullptr, nullptr, ini_.c_str());
    }
    ASSERT_TRUE(EnvSetStampCount(ctx_, 0));
    MakeStamps(count);
    SetChar("live");
    StgSetOptionCode(ctx_, kStgIdWmID, 7);
    const std::vector<BYTE> live = Settings();
    EXPECT_EQ(StgBroadcastGroupEvent(ctx_, kDlgEventWriteStampLocks, nullptr),
              kStgGroupHandlerCount);
    EXPECT_EQ(Settings(), live) << "the job settings are rolled back";
    EXPECT_EQ(std::u16string(EnvGetPrinterName(ctx_)), name_);
    for (uint32_t n = 0; n < 4; ++n) {
      SCOPED_TRACE(n);
      const auto lock = Section(ini_, StampSection(n, true));
      if (n >= count) {
        EXPECT_TRUE(lock.empty());
        continue;
      }
      // The lock section is the stamp's copy, its ID its own.
      EXPECT_EQ(lock, Section(ini_, StampSection(n, false)));
      EXPECT_EQ(lock.count(N(Member(kStgIdWmChar))) ? lock.at(N(Member(kStgIdWmChar))) : "",
                "S" + std::to_string(n));
    }
    EXPECT_EQ(DlgLockModuleNotify(ctx_, kDlgEventDeleteStampLocks, nullptr, nullptr), 1);
    for (uint32_t n = 0; n < count; ++n) {
      SCOPED_TRACE(n);
      EXPECT_TRUE(Section(ini_, StampSection(n, true)).empty());
      EXPECT_FALSE(Section(ini_, StampSection(n, false)).empty()) << "the stamp itself stays";
    }
    EXPECT_EQ(Settings(), live);
  }
}

// Paths that are not a package file's are passed over: nothing changes
// and one debug line says so; a path buffer that cannot be had is logged
// and the event still answers 1.
TEST_F(DlgLockModule, PackagePathsOfAnotherShapeArePassedOver) {
  const std::u16string good = Folder() + u"\\KU9R2IO0.ksd";
  const std::string text = "[" + N(lang_) + "]\r\n" + N(Member(kStgIdDefaultSource)) + "=7\r\n" +
                           N(Member(kStgIdDefaultSource)) + "Lock=1\r\n";
  Put(good, text);
  ASSERT_TRUE(StgAddPresetListEntry(ctx_, (data_ + u"\\p0.ksd").c_str(), u"P0", u"C0"));
  StgSetValue(ctx_, kStgIdLock000InfoBitTray, 1);
  struct Case {
    const char* name = "";
    std::u16string path{};
  };
  const std::u16string outside = data_ + u"\\other\\KU9R2IO0.ksd";
  Put(outside, text);
  const Case cases[] = {
      {"too short", u"0.ksd"},
      {"no name before the code", Folder() + u"\\U9R2IO0.ksd"},
      {"another extension", Folder() + u"\\KU9R2IO0.ini"},
      {"no dot", Folder() + u"\\KU9R2IO0_ksd"},
      {"a lower-case code", Folder() + u"\\Ku9r2io0.ksd"},
      {"an index that is no index", Folder() + u"\\KU9R2IO-.ksd"},
      {"outside a package folder", outside},
      {"too long", Folder() + u"\\" + std::u16string(250, u'x') + u"\\KU9R2IO0.ksd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t log_size = DebugLog().size();
    for (uint32_t event : {kDlgEventPackagePresetLocks, kDlgEventPackageQualityLocks})
      EXPECT_EQ(DlgLockModuleNotify(ctx_, event, const_cast<char16_t*>(c.path.c_str()), nullptr),
                1);
    EXPECT_EQ(Bytes(good), text);
    EXPECT_EQ(Bytes(outside), text);
    EXPECT_NE(DebugLog().find("passes over", log_size), std::string::npos);
  }
  EXPECT_EQ(DlgLockModuleNotify(ctx_, kDlgEventPackagePresetLocks, nullptr, nullptr), 1);
  // No memory for the path buffers: logged, nothing changed, answered.
  const size_t log_size = DebugLog().size();
  platform::test::FailNthAllocation(1);
  EXPECT_EQ(DlgLockModuleNotify(ctx_, kDlgEventPackagePresetLocks,
                                const_cast<char16_t*>(good.c_str()), nullptr),
            1);
  platform::test::ResetMemoryFaults();
  EXPECT_EQ(Bytes(good), text);
  EXPECT_NE(DebugLog().find("no memory", log_size), std::string::npos);
  // The same path with memory: the tray's lock entry goes.
  EXPECT_EQ(DlgLockModuleNotify(ctx_, kDlgEventPackagePresetLocks,
                                const_cast<char16_t*>(good.c_str()), nullptr),
            1);
  EXPECT_EQ(Section(good, lang_).count(N(Member(kStgIdDefaultSource)) + "Lock"), 0u);
  EXPECT_EQ(Section(good, lang_).at(N(Member(kStgIdDefaultSource))), "7");
}

// The export of a settings package (its events 63 and 64 reach row 8)
// leaves no lock entry of a locked group in the package's preset and
// quality files; the other groups' entries, the values and the list stay.
TEST_F(DlgLockModule, AnExportedPackageCarriesNoLockEntryOfALockedGroup) {
  size_t group_count = 0;
  const EnvLockGroup* groups = EnvGetPresetLockGroups(&group_count);
  ASSERT_EQ(group_count, 6u);
  constexpr uint32_t kResolution[] = {kStgIdDstResolutionBoth, kStgIdDstResolutionW,
                                      kStgIdDstResolutionH};
  std::vector<uint32_t> lock_bits;
  for (size_t g = 0; g < group_count; ++g) lock_bits.push_back(groups[g].lock_id);
  lock_bits.push_back(kStgIdLock000InfoBitResolution);
  // Every governed setting with its lock entry, in the user's files.
  std::string preset_text = "[" + N(printer_section_) + "]\r\nKstVersion=1\r\n";
  for (size_t g = 0; g < group_count; ++g)
    for (uint32_t id : groups[g].settings)
      if (id != 0) preset_text += N(Member(id)) + "=3\r\n" + N(Member(id)) + "Lock=1\r\n";
  std::string quality_text = "[" + N(printer_section_) + "]\r\nKstVersion=1\r\n";
  for (uint32_t id : kResolution)
    quality_text += N(Member(id)) + "=600\r\n" + N(Member(id)) + "Lock=300\r\n";
  const std::u16string saved = u"C:\\Users\\office.kst";
  // The export copies the custom sizes and stamps too.
  WCHAR section[kEnvSectionChars];
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(EnvFormatFreeSizeSection(section, kEnvSectionChars, i, ctx_));
    ASSERT_TRUE(WritePrivateProfileStringW(section, Member(kStgIdFreeSizeName).c_str(), u"Size",
                                           ini_.c_str()));
  }
  MakeStamps(1);
  struct Case {
    uint32_t bit = 0;
    uint32_t presets = 0;
    uint32_t qualities = 0;
  };
  // Every group with short lists; lists of twelve (index letters A-B) and
  // sixteen (up to F), and empty ones.
  std::vector<Case> cases;
  for (uint32_t bit : lock_bits) cases.push_back({.bit = bit, .presets = 2, .qualities = 2});
  cases.push_back({.bit = kStgIdLock000InfoBitTray, .presets = 12, .qualities = 2});
  cases.push_back({.bit = kStgIdLock000InfoBitDuplex, .presets = 16, .qualities = 0});
  cases.push_back({.bit = kStgIdLock000InfoBitTray, .presets = 0, .qualities = 0});
  cases.push_back({.bit = kStgIdLock000InfoBitResolution, .presets = 0, .qualities = 2});
  for (const Case& c : cases) {
    const uint32_t bit = c.bit;
    const uint32_t presets = c.presets;
    const uint32_t qualities = c.qualities;
    SCOPED_TRACE(std::to_string(bit) + " presets " + std::to_string(presets) + " qualities " +
                 std::to_string(qualities));
    std::filesystem::remove_all(*platform::MapPath(data_ + u"\\tavo"));
    ASSERT_TRUE(StgClearPresetList(ctx_));
    ASSERT_TRUE(EnvClearQualityList(ctx_));
    for (uint32_t i = 0; i < presets; ++i) {
      const std::u16string file = data_ + u"\\preset" + U(std::to_string(i)) + u".ksd";
      Put(file, preset_text);
      ASSERT_TRUE(StgAddPresetListEntry(ctx_, file.c_str(), u"P", u"C"));
    }
    for (uint32_t i = 0; i < qualities; ++i) {
      const std::u16string file = data_ + u"\\quality" + U(std::to_string(i)) + u".ksq";
      Put(file, quality_text);
      ASSERT_TRUE(EnvAddQualityListEntry(ctx_, file.c_str(), u"Q"));
    }
    for (uint32_t other : lock_bits) StgSetValue(ctx_, other, other == bit ? 1 : 0);
    ASSERT_TRUE(InstSettingsPackage(saved.c_str(), ctx_));
    // The list still names the bundle: the events left the path alone.
    EXPECT_EQ(Section(u"C:\\Users\\office.lst", kInstPackageSection).at("DefaultKst"),
              N(Folder()) + "\\KU9R2IO1.ksb");
    for (uint32_t i = 0; i < presets; ++i) {
      const WCHAR index = static_cast<WCHAR>(i < 10 ? u'0' + i : u'A' + (i - 10));
      const std::u16string file = Folder() + u"\\KU9R2IO" + std::u16string(1, index) + u".ksd";
      SCOPED_TRACE(N(file));
      const auto keys = Section(file, lang_);
      ASSERT_FALSE(keys.empty());
      for (size_t g = 0; g < group_count; ++g) {
        for (uint32_t id : groups[g].settings) {
          if (id == 0) continue;
          SCOPED_TRACE(N(Member(id)));
          EXPECT_EQ(keys.count(N(Member(id)) + "Lock"), groups[g].lock_id == bit ? 0u : 1u);
          EXPECT_EQ(keys.count(N(Member(id))), 1u);
        }
      }
    }
    for (uint32_t i = 0; i < qualities; ++i) {
      const std::u16string file = Folder() + u"\\KU9R2IP" + U(std::to_string(i)) + u".ksq";
      SCOPED_TRACE(N(file));
      const auto keys = Section(file, lang_);
      ASSERT_FALSE(keys.empty());
      for (uint32_t id : kResolution) {
        EXPECT_EQ(keys.count(N(Member(id)) + "Lock"),
                  bit == kStgIdLock000InfoBitResolution ? 0u : 1u);
        EXPECT_EQ(keys.at(N(Member(id))), "600");
      }
    }
  }
}

// --- The limitation dialog --------------------------------------------------------------

constexpr WCHAR kSheetClass[] = u"TavoLockSheet";

// The limitation dialog and the device page made from their templates in a
// stand-in sheet, as the sheet makes them.
class DlgLimitationDialog : public DlgLockModule {
 protected:
  void SetUp() override {
    DlgLockModule::SetUp();
    if (HasFatalFailure()) return;
    platform::gdi::InstallPaintProvider();
    block_ = UiEnsureStateBlock(ctx_);
    ASSERT_NE(block_, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kSheetClass;
    RegisterClassW(&wc);
    sheet_ = CreateWindowExW(0, kSheetClass, u"Sheet", WS_POPUP | WS_VISIBLE, 0, 0, 600, 500,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(sheet_, nullptr);
  }
  void TearDown() override {
    UnregisterClassW(kSheetClass, nullptr);
    DlgLockModule::TearDown();
  }
  HWND OpenPage(uint16_t id) {
    ctx_->dialog_id = id;
    HWND page = CreateDialogParamW(ctx_->resource_library, MAKEINTRESOURCEW(id), sheet_,
                                   UiPageDialogProc, reinterpret_cast<LPARAM>(ctx_));
    Pump();
    return page;
  }
  static void Pump() {
    MSG msg{};
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
      DispatchMessageW(&msg);
  }
  StgDialogDef* Page(uint16_t id) {
    return const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, id));
  }
  static std::u16string Text(HWND page, int id) {
    WCHAR text[1024] = {};
    GetDlgItemTextW(page, id, text, 1024);
    return text;
  }
  std::u16string String(uint32_t id) {
    WCHAR text[512] = {};
    EnvLoadString(ctx_, id, text, 512, TRUE);
    return text;
  }
  static WPARAM Command(int id) {
    return static_cast<WPARAM>(static_cast<uint32_t>(id) | (uint32_t{BN_CLICKED} << 16));
  }
  // A click on a box: its check set as the user left it, then its command.
  static void Click(HWND page, int id, bool checked) {
    SendDlgItemMessageW(page, id, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(page, WM_COMMAND, Command(id), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
  }

  // A device sheet's own context in ctx_ (the fixture's comes back at
  // CloseDeviceContext): a tray lock under the master lock and the lock
  // step offered and pending.
  UiStateBlock* OpenDeviceContext(HMODULE library = nullptr) {
    StgContext* ctx = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    if (ctx == nullptr) return nullptr;
    fixture_ctx_ = ctx_;
    ctx_ = ctx;
    ctx_->resource_library = library != nullptr ? library : fixture_ctx_->resource_library;
    UiStateBlock* block = UiEnsureStateBlock(ctx_);
    block->sheet_kind = kUiSheetDevice;
    StgSetValue(ctx_, kStgIdLockInfoLockInfo, 0);
    StgSetValue(ctx_, kStgIdLock000InfoBitDefault, 1);
    StgSetValue(ctx_, kStgIdLock000InfoBitTray, 1);
    StgSetValue(ctx_, kStgIdDefaultSource, 4);
    StgOfferGroupCommand(ctx_, kStgCommandCopyLockValues);
    block->lock_values_pending = 1;
    return block;
  }
  // Closes the device context's page 1008 and the context.
  void CloseDeviceContext(HWND page) {
    DestroyWindow(page);
    Page(1008)->window = nullptr;
    StgContext* ctx = ctx_;
    ctx_ = fixture_ctx_;
    for (size_t i = 0; i < ctx->tables.dialogs.count; ++i)
      const_cast<StgDialogDef&>(ctx->tables.dialogs.rows[i]).window = nullptr;
    ctx->resource_library = nullptr;
    UiDestroyContext(ctx, kStgReleaseFreeNow);
  }
  // How many printer-data writes were made since FailPrinterDataWriteAt
  // (count_from) was set: the writes still allowed are probed.
  size_t PrinterDataWritesSince(size_t count_from) {
    const DWORD probe = 1;
    size_t left = 1;
    while (left < count_from &&
           SetPrinterDataW(printer_, u"CountProbe", REG_DWORD,
                           reinterpret_cast<const BYTE*>(&probe), sizeof probe) == ERROR_SUCCESS)
      ++left;
    DeletePrinterDataW(printer_, u"CountProbe");
    return count_from - left;
  }

  UiStateBlock* block_ = nullptr;
  HWND sheet_ = nullptr;
  StgContext* fixture_ctx_ = nullptr;
};

TEST_F(DlgLimitationDialog, EveryControlOfTheTwoDialogsIsOnItsPage) {
  struct Case {
    uint16_t page = 0;
    std::vector<uint16_t> controls{};
  };
  const Case cases[] = {
      {.page = kDlgLimitationPage,
       .controls = {kDlgLimitSourceTrayEdit, kDlgLimitPrintTypeEdit, kDlgLimitMediaTypeEdit,
                    kDlgLimitResolutionBox, kDlgLimitNupEdit, kDlgLimitNupAllBox,
                    kDlgLimitColorEdit, kDlgLimitDefaultButton, IDOK, IDCANCEL}},
      {.page = kDlgLimitationStatusPage, .controls = {kDlgLimitStatusList, IDOK}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(DlgFindPageModule(c.page), static_cast<int>(kStgGroupLocks));
    HWND page = CreateDialogParamW(
        ctx_->resource_library, MAKEINTRESOURCEW(c.page), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(page, nullptr);
    for (uint16_t id : c.controls) {
      SCOPED_TRACE(id);
      EXPECT_NE(StgFindControlById(&ctx_->tables, Page(c.page), id), nullptr);
      EXPECT_NE(GetDlgItem(page, id), nullptr);
    }
    DestroyWindow(page);
  }
}

// The value texts come from the lock values, the preset's name and comment
// from the list; the boxes reach row 8 through the page engine's walk.
TEST_F(DlgLimitationDialog, OpeningFillsTheTextsAndTheBoxesReachTheRow) {
  ASSERT_TRUE(StgAddPresetListEntry(ctx_, (data_ + u"\\p0.ksd").c_str(), u"Office A4",
                                    u"Two-sided, stapled"));
  StgSetOptionCode(ctx_, kStgIdPresetNo, 119);
  StgSetValue(ctx_, kStgIdDefaultSource, 7);
  StgSetValue(ctx_, kStgIdColor, 2);
  StgSetValue(ctx_, kStgIdTdmMediaType, 2);
  StgSetValue(ctx_, kStgIdNUPPOSTKind, 2);
  StgSetValue(ctx_, kStgIdPrnMethod, 3);
  StgOfferGroupCommand(ctx_, kStgCommandCopyLockValues);
  StgSetValue(ctx_, kStgIdLock000InfoBitNupKindAll, 0);
  HWND page = OpenPage(kDlgLimitationPage);
  ASSERT_NE(page, nullptr);
  struct ValueText {
    int edit = 0;
    uint32_t setting = 0;
    uint32_t lock_value = 0;
    std::string text;
  };
  // Every kept value is named, the N-up kind and the print type through
  // their value lists too.
  const ValueText texts[] = {
      {kDlgLimitSourceTrayEdit, kStgIdDefaultSource, kStgIdLock001Info, "Auto select"},
      {kDlgLimitMediaTypeEdit, kStgIdTdmMediaType, kStgIdLock002Info, "Recycled"},
      {kDlgLimitPrintTypeEdit, kStgIdPrnMethod, kStgIdLock006Info, "Stored print"},
      {kDlgLimitColorEdit, kStgIdColor, kStgIdLock008Info, "Colour"},
      {kDlgLimitNupEdit, kStgIdNUPPOSTKind, kStgIdLock003Info, "4 pages per sheet"},
  };
  for (const ValueText& t : texts) {
    SCOPED_TRACE(t.edit);
    const StgItemRow* row = StgFindEntry(&ctx_->tables, t.setting);
    ASSERT_NE(row, nullptr);
    const std::u16string want = String(UiRemapDisplayCode(static_cast<uint32_t>(
        StgMapToOptionCode(ctx_, row, StgGetValue(ctx_, t.lock_value)) & 0xffff)));
    EXPECT_EQ(N(want), t.text);
    EXPECT_EQ(Text(page, t.edit), want);
  }
  WCHAR name[64] = {};
  StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdPresetName), name, 64);
  EXPECT_EQ(N(name), "Office A4");
  WCHAR comment[64] = {};
  StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdPresetComment), comment, 64);
  EXPECT_EQ(N(comment), "Two-sided, stapled");

  // The resolution box writes its lock bit both ways.
  for (bool checked : {true, false, true}) {
    SCOPED_TRACE(checked);
    Click(page, kDlgLimitResolutionBox, checked);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdLock000InfoBitResolution), checked ? 1u : 0u);
  }
  // The all-kinds box flips its setting only when the check differs from
  // it; the N-up text then lists every enabled kind.
  const std::u16string single = Text(page, kDlgLimitNupEdit);
  Click(page, kDlgLimitNupAllBox, false);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdLock000InfoBitNupKindAll), 0u) << "the same as stored";
  EXPECT_EQ(Text(page, kDlgLimitNupEdit), single);
  Click(page, kDlgLimitNupAllBox, true);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdLock000InfoBitNupKindAll), 1u);
  const std::u16string all = Text(page, kDlgLimitNupEdit);
  EXPECT_EQ(all, DlgFillNupLockText(ctx_));
  // One line per kind the rules leave enabled: the demo offers several,
  // each by its name.
  EXPECT_NE(all.find(u"\r\n"), std::u16string::npos) << N(all);
  EXPECT_EQ(N(all).rfind("2 pages per sheet\r\n4 pages per sheet\r\n", 0), 0u) << N(all);
  EXPECT_EQ(N(all).find("\r\n\r\n"), std::string::npos) << N(all);
  Click(page, kDlgLimitNupAllBox, true);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdLock000InfoBitNupKindAll), 1u) << "the same as stored";
  Click(page, kDlgLimitNupAllBox, false);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdLock000InfoBitNupKindAll), 0u);
  EXPECT_EQ(Text(page, kDlgLimitNupEdit), single);
  // The default button refreshes the N-up text from the settings.
  StgSetValue(ctx_, kStgIdLock000InfoBitNupKindAll, 1);
  SendMessageW(page, WM_COMMAND, Command(kDlgLimitDefaultButton), 0);
  EXPECT_EQ(Text(page, kDlgLimitNupEdit), all);
}

// The controls' answers through the control-event walk, row 8 the first
// to answer each (row 9 never hears an answered one).
TEST_F(DlgLimitationDialog, TheRowAnswersItsControlsInTheWalk) {
  StgDialogDef* limitation = Page(kDlgLimitationPage);
  ASSERT_NE(limitation, nullptr);
  struct Case {
    uint16_t control = 0;
    uint64_t nup_all = 0;
    int answer = 0;
  };
  const Case cases[] = {
      {.control = kDlgLimitResolutionBox, .answer = 1},
      {.control = kDlgLimitDefaultButton, .answer = 1},
      // No window: the box reads unchecked, which differs from 1 only.
      {.control = kDlgLimitNupAllBox, .nup_all = 1, .answer = 1},
      {.control = kDlgLimitNupAllBox, .nup_all = 0, .answer = 0},
      {.control = kDlgLimitSourceTrayEdit, .answer = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    StgControlDef* control =
        const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, limitation, c.control));
    ASSERT_NE(control, nullptr);
    StgSetValue(ctx_, kStgIdLock000InfoBitNupKindAll, c.nup_all);
    StgSetValue(ctx_, kStgIdLock000InfoBitResolution, 1);
    EXPECT_EQ(UiModuleControlEvent(ctx_, limitation, control, WM_COMMAND, c.control, 0), c.answer);
  }
  EXPECT_EQ(StgGetValue(ctx_, kStgIdLock000InfoBitResolution), 1u);
  // Other messages and other pages are not the row's.
  StgControlDef* box = const_cast<StgControlDef*>(
      StgFindControlById(&ctx_->tables, limitation, kDlgLimitResolutionBox));
  EXPECT_EQ(UiModuleControlEvent(ctx_, limitation, box, WM_PAINT, 0, 0), 0);
  StgDialogDef other{.id = 1003};
  EXPECT_EQ(UiModuleControlEvent(ctx_, &other, box, WM_COMMAND, kDlgLimitResolutionBox, 0), 0);
}

// OK asks first: Cancel keeps the dialog open with nothing changed, OK
// closes it, takes the resolution value and sets the confirmed flag.
TEST_F(DlgLimitationDialog, OkIsConfirmedBeforeTheDialogCloses) {
  const std::string kConfirm =
      "The limitation settings will be applied to every user of this printer. Continue?";
  struct Case {
    const char* name = "";
    int answer = IDOK;
    bool closed = true;
  };
  const Case cases[] = {
      {.name = "cancelled", .answer = IDCANCEL, .closed = false},
      {.name = "confirmed", .answer = IDOK, .closed = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND page = OpenPage(kDlgLimitationPage);
    ASSERT_NE(page, nullptr);
    block_->lock_values_pending = 0;
    StgSetValue(ctx_, kStgIdLockDstResolutionBoth, 12);
    StgSetValue(ctx_, kStgIdLock007Info, 3);
    // The dialog's starting state, not a change of the user's (which would
    // let the next refresh drop the current preset).
    UiClearChangeMarks(ctx_);
    const std::vector<BYTE> before = Settings();
    const std::string ini_before = Bytes(ini_);
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {c.answer};
    SendMessageW(page, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(boxes.lines(), std::vector<std::string>{BoxLine("warning,okcancel", kConfirm,
                                                              c.answer == IDOK ? "ok" : "cancel")});
    EXPECT_EQ(Page(kDlgLimitationPage)->window == nullptr, c.closed);
    EXPECT_EQ(block_->lock_values_pending, c.closed ? 1u : 0u);
    if (c.closed) {
      EXPECT_EQ(StgGetValue(ctx_, kStgIdLock007Info), 12u);
    } else {
      EXPECT_EQ(Settings(), before);
      EXPECT_EQ(Bytes(ini_), ini_before);
      EXPECT_TRUE(IsWindow(page));
    }
    Pump();
    DestroyWindow(page);
    Page(kDlgLimitationPage)->window = nullptr;
  }
}

// The status dialog's edit is rebuilt on its paint; other controls and
// pages are left alone, and the walk goes on (the row answers 0).
TEST_F(DlgLimitationDialog, TheStatusEditIsRebuiltOnPaint) {
  HWND dialog = CreateDialogParamW(
      ctx_->resource_library, MAKEINTRESOURCEW(kDlgLimitationStatusPage), nullptr,
      [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(dialog, nullptr);
  StgDialogDef page = *Page(kDlgLimitationStatusPage);
  page.window = dialog;
  StgControlDef edit =
      *StgFindControlById(&ctx_->tables, Page(kDlgLimitationStatusPage), kDlgLimitStatusList);
  edit.window = GetDlgItem(dialog, kDlgLimitStatusList);
  ASSERT_NE(edit.window, nullptr);
  // Without a bound text, its window text stays as the summary finds it.
  SetWindowTextW(edit.window, u"Tray locked\\nDuplex locked");
  StgControlDef ok = edit;
  ok.control_id = IDOK;
  EXPECT_EQ(UiModuleControlEvent(ctx_, &page, &ok, WM_PAINT, 0, 0), 0);
  EXPECT_EQ(Text(dialog, kDlgLimitStatusList), u"Tray locked\\nDuplex locked");
  EXPECT_EQ(UiModuleControlEvent(ctx_, &page, &edit, WM_PAINT, 0, 0), 0);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(edit.window, GWL_STYLE));
  EXPECT_EQ(Text(dialog, kDlgLimitStatusList), (style & ES_MULTILINE) != 0
                                                   ? u"Tray locked\r\nDuplex locked"
                                                   : u"Tray locked\\nDuplex locked");
  DestroyWindow(dialog);
}

// The device sheet's apply after a confirmed limitation dialog: 60, then
// 59, then 61 with the master lock or 62 without, then the lock values in
// printer data; the flag is cleared. Without the flag nothing of it runs.
thread_local std::vector<uint32_t>* g_events = nullptr;
thread_local StgGroupNotifyFn g_row0_notify = nullptr;
int NoteEvent(StgContext* ctx, uint32_t event, void* arg, void* data) {
  if (g_events != nullptr && event >= 59 && event <= 64) g_events->push_back(event);
  return g_row0_notify != nullptr ? g_row0_notify(ctx, event, arg, data) : 0;
}

TEST_F(DlgLimitationDialog, TheDeviceSheetAppliesTheLocksInOrder) {
  // A context whose row 0 notes the lock events before the rows hear them.
  StgGroupHandler rows[kStgGroupHandlerCount];
  for (size_t i = 0; i < kStgGroupHandlerCount; ++i) rows[i] = DlgGetModuleTable()[i];
  g_row0_notify = rows[0].notify;
  rows[0].notify = NoteEvent;
  std::vector<uint32_t> events;
  g_events = &events;
  struct Case {
    const char* name = "";
    DWORD confirmed = 1;
    uint64_t master = 0;
    std::vector<uint32_t> events{};
  };
  const Case cases[] = {
      {.name = "master lock", .master = 1, .events = {60, 59, 61}},
      {.name = "no master lock", .events = {60, 59, 62}},
      {.name = "not confirmed", .confirmed = 0, .master = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stg_test::SetGroupHandlerTable(rows, kStgGroupHandlerCount);
    StgContext* ctx = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    stg_test::SetGroupHandlerTable(nullptr, 0);
    ASSERT_NE(ctx, nullptr);
    StgContext* fixture = ctx_;
    ctx_ = ctx;
    ctx_->resource_library = fixture->resource_library;
    UiStateBlock* block = UiEnsureStateBlock(ctx_);
    ASSERT_NE(block, nullptr);
    block->sheet_kind = kUiSheetDevice;
    MakeStamps(2);
    StgSetValue(ctx_, kStgIdLockInfoLockInfo, 0);
    StgSetValue(ctx_, kStgIdLock000InfoBitDefault, c.master);
    StgSetValue(ctx_, kStgIdLock000InfoBitTray, 1);
    StgSetValue(ctx_, kStgIdDefaultSource, 4);
    StgOfferGroupCommand(ctx_, kStgCommandCopyLockValues);
    block->lock_values_pending = c.confirmed;
    DeletePrinterDataW(printer_, u"LockTrayData");
    HWND page = OpenPage(1008);
    ASSERT_NE(page, nullptr);
    events.clear();
    NMHDR header{.hwndFrom = sheet_, .idFrom = 0, .code = PSN_APPLY};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    EXPECT_EQ(GetWindowLongPtrW(page, DWLP_MSGRESULT), PSNRET_NOERROR);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(block->lock_values_pending, 0u);
    // Row 8 did what the events ask: the stamps' lock sections.
    const bool written = c.master == 1 && c.confirmed == 1;
    EXPECT_EQ(Section(ini_, StampSection(0, true)).empty(), !written);
    // The locked tray in printer data, written by the apply.
    DWORD tray = 0;
    EXPECT_TRUE(EnvGetPrinterData(printer_, &tray, sizeof tray, u"LockTrayData"));
    EXPECT_EQ(tray, 4u);
    DestroyWindow(page);
    Page(1008)->window = nullptr;
    for (uint32_t n = 0; n < 2; ++n)
      WritePrivateProfileStringW(StampSection(n, true).c_str(), nullptr, nullptr, ini_.c_str());
    ctx_ = fixture;
    for (size_t i = 0; i < ctx->tables.dialogs.count; ++i)
      const_cast<StgDialogDef&>(ctx->tables.dialogs.rows[i]).window = nullptr;
    ctx->resource_library = nullptr;
    UiDestroyContext(ctx, kStgReleaseFreeNow);
  }
  g_events = nullptr;
}

// The device sheet's OK with a tray lock under the master lock, with one
// printer-data write refused: the locked tray's value (the OK's last
// write) or the defaults image (the one before it); or with the defaults
// section refused. The refusal is shown and the sheet stays open; when the
// defaults were not all stored, none of them stays and the lock step stays
// pending. Every run starts from the same stored state, so the writes of a
// whole OK are counted first.
TEST_F(DlgLimitationDialog, ARefusedLockWriteKeepsTheDeviceSheetOpen) {
  struct Run {
    LONG_PTR result = 0;
    std::vector<std::string> boxes;
    DWORD pending = 0;
    size_t writes = 0;  // the OK's printer-data writes, when counted
  };
  constexpr size_t kCountFrom = 1000;
  const auto press_ok = [this](size_t fail_at, bool ini_refused = false) {
    Run run;
    DeletePrinterDataW(printer_, u"LockTrayData");
    DeletePrinterDataW(printer_, u"LockDefaultData");
    UiStateBlock* block = OpenDeviceContext();
    EXPECT_NE(block, nullptr);
    if (block == nullptr) return run;
    HWND page = OpenPage(1008);
    EXPECT_NE(page, nullptr);
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {IDOK};
    platform::test::FailPrinterDataWriteAt(fail_at != 0 ? fail_at : kCountFrom);
    if (ini_refused)
      platform::test::RefuseWritesUnder(*platform::MapPath(ini_.substr(0, ini_.rfind(u'\\'))),
                                        ERROR_DISK_FULL);
    NMHDR header{.hwndFrom = sheet_, .idFrom = 0, .code = PSN_APPLY};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    if (fail_at == 0) run.writes = PrinterDataWritesSince(kCountFrom);
    platform::test::FailPrinterDataWriteAt(0);
    platform::test::RefuseWritesUnder("", ERROR_SUCCESS);
    run.result = GetWindowLongPtrW(page, DWLP_MSGRESULT);
    run.boxes = boxes.lines();
    run.pending = block->lock_values_pending;
    CloseDeviceContext(page);
    return run;
  };
  const auto stored = [this](const char16_t* name) {
    DWORD type = 0, needed = 0;
    const DWORD answer = GetPrinterDataW(printer_, name, &type, nullptr, 0, &needed);
    return (answer == ERROR_SUCCESS || answer == ERROR_MORE_DATA) && needed > 0;
  };
  // The first OK stores the lock bits; the ones after start from them.
  ASSERT_EQ(press_ok(0).result, PSNRET_NOERROR);
  const Run counted = press_ok(0);
  ASSERT_EQ(counted.result, PSNRET_NOERROR);
  ASSERT_TRUE(counted.boxes.empty());
  ASSERT_GE(counted.writes, 2u);
  ASSERT_TRUE(stored(u"LockTrayData"));
  ASSERT_TRUE(stored(u"LockDefaultData"));

  struct Case {
    const char* name = "";
    size_t from_end = 0;       // the refused write, counted back from the last
    bool ini_refused = false;  // or the private INI's folder full
    std::string reason = "Access denied.";
    bool tray = false;
    bool defaults = false;
    DWORD pending = 0;
  };
  const Case cases[] = {
      {.name = "the locked tray's value", .from_end = 0, .defaults = true},
      {.name = "the defaults image", .from_end = 1, .pending = 1},
      // The image written before the refused section is put back.
      {.name = "the defaults section",
       .ini_refused = true,
       .reason = "The disk is full.",
       .pending = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Run run = press_ok(c.ini_refused ? 0 : counted.writes - c.from_end, c.ini_refused);
    EXPECT_EQ(run.result, PSNRET_INVALID_NOCHANGEPAGE);
    EXPECT_EQ(run.boxes,
              std::vector<std::string>{BoxLine("warning,ok", c.reason + "\\x0D\\n", "ok")});
    EXPECT_EQ(run.pending, c.pending);
    EXPECT_EQ(stored(u"LockTrayData"), c.tray);
    EXPECT_EQ(stored(u"LockDefaultData"), c.defaults);
  }
}

// An OK whose lock step fails is taken back; what cannot be put back is
// named in the box, which says, in the sheet's language, that the stored
// settings are not as they were: the OK's new tdmLogging when its put-back
// is refused (the last write of the failed OK, counted first), or
// everything the OK stored when the take-back's record was refused
// (another one open on the thread).
TEST_F(DlgLimitationDialog, AnOkThatCannotBeTakenBackSaysSo) {
  constexpr size_t kCountFrom = 1000;
  constexpr size_t kCount = SIZE_MAX;  // no write refused; the OK's writes counted
  const auto press_ok = [this](size_t fail_at, bool outer_record, bool refuse_ini = true,
                               HMODULE library = nullptr) {
    DeletePrinterDataW(printer_, u"LockDefaultData");
    UiStateBlock* block = OpenDeviceContext(library);
    EXPECT_NE(block, nullptr);
    if (block == nullptr) return std::pair(std::vector<std::string>{}, size_t{0});
    StgSetValue(ctx_, kStgIdLogging, StgGetValue(ctx_, kStgIdLogging) + 1);
    HWND page = OpenPage(1008);
    EXPECT_NE(page, nullptr);
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {IDOK};
    // The defaults section cannot be written: the lock step fails.
    if (refuse_ini)
      platform::test::RefuseWritesUnder(*platform::MapPath(ini_.substr(0, ini_.rfind(u'\\'))),
                                        ERROR_DISK_FULL);
    platform::test::FailPrinterDataWriteAt(fail_at == kCount ? kCountFrom : fail_at);
    std::optional<EnvStoreUndo> outer;
    if (outer_record) outer.emplace();
    NMHDR header{.hwndFrom = sheet_, .idFrom = 0, .code = PSN_APPLY};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    if (outer) {
      EXPECT_TRUE(outer->Undo());
    }
    const size_t writes = fail_at == kCount ? PrinterDataWritesSince(kCountFrom) : 0;
    platform::test::FailPrinterDataWriteAt(0);
    platform::test::RefuseWritesUnder("", ERROR_SUCCESS);
    EXPECT_EQ(GetWindowLongPtrW(page, DWLP_MSGRESULT),
              refuse_ini ? PSNRET_INVALID_NOCHANGEPAGE : PSNRET_NOERROR);
    EXPECT_EQ(block->lock_values_pending, refuse_ini ? 1u : 0u);
    // A failed OK is not accepted: the sheet's end stores nothing of it.
    EXPECT_EQ(block->accepted, refuse_ini ? 0u : 1u);
    std::vector<std::string> lines = boxes.lines();
    CloseDeviceContext(page);
    return std::pair(lines, writes);
  };
  const auto logging = [this] {
    DWORD value = 0;
    EXPECT_TRUE(EnvGetPrinterData(printer_, &value, sizeof value, u"Logging"));
    return value;
  };
  const std::string full = "The disk is full.\\x0D\\n\\x0D\\n";
  const std::string not_as_before =
      "The printer's stored settings are not as they were before OK: ";

  // An OK that goes through stores the lock bits and a Logging value; the
  // failed ones after it change Logging alone.
  ASSERT_TRUE(press_ok(0, false, false).first.empty());
  // Everything put back: the reason alone, Logging as it was.
  const DWORD before = logging();
  const auto [counted, writes] = press_ok(kCount, false);
  EXPECT_EQ(counted,
            std::vector<std::string>{BoxLine("warning,ok", "The disk is full.\\x0D\\n", "ok")});
  EXPECT_EQ(logging(), before);
  ASSERT_GE(writes, 2u);

  std::filesystem::copy_file(TAVO_RES_JP, root_.Host("c/drivers/TAVORJP.DLL"));
  HMODULE japanese = LoadLibraryW(u"C:\\drivers\\TAVORJP.DLL");
  ASSERT_NE(japanese, nullptr);
  const std::string not_as_before_jp =
      "プリンターに保存されている設定は、OKを押す前の状態に戻っていません。";
  struct Case {
    const char* name;
    HMODULE library;
    std::string refused;     // the sentence of the refused put-back
    std::string unrecorded;  // and of the OK without a record
  };
  const Case cases[] = {
      {"English", ctx_->resource_library,
       not_as_before + "these could not be put back:\\x0D\\nprinter data Logging",
       not_as_before + "what it stored could not be taken back."},
      {"Japanese", japanese,
       not_as_before_jp + "次の場所を元に戻せませんでした:\\x0D\\nプリンターデータ Logging",
       not_as_before_jp + "保存した内容を取り消せませんでした。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DWORD at_start = logging();
    // The last write, the put-back of Logging, refused.
    EXPECT_EQ(press_ok(writes, false, true, c.library).first,
              std::vector<std::string>{BoxLine("warning,ok", full + c.refused, "ok")});
    EXPECT_EQ(logging(), at_start + 1);
    // No record of its own: the outer one put everything back here, but
    // the sheet could not know it would.
    EXPECT_EQ(press_ok(0, true, true, c.library).first,
              std::vector<std::string>{BoxLine("warning,ok", full + c.unrecorded, "ok")});
    EXPECT_EQ(logging(), at_start + 1);
  }
  FreeLibrary(japanese);
}

}  // namespace
