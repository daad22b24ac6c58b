// The devmode import on the demo printer, driven with one incoming devmode
// per kind of input: public parts of every size, other drivers' and older
// private parts, refused and garbage values, administrator locks. Each row
// says what the live devmode and the key settings hold afterwards; the
// values follow from samples/TAVODEMO.DSC and the model's defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/devmode/private_devmode.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_context.h"

namespace {

using Bytes = std::vector<BYTE>;

// Settings the rows look at.
// kStgIdPaperFreeSizeWidth: 1200-dpi dots
// kStgIdPaperFreeSizeLength: 1200-dpi dots
// kStgIdFolvane: travels with the private part

constexpr uint32_t kMerge = kStgImportMerge;
constexpr uint32_t kVisible = kStgImportMerge | kStgImportPrompt;
constexpr WORD kOurDriverVersion = 1024;
constexpr uint32_t kOurVersion = 322;  // the private header's 3.22

uint32_t GetU32(const BYTE* b, size_t off) {
  uint32_t v;
  std::memcpy(&v, b + off, 4);
  return v;
}
void PutU32(Bytes& b, size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); }
DEVMODEW& Dm(Bytes& b) { return *reinterpret_cast<DEVMODEW*>(b.data()); }

// A public devmode of `size` bytes and nothing behind it: the buffer is
// exactly that long, so reading past the public part is an overrun.
// Sizes other than 220 carry the older spec version 0x320.
Bytes PublicDevmode(size_t size, void (*edit)(DEVMODEW&)) {
  DEVMODEW dm = {};
  dm.dmSpecVersion = size == kStgPublicDevmodeSize ? DM_SPECVERSION : 0x320;
  dm.dmDriverVersion = kOurDriverVersion;
  if (edit != nullptr) edit(dm);
  dm.dmSize = static_cast<WORD>(size);
  dm.dmDriverExtra = 0;
  Bytes b(size);
  std::memcpy(b.data(), &dm, size < sizeof(dm) ? size : sizeof(dm));
  return b;
}

// The public fields a row looks at; the defaults are the demo printer's
// fresh devmode (A4 portrait from the description, its tray "Auto select",
// 600 dpi, colour, one-sided; the sides of A4 from its PageMMValue).
struct Public {
  SHORT orientation = 1;
  SHORT paper = 9;
  SHORT length = 2970;
  SHORT width = 2100;
  SHORT scale = 100;
  SHORT copies = 1;
  SHORT source = 7;
  SHORT quality = 600;
  SHORT color = 2;
  SHORT duplex = 1;
};

// A setting's value after the import; 0 ends a list.
constexpr int64_t kAsMerged = -1;
struct Setting {
  uint32_t id = 0;
  uint64_t value = 0;
  int64_t visible = kAsMerged;  // after a visible import, when it differs
};

class DevmodeMergeCases : public stg_testing::DemoContextTest {
 protected:
  // Every row starts from a new context with the printer's defaults.
  StgContext* FreshContext() {
    DropContext();
    ctx_ = StgCreateContext(printer_, printer_, nullptr, 0);
    EXPECT_NE(ctx_, nullptr);
    return ctx_;
  }
  void DropContext() {
    if (ctx_ != nullptr) StgDestroyContext(ctx_, kStgReleaseFreeNow);
    ctx_ = nullptr;
  }
  Bytes LiveDevmodeCopy() const { return Bytes(Live(), Live() + kStgDevmodeSize); }

  // The checks every import must leave true, then the row's fields.
  void ExpectPublic(const Public& want) {
    const DEVMODEW& dm = LiveDm();
    EXPECT_EQ(dm.dmOrientation, want.orientation);
    EXPECT_EQ(dm.dmPaperSize, want.paper);
    EXPECT_EQ(dm.dmPaperLength, want.length);
    EXPECT_EQ(dm.dmPaperWidth, want.width);
    EXPECT_EQ(dm.dmScale, want.scale);
    EXPECT_EQ(dm.dmCopies, want.copies);
    EXPECT_EQ(dm.dmDefaultSource, want.source);
    EXPECT_EQ(dm.dmPrintQuality, want.quality);
    EXPECT_EQ(dm.dmColor, want.color);
    EXPECT_EQ(dm.dmDuplex, want.duplex);
    EXPECT_EQ(dm.dmYResolution, dm.dmPrintQuality);
    EXPECT_EQ(dm.dmFields & DM_SCALE, 0u);
    EXPECT_NE(dm.dmFields & DM_YRESOLUTION, 0u);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdDstResolutionW), static_cast<uint64_t>(dm.dmPrintQuality))
        << "the rendering resolution follows the quality";
    // Whatever came in, the header stays this driver's.
    EXPECT_EQ(dm.dmSize, kStgPublicDevmodeSize);
    EXPECT_EQ(dm.dmDriverExtra, kStgPrivateDevmodeSize);
    EXPECT_EQ(std::memcmp(Live() + 220, "TAVO", 4), 0);
    EXPECT_EQ(GetU32(Live(), kStgDmPrivateSizeOffset), 1016u);
    EXPECT_EQ(GetU32(Live(), kStgDmDriverVersionOffset), kOurVersion);
    const StgDevmodeVerdict verdict = StgCheckDevmode(Live(), kStgDevmodeSize);
    EXPECT_EQ(verdict.level, kStgDevmodeCurrent) << verdict.reason;
  }
  void ExpectSettings(const Setting* settings, size_t count, bool visible) {
    for (size_t i = 0; i < count && settings[i].id != 0; ++i) {
      const Setting& s = settings[i];
      const uint64_t want =
          visible && s.visible != kAsMerged ? static_cast<uint64_t>(s.visible) : s.value;
      EXPECT_EQ(StgGetValue(ctx_, s.id), want) << "setting " << s.id;
    }
  }
};

// --- Public fields: taken when the description offers them -------------------------

TEST_F(DevmodeMergeCases, PublicFieldsAreCheckedAgainstTheDescription) {
  struct Case {
    const char* name;
    size_t size;                             // public size; nothing behind it
    void (*edit)(DEVMODEW&);                 // the fields the devmode names
    void (*prepare)(StgContext*) = nullptr;  // the live settings before
    Public want = {};
    Setting settings[3] = {};
  };
  const Case cases[] = {
      // Values the description offers are taken.
      {.name = "offered values",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_SCALE;
             d.dmCopies = 12;
             d.dmDefaultSource = 2;  // "Tray 2"
             d.dmPrintQuality = 300;
             d.dmColor = 1;
             d.dmScale = 250;  // dmScale has no node: the model's 1-1000
           },
       .want = {.scale = 250, .copies = 12, .source = 2, .quality = 300, .color = 1}},
      {.name = "the ends of the ranges: scale 1000 (the model's), copies 999 (the node's)",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_SCALE | DM_COPIES;
             d.dmScale = 1000;
             d.dmCopies = 999;
           },
       .want = {.scale = 1000, .copies = 999}},
      // Only the fields dmFields names are read, whatever the others hold.
      {.name = "no field named",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = 0;
             d.dmOrientation = 9;
             d.dmPaperSize = 999;
             d.dmScale = 0;
             d.dmCopies = -3;
             d.dmDefaultSource = 5;
             d.dmPrintQuality = 7777;
             d.dmColor = 5;
             d.dmDuplex = 9;
           },
       .prepare =
           [](StgContext* c) {
             StgSetValue(c, kStgIdCopies, 3);
             StgSetValue(c, kStgIdDefaultSource, 2);
           },
       .want = {.copies = 3, .source = 2}},
      {.name = "1200 dpi",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
             d.dmPrintQuality = 1200;
             d.dmYResolution = 300;  // always follows the quality
           },
       .want = {.quality = 1200}},
      {.name = "Letter: the sides come from the description",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_PAPERSIZE;
             d.dmPaperSize = 1;
             d.dmPaperLength = 1234;  // not named: ignored
           },
       .want = {.paper = 1, .length = 2794, .width = 2159}},
      {.name = "landscape turns the description's sides",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_ORIENTATION;
             d.dmOrientation = 2;
           },
       .want = {.orientation = 2, .length = 2100, .width = 2970}},
      {.name = "two-sided, long edge",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_DUPLEX;
             d.dmDuplex = 2;
           },
       .want = {.duplex = 2},
       // Duplex was off: it goes on with the binding of 2 in portrait.
       .settings = {{kStgIdFuncSelectDuplex, 1}, {kStgIdTdmDuplexType, 3}}},

      // A custom size: 100.0 x 150.0 mm. In 1200-dpi dots (rounded down, then
      // down to even): 1000 * 1200 / 254 = 4724.4 -> 4724; 1500 * 1200 / 254
      // = 7086.6 -> 7086.
      {.name = "custom size 256 with its sides",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
             d.dmPaperSize = 256;
             d.dmPaperLength = 1500;
             d.dmPaperWidth = 1000;
           },
       .want = {.paper = 256, .length = 1500, .width = 1000},
       .settings = {{kStgIdPaperFreeSizeWidth, 4724}, {kStgIdPaperFreeSizeLength, 7086}}},
      {.name = "custom size 256 naming only DM_PAPERSIZE still takes its sides",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_PAPERSIZE;
             d.dmPaperSize = 256;
             d.dmPaperLength = 1500;
             d.dmPaperWidth = 1000;
           },
       .want = {.paper = 256, .length = 1500, .width = 1000},
       .settings = {{kStgIdPaperFreeSizeWidth, 4724}, {kStgIdPaperFreeSizeLength, 7086}}},

      // Refused values fall back to the description's default (the model's
      // where said); a prepared live value shows they are not simply kept.
      // A refused custom size or negative sides leave the paper as it was.
      {.name = "paper the description does not offer (A6)",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_PAPERSIZE;
             d.dmPaperSize = 70;
           },
       .prepare = [](StgContext* c) { StgSetValue(c, kStgIdPaperSize, 1); },
       .want = {}},
      {.name = "paper code in no list",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_PAPERSIZE;
             d.dmPaperSize = 200;
           },
       .want = {}},
      {.name = "custom size with zero length",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
             d.dmPaperSize = 256;
             d.dmPaperLength = 0;
             d.dmPaperWidth = 1000;
           },
       .want = {}},
      {.name = "custom size with negative sides",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
             d.dmPaperSize = 256;
             d.dmPaperLength = -1500;
             d.dmPaperWidth = -1000;
           },
       .want = {}},
      {.name = "negative sides without a paper code",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
             d.dmPaperSize = 9;
             d.dmPaperLength = -7;
             d.dmPaperWidth = -9;
           },
       .want = {}},
      {.name = "scale 0",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_SCALE;
             d.dmScale = 0;
           },
       .prepare = [](StgContext* c) { StgSetValue(c, kStgIdScale, 50); },
       .want = {}},
      {.name = "scale above the model's 1000",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_SCALE;
             d.dmScale = 1001;
           },
       .prepare = [](StgContext* c) { StgSetValue(c, kStgIdScale, 50); },
       .want = {}},
      {.name = "copies 0",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_COPIES;
             d.dmCopies = 0;
           },
       .prepare = [](StgContext* c) { StgSetValue(c, kStgIdCopies, 3); },
       .want = {}},
      {.name = "copies 10000",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_COPIES;
             d.dmCopies = 10000;
           },
       .prepare = [](StgContext* c) { StgSetValue(c, kStgIdCopies, 3); },
       .want = {}},
      {.name = "copies 1000: the description's 1-999 before the model's 1-9999",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_COPIES;
             d.dmCopies = 1000;
           },
       .want = {}},
      {.name = "orientation 3",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_ORIENTATION;
             d.dmOrientation = 3;
           },
       .prepare = [](StgContext* c) { StgSetValue(c, kStgIdOrientation, 2); },
       .want = {}},
      {.name = "tray not offered (envelope feeder)",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_DEFAULTSOURCE;
             d.dmDefaultSource = 5;
           },
       .prepare = [](StgContext* c) { StgSetValue(c, kStgIdDefaultSource, 2); },
       .want = {}},
      {.name = "print quality -4 (high)",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_PRINTQUALITY;
             d.dmPrintQuality = -4;
           },
       .prepare = [](StgContext* c) { StgSetValue(c, kStgIdPrintQuality, 300); },
       .want = {}},
      {.name = "unknown dpi 7777",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_PRINTQUALITY;
             d.dmPrintQuality = 7777;
           },
       .prepare = [](StgContext* c) { StgSetValue(c, kStgIdPrintQuality, 300); },
       .want = {}},
      {.name = "150 dpi: a known dpi the description does not offer",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_PRINTQUALITY;
             d.dmPrintQuality = 150;
           },
       .want = {}},
      // N-up grays 1200 dpi (shown, not offered for a change): a devmode
      // that asks for it still gets it.
      {.name = "1200 dpi while N-up grays it",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_PRINTQUALITY;
             d.dmPrintQuality = 1200;
           },
       .prepare = [](StgContext* c) { StgSetValue(c, kStgIdTdmNUPType, 2); },
       .want = {.quality = 1200},
       .settings = {{kStgIdTdmNUPType, 2}}},
      // Two-sided is disabled for transparencies from the bypass tray.
      {.name = "two-sided that the description disables",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_DUPLEX;
             d.dmDuplex = 2;
           },
       .prepare =
           [](StgContext* c) {
             StgSetValue(c, kStgIdDefaultSource, 4);
             StgSetValue(c, kStgIdDmMediaType, 5);
           },
       .want = {.source = 4},
       .settings = {{kStgIdFuncSelectDuplex, 0}}},
      {.name = "duplex 9",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_DUPLEX;
             d.dmDuplex = 9;
           },
       .prepare =
           [](StgContext* c) {
             StgSetValue(c, kStgIdFuncSelectDuplex, 1);
             StgSetValue(c, kStgIdTdmDuplexType, 3);
             StgSetValue(c, kStgIdDuplex, 2);
           },
       .want = {},
       .settings = {{kStgIdFuncSelectDuplex, 0}}},
      // Fields without a node: the fixed tests refuse these and the model's
      // defaults replace them.
      {.name = "TrueType option, ICM method and dither type out of range",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_TTOPTION | DM_ICMMETHOD | DM_DITHERTYPE;
             d.dmTTOption = 99;
             d.dmICMMethod = 77;
             d.dmDitherType = 55;
           },
       .prepare =
           [](StgContext* c) {
             StgSetValue(c, kStgIdTTOption, 1);
             StgSetValue(c, kStgIdICMMethod, 2);
             StgSetValue(c, kStgIdDmDitherType, 2);
           },
       .want = {},
       .settings = {{kStgIdTTOption, 3}, {kStgIdICMMethod, 1}, {kStgIdDmDitherType, 1}}},
      // A refused colour takes the model's default, monochrome, not the
      // description's colour.
      {.name = "colour 5",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_COLOR;
             d.dmColor = 5;
           },
       .want = {.color = 1}},
      {.name = "every field named, every value garbage",
       .size = 220,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = 0x07ffffff;
             d.dmOrientation = 0;
             d.dmPaperSize = -1;
             d.dmPaperLength = -3;
             d.dmPaperWidth = -4;
             d.dmScale = -7;
             d.dmCopies = -2;
             d.dmDefaultSource = 999;
             d.dmPrintQuality = 0;
             d.dmColor = 0;
             d.dmDuplex = 0;
             d.dmYResolution = -9;
             d.dmTTOption = 0;
             d.dmICMMethod = 77;
             d.dmICMIntent = 9;
             d.dmMediaType = 9999;
             d.dmDitherType = 99;
           },
       .want = {.color = 1},
       // The media refused, both media settings keep the description's
       // default (Plain): the public field shows the private one.
       .settings = {{kStgIdDmMediaType, 1}, {kStgIdTdmMediaType, 1}, {kStgIdFuncSelectDuplex, 0}}},

      // Older, shorter public parts: only the bytes they have are read.
      {.name = "188-byte devmode",
       .size = 188,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_COPIES | DM_ORIENTATION | DM_MEDIATYPE;
             d.dmCopies = 4;
             d.dmOrientation = 2;
             d.dmMediaType = 5;  // beyond 188 bytes: not in the devmode
           },
       .want = {.orientation = 2, .length = 2100, .width = 2970, .copies = 4},
       .settings = {{kStgIdDmMediaType, 1}}},
      {.name = "156-byte devmode",
       .size = 156,
       .edit =
           [](DEVMODEW& d) {
             d.dmFields = DM_COPIES | DM_PAPERSIZE | DM_MEDIATYPE;
             d.dmCopies = 5;
             d.dmPaperSize = 11;  // A5
             d.dmMediaType = 5;   // beyond 156 bytes
           },
       .want = {.paper = 11, .length = 2100, .width = 1480, .copies = 5},
       .settings = {{kStgIdDmMediaType, 1}}},
  };
  for (const Case& c : cases) {
    for (uint32_t flags : {kMerge, kVisible}) {
      SCOPED_TRACE(testing::Message() << c.name << (flags == kMerge ? ", merge" : ", visible"));
      ASSERT_NE(FreshContext(), nullptr);
      if (c.prepare != nullptr) c.prepare(ctx_);
      const Bytes incoming = PublicDevmode(c.size, c.edit);
      ASSERT_EQ(StgImportDevmode(ctx_, reinterpret_cast<const DEVMODEW*>(incoming.data()),
                                 incoming.size(), flags),
                1);
      ExpectPublic(c.want);
      ExpectSettings(c.settings, 3, flags == kVisible);
    }
  }
}

// This driver's command table has no row for tdmSortType, so sort is never
// available: collate is off and DM_COLLATE clear after any merge, whatever
// the devmode asks.
TEST_F(DevmodeMergeCases, CollateIsOffWithoutSort) {
  struct Case {
    const char* name;
    DWORD fields;
    SHORT collate;
  };
  const Case cases[] = {
      {"collate 1", DM_COLLATE, 1},
      {"collate 7", DM_COLLATE, 7},
      {"collate not named", DM_COPIES, 1},
  };
  for (const Case& c : cases) {
    for (uint32_t flags : {kMerge, kVisible}) {
      SCOPED_TRACE(testing::Message() << c.name << (flags == kMerge ? ", merge" : ", visible"));
      ASSERT_NE(FreshContext(), nullptr);
      Bytes incoming = PublicDevmode(220, nullptr);
      Dm(incoming).dmFields = c.fields;
      Dm(incoming).dmCollate = c.collate;
      Dm(incoming).dmCopies = 2;
      ASSERT_EQ(StgImportDevmode(ctx_, &Dm(incoming), incoming.size(), flags), 1);
      EXPECT_EQ(LiveDm().dmCollate, 0);
      EXPECT_EQ(LiveDm().dmFields & DM_COLLATE, 0u);
    }
  }
}

// --- Settings with a repair row: the node decides, or the row ----------------------

// A setting the repair table gives a handler is repaired through its node
// where the description describes it (the demo describes the staple and
// punch switches and positions and the back cover's tray) and through its
// row where it does not (booklet, saturation). The incoming devmode is this
// driver's own with the setting changed.
TEST_F(DevmodeMergeCases, RepairRowsRunForSettingsTheDescriptionDoesNotDescribe) {
  struct Case {
    const char* name;
    uint32_t id;
    uint64_t incoming;
    uint64_t expected;
  };
  const Case cases[] = {
      // Described: the node keeps what it offers and resets the rest to
      // its default (punch 1, staple A).
      {"staple switch on kept", kStgIdFuncSelectStaple, 1, 1},
      {"punch switch on kept", kStgIdFuncSelectPunch, 1, 1},
      {"offered punch code kept", kStgIdTdmPunchType, 3, 3},
      {"unknown punch code becomes the node's default", kStgIdTdmPunchType, 7, 1},
      {"offered staple code kept", kStgIdTdmStapleType, 'B', 'B'},
      {"unknown staple code becomes the node's default", kStgIdTdmStapleType, 'Z', 'A'},
      // The back cover's tray: a tray of the node's list is kept, any
      // other value (99, or 7 which the tray row would keep as a source
      // code) becomes the node's default, tray 1.
      {"offered back cover tray kept", kStgIdBackCoverInputTray, 2, 2},
      {"back cover tray 99 becomes tray 1", kStgIdBackCoverInputTray, 99, 1},
      {"back cover tray 7 becomes tray 1", kStgIdBackCoverInputTray, 7, 1},
      // Not described: the row. Set default: written in every merge.
      {"booklet switch on becomes off", kStgIdFuncSelectBooklet, 1, 0},
      // Range -50 to 50.
      {"saturation 60 becomes 0", kStgIdSaturation, 60, 0},
      {"saturation 50 kept", kStgIdSaturation, 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(FreshContext(), nullptr);
    ASSERT_TRUE(StgSetValue(ctx_, c.id, c.incoming));
    ASSERT_EQ(StgGetValue(ctx_, c.id), c.incoming);
    Bytes incoming = LiveDevmodeCopy();
    ASSERT_NE(FreshContext(), nullptr);
    ASSERT_EQ(StgImportDevmode(ctx_, &Dm(incoming), incoming.size(), kMerge), 1);
    EXPECT_EQ(StgGetValue(ctx_, c.id), c.expected);
  }
}

// --- Private parts: taken only from this driver, model and a trusted version -------

TEST_F(DevmodeMergeCases, PrivatePartTakenOnlyWhenTrusted) {
  struct Case {
    const char* name;
    // Makes the incoming devmode from a copy of this driver's own, whose
    // tdmFolvane reads 5 and whose copies are 3 (named in dmFields).
    void (*make)(Bytes& b);
    bool private_taken;
    bool public_taken = true;
  };
  const Case cases[] = {
      {"current", [](Bytes&) {}, true},
      {"older minor version 3.21 is raised", [](Bytes& b) { PutU32(b, 357, 321); }, true},
      {"older major version 2.50", [](Bytes& b) { PutU32(b, 357, 250); }, false},
      {"another public driver version", [](Bytes& b) { Dm(b).dmDriverVersion = 0x0500; }, false},
      // Signed "TAVO" by a driver for another model.
      {"another model", [](Bytes& b) { PutU32(b, kStgDmModelIdOffset, 0x00130143); }, false},
      // Another driver's devmode: its own bytes, no signature, any size.
      {"another driver, 1016 private bytes",
       [](Bytes& b) { std::memset(b.data() + 220, 0xa5, 1016); }, false},
      {"another driver, 64 private bytes",
       [](Bytes& b) {
         b.resize(220 + 64);
         std::memset(b.data() + 220, 0xa5, 64);
         Dm(b).dmDriverExtra = 64;
       },
       false},
      {"another driver, 3000 private bytes",
       [](Bytes& b) {
         b.resize(220 + 3000, 0xa5);
         std::memset(b.data() + 220, 0xa5, 1016);
         Dm(b).dmDriverExtra = 3000;
       },
       false},
      {"private part cut short of dmDriverExtra", [](Bytes& b) { b.resize(900); }, false, false},
  };
  for (const Case& c : cases) {
    for (uint32_t flags : {kMerge, kVisible}) {
      SCOPED_TRACE(testing::Message() << c.name << (flags == kMerge ? ", merge" : ", visible"));
      ASSERT_NE(FreshContext(), nullptr);
      const uint64_t machine_id = StgGetValue(ctx_, kStgIdMachineID);
      const uint64_t nup_type = StgGetValue(ctx_, kStgIdTdmNUPType);
      Bytes incoming = LiveDevmodeCopy();
      PutU32(incoming, kStgDmFolvaneOffset, 5);
      Dm(incoming).dmFields |= DM_COPIES;
      Dm(incoming).dmCopies = 3;
      c.make(incoming);
      ASSERT_EQ(StgImportDevmode(ctx_, &Dm(incoming), incoming.size(), flags), 1);
      if (c.public_taken) {
        EXPECT_EQ(LiveDm().dmCopies, 3) << "the public part is merged";
      }
      EXPECT_EQ(StgGetValue(ctx_, kStgIdFolvane), c.private_taken ? 5u : 0u);
      // Never another driver's bytes, and this driver's header.
      EXPECT_EQ(StgGetValue(ctx_, kStgIdMachineID), machine_id);
      EXPECT_EQ(StgGetValue(ctx_, kStgIdTdmNUPType), nup_type);
      EXPECT_EQ(std::memcmp(Live() + 220, "TAVO", 4), 0);
      EXPECT_EQ(GetU32(Live(), kStgDmModelIdOffset), StgGetBuiltinModelInfo().model_id);
      EXPECT_EQ(GetU32(Live(), kStgDmDriverVersionOffset), kOurVersion);
    }
  }
}

// A devmode whose sizes do not fit its buffer brings nothing, not even the
// public fields the buffer happens to hold.
TEST_F(DevmodeMergeCases, DevmodeLargerThanItsBufferIsNotRead) {
  struct Case {
    const char* name;
    size_t buffer;
    WORD size;
  };
  const Case cases[] = {
      {"dmSize 220 in 150 bytes", 150, 220},
      {"dmSize 60", 220, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(FreshContext(), nullptr);
    const Bytes before = LiveDevmodeCopy();
    Bytes incoming = PublicDevmode(220, [](DEVMODEW& d) {
      d.dmFields = DM_COPIES;
      d.dmCopies = 5;
    });
    Dm(incoming).dmSize = c.size;
    incoming.resize(c.buffer);
    ASSERT_EQ(StgImportDevmode(ctx_, &Dm(incoming), incoming.size(), kMerge), 1);
    EXPECT_EQ(LiveDm().dmCopies, 1);
    EXPECT_EQ(LiveDm().dmFields, reinterpret_cast<const DEVMODEW*>(before.data())->dmFields);
  }
}

// --- Administrator locks -----------------------------------------------------------

TEST_F(DevmodeMergeCases, VisibleImportKeepsLockedValues) {
  struct Check {
    uint32_t id;
    uint64_t locked;    // after a visible import
    uint64_t unlocked;  // after a merge no one sees
  };
  struct Case {
    const char* name;
    uint32_t lock_bit;
    const char16_t* data_name;
    uint32_t data;
    void (*edit)(DEVMODEW&);  // what the devmode asks instead
    Check checks[3];
  };
  const Case cases[] = {
      {"tray",
       10419,
       u"LockTrayData",
       4,  // bypass tray
       [](DEVMODEW& d) {
         d.dmFields = DM_DEFAULTSOURCE;
         d.dmDefaultSource = 2;
       },
       {{kStgIdDefaultSource, 4, 2}}},
      {"colour",
       10426,
       u"LockColorData",
       1,  // monochrome
       [](DEVMODEW& d) {
         d.dmFields = DM_COLOR;
         d.dmColor = 2;
       },
       {{kStgIdColor, 1, 2}}},
      // Duplex locked on with type 1 (the binding of dmDuplex 3 in
      // portrait); the devmode asks for one-sided.
      {"duplex",
       10423,
       u"LockDuplexTypeData",
       1,
       [](DEVMODEW& d) {
         d.dmFields = DM_DUPLEX;
         d.dmDuplex = 1;
       },
       {{kStgIdFuncSelectDuplex, 1, 0}, {kStgIdTdmDuplexType, 1, 1}, {kStgIdDuplex, 3, 1}}},
      {"media",
       10420,
       u"LockMediaData",
       3,  // thick 1
       [](DEVMODEW& d) {
         d.dmFields = DM_MEDIATYPE;
         d.dmMediaType = 5;
       },
       // Unlocked, the private media keeps its default (Plain): the live
       // devmode has no media bit, so the merge does not pass the taken
       // media on.
       {{kStgIdTdmMediaType, 3, 1}, {kStgIdDmMediaType, 3, 5}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetPrinterDataW(printer_, c.data_name, REG_BINARY,
                              reinterpret_cast<const BYTE*>(&c.data), 4),
              ERROR_SUCCESS);
    // 0x200000 is visible too, but does not ask for the public fields to be
    // refreshed at the end: they must follow the locks all the same.
    for (uint32_t flags : {kMerge, kVisible, kMerge | 0x200000u}) {
      SCOPED_TRACE(testing::Message() << c.name << ", flags 0x" << std::hex << flags);
      ASSERT_NE(FreshContext(), nullptr);
      ASSERT_TRUE(StgSetValue(ctx_, c.lock_bit, 1));
      const Bytes incoming = PublicDevmode(220, c.edit);
      ASSERT_EQ(StgImportDevmode(ctx_, reinterpret_cast<const DEVMODEW*>(incoming.data()),
                                 incoming.size(), flags),
                1);
      for (const Check& check : c.checks) {
        if (check.id == 0) break;
        EXPECT_EQ(StgGetValue(ctx_, check.id), flags != kMerge ? check.locked : check.unlocked)
            << "setting " << check.id;
      }
    }
  }
}

}  // namespace
