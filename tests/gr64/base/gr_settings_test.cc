// The graphics module's context and devmode merge on the demo printer, side
// by side with the library's own steps where they differ.
#include "gr64/base/gr_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode/library_attach.h"
#include "common/devmode/private_devmode.h"
#include "common/dsc/image_cache.h"
#include "common/env/bidi_store.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/sys_services.h"
#include "common/stg/context_cache.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/system/module.h"
#include "tests/gr64/base/gr_context_fixture.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"
#include "tests/support/whole_file.h"

namespace {

using gr_test::Bytes;
using gr_test::Dm;
using gr_test::GetU32;
using gr_test::PutU32;

constexpr uint32_t kOurVersion = 322;

using GrSettingsTest = gr_test::GrContextTest;

// --- Context ---------------------------------------------------------------------

TEST_F(GrSettingsTest, ContextReadsTheTemplatePageTable) {
  EXPECT_EQ(ctx_->tables.dialogs.rows, StgGetStaticContext()->dialogs.rows);
  EXPECT_NE(ctx_->tables.items.rows, StgGetStaticContext()->items.rows) << "items are its own";
  EXPECT_EQ(ctx_->ws->mode & kStgModeRendering, kStgModeRendering);
  // A context of another module owns a copy; both release cleanly.
  StgInstallModuleOps(&kStgSettingsModuleOps);
  StgContext* other = StgCreateContext(printer_, printer_, nullptr, 0);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->tables.dialogs.rows, StgGetStaticContext()->dialogs.rows);
  StgDestroyContext(other, kStgReleaseFreeNow);
  StgInstallModuleOps(&GrModuleOps());
}

// The text defaults load the resource library on demand; the graphics
// module frees it with the context like the others.
TEST_F(GrSettingsTest, ResourceLibraryLoadedOnDemandIsFreedAtDestroy) {
  Drop();
  WCHAR dir[kEnvPathChars];
  EnvGetDriverDirectoryByPrinter(printer_, dir);
  std::optional<std::string> bytes = tavo_test::TryReadWholeFile(TAVO_RES_US);
  ASSERT_TRUE(bytes.has_value());
  std::optional<std::string> target = platform::MapPath(std::u16string(dir) + u"TAVORUS.DLL");
  ASSERT_TRUE(target.has_value());
  ASSERT_TRUE(platform::WriteFileAtomic(*target, *bytes));
  ASSERT_NE(Fresh(), nullptr);
  HMODULE library = ctx_->resource_library;
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(platform::test::ModuleLoadCount(library), 1);
  Drop();
  EXPECT_EQ(platform::test::ModuleLoadCount(library), 0);
}

// A stored default devmode of this model: the shared step refills area 3
// and the driver-version text, the graphics module keeps what it has.
TEST_F(GrSettingsTest, StoredDefaultDevmodeKeepsArea3) {
  Bytes own = LiveCopy();
  Dm(own).dmCopies = 42;
  PRINTER_INFO_2W info = {};
  info.pDevMode = &Dm(own);
  ctx_->ws->supplied_printer = &info;
  StgSettingsBlock* gr = GrCreateDefaultSettings(ctx_, 0);
  StgSettingsBlock* shared = StgCreateDefaultSettings(ctx_, 0);
  ctx_->ws->supplied_printer = nullptr;
  ASSERT_NE(gr, nullptr);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(gr->bytes)->dmCopies, 42);
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(shared->bytes)->dmCopies, 42);
  auto area3_empty = [](const StgSettingsBlock* b) {
    for (size_t i = kStgArea3Base; i < kStgSettingsBlockSize; ++i)
      if (b->bytes[i] != 0) return false;
    return true;
  };
  EXPECT_TRUE(area3_empty(gr)) << "the stored devmode's area 3 is kept (it brings none)";
  EXPECT_FALSE(area3_empty(shared)) << "the shared step fills area 3 from the description";
  // The driver-version text, read through each block.
  StgSettingsBlock* live = ctx_->block;
  WCHAR text[64] = {};
  ctx_->block = shared;
  StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdWdmDriverVersion), text, 64);
  EXPECT_NE(text[0], 0) << "the shared step writes the model's version";
  ctx_->block = gr;
  text[0] = 0;
  StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdWdmDriverVersion), text, 64);
  EXPECT_EQ(text[0], 0);
  ctx_->block = live;
  StgFreeMem(gr);
  StgFreeMem(shared);

  // Without a stored devmode both build the same defaults.
  gr = GrCreateDefaultSettings(ctx_, 3);
  shared = StgCreateDefaultSettings(ctx_, 3);
  ASSERT_NE(gr, nullptr);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(std::memcmp(gr->bytes, shared->bytes, kStgDevmodeSize), 0);
  StgFreeMem(gr);
  StgFreeMem(shared);
}

// --- Merge -----------------------------------------------------------------------

TEST_F(GrSettingsTest, MergeCases) {
  struct Case {
    const char* name;
    uint32_t flags;
    // The incoming devmode, made from a copy of the fresh live one whose
    // tdmFolvane reads 5 and whose copies are 3 (named); null: no devmode.
    void (*make)(Bytes& b);
    void (*prepare)(StgContext* c) = nullptr;
    short copies;      // dmCopies after
    uint32_t folvane;  // the private part taken or not
    void (*check)(StgContext* c) = nullptr;
  };
  const Case cases[] = {
      {.name = "flags without 0x2000008: nothing",
       .flags = 0x10000,
       .make = [](Bytes&) {},
       .copies = 1,
       .folvane = 0,
       .check = [](StgContext* c) { EXPECT_EQ(StgGetValue(c, kStgIdExtOutputEMFSpool), 0u); }},
      {.name = "null devmode, 0x10008",
       .flags = 0x10008,
       .make = nullptr,
       .prepare = [](StgContext* c) { StgSetValue(c, kStgIdUIStart, 1); },
       .copies = 1,
       .folvane = 0,
       .check =
           [](StgContext* c) {
             EXPECT_EQ(StgGetValue(c, kStgIdExtOutputEMFSpool), 1u);
             EXPECT_EQ(StgGetValue(c, kStgIdUIStart), 0u);
           }},
      {.name = "current devmode of this model",
       .flags = 0x10008,
       .make = [](Bytes&) {},
       .copies = 3,
       .folvane = 5},
      {.name = "another model: public fields only",
       .flags = 0x10008,
       .make = [](Bytes& b) { PutU32(b, kStgDmModelIdOffset, 0x00130143); },
       .copies = 3,
       .folvane = 0},
      {.name = "older minor version: upgraded, then taken",
       .flags = 0x10008,
       .make = [](Bytes& b) { PutU32(b, kStgDmDriverVersionOffset, 321); },
       .copies = 3,
       .folvane = 5},
      {.name = "dmDriverExtra lies: past the buffer, nothing read",
       .flags = 0x10008,
       .make = [](Bytes& b) { Dm(b).dmDriverExtra = 4000; },
       .copies = 1,
       .folvane = 0},
      {.name = "dmDriverExtra short of this driver's: public fields only",
       .flags = 0x10008,
       .make = [](Bytes& b) { Dm(b).dmDriverExtra = 500; },
       .copies = 3,
       .folvane = 0},
      {.name = "dmSize lies: public fields only",
       .flags = 0x10008,
       .make =
           [](Bytes& b) {
             Dm(b).dmSize = 200;
             Dm(b).dmDriverExtra = 1036;
           },
       .copies = 3,
       .folvane = 0},
      {.name = "0x20000 with an image-form job",
       .flags = 0x20008,
       .make = nullptr,
       .prepare =
           [](StgContext* c) {
             StgSetValue(c, kStgIdImageFormJob, 1);
             StgSetValue(c, kStgIdExtOutput2A4Fit, 1);
           },
       .copies = 1,
       .folvane = 0,
       .check =
           [](StgContext* c) {
             EXPECT_EQ(StgGetValue(c, kStgIdOutPaperSize), 1024u);
             EXPECT_EQ(StgGetValue(c, kStgIdFuncSelectScale), 0u);
             EXPECT_EQ(StgGetValue(c, kStgIdExtOutput2A4Fit), 0u);
           }},
      {.name = "0x20000 without an image-form job",
       .flags = 0x20008,
       .make = nullptr,
       .prepare = [](StgContext* c) { StgSetValue(c, kStgIdExtOutput2A4Fit, 1); },
       .copies = 1,
       .folvane = 0,
       .check = [](StgContext* c) { EXPECT_EQ(StgGetValue(c, kStgIdExtOutput2A4Fit), 1u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Fresh(), nullptr);
    Bytes incoming = LiveCopy();
    PutU32(incoming, kStgDmFolvaneOffset, 5);
    Dm(incoming).dmFields |= DM_COPIES;
    Dm(incoming).dmCopies = 3;
    if (c.make != nullptr) c.make(incoming);
    if (c.prepare != nullptr) c.prepare(ctx_);
    const Bytes before = LiveCopy();
    const DEVMODEW* dm = c.make != nullptr ? &Dm(incoming) : nullptr;
    ASSERT_TRUE(GrMergeDevmode(ctx_, dm, incoming.size(), c.flags));
    if ((c.flags & kGrMergeAny) == 0) {
      EXPECT_EQ(LiveCopy(), before);
      continue;
    }
    EXPECT_EQ(LiveDm()->dmCopies, c.copies);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdFolvane), c.folvane);
    // The live header is this driver's whatever came in.
    EXPECT_EQ(LiveDm()->dmSize, kStgPublicDevmodeSize);
    EXPECT_EQ(LiveDm()->dmDriverExtra, kStgPrivateDevmodeSize);
    EXPECT_EQ(std::memcmp(Live() + 220, "TAVO", 4), 0);
    EXPECT_EQ(GetU32(Live(), kStgDmDriverVersionOffset), kOurVersion);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdExtOutputEMFSpool), 1u);
    if (c.check != nullptr) c.check(ctx_);
  }
}

// The notification bits of the live block survive with 0x400000 only.
TEST_F(GrSettingsTest, NotificationBitsKeptWithTheFlagOnly) {
  for (uint32_t flags : {0x10008u, 0x410008u}) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << flags);
    ASSERT_NE(Fresh(), nullptr);
    DEVMODEW* live = reinterpret_cast<DEVMODEW*>(ctx_->block->bytes);
    StgDmSetJobCompleteNotify(live, TRUE);
    StgDmSetJobErrorNotify(live, FALSE);
    Bytes incoming = LiveCopy();
    StgDmSetJobCompleteNotify(&Dm(incoming), FALSE);
    StgDmSetJobErrorNotify(&Dm(incoming), TRUE);
    ASSERT_TRUE(GrMergeDevmode(ctx_, &Dm(incoming), incoming.size(), flags));
    const uint32_t bits = StgDmGetSupportFunc2Bits(LiveDm()) & 3u;
    EXPECT_EQ(bits, (flags & kGrMergeKeepNotify) ? 1u : 2u);
  }
}

// Administrator locks hold for a settings change (flag 4), for a local
// printer and for a connection, and not for the enable step's merge.
TEST_F(GrSettingsTest, AdministratorLocksOnASettingsChange) {
  const uint32_t mono = 1;
  ASSERT_EQ(SetPrinterDataW(printer_, u"LockColorData", REG_BINARY,
                            reinterpret_cast<const BYTE*>(&mono), 4),
            ERROR_SUCCESS);
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t connection;  // 1 a connection to a server, 2 local
    uint64_t color;
  };
  const Case cases[] = {
      {"local, settings change", 0xc, 2, 1},
      {"connection, settings change", 0xc, 1, 1},
      {"local, enable merge", 0x10008, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Fresh(), nullptr);
    ctx_->ws->server_connection = c.connection;
    ASSERT_TRUE(StgSetValue(ctx_, 10426, 1));
    Bytes incoming = LiveCopy();
    Dm(incoming).dmFields = DM_COLOR;
    Dm(incoming).dmColor = 2;
    ASSERT_TRUE(GrMergeDevmode(ctx_, &Dm(incoming), incoming.size(), c.flags | 0x10000000));
    EXPECT_EQ(StgGetValue(ctx_, kStgIdColor), c.color);
  }
}

// The locks row hears events 60 then 59 on a settings change for a
// connection to a server, and neither for a local printer or the enable
// step's merge.
std::vector<uint32_t> g_lock_events;
int RecordLockEvent(StgContext*, uint32_t event, void*, void*) {
  if (event == 59 || event == 60) g_lock_events.push_back(event);
  return 0;
}

TEST_F(GrSettingsTest, ConnectionLockEventsOnASettingsChange) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t connection;  // 1 a connection to a server, 2 local
    std::vector<uint32_t> events;
  };
  const Case cases[] = {
      {"connection, settings change", 0xc, 1, {60, 59}},
      {"local, settings change", 0xc, 2, {}},
      {"connection, enable merge", 0x10008, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Fresh(), nullptr);
    ctx_->ws->server_connection = c.connection;
    ASSERT_GT(ctx_->ws->handler_count, static_cast<uint32_t>(kStgGroupLocks));
    ctx_->ws->handler_rows[kStgGroupLocks].notify = RecordLockEvent;
    g_lock_events.clear();
    ASSERT_TRUE(GrMergeDevmode(ctx_, nullptr, 0, c.flags | kGrMergeNoStore));
    EXPECT_EQ(g_lock_events, c.events);
  }
}

// --- Printer-wide settings at set-up -----------------------------------------------

// A pending bidirectional result: the graphics module applies it to each
// new context and leaves it where it is; the shared load stores it in
// printer data and clears the INI.
TEST_F(GrSettingsTest, PendingBidiIniIsAppliedAndLeftInPlace) {
  // Printer data may be written: the shared load would store the result.
  ASSERT_TRUE(EnvSetBidiFlag(printer_, 1, ctx_));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrinterMemory, 2048));
  ASSERT_EQ(EnvSaveBidiIni(ctx_), 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NE(Fresh(), nullptr);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdPrinterMemory), 2048u);
    EXPECT_TRUE(EnvHasBidiIniFlag(ctx_));
  }
  Drop();
  StgInstallModuleOps(&kStgSettingsModuleOps);
  StgContext* shared = StgCreateContext(printer_, printer_, nullptr, 0);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(StgGetValue(shared, kStgIdPrinterMemory), 2048u);
  EXPECT_FALSE(EnvHasBidiIniFlag(shared)) << "the shared load clears it";
  StgDestroyContext(shared, kStgReleaseFreeNow);
  StgInstallModuleOps(&GrModuleOps());
}

TEST_F(GrSettingsTest, BidiActiveStateFromTheIniElsePrinterData) {
  struct Case {
    const char* name;
    const char16_t* ini_flag;  // null: no entry
    int16_t data_flag;         // -1: no printer data value
    uint32_t connection;       // 1 connection, 2 local
    BYTE active;
  };
  const Case cases[] = {
      {"INI 1 over data 0", u"1", 0, 2, 1},
      {"INI 0 over data 1", u"0", 1, 2, 0},
      {"no INI entry: data bit 0 set", nullptr, 3, 2, 1},
      {"no INI entry: data bit 0 clear", nullptr, 2, 2, 0},
      {"no INI entry, no data", nullptr, -1, 2, 0},
      {"a connection reads data only", u"0", 1, 1, 1},
  };
  WCHAR ini[kEnvPathChars];
  ASSERT_TRUE(EnvGetBidiIniPath(ini, ctx_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Fresh(), nullptr);
    EXPECT_EQ(EnvClearBidiIni(ctx_), 1);
    if (c.ini_flag != nullptr) {
      ASSERT_TRUE(EnvIniWriteString(u"Office", u"BidiFlag", c.ini_flag, ini));
    }
    if (c.data_flag >= 0) {
      ASSERT_TRUE(EnvSetBidiFlag(printer_, static_cast<uint32_t>(c.data_flag), ctx_));
    } else {
      ASSERT_EQ(SetPrinterDataW(printer_, u"BidiFlag", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    }
    StgSetStateByte(ctx_, kStgIdServerClientMode, c.connection == 1 ? 1 : 0);
    StgSetStateByte(ctx_, kStgIdBiDirect, c.active ? 0 : 1);
    GrSetBidiActiveState(ctx_);
    EXPECT_EQ(StgGetStateByte(ctx_, kStgIdBiDirect), c.active);
  }
}

// A full settings-file restore ends with this module's merge: no devmode,
// nothing stored (0x10000000), the adjust mode left as it is.
TEST_F(GrSettingsTest, RestoreEndsWithTheModulesOwnMerge) {
  ASSERT_NE(GrModuleOps().settings_file_merge, nullptr);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdExtOutputEMFSpool, 0));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdUIStart, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCtrlWorkPrompt, 1));
  const uint64_t adjust = StgGetValue(ctx_, kStgIdAdjustMode);
  GrModuleOps().settings_file_merge(ctx_, 1);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdExtOutputEMFSpool), 1u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdUIStart), 0u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdCtrlWorkPrompt), 1u) << "0x10000000: not written";
  EXPECT_EQ(StgGetValue(ctx_, kStgIdAdjustMode), adjust);
  EXPECT_EQ(ctx_->ws->import_flags, kGrRestoreMergeFlags);
}

}  // namespace
