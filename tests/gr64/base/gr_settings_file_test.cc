// The graphics module's settings-file steps: the restore as the module's
// table shapes it, the user quality set the merge re-applies (160 too),
// and the chapter row's events.
#include "gr64/base/gr_settings_file.h"

#include <gtest/gtest.h>

#include <string>

#include "common/devmode/chapter_row.h"
#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/env/bidi_items.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/env/settings_file.h"
#include "common/env/stamps.h"
#include "common/stg/chapter_list.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/memory.h"
#include "tests/gr64/base/gr_context_fixture.h"

namespace {

constexpr char16_t kFile[] = u"C:\\Files\\office.ksd";

std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(static_cast<char>(c));
  return out;
}

class GrSettingsFileTest : public gr_test::GrContextTest {
 protected:
  void Put(const char16_t* path, const std::string& bytes) {
    ASSERT_TRUE(platform::WriteFileAtomic(*platform::MapPath(path), bytes));
  }
  std::string Member(uint32_t id) {
    LPCWSTR m = StgGetMemberName(&ctx_->tables, id);
    return m != nullptr ? Narrow(m) : std::string();
  }
  std::string Header(uint32_t version = 0) {
    return "KstVersion=" +
           std::to_string(version != 0 ? version : static_cast<uint32_t>(ctx_->model->version)) +
           "\r\nKstMachine=" + std::to_string(ctx_->model->machine_id) +
           "\r\nKstLanguage=" + std::to_string(StgGetValue(ctx_, kStgIdLanguageID)) +
           "\r\nKstOSKind=2\r\n";
  }
  std::string Line(uint32_t id, uint64_t value) {
    return Member(id) + "=" + std::to_string(value) + "\r\n";
  }
  std::u16string Name() const { return ctx_->ws->printer_name; }
};

// --- Restore ---------------------------------------------------------------------------

// A file that keeps its settings under the driver's name ("KstVersion" in
// that section) is read under it; the printer's own name is back on every
// way out, and only a restore that was not refused re-applies and merges.
TEST_F(GrSettingsFileTest, RestoreUnderTheDriverNameAndEveryWayOut) {
  const std::u16string printer = Name();
  const std::string driver = "[" + Narrow(EnvGetDriverName(ctx_)) + "]\r\n";
  const uint64_t copies = StgGetValue(ctx_, kStgIdCopies);
  const uint64_t source = StgGetValue(ctx_, kStgIdDefaultSource);
  // The printer-wide section's authentication mode is read only while the
  // bidirectional flag can be read and written back.
  const DWORD bidi = 1;
  ASSERT_EQ(SetPrinterDataW(printer_, u"BidiFlag", REG_DWORD, reinterpret_cast<const BYTE*>(&bidi),
                            sizeof bidi),
            static_cast<DWORD>(ERROR_SUCCESS));
  struct Case {
    const char* name;
    std::string head;  // empty: no file; the copies and the mode follow
    uint32_t flags;
    BOOL ok;
    uint32_t result;
    bool reapplied;  // the copies read
    bool wide;       // the printer-wide mode read
  };
  const Case cases[] = {
      {"driver section", driver + Header(), 0, TRUE, kEnvTransferDone, true, true},
      {"driver section, whole-file flag", driver + Header(), 0x8000, TRUE, kEnvTransferDone, true,
       false},
      {"missing file", "", 0, FALSE, kEnvTransferUnreadable, false, false},
      // Only a locked file keeps the printer-wide section out.
      {"header refused", driver + Header(222), 0, TRUE, kEnvTransferHeaderRefused, false, true},
      // An administrator lock on the tray: a file with another tray is
      // refused whole (transfer result 3).
      {"locked value", driver + Header() + Line(kStgIdDefaultSource, source + 1), 0, FALSE,
       kEnvTransferLocked, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Fresh(), nullptr);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdLock000InfoBitTray, c.result == kEnvTransferLocked));
    const uint64_t mode = StgGetValue(ctx_, kStgIdPrnFuncAuthenticationMode);
    DeleteFileW(kFile);
    if (!c.head.empty())
      Put(kFile, c.head + Line(kStgIdCopies, copies + 2) +
                     Line(kStgIdPrnFuncAuthenticationMode, mode == 0 ? 1 : 0));
    StgSetValue(ctx_, kStgIdPresetNo, 4);
    StgSetValue(ctx_, kStgIdExtOutputEMFSpool, 0);
    ctx_->ws->import_flags = 0;
    EXPECT_EQ(EnvRestoreSettingsFile(printer_, kFile, c.flags, ctx_), c.ok);
    EXPECT_EQ(StgGetTransferResult(ctx_), c.result);
    EXPECT_EQ(Name(), printer);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), c.reapplied ? copies + 2 : copies);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdPrnFuncAuthenticationMode) != mode, c.wide);
    // The full restore's closing steps: preset 255 and this module's merge.
    const bool full_steps = c.result != kEnvTransferLocked && c.result != kEnvTransferUnreadable;
    EXPECT_EQ(static_cast<uint8_t>(StgGetValue(ctx_, kStgIdPresetNo)) == 255, full_steps);
    EXPECT_EQ(ctx_->ws->import_flags == kGrRestoreMergeFlags, full_steps);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdExtOutputEMFSpool) == 1, full_steps);
    // Put the stored mode back for the next case.
    StgSetValue(ctx_, kStgIdPrnFuncAuthenticationMode, mode);
    EnvWriteSettingToPrinterData(printer_, ctx_,
                                 StgFindEntry(&ctx_->tables, kStgIdPrnFuncAuthenticationMode));
  }
}

// A watermark whose stamp ID is at or above the stamp count is saved again
// as the next stamp, and the ID follows it.
TEST_F(GrSettingsFileTest, RestoreSavesTheWatermarkAtTheStampCount) {
  for (uint32_t id : {2u, 3u}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(EnvSetStampCount(ctx_, 2));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectWaterMark, 1));
    StgSetOptionCode(ctx_, kStgIdWmID, id);
    ASSERT_EQ(StgGetOptionCode(ctx_, kStgIdWmID), id);
    ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
    EXPECT_TRUE(EnvRestoreSettingsFile(printer_, kFile, 0x8000, ctx_));
    EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdWmID), 2u);
    EXPECT_EQ(EnvGetStampCount(ctx_), 3u) << "saved as the next stamp";
  }
}

// A full restore caches the custom sizes its papers use as this module
// does: the user's name in all three name texts, no string resource; the
// library puts the resource string in the name and default name.
TEST_F(GrSettingsFileTest, RestoreCachesTheCustomSizesWithTheUsersName) {
  ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdFreeSizeName), u"Card"),
            nullptr);
  ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdSrcFreeSizeName), u"Poster"),
            nullptr);
  for (uint32_t id : {kStgIdFreeSizeWidth, kStgIdSrcFreeSizeWidth})
    ASSERT_TRUE(StgSetValue(ctx_, id, 4252));
  for (uint32_t id : {kStgIdFreeSizeLength, kStgIdSrcFreeSizeLength})
    ASSERT_TRUE(StgSetValue(ctx_, id, 5953));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPaperSize, 388));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdOutPaperSize, 390));
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0x20004, ctx_));
  struct Case {
    const char* name;
    const StgModuleOps* module;
    bool user_name_everywhere;
  };
  const Case cases[] = {{"graphics", &GrModuleOps(), true},
                        {"library", &kStgSettingsModuleOps, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgInstallModuleOps(c.module);
    EXPECT_TRUE(EnvRestoreSettingsFile(printer_, kFile, 0x8000, ctx_));
    const EnvFreeSizeSlot& out = ctx_->ws->free_sizes[6];
    const EnvFreeSizeSlot& source = ctx_->ws->free_sizes[4];
    EXPECT_STREQ(out.user_name, "Card");
    EXPECT_STREQ(source.user_name, "Poster");
    EXPECT_EQ(std::string(out.name) == "Card", c.user_name_everywhere);
    EXPECT_EQ(std::string(out.default_name) == "Card", c.user_name_everywhere);
    EXPECT_EQ(std::string(source.name) == "Poster", c.user_name_everywhere);
  }
  StgInstallModuleOps(&GrModuleOps());
}

// What a context and a restore take is given back when the context goes.
TEST_F(GrSettingsFileTest, ContextAndRestoreLeaveNothingBehind) {
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
  Drop();
  ASSERT_NE(Fresh(), nullptr);
  Drop();
  const size_t live = platform::test::LiveAllocationCount();
  ASSERT_NE(Fresh(), nullptr);
  EXPECT_TRUE(EnvRestoreSettingsFile(printer_, kFile, 0x8000, ctx_));
  EXPECT_TRUE(GrMergeDevmode(ctx_, nullptr, 0, kGrEnableMergeFlags));
  Drop();
  EXPECT_EQ(platform::test::LiveAllocationCount(), live);
}

// --- User quality set ------------------------------------------------------------------

// A quality-marked area-3 number setting (what a quality restore selects).
const StgItemRow* QualitySetting(StgContext* ctx) {
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    const uint32_t code = StgTypeCode(row->type);
    if (row->id < 915 || row->id > 1249 || StgTypeArea(row->type) != 3 || code < 4 || code > 6 ||
        StgGetMemberName(&ctx->tables, static_cast<uint32_t>(row->id)) == nullptr ||
        (row->state & kStgCategorySecret) != 0)
      continue;
    if ((row->state & 0x30) != 0) return row;
  }
  return nullptr;
}

// The merge's user-quality step: the graphics module also takes 160 (the
// list key QualityList128) and never loads the set's name; the library
// refuses 160 and loads the name with import flag 0x80000.
TEST_F(GrSettingsFileTest, UserQualityAtMergeTakes160WithoutTheName) {
  WCHAR data[kEnvPathChars];
  ASSERT_GT(EnvGetDataDirectory(data, kEnvPathChars, ctx_), 0u);
  const std::u16string file = std::u16string(data) + u"\\fine.ksq";
  LPCWSTR section = EnvGetPrinterSectionName(ctx_);
  const std::u16string ini = EnvGetPrivateIniPath(ctx_);
  for (const char16_t* key : {u"QualityList2", u"QualityList128"})
    ASSERT_TRUE(EnvIniWriteString(section, key, file.c_str(), ini.c_str()));
  for (const char16_t* key : {u"QualityList2Name", u"QualityList128Name"})
    ASSERT_TRUE(EnvIniWriteString(section, key, u"Fine", ini.c_str()));
  const StgItemRow* quality = QualitySetting(ctx_);
  ASSERT_NE(quality, nullptr);
  const uint64_t before = StgReadMember(ctx_, quality);
  Put(file.c_str(), "[" + Narrow(section) + "]\r\n" + Header() +
                        Member(static_cast<uint32_t>(quality->id)) + "=" +
                        std::to_string(before ^ 1) + "\r\n");
  struct Case {
    const char* name;
    const StgModuleOps* module;
    uint64_t macro;
    bool restored;
    const char16_t* set_name;
  };
  const Case cases[] = {
      {"graphics, set 2: no name", &GrModuleOps(), 34, true, u""},
      {"graphics, 160: QualityList128", &GrModuleOps(), 160, true, u""},
      {"library, set 2 with its name", &kStgSettingsModuleOps, 34, true, u"Fine"},
      {"library, 160 refused", &kStgSettingsModuleOps, 160, false, u""},
      {"graphics, 40: no set", &GrModuleOps(), 40, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgInstallModuleOps(c.module);
    ASSERT_TRUE(StgWriteMember(ctx_, quality, before));
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdUserSetName), u""),
              nullptr);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdUseUserMacro, 1));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdUserPrintMacro, c.macro));
    ASSERT_EQ(StgGetValue(ctx_, kStgIdUserPrintMacro), c.macro);
    ctx_->ws->import_flags = 0x80000;
    StgReapplyUserQualitySet(ctx_);
    EXPECT_EQ(StgReadMember(ctx_, quality), c.restored ? (before ^ 1) : before);
    WCHAR name[64] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdUserSetName), name, 64);
    EXPECT_EQ(std::u16string(name), c.set_name);
  }
  StgInstallModuleOps(&GrModuleOps());
}

// --- Chapter row -----------------------------------------------------------------------

// Row 4 of the group table: the graphics module leaves the default chapter
// trays alone on event 10 and revalidates trays and print modes, not kinds,
// on event 11.
TEST_F(GrSettingsFileTest, ChapterRowEvents) {
  const uint32_t def_trays[] = {kStgIdChapterDefTray1, kStgIdChapterDefTray2,
                                kStgIdChapterDefTray3};
  const uint64_t reset = EnvBidiTrayValue(3);
  struct Case {
    const char* name;
    const StgModuleOps* module;
    bool trays_reset;
    bool kind_revalidated;
  };
  const Case cases[] = {
      {"graphics", &GrModuleOps(), false, false},
      {"library", &kStgSettingsModuleOps, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Fresh(), nullptr);
    StgInstallModuleOps(c.module);
    for (uint32_t id : def_trays) ASSERT_TRUE(StgSetValue(ctx_, id, reset + 1));
    StgBroadcastGroupEvent(ctx_, kStgEventChapterTrayReset, nullptr);
    for (uint32_t id : def_trays)
      EXPECT_EQ(StgGetValue(ctx_, id), c.trays_reset ? reset : reset + 1);

    // One entry; what goes through the working settings 1002-1004 is seen
    // by their change marks (a write marks the row).
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdChapterMax, 4));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdChapterNum, 1));
    StgChapterEntry* entry = StgGetChapterEntry(ctx_, 0);
    ASSERT_NE(entry, nullptr);
    entry->page = 3;
    entry->kind = 1;
    const uint64_t working[] = {StgGetValue(ctx_, kStgIdChapterKind),
                                StgGetValue(ctx_, kStgIdChapterTray),
                                StgGetValue(ctx_, kStgIdChapterPrint)};
    auto* kind_row = const_cast<StgItemRow*>(StgFindEntry(&ctx_->tables, kStgIdChapterKind));
    auto* tray_row = const_cast<StgItemRow*>(StgFindEntry(&ctx_->tables, kStgIdChapterTray));
    ASSERT_NE(kind_row, nullptr);
    ASSERT_NE(tray_row, nullptr);
    kind_row->state &= ~kStgChangeStateMask;
    tray_row->state &= ~kStgChangeStateMask;
    StgBroadcastGroupEvent(ctx_, kStgEventManyChanged, nullptr);
    EXPECT_EQ((kind_row->state & kStgChangeStateMask) != 0, c.kind_revalidated);
    EXPECT_NE(tray_row->state & kStgChangeStateMask, 0u) << "trays are revalidated in both";
    EXPECT_EQ(StgGetValue(ctx_, kStgIdChapterKind), working[0]);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdChapterTray), working[1]);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdChapterPrint), working[2]);
    ASSERT_NE(StgGetChapterEntry(ctx_, 0), nullptr);
    EXPECT_EQ(StgGetChapterEntry(ctx_, 0)->page, 3);
  }
  StgInstallModuleOps(&GrModuleOps());
}

}  // namespace
