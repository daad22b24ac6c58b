// The module's devmode merge: what it takes of each kind of incoming
// devmode under each caller's word, what it keeps of the context, and the
// request of the common block served on the way.
#include "ui64/core/ui_merge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/devmode/private_devmode.h"
#include "common/env/bidi.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_printer.h"
#include "tests/support/desc_variant.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/setup/ui_bracket.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/setup/ui_common_block.h"
#include "ui64/core/ui_context.h"

namespace {

using Bytes = std::vector<BYTE>;

constexpr uint32_t kDocProps = kUiMergeWordDocumentProperties | DM_IN_BUFFER | DM_OUT_BUFFER;
constexpr uint32_t kDevSheet = kUiMergeWordDeviceSheet;
constexpr uint32_t kCaps = kUiMergeWordCapabilities;
constexpr SHORT kA3 = 8;
constexpr uint32_t kOlderVersion = 321;  // the private header's 3.21, one minor below

void PutU32(Bytes& b, size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); }
uint32_t GetU32(const Bytes& b, size_t off) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}
DEVMODEW& Dm(Bytes& b) { return *reinterpret_cast<DEVMODEW*>(b.data()); }

class UiMerge : public ui_testing::UiPrinterTest {
 protected:
  void TearDown() override {
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    ctx_ = nullptr;
    UiInstallCallRecord(nullptr);
    UiPrinterTest::TearDown();
  }
  StgContext* Fresh() {
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    return ctx_;
  }
  BYTE* Live() const { return ctx_->block->bytes; }
  Bytes Own() const { return Bytes(Live(), Live() + kStgDevmodeSize); }
  uint64_t Get(uint32_t id) const { return StgGetValue(ctx_, id); }
  // The caller's devmode: the context's own with duplex on (type 2, a
  // private setting), A3 (a public field), the no-permission byte set and
  // word 704 non-zero; the context itself is left as it was.
  Bytes Caller(bool duplex = true) {
    const Bytes own = Own();
    StgSetValue(ctx_, kStgIdFuncSelectDuplex, duplex ? 1 : 0);
    StgSetValue(ctx_, kStgIdTdmDuplexType, 2);
    StgSetValue(ctx_, kStgIdFolvane, 7);
    StgSetStateByte(ctx_, kStgIdNoPermission, 1);
    Bytes b = Own();
    std::memcpy(Live(), own.data(), own.size());
    Dm(b).dmFields = DM_PAPERSIZE;
    Dm(b).dmPaperSize = kA3;
    return b;
  }
  // The caller's devmode with a request in its common block.
  Bytes WithRequest(std::vector<std::pair<size_t, BYTE>> bytes, bool duplex = true) {
    Bytes b = Caller(duplex);
    for (const auto& [at, value] : bytes) b[kStgDmKcomMemberOffset + at] = value;
    return b;
  }
  DWORD Merge(const Bytes& b, uint32_t flags) {
    return UiMergeDevmode(ctx_, reinterpret_cast<const DEVMODEW*>(b.data()), b.size(), flags);
  }
  const UiRequestOutcome& Request() const { return UiGetStateBlock(ctx_)->last_request; }

  StgContext* ctx_ = nullptr;
};

// What each kind of incoming devmode gives under three callers' words:
// its public fields unless nothing can be read, its private settings only
// when it is this driver's (current or upgradable), the context's state
// bytes always, and the two constant settings after any merge.
TEST_F(UiMerge, IncomingDevmodesUnderEachCaller) {
  struct Case {
    const char* name;
    Bytes (*make)(Bytes);  // from the caller's devmode; empty: no devmode
    StgImportTaken taken = kStgTakenNothing;
  };
  const Case cases[] = {
      {.name = "none", .make = [](Bytes) { return Bytes{}; }},
      {.name = "public part only",
       .make =
           [](Bytes b) {
             b.resize(kStgPublicDevmodeSize);
             Dm(b).dmDriverExtra = 0;
             return b;
           },
       .taken = kStgTakenPublic},
      {.name = "current", .make = [](Bytes b) { return b; }, .taken = kStgTakenWhole},
      {.name = "older version",
       .make =
           [](Bytes b) {
             PutU32(b, kStgDmDriverVersionOffset, kOlderVersion);
             return b;
           },
       .taken = kStgTakenUpgraded},
      {.name = "another model",
       .make =
           [](Bytes b) {
             PutU32(b, kStgDmModelIdOffset, 0x7777);
             return b;
           },
       .taken = kStgTakenPublic},
      {.name = "another driver's private part",
       .make =
           [](Bytes b) {
             b.resize(kStgPublicDevmodeSize + 500);
             Dm(b).dmDriverExtra = 500;
             std::memset(b.data() + kStgPublicDevmodeSize, 0x5A, 500);
             return b;
           },
       .taken = kStgTakenPublic},
      {.name = "private part past the end",
       .make =
           [](Bytes b) {
             b.resize(600);
             return b;
           },
       .taken = kStgTakenPublic},
      {.name = "dmSize past the end",
       .make =
           [](Bytes b) {
             b.resize(150);
             return b;
           },
       .taken = kStgTakenPublic},
      {.name = "dmSize too large",
       .make =
           [](Bytes b) {
             Dm(b).dmSize = 400;
             return b;
           },
       .taken = kStgTakenPublic},
      {.name = "dmSize of no known layout",
       .make =
           [](Bytes b) {
             Dm(b).dmSize = 100;
             b.resize(100 + kStgPrivateDevmodeSize);
             return b;
           },
       .taken = kStgTakenPublic},
      {.name = "dmSize too small for dmFields",
       .make =
           [](Bytes b) {
             Dm(b).dmSize = 60;
             return b;
           }},
  };
  for (const uint32_t flags : {kDocProps, kDevSheet, kCaps}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", flags 0x" << std::hex << flags);
      ASSERT_NE(Fresh(), nullptr);
      const SHORT own_paper = reinterpret_cast<DEVMODEW*>(Live())->dmPaperSize;
      ASSERT_NE(own_paper, kA3);
      const Bytes incoming = c.make(Caller());
      StgImportTaken taken = kStgTakenWhole;
      const auto* dm =
          incoming.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(incoming.data());
      EXPECT_EQ(UiMergeDevmode(ctx_, dm, incoming.size(), flags, &taken), 1u);
      EXPECT_EQ(taken, c.taken);
      EXPECT_EQ(reinterpret_cast<DEVMODEW*>(Live())->dmPaperSize,
                c.taken != kStgTakenNothing ? kA3 : own_paper);
      EXPECT_EQ(Get(kStgIdFuncSelectDuplex), c.taken >= kStgTakenUpgraded ? 1u : 0u);
      EXPECT_EQ(StgGetStateByte(ctx_, kStgIdNoPermission), 0);
      EXPECT_EQ(Get(kStgIdExtOutputEMFSpool), 1u);
      EXPECT_EQ(Get(kStgIdUIStart), 0u);
      // The live header is this driver's whatever came in.
      EXPECT_TRUE(StgIsDevmodeCurrent(reinterpret_cast<DEVMODEW*>(Live()), kStgDevmodeSize));
    }
  }
}

TEST_F(UiMerge, WordsWithoutEitherEnablingBitChangeNothing) {
  for (const uint32_t flags : {0x01000000u, 0x0u, 0x04000004u, 0x40000000u}) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << flags);
    ASSERT_NE(Fresh(), nullptr);
    const Bytes before = Own();
    EXPECT_EQ(Merge(Caller(), flags), 1u);
    EXPECT_EQ(Own(), before);
  }
}

// The prompt word, the notification bits under 0x400000 and the image-form
// forcing under 0x20000.
TEST_F(UiMerge, CallerBitsDecideWhatTheContextKeeps) {
  struct Case {
    const char* name;
    uint32_t flags = 0;
    uint64_t prompt = 0;       // wdmCtrlWorkPrompt afterwards (preset to 7)
    bool notify_kept = false;  // the context's job-complete bit survives
    bool image_form = false;   // 55, 46, 383 forced
  };
  const Case cases[] = {
      {.name = "document properties", .flags = kDocProps, .prompt = 0},
      {.name = "prompt", .flags = kDocProps | DM_IN_PROMPT, .prompt = 1},
      {.name = "settings-file load", .flags = kUiMergeWordFileLoad | DM_IN_PROMPT, .prompt = 7},
      {.name = "notification query",
       .flags = kUiMergeWordDocumentSheet | kUiMergeKeepNotify | DM_IN_BUFFER,
       .notify_kept = true},
      {.name = "image form", .flags = kDocProps | kUiMergeImageForm, .image_form = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Fresh(), nullptr);
    // The caller prints on A3 whatever its paper: the image form's forcing
    // is the only step that puts back "same as the paper" (1024).
    StgSetValue(ctx_, kStgIdOutPaperSize, kA3);
    Bytes incoming = Caller();
    StgDmSetJobCompleteNotify(reinterpret_cast<DEVMODEW*>(incoming.data()), FALSE);
    StgDmSetJobCompleteNotify(reinterpret_cast<DEVMODEW*>(Live()), TRUE);
    StgSetValue(ctx_, kStgIdCtrlWorkPrompt, 7);
    StgSetValue(ctx_, kStgIdImageFormJob, 1);
    StgSetValue(ctx_, kStgIdFuncSelectScale, 1);
    ASSERT_EQ(Merge(incoming, c.flags), 1u);
    EXPECT_EQ(Get(kStgIdCtrlWorkPrompt), c.prompt);
    EXPECT_EQ((StgDmGetSupportFunc2Bits(reinterpret_cast<DEVMODEW*>(Live())) &
               kStgJobCompleteNotifyBit) != 0,
              c.notify_kept);
    if (c.image_form) {
      EXPECT_EQ(Get(kStgIdFuncSelectScale), 0u);
      EXPECT_EQ(Get(kStgIdOutPaperSize), 1024u);
      EXPECT_EQ(Get(kStgIdExtOutput2A4Fit), 0u);
    } else {
      EXPECT_EQ(Get(kStgIdOutPaperSize), static_cast<uint64_t>(kA3));
    }
  }
}

// --- The common block's request ----------------------------------------------------

TEST_F(UiMerge, RequestWithoutItsPresentByteChangesNothing) {
  ASSERT_NE(Fresh(), nullptr);
  const Bytes plain = Caller();
  ASSERT_EQ(Merge(plain, kDocProps), 1u);
  const Bytes merged_plain = Own();
  ASSERT_NE(Fresh(), nullptr);
  // Every field asks for something, but byte 1 is 0.
  Bytes request = WithRequest({{0, 0}, {1, 0}, {2, 1}, {3, 2}, {5, 2}, {7, 3}, {12, 4}});
  ASSERT_EQ(Merge(request, kDocProps), 1u);
  EXPECT_FALSE(Request().present);
  EXPECT_EQ(ctx_->ws->import_flags & kUiMergeRequestServed, 0u);
  Bytes merged = Own();
  // The request area itself came along; all else is as without it.
  std::memcpy(merged.data() + kStgDmKcomMemberOffset, merged_plain.data() + kStgDmKcomMemberOffset,
              kStgDmKcomBlockSize);
  EXPECT_EQ(merged, merged_plain);
}

// A settings request: each field sets its switch and value; 704 is cleared;
// what the request does not name stays as the incoming devmode had it; a
// value the printer refuses is dropped and its field reported.
TEST_F(UiMerge, SettingsRequestFields) {
  struct Expect {
    uint32_t id = 0;
    uint64_t value = 0;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, BYTE>> fields;
    std::vector<Expect> expect;
    uint32_t refused = 0;
    uint32_t tray_option = 0;  // an option setting of the common tray table, set on
    // The demo printer offers only its default and inner tray; the tray
    // codes' own values show on a printer that describes no output trays.
    bool any_tray = false;
  };
  const Case cases[] = {
      {.name = "tray code 3 on the demo, whose finisher takes the inner tray's place",
       .fields = {{6, 3}},
       .expect = {{kStgIdOutputTrayID, 0}},
       .refused = 1u << 6},
      {.name = "tray code 1 on the demo: the default tray",
       .fields = {{6, 1}},
       .expect = {{kStgIdOutputTrayID, 0}}},
      {.name = "tray code 7 on the demo, which has no tray 17",
       .fields = {{6, 7}},
       .expect = {{kStgIdOutputTrayID, 0}},
       .refused = 1u << 6},
      {.name = "tray code 3",
       .fields = {{6, 3}},
       .expect = {{kStgIdOutputTrayID, 13}},
       .any_tray = true},
      {.name = "tray code 7",
       .fields = {{6, 7}},
       .expect = {{kStgIdOutputTrayID, 17}},
       .any_tray = true},
      {.name = "tray code 15 of the active table row",
       .fields = {{6, 15}},
       .expect = {{kStgIdOutputTrayID, 31}},
       .tray_option = 10058,
       .any_tray = true},
      {.name = "tray code 14 of the active table row",
       .fields = {{6, 14}},
       .expect = {{kStgIdOutputTrayID, 32}},
       .tray_option = 10058,
       .any_tray = true},
      {.name = "tray code 15 of a row without one",
       .fields = {{6, 15}},
       .expect = {{kStgIdOutputTrayID, 0}},
       .refused = 1u << 6,
       .tray_option = 10049,
       .any_tray = true},
      {.name = "tray code 15 without an active row",
       .fields = {{6, 15}},
       .expect = {{kStgIdOutputTrayID, 0}},
       .refused = 1u << 6,
       .any_tray = true},
      {.name = "duplex code 3",
       .fields = {{2, 3}},
       .expect = {{kStgIdFuncSelectDuplex, 1},
                  {kStgIdTdmDuplexType, 2},
                  {kStgIdFolvane, 0},
                  {kStgIdFuncSelectStaple, 0},
                  {kStgIdFuncSelectScale, 0}}},
      {.name = "duplex code 2", .fields = {{2, 2}}, .expect = {{kStgIdTdmDuplexType, 1}}},
      {.name = "duplex code 4", .fields = {{2, 4}}, .expect = {{kStgIdTdmDuplexType, 3}}},
      {.name = "duplex unknown code: switch on, type dropped",
       .fields = {{2, 9}},
       .expect = {{kStgIdFuncSelectDuplex, 1}, {kStgIdTdmDuplexType, 2}},
       .refused = 1u << 2},
      {.name = "sort code 3",
       .fields = {{3, 3}},
       .expect = {{kStgIdFuncSelectSort, 1}, {kStgIdSortType, 4}}},
      {.name = "sort off", .fields = {{3, 1}}, .expect = {{kStgIdFuncSelectSort, 0}}},
      {.name = "staple type the rules disable",
       .fields = {{5, 9}},
       .expect = {{kStgIdFuncSelectStaple, 1}, {kStgIdTdmStapleType, 65}},
       .refused = 1u << 5},
      {.name = "scale step 16388",
       .fields = {{10, 16388 & 0xFF}, {11, 16388 >> 8}},
       .expect = {{kStgIdFuncSelectScale, 1}, {kStgIdScaleType, 1}, {kStgIdScaleH, 80}}},
      {.name = "scale 120", .fields = {{10, 120}}, .expect = {{kStgIdScaleH, 120}}},
      {.name = "scale 16392 outside the printer's range",
       .fields = {{10, 16392 & 0xFF}, {11, 16392 >> 8}},
       .expect = {{kStgIdScaleH, 100}},
       .refused = 3u << 10},
      {.name = "N-up code 4",
       .fields = {{12, 4}},
       .expect = {{kStgIdFuncSelectNup, 1}, {kStgIdNUPPOSTKind, 2}, {kStgIdTdmNUPType, 33}}},
      {.name = "N-up code 2 in portrait",
       .fields = {{12, 2}},
       .expect = {{kStgIdNUPPOSTKind, 1}, {kStgIdTdmNUPType, 1}}},
      {.name = "output paper the printer offers",
       .fields = {{13, 1}},
       .expect = {{kStgIdOutPaperSize, static_cast<uint64_t>(kA3)}}},
      {.name = "output paper the printer lacks",
       .fields = {{13, 13}},
       .expect = {{kStgIdOutPaperSize, 1024}},
       .refused = 1u << 13},
      {.name = "resolution code 3", .fields = {{7, 3}}, .expect = {{kStgIdDstResolutionW, 1200}}},
      {.name = "resolution the printer lacks",
       .fields = {{7, 1}},
       .expect = {{kStgIdDstResolutionW, 600}},
       .refused = 1u << 7},
  };
  const HANDLE demo = printer_;
  HANDLE any_tray = stg_testing::InstallPrinter(
      {.name = u"Office 3",
       .driver = u"TAVO Any Tray",
       .data_file = u"TAVOANY.DSC",
       .data_text =
           stg_testing::DropBlock(stg_testing::DemoDescriptionText(), "TVX_IDC_EDIT_CONTROL23")});
  ASSERT_NE(any_tray, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer_ = c.any_tray ? any_tray : demo;
    ASSERT_NE(Fresh(), nullptr);
    if (c.tray_option != 0) StgSetValue(ctx_, c.tray_option, 1);
    std::vector<std::pair<size_t, BYTE>> fields = {{0, 0}, {1, 1}};
    fields.insert(fields.end(), c.fields.begin(), c.fields.end());
    ASSERT_EQ(Merge(WithRequest(fields, false), kDocProps), 1u);
    EXPECT_TRUE(Request().present);
    EXPECT_EQ(Request().answer, 1);
    EXPECT_EQ(Request().refused, c.refused);
    EXPECT_NE(ctx_->ws->import_flags & kUiMergeRequestServed, 0u);
    for (const Expect& e : c.expect) EXPECT_EQ(Get(e.id), e.value) << "setting " << e.id;
  }
  UiDestroyContext(ctx_, kStgReleaseFreeNow);
  ctx_ = nullptr;
  printer_ = demo;
  ClosePrinter(any_tray);
}

// The request is served on the merge's copy: the copy gets the result (the
// collate field following the sort), the context stays as it was.
TEST_F(UiMerge, SettingsRequestLeavesTheContextAlone) {
  ASSERT_NE(Fresh(), nullptr);
  Bytes image = WithRequest({{0, 0}, {1, 1}, {3, 3}, {7, 3}}, false);
  Dm(image).dmCollate = 0;
  const Bytes before = Own();
  ASSERT_EQ(UiImportCommonBlock(ctx_, reinterpret_cast<DEVMODEW*>(image.data())), 1);
  EXPECT_EQ(Own(), before);
  EXPECT_EQ(Dm(image).dmCollate, 1);
  EXPECT_EQ(Dm(image).dmPrintQuality, 1200);
  EXPECT_EQ(Dm(image).dmYResolution, 1200);
  EXPECT_EQ(Dm(image).dmFields & (DM_COLLATE | DM_PRINTQUALITY | DM_YRESOLUTION),
            DM_COLLATE | DM_PRINTQUALITY | DM_YRESOLUTION);
  EXPECT_EQ(GetU32(image, kStgDmFolvaneOffset), 0u);
}

// Kinds 2-4 start from the defaults or the device's configuration; the
// context's state bytes and the administrator's locks hold over them.
TEST_F(UiMerge, DefaultsAndRefetchRequests) {
  const uint32_t locked_type = 2;
  ASSERT_EQ(SetPrinterDataW(printer_, u"LockDuplexTypeData", REG_BINARY,
                            reinterpret_cast<const BYTE*>(&locked_type), 4),
            ERROR_SUCCESS);
  struct Case {
    const char* name;
    BYTE kind = 0;
    BOOL fetch = FALSE;
    bool lock = false;
    int answer = 1;
    uint64_t duplex = 0;  // tdmFuncSelectDuplex afterwards
    uint64_t duplex_type = 0;
  };
  const Case cases[] = {
      {.name = "defaults", .kind = 2, .duplex = 0, .duplex_type = 1},
      {.name = "defaults under a duplex lock",
       .kind = 2,
       .lock = true,
       .duplex = 1,
       .duplex_type = 2},
      {.name = "refetch that fails: the devmode as it came",
       .kind = 3,
       .answer = 0,
       .duplex = 1,
       .duplex_type = 2},
      {.name = "refetch: the context's own",
       .kind = 3,
       .fetch = TRUE,
       .duplex = 0,
       .duplex_type = 1},
      {.name = "defaults and refetch that fails",
       .kind = 4,
       .answer = 0,
       .duplex = 0,
       .duplex_type = 1},
      {.name = "defaults and refetch", .kind = 4, .fetch = TRUE, .duplex = 0, .duplex_type = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With bidi built out the fetch has nothing to do and succeeds; the
    // demo printer without bidi enabled fails it.
    stg_test::OverrideFeatureBit(kEnvBidiOffFeature, c.fetch != FALSE);
    ASSERT_NE(Fresh(), nullptr);
    StgSetValue(ctx_, kStgIdLock000InfoBitDuplex, c.lock ? 1 : 0);
    StgSetStateByte(ctx_, kStgIdCallSrc, 0);
    const Bytes incoming = WithRequest({{0, c.kind}, {1, 1}});
    ASSERT_EQ(Merge(incoming, kDocProps), 1u);
    stg_test::ClearFeatureOverrides();
    EXPECT_EQ(Request().answer, c.answer);
    EXPECT_EQ(Get(kStgIdFuncSelectDuplex), c.duplex);
    EXPECT_EQ(Get(kStgIdTdmDuplexType), c.duplex_type);
    // The state bytes are the context's, not the defaults' or the caller's.
    EXPECT_EQ(StgGetStateByte(ctx_, kStgIdCallSrc), 0);
    EXPECT_EQ(StgGetStateByte(ctx_, kStgIdNoPermission), 0);
    // The public fields follow the request.
    EXPECT_NE(ctx_->ws->import_flags & kUiMergeRequestServed, 0u);
  }
}

}  // namespace
