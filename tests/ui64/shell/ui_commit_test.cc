// The commit of a context: the size negotiation of the caller's devmode,
// the collate rule, the DM_UPDATE / DM_COPY write-outs, the save results
// the sheets see, and the take-back and what a failed OK's box says of it.
#include "ui64/shell/ui_commit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode/derived_settings.h"
#include "common/devmode/private_devmode.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_data.h"
#include "common/env/store_undo.h"
#include "common/stg/api_command_table.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/pjl_command_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/spool/spooler.h"
#include "platform/system/module.h"
#include "platform/system/resource_file.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/support/whole_file.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/inst_preset_refresh.h"

namespace {

using tavo_test::GuardedBuffer;

// Gives each commit test a settings context on the fixture's printer and the context's state
// block. The tests set the block's inputs (sheet kind, document mode, caller's devmodes), run a
// copy, write-out, commit or apply on the context, then read back the output buffer, the live
// devmode, the printer data or the last error. The block keeps its values between the cases of a
// loop, so every case has to set the ones it depends on.
class UiCommitTest : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    // The block comes from the context and nothing here frees it on its own, so block_ is valid
    // only as long as ctx_ is.
    block_ = UiEnsureStateBlock(ctx_);
    ASSERT_NE(block_, nullptr);
    // The folder of the private INI, which a commit's stores write.
    const std::u16string ini = EnvGetPrivateIniPath(ctx_);
    // The part before the last backslash is the folder; the INI file itself is not created here.
    ASSERT_TRUE(MakeFolders(ini.substr(0, ini.rfind(u'\\'))));
  }
  void TearDown() override {
    // The command table is global, not part of the context, so one put in by OfferSort would
    // otherwise carry over into the next test.
    ApiSetCommandTable(ApiGetBuiltinCommandTable());
    UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  // Points into the context's own block rather than at a copy: a write through it changes what the
  // next write-out starts from.
  DEVMODEW* Live() { return reinterpret_cast<DEVMODEW*>(ctx_->block->bytes); }
  // This driver's command table offers no sort type; a table that does
  // makes the model offer sort values.
  static void OfferSort() {
    // The values, the row and the table are static because they refer to each other by pointer and
    // stay installed after this function returns.
    static const ApiCommandValue kSortValues[] = {{0, 0, "off", nullptr, nullptr},
                                                  {0, 1, "on", nullptr, nullptr}};
    static const ApiCommandDef kSortRow = {kStgIdSortType,   0,      kApiMaskCommand, nullptr,
                                           {2, kSortValues}, nullptr};
    static const ApiCommandTable kSortTable = {1, &kSortRow};
    ApiSetCommandTable(&kSortTable);
  }
  // A caller's devmode: the live one with its sizes replaced, in a buffer
  // of dmSize + dmDriverExtra bytes (at least the header through dmFields).
  std::vector<BYTE> CallerDevmode(WORD size, WORD extra) {
    // 76 is the end of dmFields: 64 bytes of device name, four WORDs and the DWORD itself. A case
    // with size 40 and extra 0 thus still gets 76 readable bytes, although its dmSize says 40.
    std::vector<BYTE> bytes(std::max<size_t>(size_t{size} + extra, 76), 0);
    // Copies no more than the live devmode holds; what a larger caller has beyond it (300 + 1016,
    // or 220 + 4000) stays zero. The bytes keep their live offsets, so a changed dmSize does not
    // move the private part along.
    std::memcpy(bytes.data(), Live(), std::min<size_t>(bytes.size(), kStgDevmodeSize));
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    // Set after the copy, which brought the live sizes with it.
    dm->dmSize = size;
    dm->dmDriverExtra = extra;
    dm->dmSpecVersion = size == 188 ? 0x320 : 0x401;
    return bytes;
  }
  static const DEVMODEW* AsDevmode(const std::vector<BYTE>& b) {
    return reinterpret_cast<const DEVMODEW*>(b.data());
  }
  static DEVMODEW* AsDevmode(GuardedBuffer& b) {
    return reinterpret_cast<DEVMODEW*>(b.bytes.data());
  }

  StgContext* ctx_ = nullptr;
  UiStateBlock* block_ = nullptr;
};

TEST_F(UiCommitTest, CopyNegotiatesSizesAndNeverWritesPastTheAnnouncedSize) {
  // The defaults describe a caller with the current sizes, 220 and 1016, and a copy that succeeds
  // with them. A case names only what differs, so an expected size left out means 220 or 1016.
  struct Case {
    const char* name = "";
    bool with_in = true;
    WORD in_size = 220;
    WORD in_extra = 1016;
    uint64_t hidden3 = 0;
    bool same_buffer = false;
    int result = 1;
    WORD size = 220;
    WORD extra = 1016;
  };
  // Larger announced parts come back cut to the module's sizes (300 gives 220, 4000 gives 1016),
  // while smaller ones are kept (188, or 100 private bytes). With 188 and no private part the
  // hidden setting decides whether 1016 private bytes are added after all.
  const Case cases[] = {
      {.name = "no input devmode", .with_in = false},
      {.name = "current sizes"},
      {.name = "188 bytes without a private part",
       .in_size = 188,
       .in_extra = 0,
       .size = 188,
       .extra = 0},
      {.name = "188 bytes, the module's private part asked for",
       .in_size = 188,
       .in_extra = 0,
       .hidden3 = 1,
       .size = 188},
      {.name = "one buffer as input and output",
       .in_size = 188,
       .in_extra = 0,
       .hidden3 = 1,
       .same_buffer = true,
       .size = 188},
      {.name = "a larger public part", .in_size = 300, .in_extra = 1016},
      {.name = "a larger private part", .in_size = 220, .in_extra = 4000},
      {.name = "a smaller private part", .in_size = 220, .in_extra = 100, .extra = 100},
      {.name = "a public part too short to convert", .in_size = 40, .in_extra = 0, .result = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written for every case, also when 0, so that the value of the case before does not linger in
    // the shared context.
    StgSetValue(ctx_, kStgIdHidden3Func0, c.hidden3);
    std::vector<BYTE> in = CallerDevmode(c.in_size, c.in_extra);
    GuardedBuffer out(kStgDevmodeSize);
    // With one buffer the caller's devmode must lie in the output before the call, and its sizes
    // must be read before they are overwritten. Such a case needs an input no larger than
    // kStgDevmodeSize, since that is all the buffer holds.
    if (c.same_buffer) std::memcpy(out.bytes.data(), in.data(), in.size());
    const DEVMODEW* in_dm = !c.with_in ? nullptr : c.same_buffer ? AsDevmode(out) : AsDevmode(in);
    EXPECT_EQ(UiCopyDevmodeToCaller(Live(), in_dm, AsDevmode(out), ctx_), c.result);
    EXPECT_TRUE(out.GuardsIntact());
    // After a refused copy the output's sizes mean nothing; only the result and the guards are
    // checked.
    if (c.result != 1) continue;
    EXPECT_EQ(AsDevmode(out)->dmSize, c.size);
    EXPECT_EQ(AsDevmode(out)->dmDriverExtra, c.extra);
    // The private part starts directly behind the public part the caller was given: at 188 for the
    // old size, at 220 for the current one. Cut to 100 bytes or left out, it is not looked at.
    if (c.extra == kStgPrivateDevmodeSize) {
      EXPECT_EQ(std::memcmp(out.bytes.data() + c.size, "TAVO", 4), 0)
          << "the module's private part";
    }
  }
  // A missing output is answered with -1, apart from the 0 of an input that cannot be converted.
  EXPECT_EQ(UiCopyDevmodeToCaller(Live(), nullptr, nullptr, ctx_), -1);
}

// The live devmode holds collate 0 while the sort setting and the caller's devmode hold 1, so the
// result shows its source: in the first case the 0 is the live value, in the next two the 1 comes
// from the sort setting. Without sort values the collate is 0 as well, so there the cleared
// DM_COLLATE bit is what tells.
TEST_F(UiCommitTest, CollateFollowsTheCallerOnlyWhenNotCalledForThePrinterDefault) {
  struct Case {
    const char* name = "";
    bool sort = true;
    BYTE call_src = 0;
    bool in_asks = false;
    SHORT collate = 0;
    bool field = true;
  };
  const Case cases[] = {
      {.name = "an application's collate kept", .call_src = 0, .in_asks = true, .collate = 0},
      {.name = "printer default: from the sort setting",
       .call_src = 1,
       .in_asks = true,
       .collate = 1},
      {.name = "no collate asked: from the sort setting", .call_src = 0, .collate = 1},
      {.name = "no sort values: cleared",
       .sort = false,
       .call_src = 0,
       .in_asks = true,
       .collate = 0,
       .field = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.sort) {
      OfferSort();
    } else {
      // An earlier case may have installed the sort table, so the built-in one is put back
      // explicitly.
      ApiSetCommandTable(ApiGetBuiltinCommandTable());
    }
    ASSERT_EQ(StgIsSortAvailable(ctx_) != 0, c.sort);
    StgSetValue(ctx_, kStgIdFuncSelectSort, 1);
    // Set again for each case, as a write-out may change the live devmode and the field bit must
    // be there for its clearing to show.
    Live()->dmFields |= DM_COLLATE;
    Live()->dmCollate = 0;
    StgSetStateByte(ctx_, kStgIdCallSrc, c.call_src);
    std::vector<BYTE> in = CallerDevmode(220, 1016);
    auto* in_dm = reinterpret_cast<DEVMODEW*>(in.data());
    // The caller's fields were copied from the live devmode, which has DM_COLLATE set; a caller
    // that does not ask needs the bit taken out.
    in_dm->dmFields = c.in_asks ? (in_dm->dmFields | DM_COLLATE) : (in_dm->dmFields & ~DM_COLLATE);
    in_dm->dmCollate = 1;
    GuardedBuffer out(kStgDevmodeSize);
    // The write-out takes its arguments from the block, not as parameters. The pointers are to
    // buffers of this pass through the loop, so both are set anew for each case.
    block_->document_mode = kUiDmCopy;
    block_->document_in = in_dm;
    block_->document_out = AsDevmode(out);
    EXPECT_EQ(UiWriteDevmodeOut(ctx_), 1);
    EXPECT_EQ(AsDevmode(out)->dmCollate, c.collate);
    EXPECT_EQ((AsDevmode(out)->dmFields & DM_COLLATE) != 0, c.field);
    EXPECT_TRUE(out.GuardsIntact());
  }
}

TEST_F(UiCommitTest, WriteOutsFollowUpdateAndCopy) {
  // Two traces tell the write-outs apart: a copy touches the output buffer, and an update turns
  // the live collate from 0 to 1. Update with an output does both. In the merge mode an update
  // counts as a copy, so without an output it fails with 0 and leaves the live devmode alone.
  struct Case {
    const char* name = "";
    uint32_t fmode = 0;
    bool with_out = true;
    uint32_t mode = kStgModeUi;
    LONG result = 1;
    bool out_written = false;
    bool live_collate_set = false;
  };
  const Case cases[] = {
      {.name = "neither", .fmode = 0},
      {.name = "copy", .fmode = kUiDmCopy, .out_written = true},
      {.name = "copy without an output", .fmode = kUiDmCopy, .with_out = false, .result = 0},
      {.name = "update only: the context's devmode",
       .fmode = kUiDmUpdate,
       .with_out = false,
       .live_collate_set = true},
      {.name = "update with an output",
       .fmode = kUiDmUpdate,
       .out_written = true,
       .live_collate_set = true},
      {.name = "update in the merge mode copies",
       .fmode = kUiDmUpdate,
       .with_out = false,
       .mode = kUiModeAlwaysCopy,
       .result = 0},
  };
  // Needed for the collate trace: without sort values the collate would be cleared and the live
  // value would stay 0 even after an update.
  OfferSort();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetValue(ctx_, kStgIdFuncSelectSort, 1);
    Live()->dmCollate = 0;
    const uint32_t mode = ctx_->ws->mode;
    ctx_->ws->mode = c.mode;
    GuardedBuffer out(kStgDevmodeSize);
    block_->document_mode = c.fmode;
    // No input devmode means nobody asks for a collate, so an update takes it from the sort
    // setting, which is 1.
    block_->document_in = nullptr;
    block_->document_out = c.with_out ? AsDevmode(out) : nullptr;
    EXPECT_EQ(UiWriteDevmodeOut(ctx_), c.result);
    // The mode belongs to the whole context, so it is put back before the checks and the next
    // case.
    ctx_->ws->mode = mode;
    EXPECT_EQ(!out.Untouched(), c.out_written);
    EXPECT_TRUE(out.GuardsIntact());
    if (c.out_written) {
      // Without an input the output has the current sizes, so its private part begins at 220.
      EXPECT_EQ(std::memcmp(out.bytes.data() + 220, "TAVO", 4), 0);
    }
    EXPECT_EQ(Live()->dmCollate, c.live_collate_set ? 1 : 0);
  }
}

LONG_PTR g_sheet_function = 0;
LPARAM g_sheet_result = 0;
// Stands in for the property sheet's callback. It is a plain function without a test object, so it
// leaves its last call in the two globals for the test to read.
LONG_PTR FakeComPropSheet(HANDLE, UINT function, LPARAM, LPARAM result) {
  g_sheet_function = function;
  g_sheet_result = result;
  return 1;
}

TEST_F(UiCommitTest, ACommitReportsItsWriteOutAndOnlyASuccessTellsTheSheet) {
  // The result and the message to the sheet are separate: a document sheet with nothing to write
  // out succeeds with 1 and still tells the sheet nothing, while a device sheet, also without a
  // write-out, does tell it.
  struct Case {
    const char* name = "";
    uint16_t kind = kUiSheetDocument;
    uint32_t fmode = kUiDmCopy;
    bool with_out = true;
    bool stores_refuse = false;
    LONG result = 1;
    bool told = true;
  };
  const Case cases[] = {
      {.name = "document sheet written out"},
      {.name = "document sheet whose output is missing",
       .with_out = false,
       .result = 0,
       .told = false},
      {.name = "document sheet whose stores cannot write (a full disk)",
       .stores_refuse = true,
       .result = 0,
       .told = false},
      {.name = "document sheet without a write-out", .fmode = 0, .with_out = false, .told = false},
      {.name = "device sheet saved", .kind = kUiSheetDevice, .fmode = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedBuffer out(kStgDevmodeSize);
    block_->sheet_kind = c.kind;
    block_->document_mode = c.fmode;
    block_->document_in = nullptr;
    block_->document_out = c.with_out ? AsDevmode(out) : nullptr;
    if (c.stores_refuse) {
      // A value the private INI does not hold yet, so the store must write.
      StgSetValue(ctx_, kStgIdChapterTrayNum, StgGetValue(ctx_, kStgIdChapterTrayNum) + 1);
      platform::test::FailNextWrites(-1, ERROR_DISK_FULL);
    }
    // The commit is run alone first, then once more through the apply. The write fault has to last
    // over both, so it is cleared only after the second.
    EXPECT_EQ(UiCommitSheetSettings(ctx_), c.result);
    block_->sheet_callback = reinterpret_cast<void*>(&FakeComPropSheet);
    block_->apply_done = 0;
    // Cleared after the plain commit, so what is recorded can only come from the apply.
    g_sheet_function = 0;
    // A disk-full error left by the commit above would otherwise pass for the apply's own.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(UiApplySheetSettings(ctx_), c.result);
    platform::test::ClearFileFaults();
    // The sheet shows why it stays open.
    if (c.stores_refuse) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    }
    // Set in failing cases too: it says that the apply ran, not that it succeeded.
    EXPECT_EQ(block_->apply_done, 1u);
    EXPECT_EQ(g_sheet_function == static_cast<LONG_PTR>(kUiCpsSetResult), c.told);
    if (c.told) {
      EXPECT_EQ(g_sheet_result, kUiCpsOk);
    }
    EXPECT_TRUE(out.GuardsIntact());
  }
}

TEST_F(UiCommitTest, DeviceCommitForgetsTheNetworkKeyWithoutItsCredential) {
  const StgItemRow* key = StgFindEntry(&ctx_->tables, kStgIdAuthenticationNetworkKey);
  ASSERT_NE(key, nullptr);
  StgSetStringValue(ctx_, key, u"secret");
  block_->sheet_kind = kUiSheetDevice;
  // Has to exist before the commit, whose calls it notes.
  ui_testing::ScopedCallRecorder recorder;
  UiCommitSheetSettings(ctx_);
  // Starts with a character so that the empty text found below must have been written by the read.
  WCHAR text[32] = {u'x'};
  StgGetStringValue(ctx_, key, text, 32);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(recorder.Only({"InstRunPresetRefresh"}),
            (std::vector<std::string>{"InstRunPresetRefresh occasion=1"}));
}

// A device commit taken back (the lock keys it carries could not be
// written): the lock bits it stored are as they were, a write after the
// commit stands, and the next commit of the same sheet stores the bits
// again (its baseline is the old one, so it sees them changed).
TEST_F(UiCommitTest, ATakenBackDeviceCommitIsStoredAgainByTheNextOne) {
  // Gives the stored bytes cut to their real length. A failed read, also of a value over 64 bytes,
  // gives an empty vector, which is why the first reading is checked for not being empty.
  const auto stored = [this](const char16_t* name) {
    std::vector<BYTE> bytes(64);
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(printer_, name, &type, bytes.data(), 64, &needed) != ERROR_SUCCESS)
      return std::vector<BYTE>{};
    bytes.resize(needed);
    return bytes;
  };
  block_->sheet_kind = kUiSheetDevice;
  block_->change_permission = 1;
  const std::vector<BYTE> bits = stored(u"tdmLock000InfoBit");
  ASSERT_FALSE(bits.empty());
  const uint64_t lock = StgGetValue(ctx_, kStgIdLock000InfoBitResolution);
  // Flipping the lowest bit (0 to 1, or 1 to 0) makes the value differ from its baseline whatever
  // the printer started with, so the commit has something to store.
  StgSetValue(ctx_, kStgIdLock000InfoBitResolution, lock ^ 1);
  const DWORD later = 7;
  {
    // Made before the apply, since the old baseline must be kept while it is still there.
    // Committed() then ends what counts as the commit: the LockTrayData written after it is not
    // taken back.
    UiCommitTakeBack take_back(ctx_);
    ASSERT_EQ(UiApplySheetSettings(ctx_), 1);
    take_back.Committed();
    ASSERT_NE(stored(u"tdmLock000InfoBit"), bits) << "the commit stores the bit";
    ASSERT_TRUE(EnvSetPrinterDataBinary(printer_, &later, sizeof later, u"LockTrayData"));
    EXPECT_TRUE(take_back.TakeBack());
  }
  EXPECT_EQ(stored(u"tdmLock000InfoBit"), bits);
  // The DWORD 7 as it lies in memory, low byte first.
  EXPECT_EQ(stored(u"LockTrayData"), std::vector<BYTE>({7, 0, 0, 0}));
  // Only the baseline returns to the old value; the setting keeps the flipped bit. That difference
  // is what makes the second apply store it again.
  EXPECT_EQ(StgGetBaselineValue(ctx_, kStgIdLock000InfoBitResolution), lock);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdLock000InfoBitResolution), lock ^ 1) << "the user's choice";
  ASSERT_EQ(UiApplySheetSettings(ctx_), 1);
  EXPECT_NE(stored(u"tdmLock000InfoBit"), bits);
}

// A take-back that cannot take the commit back says so: its record was
// refused (another one open on the thread, which noted the writes) and the
// stored bits stay the commit's; or the baseline could not be kept (no
// memory), so the stores go back but the next commit would see nothing
// changed. A failed put-back is named (the printer data refused).
TEST_F(UiCommitTest, ATakeBackThatCannotTakeTheCommitBackAnswersFalse) {
  // Unlike the helper of the test before, a failed read is itself a test failure here, so an empty
  // result cannot be mistaken for changed bits.
  const auto stored = [this] {
    std::vector<BYTE> bytes(8);
    DWORD type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(printer_, u"tdmLock000InfoBit", &type, bytes.data(), 8, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    bytes.resize(needed);
    return bytes;
  };
  block_->sheet_kind = kUiSheetDevice;
  block_->change_permission = 1;
  struct Case {
    const char* name;
    bool outer_record;
    bool no_memory;
    bool put_back_refused;
    bool stores_put_back;
    std::vector<std::u16string> named;
  };
  // After the name come the three causes (outer record, no memory, put-back refused), then whether
  // the stored bits are back, then the places reported. Only the refused put-back names a place;
  // the other two answer false with an empty list.
  const Case cases[] = {
      {"another record open", true, false, false, false, {}},
      {"no memory for the baseline", false, true, false, true, {}},
      {"put-back refused", false, false, true, false, {u"printer data tdmLock000InfoBit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> bits = stored();
    const uint64_t lock = StgGetValue(ctx_, kStgIdLock000InfoBitResolution);
    StgSetValue(ctx_, kStgIdLock000InfoBitResolution, lock ^ 1);
    std::optional<EnvStoreUndo> outer;
    if (c.outer_record) outer.emplace();
    // Armed just before the take-back is made and reset right after, so the failure hits its
    // constructor and the apply that follows has its memory.
    if (c.no_memory) platform::test::FailNthAllocation(1);
    {
      UiCommitTakeBack take_back(ctx_);
      platform::test::ResetMemoryFaults();
      ASSERT_EQ(UiApplySheetSettings(ctx_), 1);
      take_back.Committed();
      ASSERT_NE(stored(), bits);
      // Denied only around the take-back: the commit's own write must succeed first, or there
      // would be nothing to put back.
      platform::test::SetPrinterDataWriteDenied(c.put_back_refused);
      EXPECT_FALSE(take_back.TakeBack());
      platform::test::SetPrinterDataWriteDenied(false);
      EXPECT_EQ(take_back.not_put_back(), c.named);
    }
    EXPECT_EQ(stored() == bits, c.stores_put_back);
    // The next case starts from what is stored now.
    outer.reset();
    StgSetValue(ctx_, kStgIdLock000InfoBitResolution, lock);
    // Stores the old lock value again, so that the bits and the baseline agree before the next
    // case flips them.
    ASSERT_EQ(UiApplySheetSettings(ctx_), 1);
  }
}

// The sentence a failed OK adds to its box comes from the context's
// library: the English and the Japanese one each give their own, a
// printer-data value named through the library's format (its name never
// read as one); a library from before these strings gives the English
// text, the same as the English library's.
TEST_F(UiCommitTest, TheNotAsBeforeNoticeIsInTheLibrarysLanguage) {
  // The English library without the notice's strings.
  std::optional<platform::res::ResourceFile> us =
      platform::res::ResourceFile::Parse(tavo_test::ReadWholeFileBytes(TAVO_RES_US), nullptr);
  ASSERT_TRUE(us.has_value());
  platform::res::ResourceWriter older;
  size_t left_out = 0;
  for (const platform::res::ResourceEntry& e : us->entries()) {
    // Type and id are compared together, as ids are counted per resource type and another type may
    // use the same number.
    if (e.type == platform::res::kTypeString &&
        (e.id == kUiStringNotPutBack || e.id == kUiStringNotTakenBack ||
         e.id == kUiStringPrinterDataPlace)) {
      ++left_out;
      continue;
    }
    ASSERT_TRUE(older.Add(e.type, e.id, e.language, us->Payload(e)));
  }
  // Proves that the English library had all three strings; otherwise the copy would not differ
  // from it and the fallback cases would show nothing.
  ASSERT_EQ(left_out, 3u);
  const std::optional<std::vector<uint8_t>> older_bytes = older.Build();
  ASSERT_TRUE(older_bytes.has_value());
  // Built from a begin and an end, so zero bytes in the library do not cut it short.
  root_.WriteHostFile("c/drivers/OLDER.DLL", std::string(older_bytes->begin(), older_bytes->end()));
  std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"));
  std::filesystem::copy_file(TAVO_RES_JP, root_.Host("c/drivers/TAVORJP.DLL"));

  // One place of each kind: a file path, which appears unchanged in both languages, and a
  // printer-data value, whose leading words are replaced by the library's own.
  const std::vector<std::u16string> places = {u"C:\\ProgramData\\tavo\\TAVO.ini",
                                              u"printer data Logging"};
  const std::string put_back_en =
      "The printer's stored settings are not as they were before OK: these could not be put "
      "back:\r\nC:\\ProgramData\\tavo\\TAVO.ini\r\nprinter data Logging";
  const std::string taken_back_en =
      "The printer's stored settings are not as they were before OK: what it stored could not be "
      "taken back.";
  struct Case {
    const char* name;
    const char16_t* library;
    std::vector<std::u16string> places;
    std::string notice;
  };
  // The list of places picks the sentence: with places it is the one that ends in a colon and
  // gives each on a line of its own, with none it is the one about what could not be taken back.
  const Case cases[] = {
      {"English, places", u"C:\\drivers\\TAVORUS.DLL", places, put_back_en},
      {"English, none", u"C:\\drivers\\TAVORUS.DLL", {}, taken_back_en},
      {"Japanese, places", u"C:\\drivers\\TAVORJP.DLL", places,
       "プリンターに保存されている設定は、OKを押す前の状態に戻っていません。次の場所を元に戻せ"
       "ませんでした:\r\nC:\\ProgramData\\tavo\\TAVO.ini\r\nプリンターデータ Logging"},
      {"Japanese, none",
       u"C:\\drivers\\TAVORJP.DLL",
       {},
       "プリンターに保存されている設定は、OKを押す前の状態に戻っていません。保存した内容を取り消"
       "せませんでした。"},
      {"older library, places", u"C:\\drivers\\OLDER.DLL", places, put_back_en},
      {"older library, none", u"C:\\drivers\\OLDER.DLL", {}, taken_back_en},
      {"a value name with format items",
       u"C:\\drivers\\TAVORJP.DLL",
       {u"printer data A%s%d%!B"},
       "プリンターに保存されている設定は、OKを押す前の状態に戻っていません。次の場所を元に戻せ"
       "ませんでした:\r\nプリンターデータ A%s%d%!B"},
  };
  HMODULE own = ctx_->resource_library;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HMODULE library = LoadLibraryW(c.library);
    ASSERT_NE(library, nullptr);
    ctx_->resource_library = library;
    // A check that does not end the test, so the context's own library is put back below even when
    // the text differs.
    EXPECT_EQ(Utf16ToUtf8(UiNotAsBeforeNotice(ctx_, c.places)), c.notice);
    // Put back before the library is freed, so the context is not left with a module that is gone.
    ctx_->resource_library = own;
    FreeLibrary(library);
  }
}

TEST_F(UiCommitTest, StoredDevmodeIsSeenThroughThePrinterRecord) {
  EXPECT_FALSE(UiPrinterHasStoredDevmode(nullptr));
  // Asked before the devmode is stored, because the same handle answers differently afterwards
  // without being opened again.
  const BOOL before = UiPrinterHasStoredDevmode(printer_);
  ASSERT_TRUE(stg_testing::StoreDefaultDevmode(printer_));
  EXPECT_FALSE(before);
  EXPECT_TRUE(UiPrinterHasStoredDevmode(printer_));
}

}  // namespace
