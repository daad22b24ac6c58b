// The document and page loop of a print job, run against the fake driver.
#include "platform/gdi/print_job.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/driver_module.h"
#include "platform/gdi/engine_device.h"
#include "platform/gdi/page_description.h"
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

class PrintJob : public FakeDriverTest {
 protected:
  // A device surface that hooks the fills, as a vector-mode printer's.
  void EnableDevice(bool device_surface = true) {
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
    state_->calls.clear();
  }
  void TearDown() override {
    device_.reset();
    driver_.reset();
    FakeDriverTest::TearDown();
  }
  bool Print(std::string* error) {
    std::vector<PrintPage> pages;
    for (size_t i = 0; i < description_.pages.size(); ++i)
      pages.push_back({&description_, i, "doc.tpd", nullptr});
    return platform::gdi::PrintDocument(*driver_, *device_, u"Report", 7, pages, &sent_, error);
  }

  std::unique_ptr<DriverModule> driver_;
  std::unique_ptr<EngineDevice> device_;
  PageDescription description_;
  size_t sent_ = 0;
};

TEST_F(PrintJob, PagesGoThroughTheDriversEntries) {
  EnableDevice();
  std::string error;
  ASSERT_TRUE(Print(&error)) << error;
  EXPECT_EQ(state_->calls, (Calls{"DrvStartDoc", "DrvStartPage", "DrvFillPath", "DrvSendPage",
                                  "DrvStartPage", "DrvFillPath", "DrvSendPage", "DrvEndDoc"}));
  EXPECT_EQ(sent_, 2u);
  EXPECT_EQ(state_->document_name, u"Report");
  EXPECT_EQ(state_->job_id, 7u);
  EXPECT_EQ(state_->fill_surface, device_->surface());
}

TEST_F(PrintJob, AFailingCallEndsTheDocumentWithAnAbort) {
  struct Case {
    const char* name;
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
    ASSERT_GE(state_->calls.size(), c.tail.size());
    EXPECT_EQ(Calls(state_->calls.end() - c.tail.size(), state_->calls.end()), c.tail);
    EXPECT_EQ(sent_, c.sent);
    device_.reset();
    driver_.reset();
    *state_ = FakeDriverState{};
  }
}

TEST_F(PrintJob, ABandingDeviceIsRefusedBeforeTheDocument) {
  EnableDevice(false);
  std::string error;
  EXPECT_FALSE(Print(&error));
  EXPECT_EQ(error, "the device draws in bands, which cannot be printed yet");
  EXPECT_TRUE(state_->calls.empty());
}

// The second page opens with a device reset (line 5).
constexpr char kResetPages[] =
    "brush solid 102030\npen none\nrect 1 1 4 4\npage\ndevmode two.dm\n"
    "brush solid 102030\npen none\nrect 2 2 2 2\n";

// A public devmode alone: the fake driver takes any.
std::string PublicDevmode() {
  DEVMODEW dm{};
  dm.dmSize = sizeof(DEVMODEW);
  return std::string(reinterpret_cast<const char*>(&dm), sizeof(dm));
}

class PrintJobReset : public PrintJob {
 protected:
  bool PrintWithReset(const platform::gdi::ResourceReader& read, std::string* error) {
    description_ = PageDescription{};
    std::string parse_error;
    EXPECT_TRUE(
        platform::gdi::ParsePageDescription(kResetPages, "doc.tpd", &description_, &parse_error))
        << parse_error;
    std::vector<PrintPage> pages;
    for (size_t i = 0; i < description_.pages.size(); ++i)
      pages.push_back({&description_, i, "doc.tpd", read});
    return platform::gdi::PrintDocument(*driver_, *device_, u"Report", 7, pages, &sent_, error,
                                        &resets_);
  }
  std::vector<size_t> resets_;
};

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
  EXPECT_NE(state_->fill_surface, nullptr);
  EXPECT_NE(state_->fill_surface, device_->surface()) << "the old device is gone";
  EXPECT_EQ(device_->dhpdev(), nullptr);
}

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
    EXPECT_EQ(sent_, 1u);
    EXPECT_TRUE(resets_.empty());
    EXPECT_NE(device_->dhpdev(), nullptr) << "the old device stays";
    device_.reset();
    driver_.reset();
    *state_ = FakeDriverState{};
  }
}

}  // namespace
