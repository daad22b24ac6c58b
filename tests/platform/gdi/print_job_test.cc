// The document and page loop of a print job, run against the fake driver.
#include "platform/gdi/print_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/driver_module.h"
#include "platform/gdi/engine_device.h"
#include "platform/gdi/page_description.h"
#include "platform/gdi/page_player.h"
#include "platform/gdi/surface.h"
#include "tests/platform/gdi/engine_fixture.h"

namespace {

using platform::gdi::DriverModule;
using platform::gdi::EngineDevice;
using platform::gdi::PageDescription;
using platform::gdi::PrintPage;
using tavo_test::FakeDriverTest;

using Calls = std::vector<std::string>;

// Two pages of one filled rectangle each (lines 3 and 7).
constexpr char kTwoPages[] =
    "brush solid 102030\npen none\nrect 1 1 4 4\npage\n"
    "brush solid 102030\npen none\nrect 2 2 2 2\n";

// Holds the driver, the device on it and the parsed description for one job. A test calls
// EnableDevice, may replace the description with Describe, then calls Print; the fake driver logs
// its calls in state_->calls, which the tests compare in order.
class PrintJob : public FakeDriverTest {
 protected:
  // A device surface that hooks the fills, as a vector-mode printer's.
  void EnableDevice(bool device_surface = true) {
    // A second enable drops the device before the driver it came from.
    device_.reset();
    driver_.reset();
    // The config is written before LoadDriver and Enable, so that the driver and the device made
    // below start from it. With device_surface false the hooks stay as state_ already has them.
    state_->config.print_entries = true;
    state_->config.device_surface = device_surface;
    if (device_surface)
      state_->config.hooks = platform::gdi::kDeviceSurfaceHooks | HOOK_STRETCHBLT | HOOK_FILLPATH;
    driver_ = LoadDriver();
    ASSERT_NE(driver_, nullptr);
    std::string error;
    device_ = EngineDevice::Enable(*driver_, nullptr, nullptr, u"Office", &error);
    ASSERT_NE(device_, nullptr) << error;
    std::string parse_error;
    ASSERT_TRUE(
        platform::gdi::ParsePageDescription(kTwoPages, "doc.tpd", &description_, &parse_error))
        << parse_error;
    // Enabling logs driver calls of its own. Dropping them lets a test's expected list begin with
    // DrvStartDoc.
    state_->calls.clear();
  }
  // Same order as in EnableDevice: the device, then the driver it runs on, and the base fixture
  // last.
  void TearDown() override {
    device_.reset();
    driver_.reset();
    FakeDriverTest::TearDown();
  }
  bool Print(std::string* error, platform::gdi::DeviceAnswers* answers = nullptr,
             const platform::gdi::ResourceReader& read = nullptr) {
    // Every page points at description_ itself rather than at a copy, so description_ must stay
    // unchanged until PrintDocument returns.
    std::vector<PrintPage> pages;
    // The index counts from 0 while messages count from 1: a failure at the end of page 0 reads
    // "doc.tpd: page 1: ...".
    for (size_t i = 0; i < description_.pages.size(); ++i)
      pages.push_back({&description_, i, "doc.tpd", read});
    return platform::gdi::PrintDocument(*driver_, *device_, u"Report", 7, pages, &sent_, error,
                                        answers);
  }
  // Replaces the two pages that EnableDevice parsed. It has to come after EnableDevice, which
  // would otherwise parse kTwoPages over this text.
  void Describe(const char* text) {
    std::string error;
    ASSERT_TRUE(platform::gdi::ParsePageDescription(text, "doc.tpd", &description_, &error))
        << error;
  }
  // Any file reads as "ICC-" and its name.
  static bool ReadProfile(const std::string& name, std::string* bytes, std::string*) {
    *bytes = "ICC-" + name;
    return true;
  }

  // Members are destroyed in reverse order, so declaring driver_ before device_ keeps the driver
  // alive longer than its device even without TearDown.
  std::unique_ptr<DriverModule> driver_;
  std::unique_ptr<EngineDevice> device_;
  PageDescription description_;
  // Filled in by PrintDocument with the number of pages sent; a page whose DrvSendPage fails is
  // not counted.
  size_t sent_ = 0;
};

TEST_F(PrintJob, PagesGoThroughTheDriversEntries) {
  EnableDevice();
  std::string error;
  ASSERT_TRUE(Print(&error)) << error;
  // With no pen each rectangle is a fill alone, so a page is exactly one DrvFillPath between its
  // start and its send.
  EXPECT_EQ(state_->calls, (Calls{"DrvStartDoc", "DrvStartPage", "DrvFillPath", "DrvSendPage",
                                  "DrvStartPage", "DrvFillPath", "DrvSendPage", "DrvEndDoc"}));
  EXPECT_EQ(sent_, 2u);
  EXPECT_EQ(state_->document_name, u"Report");
  EXPECT_EQ(state_->job_id, 7u);
  // The fill lands on the device's own surface, with no bitmap in between.
  EXPECT_EQ(state_->fill_surface, device_->surface());
}

// The event callback writes into the same list as the fake driver, so a single comparison proves
// where each event falls among the driver's calls.
TEST_F(PrintJob, DocumentEventsComeAroundTheDriversDocumentAndPageStarts) {
  struct Case {
    const char* name = "";
    bool start_doc_ok = true;
    Calls calls{};
  };
  const Case cases[] = {
      {.name = "printed",
       .calls = {"event 5", "DrvStartDoc", "event 13", "event 6", "DrvStartPage", "DrvFillPath",
                 "DrvSendPage", "event 6", "DrvStartPage", "DrvFillPath", "DrvSendPage",
                 "DrvEndDoc"}},
      // No STARTDOCPOST, and no page, after a refused start.
      {.name = "refused start", .start_doc_ok = false, .calls = {"event 5", "DrvStartDoc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnableDevice();
    // Set on every pass, because state_ is not replaced between these cases and a refused start
    // would otherwise carry over.
    state_->config.start_doc_ok = c.start_doc_ok ? TRUE : FALSE;
    // The pages are built here because Print does not pass an event callback on. The two nullptr
    // arguments before the callback are the answers and the resets.
    std::vector<PrintPage> pages;
    for (size_t i = 0; i < description_.pages.size(); ++i)
      pages.push_back({&description_, i, "doc.tpd", nullptr});
    // Stays true when no event comes at all; the comparison of the call lists is what catches a
    // missing event.
    bool surface_given = true;
    std::string error;
    const bool ok =
        platform::gdi::PrintDocument(*driver_, *device_, u"Report", 7, pages, &sent_, &error,
                                     nullptr, nullptr, [&](int event, SURFOBJ* so) {
                                       // Once one event arrives without a surface the flag stays
                                       // false, whatever later events bring.
                                       surface_given = surface_given && so != nullptr;
                                       state_->calls.push_back("event " + std::to_string(event));
                                     });
    EXPECT_EQ(ok, c.start_doc_ok) << error;
    EXPECT_EQ(state_->calls, c.calls);
    EXPECT_TRUE(surface_given);
  }
}

// A failure inside a page makes PrintDocument stop there and end the document with an abort. A
// refused DrvStartDoc leaves no document open, so its tail has no DrvEndDoc.
TEST_F(PrintJob, AFailingCallEndsTheDocumentWithAnAbort) {
  struct Case {
    const char* name;
    // A pointer to a member lets one loop switch off a different driver answer in each case.
    BOOL FakeDriverConfig::*switch_off;
    const char* error;
    Calls tail;  // the last calls
    size_t sent;
  };
  const Case cases[] = {
      {"a drawing call",
       &FakeDriverConfig::fill_path_ok,
       "doc.tpd:3: DrvFillPath failed",
       {"DrvFillPath", "DrvEndDoc abort"},
       0},
      {"a page end",
       &FakeDriverConfig::send_page_ok,
       "doc.tpd: page 1: DrvSendPage failed",
       {"DrvSendPage", "DrvEndDoc abort"},
       0},
      {"the document start",
       &FakeDriverConfig::start_doc_ok,
       "DrvStartDoc failed",
       {"DrvStartDoc"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnableDevice();
    state_->config.*c.switch_off = FALSE;
    std::string error;
    EXPECT_FALSE(Print(&error));
    EXPECT_EQ(error, c.error);
    // Guards the next line: with fewer calls than the tail holds, end() minus the tail's size
    // would point before the beginning.
    ASSERT_GE(state_->calls.size(), c.tail.size());
    EXPECT_EQ(Calls(state_->calls.end() - c.tail.size(), state_->calls.end()), c.tail);
    EXPECT_EQ(sent_, c.sent);
    // Device and driver go before state_ is replaced, so they are torn down with the state they
    // ran on. The fresh state then turns the switched-off answer on again for the next case.
    device_.reset();
    driver_.reset();
    *state_ = FakeDriverState{};
  }
}

// A stroke the driver declines is drawn as the engine draws it: a wide
// line's outline goes to DrvFillPath, and the engine draws what the
// driver will not (on the device surface through DrvCopyBits).
class PrintJobStroke : public PrintJob {
 protected:
  void SetUp() override {
    PrintJob::SetUp();
    EnableDevice();
    // One value per device pixel, row after row. The size_t makes the product be computed in that
    // type. Any pixel that later differs from kUntouched was drawn by the engine, since the fake's
    // DrvFillPath leaves the pixels alone.
    state_->device_pixels.assign(size_t{kFakeHorzRes} * kFakeVertRes, kUntouched);
  }
  // A device pixel on the first dash's centre line, and one far from it.
  bool Drawn() const { return state_->device_pixels[16 * kFakeHorzRes + 12] != kUntouched; }
  // At 25/3 pixels a point, the line at y = 2 points runs along row 16, and its first dash covers
  // x from about 8 to 25, so column 12 is inside it. A 1 point pen reaches rows 12 to 20 or so,
  // which leaves row 32 well outside.
  bool DrawnElsewhere() const {
    return state_->device_pixels[32 * kFakeHorzRes + 12] != kUntouched;
  }
  // Between the page's start and its end.
  Calls PageCalls() const {
    auto from = std::find(state_->calls.begin(), state_->calls.end(), "DrvStartPage");
    auto to = std::find(state_->calls.begin(), state_->calls.end(), "DrvSendPage");
    // Both names are searched from the front, so this gives the first page's calls, without the
    // start and the send themselves. If either is missing the result is empty.
    return from == state_->calls.end() || to == state_->calls.end() ? Calls{} : Calls(from + 1, to);
  }
  // Must differ from the pen colour of the cases, or a drawn pixel would pass for an untouched
  // one.
  static constexpr ULONG kUntouched = 0x111111;
};

// Follows the fallbacks in order: DrvStrokePath, then DrvFillPath on the widened outline, then the
// engine. A pen of width 0 has no outline to fill, so it goes straight from the declined stroke to
// the engine.
TEST_F(PrintJobStroke, ADeclinedStrokeIsDrawnAnotherWay) {
  struct Case {
    const char* name;
    const char* pen;
    BOOL fill_answer = TRUE;
    bool fill_hooked = true;
    Calls calls;
    bool engine_drew;
  };
  const Case cases[] = {
      {.name = "a wide dashed line's outline goes to DrvFillPath",
       .pen = "pen 102030 1 dash 2 1 cap butt",
       .calls = {"DrvStrokePath", "DrvFillPath"},
       .engine_drew = false},
      {.name = "the engine fills an outline DrvFillPath declines",
       .pen = "pen 102030 1 dash 2 1 cap butt",
       .fill_answer = FALSE,
       .calls = {"DrvStrokePath", "DrvFillPath", "DrvCopyBits", "DrvCopyBits"},
       .engine_drew = true},
      {.name = "without a fill hook the engine fills the outline",
       .pen = "pen 102030 1 dash 2 1 cap butt",
       .fill_hooked = false,
       .calls = {"DrvStrokePath", "DrvCopyBits", "DrvCopyBits"},
       .engine_drew = true},
      {.name = "the engine draws a declined cosmetic dashed line",
       .pen = "pen 102030 0 dash 2 1",
       .calls = {"DrvStrokePath", "DrvCopyBits", "DrvCopyBits"},
       .engine_drew = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hooks are taken up when a device is enabled, so changing them needs a new one. The old
    // device is dropped first; assigning driver_ then releases a driver that no device uses.
    if (!c.fill_hooked) {
      device_.reset();
      state_->config.hooks &= ~HOOK_FILLPATH;
      driver_ = LoadDriver();
      device_ = EngineDevice::Enable(*driver_, nullptr, nullptr, u"Office", nullptr);
      ASSERT_NE(device_, nullptr);
    }
    // Also removes the calls logged by the second enable above.
    state_->calls.clear();
    // FALSE means the driver declines the stroke, which is no error; DDI_ERROR would end the
    // document.
    state_->config.stroke_path_answer = FALSE;
    state_->config.fill_path_ok = c.fill_answer;
    // The joined string is a temporary that lives until Describe returns, which is long enough for
    // the parse.
    Describe((std::string(c.pen) + "\nline 1 2 10 2\n").c_str());
    std::string error;
    ASSERT_TRUE(Print(&error)) << error;
    EXPECT_EQ(PageCalls(), c.calls);
    EXPECT_EQ(Drawn(), c.engine_drew);
    EXPECT_FALSE(DrawnElsewhere());
  }
}

// The outline handed to DrvFillPath is the line widened by its pen: at 600
// dpi a point is 25/3 pixels, so the dashes of `line 1 2 9.5 2` (on 2, off
// 1, butt caps) run from x = 1 to 9 points, and a pen of 1 point reaches
// half a point above and below y = 2 points. Bounds are 28.4 fixed point.
TEST_F(PrintJobStroke, TheOutlineIsTheLineWidenedByItsPen) {
  state_->config.stroke_path_answer = FALSE;
  Describe("pen 102030 1 dash 2 1 cap butt\nline 1 2 9.5 2\n");
  std::string error;
  ASSERT_TRUE(Print(&error)) << error;
  // A pen with a width makes the line geometric, and its dashes make it styled.
  EXPECT_EQ(state_->stroke_flags, ULONG{LA_GEOMETRIC | LA_STYLED});
  EXPECT_EQ(state_->fill_options, FLONG{FP_WINDINGMODE});
  // 16 fixed-point steps a pixel times 25/3 pixels a point is about 133.3. The expected bounds are
  // therefore about 133 and 1200 across, 200 and 333 down.
  constexpr double kFixPerPoint = 16 * 600 / 72.0;
  const RECTFX& b = state_->fill_bounds;
  EXPECT_NEAR(b.xLeft, 1 * kFixPerPoint, 1);
  // The dashes cover 1 to 3, 4 to 6 and 7 to 9 points; the rest up to 9.5 is a gap, so the outline
  // ends at 9. The tolerance of 1 is a sixteenth of a pixel.
  EXPECT_NEAR(b.xRight, 9 * kFixPerPoint, 1);
  EXPECT_NEAR(b.yTop, 1.5 * kFixPerPoint, 1);
  EXPECT_NEAR(b.yBottom, 2.5 * kFixPerPoint, 1);
}

TEST_F(PrintJobStroke, ItFailsOnlyWhenTheOtherWayFailsToo) {
  struct Case {
    const char* name;
    BOOL stroke_answer;
    BOOL fill_answer = TRUE;
    BOOL copy_bits_ok = TRUE;
    // Only the beginning is compared, since the last case's message goes on with the engine's own
    // reason.
    std::string error;  // its start
  };
  // As a BOOL this is -1, which a plain truth test would take for success. The answer has three
  // values: TRUE, FALSE and this one.
  const BOOL ddi_error = static_cast<BOOL>(DDI_ERROR);
  const Case cases[] = {
      {.name = "DDI_ERROR is a failure",
       .stroke_answer = ddi_error,
       .error = "doc.tpd:2: DrvStrokePath failed"},
      {.name = "DrvFillPath fails on the outline",
       .stroke_answer = FALSE,
       .fill_answer = ddi_error,
       .error =
           "doc.tpd:2: DrvStrokePath declined the line, and DrvFillPath failed on its outline"},
      {.name = "the engine cannot reach the device",
       .stroke_answer = FALSE,
       .fill_answer = FALSE,
       .copy_bits_ok = FALSE,
       .error = "doc.tpd:2: DrvStrokePath declined the line, and the engine could not fill its "
                "outline: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three answers are written in each pass, because state_ is kept from case to case.
    state_->config.stroke_path_answer = c.stroke_answer;
    state_->config.fill_path_ok = c.fill_answer;
    state_->config.copy_bits_ok = c.copy_bits_ok;
    Describe("pen 102030 1 dash 2 1\nline 1 2 10 2\n");
    std::string error;
    EXPECT_FALSE(Print(&error));
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    EXPECT_EQ(state_->calls.back(), "DrvEndDoc abort");
  }
}

// Escapes go to the driver with the statement's buffers, and their answers
// come back in order; transforms live until the document's end.
TEST_F(PrintJob, EscapesAndColourTransforms) {
  EnableDevice();
  Describe(
      "escape 20 out 5\n"
      "icm a.icc\n"
      "page\n"
      "escape 111 \"AB\"\n"
      "escape 19 hex:0200FF00 out 0\n"
      "icm bb.icc\n");
  platform::gdi::DeviceAnswers answers;
  std::string error;
  ASSERT_TRUE(Print(&error, &answers, ReadProfile)) << error;
  // Each transform is made on its own page, yet both are deleted only after DrvEndDoc.
  EXPECT_EQ(state_->calls,
            (Calls{"DrvStartDoc", "DrvStartPage", "DrvEscape 20", "DrvIcmCreateColorTransform",
                   "DrvSendPage", "DrvStartPage", "DrvEscape 111", "DrvEscape 19",
                   "DrvIcmCreateColorTransform", "DrvSendPage", "DrvEndDoc",
                   "DrvIcmDeleteColorTransform", "DrvIcmDeleteColorTransform"}));
  EXPECT_EQ(state_->escape_surface, device_->surface());
  // The fake keeps the last escape's input, here that of escape 19. The length is given because
  // the bytes contain zeros, which would end a plain C string early.
  EXPECT_EQ(state_->escape_input, std::string("\x02\x00\xFF\x00", 4));
  EXPECT_EQ(state_->escape_out_size, 0u) << "out 0 is an output of no bytes";
  EXPECT_EQ(state_->profile, "ICC-bb.icc");
  EXPECT_EQ(state_->color_space_size, sizeof(LOGCOLORSPACEW));
  ASSERT_EQ(answers.escapes.size(), 3u);
  EXPECT_EQ(answers.escapes[0].escape, 20u);
  // The fake answers ten times the escape's number and fills the output with that number: 20 gives
  // 200 and five bytes of 0x14.
  EXPECT_EQ(answers.escapes[0].result, 200u);
  EXPECT_TRUE(answers.escapes[0].has_output);
  EXPECT_EQ(answers.escapes[0].output, std::string(5, '\x14'));
  EXPECT_EQ(answers.escapes[1].result, 1110u);
  // A statement without `out` has no output at all, unlike `out 0`, which has one of no bytes.
  EXPECT_FALSE(answers.escapes[1].has_output);
  ASSERT_EQ(answers.transforms.size(), 2u);
  // Deleted in the order in which they were created.
  EXPECT_EQ(state_->deleted_transforms, answers.transforms);
}

TEST_F(PrintJob, AnAbortedDocumentStillDeletesItsTransform) {
  EnableDevice();
  Describe("icm a.icc\nbrush solid 102030\npen none\nrect 1 1 4 4\n");
  // The transform already exists when the rectangle's fill fails, so the abort path has something
  // to delete.
  state_->config.fill_path_ok = FALSE;
  std::string error;
  EXPECT_FALSE(Print(&error, nullptr, ReadProfile));
  EXPECT_EQ(Calls(state_->calls.end() - 2, state_->calls.end()),
            (Calls{"DrvEndDoc abort", "DrvIcmDeleteColorTransform"}));
}

// A banding device: every page is played into the band bitmap once a band,
// at the band's origin; the bands put together are the page as the engine
// draws it alone, and the driver ends each page itself.
TEST_F(PrintJob, ABandingDeviceGetsEveryPagePlayedIntoEachBand) {
  // Bands of 12 rows on the 40-row page: origins 0, 12, 24, 36, then the
  // end. 12 is no multiple of the hatch's 8 rows: the brush must keep the
  // page's alignment.
  state_->config.band_rows = 12;
  EnableDevice(false);
  // A hatched ellipse under a clip and a filled rectangle across the band
  // edges.
  std::string parse_error;
  // The rectangle runs from y = 1.4 to 2.4 points, about rows 12 to 20, and so starts just above
  // the edge at row 12. It is drawn partly in the first band and partly in the second.
  ASSERT_TRUE(platform::gdi::ParsePageDescription(
      "brush hatch diagcross 102030 F0E0D0\npen 405060 0.5\nclip rect 0.5 0.5 10 4\n"
      "ellipse 0.6 0.3 9 4.2\nclip none\nrect 2 1.4 3 1\n",
      "bands.tpd", &description_, &parse_error))
      << parse_error;
  std::string error;
  ASSERT_TRUE(Print(&error)) << error;
  // DrvStartBanding gives the first origin and the four DrvNextBand calls give the other four. The
  // last of them ends the page, which is why no DrvSendPage follows.
  EXPECT_EQ(state_->calls, (Calls{"DrvStartDoc", "DrvStartPage", "DrvStartBanding", "DrvNextBand",
                                  "DrvNextBand", "DrvNextBand", "DrvNextBand", "DrvEndDoc"}));
  EXPECT_EQ(sent_, 1u);
  ASSERT_EQ(state_->band_origins.size(), 5u);
  EXPECT_EQ(state_->band_origins[1].y, 12);
  // A y of -1 is the driver's sign that the page has no more bands.
  EXPECT_EQ(state_->band_origins[4].y, -1);

  // The same page drawn by the engine alone on a white bitmap of the page.
  HBITMAP page =
      EngCreateBitmap(SIZEL{static_cast<LONG>(kFakeHorzRes), static_cast<LONG>(kFakeVertRes)}, 0,
                      BMF_24BPP, BMF_TOPDOWN, nullptr);
  ASSERT_NE(page, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(page));
  // Paper white. Setting all of cjBits covers any padding at the ends of the rows too.
  std::memset(so->pvBits, 0xFF, so->cjBits);
  // The last member is the scale in pixels per point, there being 72 points to the inch.
  platform::gdi::PageTarget target{reinterpret_cast<HSURF>(page), device_->devinfo().hpalDefault,
                                   kFakeDpi / 72.0};
  ASSERT_TRUE(platform::gdi::PlayPage(description_, 0, "bands.tpd", target, nullptr, &error))
      << error;
  // Mismatches are counted rather than checked one by one, so a shifted band gives one failure
  // instead of hundreds.
  size_t differ = 0, inked = 0;
  for (LONG y = 0; y < static_cast<LONG>(kFakeVertRes); ++y)
    for (LONG x = 0; x < static_cast<LONG>(kFakeHorzRes); ++x) {
      ULONG want = 0;
      ASSERT_TRUE(platform::gdi::ReadPixel(so, x, y, &want));
      const ULONG got = state_->band_page[y * size_t{kFakeHorzRes} + x];
      differ += got != want;
      inked += want != 0xFFFFFF;
    }
  // The lock is released before the bitmap it belongs to is deleted.
  EngUnlockSurface(so);
  EngDeleteSurface(reinterpret_cast<HSURF>(page));
  EXPECT_EQ(differ, 0u);
  // Without this, two blank pages would also agree in every pixel.
  EXPECT_GT(inked, 500u) << "the page draws across every band";
}

// The fake keeps answering with further bands, so PrintDocument must stop by a limit of its own
// and abort the document.
TEST_F(PrintJob, ABandLoopThatNeverEndsThePageIsCutOff) {
  state_->config.band_rows = 16;
  state_->config.bands_never_end = true;
  EnableDevice(false);
  std::string error;
  EXPECT_FALSE(Print(&error));
  EXPECT_EQ(error, "doc.tpd: page 1: DrvNextBand never ended the page");
  EXPECT_EQ(state_->calls.back(), "DrvEndDoc abort");
}

// The second page opens with a device reset (line 5).
constexpr char kResetPages[] =
    "brush solid 102030\npen none\nrect 1 1 4 4\npage\ndevmode two.dm\n"
    "brush solid 102030\npen none\nrect 2 2 2 2\n";

// A public devmode alone: the fake driver takes any.
std::string PublicDevmode() {
  // Zeroed, so dmDriverExtra is 0 and the public part is the whole devmode: dmSize equals the
  // length of the returned string.
  DEVMODEW dm{};
  dm.dmSize = sizeof(DEVMODEW);
  return std::string(reinterpret_cast<const char*>(&dm), sizeof(dm));
}

class PrintJobReset : public PrintJob {
 protected:
  bool PrintWithReset(const platform::gdi::ResourceReader& read, std::string* error) {
    description_ = PageDescription{};
    std::string parse_error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this method returns a
    // bool.
    EXPECT_TRUE(
        platform::gdi::ParsePageDescription(kResetPages, "doc.tpd", &description_, &parse_error))
        << parse_error;
    std::vector<PrintPage> pages;
    for (size_t i = 0; i < description_.pages.size(); ++i)
      pages.push_back({&description_, i, "doc.tpd", read});
    return platform::gdi::PrintDocument(*driver_, *device_, u"Report", 7, pages, &sent_, error,
                                        nullptr, &resets_);
  }
  // The pages that opened with a device reset, counted from 1.
  std::vector<size_t> resets_;
};

// The new device is fully enabled before DrvResetPDEV, so both exist at the hand-over, and only
// then is the old one disabled. The document is started again on the new device without a
// DrvEndDoc on the old one.
TEST_F(PrintJobReset, TheDocumentGoesOnOnTheNewDevice) {
  EnableDevice();
  std::string asked;
  auto read = [&](const std::string& name, std::string* bytes, std::string*) {
    asked = name;
    *bytes = PublicDevmode();
    return true;
  };
  std::string error;
  ASSERT_TRUE(PrintWithReset(read, &error)) << error;
  EXPECT_EQ(asked, "two.dm");
  EXPECT_EQ(state_->calls,
            (Calls{"DrvStartDoc", "DrvStartPage", "DrvFillPath", "DrvSendPage",
                   // the new device, the hand-over, the old device disabled
                   "DrvEnablePDEV", "DrvCompletePDEV", "DrvEnableSurface", "DrvResetPDEV",
                   "DrvDisableSurface", "DrvDisablePDEV",
                   // the document goes on on the new device
                   "DrvStartDoc", "DrvStartPage", "DrvFillPath", "DrvSendPage", "DrvEndDoc",
                   // the reset's device ends with the call
                   "DrvDisableSurface", "DrvDisablePDEV"}));
  EXPECT_EQ(sent_, 2u);
  EXPECT_EQ(resets_, std::vector<size_t>{2});
  EXPECT_EQ(state_->job_id, 7u);
  EXPECT_EQ(state_->document_name, u"Report");
  // Only the address is compared: the device that owned this surface ended with the call.
  EXPECT_NE(state_->fill_surface, nullptr);
  EXPECT_NE(state_->fill_surface, device_->surface()) << "the old device is gone";
  // The device_ object outlives the reset, but its driver handle is cleared once the old device
  // has been disabled.
  EXPECT_EQ(device_->dhpdev(), nullptr);
}

// A bad devmode is found before a new device is made, so the abort follows the first page
// directly. When the driver refuses, the new device is taken down first and the abort then goes to
// the old one.
TEST_F(PrintJobReset, AFailedResetAbortsTheDocument) {
  const struct {
    const char* name;
    std::string bytes;  // the devmode file; empty: it cannot be read
    bool reset_ok;
    const char* error;
    Calls tail;
  } cases[] = {
      {"file missing", "", true, "doc.tpd:5: no such file", {"DrvSendPage", "DrvEndDoc abort"}},
      {"not a devmode",
       "DM",
       true,
       "doc.tpd:5: 'two.dm' is not a devmode",
       {"DrvSendPage", "DrvEndDoc abort"}},
      {"sizes past the file",
       [] {
         std::string dm = PublicDevmode();
         // Claims one private byte after the public part, which the string does not hold, so the
         // sizes add up to one more than its length.
         dm[offsetof(DEVMODEW, dmDriverExtra)] = 1;
         return dm;
       }(),
       true,
       "doc.tpd:5: 'two.dm' is not a devmode",
       {"DrvSendPage", "DrvEndDoc abort"}},
      {"the driver refuses",
       PublicDevmode(),
       false,
       "doc.tpd:5: DrvResetPDEV failed",
       {"DrvResetPDEV", "DrvDisableSurface", "DrvDisablePDEV", "DrvEndDoc abort"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnableDevice();
    state_->config.reset_pdev_ok = c.reset_ok;
    auto read = [&](const std::string&, std::string* bytes, std::string* why) {
      if (c.bytes.empty()) {
        *why = "no such file";
        return false;
      }
      *bytes = c.bytes;
      return true;
    };
    std::string error;
    EXPECT_FALSE(PrintWithReset(read, &error));
    EXPECT_EQ(error, c.error);
    ASSERT_GE(state_->calls.size(), c.tail.size());
    EXPECT_EQ(Calls(state_->calls.end() - c.tail.size(), state_->calls.end()), c.tail);
    // The first page was sent before the second one asked for the reset, and it still counts after
    // the abort.
    EXPECT_EQ(sent_, 1u);
    EXPECT_TRUE(resets_.empty());
    EXPECT_NE(device_->dhpdev(), nullptr) << "the old device stays";
    // Again device, driver, then state, so that a refused reset does not reach the next case.
    device_.reset();
    driver_.reset();
    *state_ = FakeDriverState{};
  }
}

}  // namespace
