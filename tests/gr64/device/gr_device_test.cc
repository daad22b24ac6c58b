// The graphics module as the engine meets it: TAVOGR.DLL loaded through the
// module loader by the printer's driver path, enabled and a device enabled
// on a printer handle opened outside it; and the entries' checks of the
// device state on bare states.
#include "gr64/device/gr_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/devmode/library_attach.h"
#include "common/dsc/image_cache.h"
#include "common/env/plugins.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_devinfo.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/base/gr_settings.h"
#include "gr64/device/gr_entry.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/gdi/driver_entry.h"
#include "platform/gdi/driver_module.h"
#include "platform/gdi/engine_device.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/surface.h"
#include "platform/spool/spooler.h"
#include "platform/system/environment.h"
#include "platform/system/module.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"

namespace {

using platform::test::OverrideFact;

// The expected function index of every table row, by position. The order is part of the check: the
// engine finds a function by its index, but RowsInTheirOrder and the enable test both compare row
// by row, so swapping two rows fails here even though lookups would still work.
constexpr ULONG kTableIndices[kGrDriverFunctionCount] = {0,  2,  1,  7,  3,  4,  33, 32, 35, 34,
                                                         57, 58, 18, 20, 14, 15, 16, 12, 24, 37,
                                                         13, 19, 26, 28, 27, 64, 65, 69, 53, 23};

TEST(GrDriverFunctionTable, RowsInTheirOrder) {
  for (size_t i = 0; i < kGrDriverFunctionCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(GrDriverFunctionTable[i].iFunc, kTableIndices[i]);
    EXPECT_NE(GrDriverFunctionTable[i].pfn, nullptr);
  }
  // Only the first and last rows are tied to a function, index 0 to DrvEnablePDEV and index 23 to
  // DrvTextOut. The rows between are checked for their index and for a non-null pointer.
  EXPECT_EQ(GrDriverFunctionTable[0].pfn, reinterpret_cast<PFN>(&DrvEnablePDEV));
  EXPECT_EQ(GrDriverFunctionTable[29].pfn, reinterpret_cast<PFN>(&DrvTextOut));
}

// --- The module loaded as the engine loads it ---------------------------------------

class GrModule : public ::testing::Test {
 protected:
  // The order matters: the driver path comes from the installed printer, and the module file has
  // to lie at the host path mapped from it before DriverModule::Load is given the driver path. The
  // directory is kept without its trailing backslash, the form in which the PATH tests expect to
  // find it.
  void SetUp() override {
    printer_ = stg_testing::InstallOfficePrinter();
    ASSERT_NE(printer_, nullptr);
    driver_path_ = stg_testing::PrinterDriverPath(printer_);
    ASSERT_FALSE(driver_path_.empty());
    driver_dir_ = driver_path_.substr(0, driver_path_.rfind(u'\\'));
    auto host = platform::MapPath(driver_path_);
    ASSERT_TRUE(host.has_value());
    std::filesystem::create_directories(std::filesystem::path(*host).parent_path());
    std::filesystem::copy_file(TAVO_GR_MODULE, *host,
                               std::filesystem::copy_options::overwrite_existing);
    std::string error;
    driver_ = platform::gdi::DriverModule::Load(driver_path_, &error);
    ASSERT_NE(driver_, nullptr) << error;
  }
  // The device was enabled from *driver_ and its state holds the fixture's printer handle, so the
  // device goes first, then the module, and the handle is closed last.
  void TearDown() override {
    device_.reset();
    driver_.reset();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // Stores the new device in device_ and returns its driver state, which the device owns: the
  // pointer is dead after device_.reset(). Assigning over a live device would enable the new one
  // before releasing the old, so tests reset first. A failure is recorded but does not stop the
  // test; callers check for null.
  GrPdev* Enable(const DEVMODEW* devmode = nullptr) {
    std::string error;
    device_ = platform::gdi::EngineDevice::Enable(*driver_, devmode, printer_, u"Office", &error);
    EXPECT_NE(device_, nullptr) << error;
    return device_ == nullptr ? nullptr : reinterpret_cast<GrPdev*>(device_->dhpdev());
  }
  // GetEnvironmentVariableW returns the length without the terminator when the value fits, and the
  // needed size with it when it does not. So n below 8192 means buf holds the whole value, and a
  // missing variable gives n = 0 and an empty string.
  std::u16string Path() {
    WCHAR buf[8192];
    DWORD n = GetEnvironmentVariableW(u"PATH", buf, 8192);
    return n < 8192 ? std::u16string(buf, n) : u"";
  }
  // Truncates the file, so a case sees only its own sections and an empty text removes the filters
  // of the case before.
  void WritePluginIni(const std::string& text) {
    auto host = platform::MapPath(driver_dir_ + u"\\TAVOPLUG.ini");
    ASSERT_TRUE(host.has_value());
    std::ofstream(*host, std::ios::trunc) << text;
  }

  // Declared first, so it is set up before SetUp installs the printer and destroyed after every
  // other member.
  tavo_test::TestRoot root_;
  HANDLE printer_ = nullptr;
  std::u16string driver_path_;
  std::u16string driver_dir_;
  std::unique_ptr<platform::gdi::DriverModule> driver_;
  std::unique_ptr<platform::gdi::EngineDevice> device_;
};

// F is a plain function type such as BOOL(DWORD, PVOID, DWORD, DWORD*), so the caller gets a typed
// pointer. A missing export stays null and can be asserted on.
template <typename F>
F* Export(HMODULE module, const char* name) {
  return reinterpret_cast<F*>(GetProcAddress(module, name));
}

TEST_F(GrModule, QueryAndEnableDriverThroughTheExports) {
  HMODULE module = LoadLibraryW(driver_path_.c_str());
  ASSERT_NE(module, nullptr);
  auto* query = Export<BOOL(DWORD, PVOID, DWORD, DWORD*)>(module, "DrvQueryDriverInfo");
  auto* enable = Export<BOOL(ULONG, ULONG, DRVENABLEDATA*)>(module, "DrvEnableDriver");
  ASSERT_NE(query, nullptr);
  ASSERT_NE(enable, nullptr);
  EXPECT_NE(GetProcAddress(module, "DrvDisableDriver"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "DrvEnablePDEV"), nullptr) << "reached through the table only";

  struct QueryCase {
    const char* name;
    DWORD query;
    bool buffer;
    DWORD size;
    BOOL ok;
    DWORD error;
    DWORD needed;
    DWORD answer;
  };
  // 0xEEEE and 0xEEEEEEEE mark what a call left alone. A success does not touch the last error. A
  // buffer that is short or absent still gets the needed size of 4 but no answer, while an unknown
  // query writes neither.
  const QueryCase queries[] = {
      {"user mode", DRVQUERY_USERMODE, true, 4, TRUE, 0xEEEE, 4, 1},
      {"a larger buffer", DRVQUERY_USERMODE, true, 8, TRUE, 0xEEEE, 4, 1},
      {"three bytes", DRVQUERY_USERMODE, true, 3, FALSE, ERROR_INSUFFICIENT_BUFFER, 4, 0xEEEEEEEE},
      {"no buffer", DRVQUERY_USERMODE, false, 4, FALSE, ERROR_INSUFFICIENT_BUFFER, 4, 0xEEEEEEEE},
      {"another query", 2, true, 4, FALSE, ERROR_INVALID_PARAMETER, 0xEEEEEEEE, 0xEEEEEEEE},
  };
  for (const QueryCase& c : queries) {
    SCOPED_TRACE(c.name);
    DWORD value = 0xEEEEEEEE, needed = 0xEEEEEEEE;
    SetLastError(0xEEEE);
    EXPECT_EQ(query(c.query, c.buffer ? &value : nullptr, c.size, &needed), c.ok);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(needed, c.needed);
    EXPECT_EQ(value, c.answer);
  }

  struct EnableCase {
    const char* name;
    ULONG version;
    ULONG size;
    BOOL ok;
    DWORD error;
  };
  // The limits are tried on both sides: version 0x30000 passes and 0x2FFFF fails, size 16 passes
  // and 15 fails. DRVENABLEDATA is two ULONGs and a pointer, 16 bytes in a 64-bit build. The
  // 32-byte case passes the same 16-byte record, so nothing may be written beyond its fields.
  const EnableCase enables[] = {
      {"lowest engine, exact size", 0x30000, 16, TRUE, 0xEEEE},
      {"newer engine", 0x30101, 32, TRUE, 0xEEEE},
      {"older engine", 0x2FFFF, 16, FALSE, ERROR_BAD_DRIVER_LEVEL},
      {"short record", 0x30000, 15, FALSE, ERROR_INVALID_PARAMETER},
  };
  for (const EnableCase& c : enables) {
    SCOPED_TRACE(c.name);
    DRVENABLEDATA data{0xEEEEEEEE, 0xEEEEEEEE, nullptr};
    SetLastError(0xEEEE);
    EXPECT_EQ(enable(c.version, c.size, &data), c.ok);
    EXPECT_EQ(GetLastError(), c.error);
    // A refused call must leave the record as it was, shown by the count still holding its marker.
    // The table pointer is null then, so the row checks below are skipped.
    if (!c.ok) {
      EXPECT_EQ(data.c, 0xEEEEEEEEu);
      continue;
    }
    // The driver reports its own version, 0x30101, also to the engine that asked with 0x30000.
    EXPECT_EQ(data.iDriverVersion, 0x30101u);
    ASSERT_EQ(data.c, 30u);
    for (size_t i = 0; i < 30; ++i) EXPECT_EQ(data.pdrvfn[i].iFunc, kTableIndices[i]);
  }
  EXPECT_TRUE(FreeLibrary(module));
  // The handle taken by LoadLibraryW has been given back above; the module object of the fixture
  // must still list its functions.
  EXPECT_EQ(driver_->functions().size(), 30u);
}

TEST_F(GrModule, EnableAndDisableLeaveOnlyTheCachedContext) {
  // A first device warms the caches (description, context).
  ASSERT_NE(Enable(), nullptr);
  device_.reset();
  // Counted after the first device is gone, so what the caches keep is already included. Equal
  // counts after the second device then mean that it released what it took and added nothing to
  // the caches.
  const size_t blocks = platform::test::LiveAllocationCount();
  const size_t surfaces = platform::gdi::test::LiveSurfaceCount();
  const size_t palettes = platform::gdi::test::LivePaletteCount();

  GrPdev* pdev = Enable();
  ASSERT_NE(pdev, nullptr);
  EXPECT_TRUE(GrIsValidPdev(pdev));
  EXPECT_EQ(pdev->devmode, nullptr) << "no devmode given";
  EXPECT_NE(pdev->ctx, nullptr);
  EXPECT_EQ(pdev->printer, printer_);
  EXPECT_NE(pdev->module, nullptr);
  EXPECT_EQ(pdev->hdev, device_->hdev());
  EXPECT_EQ(pdev->surface, device_->surface());
  EXPECT_EQ(pdev->palette, device_->devinfo().hpalDefault);
  EXPECT_NE(pdev->clip_cache, nullptr);
  EXPECT_EQ(pdev->clip_cache->valid, 0u);
  EXPECT_EQ(pdev->out.state, pdev);
  EXPECT_EQ(pdev->os_version.dwMajorVersion, 10u);
  EXPECT_EQ(std::u16string(pdev->output_library_name), u"KV3FC124.DLL");
  EXPECT_EQ(device_->gdiinfo().ulLogPixelsX, pdev->resolution);
  EXPECT_EQ(device_->gdiinfo().ulHorzRes, static_cast<ULONG>(pdev->printable_width));
  EXPECT_EQ(device_->devinfo().cFonts, 0u);
  // The driver supplies no pattern surfaces of its own, so the array passed to the enable call
  // stays null.
  for (HSURF pattern : device_->patterns()) EXPECT_EQ(pattern, nullptr);

  device_.reset();
  EXPECT_EQ(platform::test::LiveAllocationCount(), blocks);
  EXPECT_EQ(platform::gdi::test::LiveSurfaceCount(), surfaces);
  EXPECT_EQ(platform::gdi::test::LivePaletteCount(), palettes);
}

TEST_F(GrModule, DevmodeIsCopiedIntoThePool) {
  GrPdev* pdev = Enable();
  ASSERT_NE(pdev, nullptr);
  // The device's own settings make a devmode of this model.
  std::vector<BYTE> devmode(pdev->ctx->block->bytes, pdev->ctx->block->bytes + kStgDevmodeSize);
  // The block belongs to the context of this device. The vector above holds its bytes, so they can
  // be handed to the next device after this one has gone.
  device_.reset();
  pdev = Enable(reinterpret_cast<const DEVMODEW*>(devmode.data()));
  ASSERT_NE(pdev, nullptr);
  ASSERT_NE(pdev->devmode, nullptr);
  // The whole public and private devmode is compared, so the bytes in the state must match the
  // input and not a merged result.
  EXPECT_EQ(std::memcmp(pdev->devmode, devmode.data(), devmode.size()), 0);
  EXPECT_EQ(pdev->emf_spool, 1u) << "the merge sets it";
}

TEST_F(GrModule, DriverDirectoryGoesOnPathOnce) {
  ASSERT_NE(Enable(), nullptr);
  const std::u16string path = Path();
  // The directory is appended after the existing entries, so the system directories keep their
  // precedence. The second enable below has to find it there and leave PATH unchanged.
  EXPECT_EQ(path, u"C:\\Windows\\System32;C:\\Windows;" + driver_dir_);
  device_.reset();
  ASSERT_NE(Enable(), nullptr);
  EXPECT_EQ(Path(), path);

  // An entry that only starts like the directory does not hide it.
  device_.reset();
  // With one more letter the entry contains the directory as a prefix, so a plain substring search
  // would find it and wrongly skip the append. The comparison has to cover a whole entry.
  std::u16string longer = driver_dir_ + u"x";
  ASSERT_TRUE(SetEnvironmentVariableW(u"PATH", longer.c_str()));
  ASSERT_NE(Enable(), nullptr);
  EXPECT_EQ(Path(), longer + u";" + driver_dir_);

  // A PATH of more than 4094 characters is extended through the pool.
  device_.reset();
  // Three characters of "D:\" and 4100 more make 4103, past the 4094 limit. The result with the
  // directory added still fits the 8192 characters that Path() reads.
  std::u16string huge = u"D:\\" + std::u16string(4100, u'p');
  ASSERT_TRUE(SetEnvironmentVariableW(u"PATH", huge.c_str()));
  ASSERT_NE(Enable(), nullptr);
  EXPECT_EQ(Path(), huge + u";" + driver_dir_);
}

TEST_F(GrModule, FilterPluginsAndThePrintHost) {
  // The OS columns are minor before major, so "1", "6" is version 6.1.
  struct Case {
    const char* name;
    const char* ini;
    const char16_t* program;
    const char16_t* os_minor;
    const char16_t* os_major;
    uint32_t filters, force_raw, emf_spool;
    bool journal;  // the do-not-journal capability
  };
  const char* kForceRaw =
      "[iTAVOFilter]\nCount=1\nPluginID0=org.example.filter\n"
      "[org.example.filter]\nName=Filter\nForceRAW=1\n";
  const char* kPlain =
      "[iTAVOFilter]\nCount=1\nPluginID0=org.example.filter\n"
      "[org.example.filter]\nName=Filter\n";
  // ForceRAW takes effect unless the process is the print host, which is recognised by its full
  // path without regard to case: SPLWOW64.EXE under c:\windows counts, the same file name under
  // C:\Other does not, and on 6.1 the path does not count at all. The filter is reported in use
  // either way. The journal capability follows force_raw in every row, while emf_spool stays 1.
  const Case cases[] = {
      {"no filter", "", u"C:\\Windows\\System32\\spoolsv.exe", u"0", u"10", 0, 0, 1, false},
      {"filter", kPlain, u"C:\\Windows\\System32\\spoolsv.exe", u"0", u"10", 1, 0, 1, false},
      {"ForceRAW filter", kForceRaw, u"C:\\Windows\\System32\\spoolsv.exe", u"0", u"10", 1, 1, 1,
       true},
      {"print host wins over ForceRAW", kForceRaw, u"c:\\windows\\SPLWOW64.EXE", u"0", u"10", 1, 0,
       1, false},
      {"print host on 6.1 is not taken for one", kForceRaw, u"C:\\Windows\\splwow64.exe", u"1",
       u"6", 1, 1, 1, true},
      {"another splwow64", kForceRaw, u"C:\\Other\\splwow64.exe", u"0", u"10", 1, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The INI and the machine facts are set before the enable call, which has to pick them up. The
    // device is released at the end of each round so the next case starts with a new state.
    WritePluginIni(c.ini);
    OverrideFact("ProgramPath", c.program);
    OverrideFact("OsMinor", c.os_minor);
    OverrideFact("OsMajor", c.os_major);
    GrPdev* pdev = Enable();
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(pdev->filters_in_use, c.filters);
    EXPECT_EQ(pdev->force_raw, c.force_raw);
    EXPECT_EQ(pdev->emf_spool, c.emf_spool);
    EXPECT_EQ((device_->devinfo().flGraphicsCaps & 0x2000) != 0, c.journal);
    device_.reset();
  }
}

TEST_F(GrModule, SurfaceOfEachMode) {
  GrPdev* pdev = Enable();
  ASSERT_NE(pdev, nullptr);
  // Both entries are taken from the loaded module's table, so the calls run in the module that
  // made pdev and not in the code linked into the test.
  auto* disable =
      reinterpret_cast<PFN_DrvDisableSurface>(driver_->Function(INDEX_DrvDisableSurface));
  auto* enable = reinterpret_cast<PFN_DrvEnableSurface>(driver_->Function(INDEX_DrvEnableSurface));
  const DHPDEV dhpdev = device_->dhpdev();
  struct Case {
    const char* name;
    int16_t banding, color_process, no_stretch_rop;
    uint32_t color;
    LONG width, height;  // surface size; height 0: the band height rule
    ULONG format;
    FLONG hooks;
  };
  // The banding rows expect an engine bitmap with few hooks, the vector rows a device surface that
  // hooks more calls. Turning on no_stretch_rop removes just 0x2000 from the hooks: 0x24EB becomes
  // 0x4EB. Both banding rows differ in colour too, giving 1 and 24 bits a pixel.
  const Case cases[] = {
      {"banding mono A4", 1, 1, 0, 1, 4960, 7016, BMF_1BPP, 0xB},
      {"banding colour short page", 1, 0, 0, 2, 4960, 300, BMF_24BPP, 0xB},
      {"vector", 0, 0, 0, 2, 4760, 6816, BMF_24BPP, 0x24EB},
      {"vector without stretch ROP", 0, 0, 1, 2, 4760, 6816, BMF_24BPP, 0x4EB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's device already has a surface, and later rounds have the one from the round
    // before. It is dropped before the state fields change, because the new surface is built from
    // them.
    disable(dhpdev);
    EXPECT_EQ(pdev->surface, nullptr);
    pdev->image_print = c.banding;
    pdev->color_process = c.color_process;
    pdev->color = c.color;
    pdev->no_stretch_rop = c.no_stretch_rop;
    pdev->surface_width = pdev->printable_width = c.width;
    pdev->surface_height = pdev->printable_length = c.height;
    HSURF surface = enable(dhpdev);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(pdev->surface, surface);
    platform::gdi::SurfaceState state;
    ASSERT_TRUE(platform::gdi::QuerySurface(surface, &state));
    EXPECT_EQ(state.hooks, c.hooks);
    EXPECT_EQ(state.format, c.format);
    EXPECT_EQ(state.banding, c.banding != 0);
    EXPECT_EQ(state.hdev, device_->hdev());
    EXPECT_EQ(state.size.cx, c.width);
    // A band is at most 512 lines high: 7016 lines give 512, while the short page of 300 lines
    // gets a surface of 300. A vector surface has the full height of the page.
    EXPECT_EQ(state.size.cy, c.banding ? std::min<LONG>(512, c.height) : c.height);
    EXPECT_EQ(state.type, c.banding ? STYPE_BITMAP : STYPE_DEVICE);
  }
  // A banding surface of no width is refused.
  disable(dhpdev);
  pdev->image_print = 1;
  pdev->surface_width = 0;
  EXPECT_EQ(enable(dhpdev), nullptr);
  // A refused enable must leave the state usable: with a width set again, the same state gives a
  // surface.
  pdev->surface_width = 100;
  ASSERT_NE(enable(dhpdev), nullptr);
}

// --- Entries on bare states ---------------------------------------------------------

class GrEntries : public ::testing::Test {
 protected:
  // The state has no printer and no module, and the SURFOBJ carries nothing but the state pointer.
  // That is enough for entries that must answer before they look further.
  void SetUp() override {
    pdev_ = GrNewPdev(nullptr, nullptr);
    ASSERT_NE(pdev_, nullptr);
    so_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
  }
  void TearDown() override { GrFreePdev(pdev_); }
  DHPDEV dhpdev() { return reinterpret_cast<DHPDEV>(pdev_); }

  tavo_test::TestRoot root_;
  GrPdev* pdev_ = nullptr;
  SURFOBJ so_{};
};

TEST_F(GrEntries, EveryEntryRefusesAnOverwrittenState) {
  // Damages the marker at the end of the state, as a write running over it would. The entries are
  // expected to notice this before using the state or their other arguments, which is why most of
  // those can be null below.
  pdev_->magic_end = 0x12345678;
  struct Case {
    const char* name;
    std::function<uint64_t()> call;
    uint64_t failure;
    DWORD error;
  };
  FONTOBJ font{};
  POINTL point{};
  ULONG_PTR id = 7;
  // The path entries answer DDI_ERROR (the BOOL -1) for a bad state.
  const uint64_t kDdiErrorAnswer = uint64_t(static_cast<BOOL>(DDI_ERROR));
  // An error of 0xEEEE means the entry refuses without setting the last error, as DisableSurface
  // and QueryAdvanceWidths do. Entries that return nothing are given a made-up answer of 0, so for
  // them only the last error is really checked.
  const Case cases[] = {
      {"CompletePDEV",
       [&] {
         DrvCompletePDEV(dhpdev(), nullptr);
         return uint64_t{0};
       },
       0, ERROR_INVALID_PARAMETER},
      {"DisablePDEV",
       [&] {
         DrvDisablePDEV(dhpdev());
         return uint64_t{0};
       },
       0, ERROR_INVALID_PARAMETER},
      {"EnableSurface",
       [&] { return uint64_t(reinterpret_cast<uintptr_t>(DrvEnableSurface(dhpdev()))); }, 0,
       ERROR_INVALID_PARAMETER},
      {"DisableSurface",
       [&] {
         DrvDisableSurface(dhpdev());
         return uint64_t{0};
       },
       0, 0xEEEE},
      {"ResetPDEV", [&] { return uint64_t(DrvResetPDEV(dhpdev(), dhpdev())); }, 0,
       ERROR_INVALID_PARAMETER},
      {"StartPage", [&] { return uint64_t(DrvStartPage(&so_)); }, 0, ERROR_INVALID_PARAMETER},
      {"SendPage", [&] { return uint64_t(DrvSendPage(&so_)); }, 0, ERROR_INVALID_PARAMETER},
      {"StartDoc", [&] { return uint64_t(DrvStartDoc(&so_, nullptr, 1)); }, 0,
       ERROR_INVALID_PARAMETER},
      {"EndDoc", [&] { return uint64_t(DrvEndDoc(&so_, 0)); }, 0, ERROR_INVALID_PARAMETER},
      {"StartBanding", [&] { return uint64_t(DrvStartBanding(&so_, &point)); }, 0,
       ERROR_INVALID_PARAMETER},
      {"NextBand", [&] { return uint64_t(DrvNextBand(&so_, &point)); }, 0, ERROR_INVALID_PARAMETER},
      {"BitBlt",
       [&] {
         return uint64_t(DrvBitBlt(&so_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, 0xCCCC));
       },
       0, ERROR_INVALID_PARAMETER},
      {"StretchBlt",
       [&] {
         return uint64_t(DrvStretchBlt(&so_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, 0));
       },
       0, ERROR_INVALID_PARAMETER},
      {"StretchBltROP",
       [&] {
         return uint64_t(DrvStretchBltROP(&so_, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0));
       },
       0, ERROR_INVALID_PARAMETER},
      {"CopyBits",
       [&] { return uint64_t(DrvCopyBits(&so_, nullptr, nullptr, nullptr, nullptr, nullptr)); }, 0,
       ERROR_INVALID_PARAMETER},
      {"StrokePath",
       [&] {
         return uint64_t(
             DrvStrokePath(&so_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
       },
       kDdiErrorAnswer, ERROR_INVALID_PARAMETER},
      {"FillPath",
       [&] { return uint64_t(DrvFillPath(&so_, nullptr, nullptr, nullptr, nullptr, 0, 0)); },
       kDdiErrorAnswer, ERROR_INVALID_PARAMETER},
      {"StrokeAndFillPath",
       [&] {
         return uint64_t(DrvStrokeAndFillPath(&so_, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, 0, 0));
       },
       kDdiErrorAnswer, ERROR_INVALID_PARAMETER},
      {"TextOut",
       [&] {
         return uint64_t(DrvTextOut(&so_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, 0));
       },
       0, ERROR_INVALID_PARAMETER},
      {"RealizeBrush",
       [&] { return uint64_t(DrvRealizeBrush(nullptr, &so_, nullptr, nullptr, nullptr, 0)); }, 0,
       ERROR_INVALID_PARAMETER},
      {"Escape", [&] { return uint64_t(DrvEscape(&so_, 1, 0, nullptr, 0, nullptr)); }, 0,
       ERROR_INVALID_PARAMETER},
      {"QueryFont",
       [&] { return uint64_t(reinterpret_cast<uintptr_t>(DrvQueryFont(dhpdev(), 0, 1, &id))); }, 0,
       ERROR_INVALID_PARAMETER},
      {"QueryFontTree",
       [&] {
         return uint64_t(reinterpret_cast<uintptr_t>(DrvQueryFontTree(dhpdev(), 0, 1, 2, &id)));
       },
       0, ERROR_INVALID_PARAMETER},
      {"QueryFontData",
       [&] {
         // Goes through uint32_t first: the LONG -1 becomes 0xFFFFFFFF, which equals FD_ERROR.
         // Widening the signed value directly would fill all 64 bits and not match. The path
         // entries above are compared with such a sign-extended value instead.
         return uint64_t(uint32_t(DrvQueryFontData(dhpdev(), &font, 0, 0, nullptr, nullptr, 0)));
       },
       FD_ERROR, ERROR_INVALID_PARAMETER},
      {"QueryAdvanceWidths",
       [&] { return uint64_t(DrvQueryAdvanceWidths(dhpdev(), &font, 0, nullptr, nullptr, 0)); }, 0,
       0xEEEE},
      {"IcmCreateColorTransform",
       [&] {
         return uint64_t(reinterpret_cast<uintptr_t>(
             DrvIcmCreateColorTransform(dhpdev(), nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0)));
       },
       0, ERROR_INVALID_PARAMETER},
      {"IcmDeleteColorTransform",
       [&] { return uint64_t(DrvIcmDeleteColorTransform(dhpdev(), nullptr)); }, 0,
       ERROR_INVALID_PARAMETER},
  };
  // All cases share one state. Were DisablePDEV to get past the check, it would release the state
  // the later cases still use; the count after the loop shows that nothing was released.
  const size_t blocks = platform::test::LiveAllocationCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0xEEEE);
    EXPECT_EQ(c.call(), c.failure);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Nothing was freed or changed by the refused calls.
  EXPECT_EQ(platform::test::LiveAllocationCount(), blocks);
  EXPECT_EQ(id, 7u) << "the font queries left the identifier alone";
  // The two entries that do not look at the state still answer.
  EXPECT_EQ(DrvGetGlyphMode(dhpdev(), &font), FO_GLYPHBITS);
  ULONG dither = 0;
  EXPECT_EQ(DrvDitherColor(dhpdev(), 0, 0, &dither), DCR_HALFTONE);
  // Puts the marker back so that TearDown hands GrFreePdev an intact state.
  pdev_->magic_end = kGrPdevMagic;
}

TEST_F(GrEntries, FontQueriesAnswerForAnAbsentFont) {
  FONTOBJ font{};
  ULONG_PTR id = 7;
  SetLastError(0);
  // For a valid state the identifier is cleared even though the query fails, unlike with an
  // overwritten state, where it keeps its 7.
  EXPECT_EQ(DrvQueryFont(dhpdev(), 0, 0, &id), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(id, 0u);

  struct TreeCase {
    ULONG mode;
    bool block;
    DWORD error;
  };
  // The answers differ by mode: ligatures give an empty block, the glyph set gives null without an
  // error, and the last mode gives null with an error. The identifier is set to 7 before each
  // call, so the 0 found afterwards was written by that call.
  for (const TreeCase& c : {TreeCase{QFT_LIGATURES, true, 0}, TreeCase{QFT_GLYPHSET, false, 0},
                            TreeCase{1, false, ERROR_INVALID_PARAMETER}}) {
    SCOPED_TRACE(c.mode);
    id = 7;
    SetLastError(0);
    PVOID tree = DrvQueryFontTree(dhpdev(), 0, 1, c.mode, &id);
    EXPECT_EQ(tree != nullptr, c.block);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(id, 0u);
    if (tree != nullptr) {
      EXPECT_EQ(static_cast<BYTE*>(tree)[0], 0) << "no ligatures";
    }
  }

  SetLastError(0);
  EXPECT_EQ(static_cast<ULONG>(DrvQueryFontData(dhpdev(), &font, 0, 0, nullptr, nullptr, 0)),
            FD_ERROR);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  struct WidthCase {
    const char* name;
    ULONG mode;
    ULONG face;
    ULONG count;
    BOOL ok;
    DWORD error;
  };
  // The rows fix the order of the checks. An unknown mode fails even with no glyphs, so the mode
  // comes first. A count of 0 then succeeds even for face 0, so it comes before the face check.
  // With 3 glyphs both faces fail, as the device has no fonts, and the null width buffer is never
  // needed.
  const WidthCase widths[] = {
      {"no glyphs", QAW_GETWIDTHS, 1, 0, TRUE, 0},
      {"no glyphs, easy widths", QAW_GETEASYWIDTHS, 0, 0, TRUE, 0},
      {"face 0", QAW_GETWIDTHS, 0, 3, FALSE, ERROR_INVALID_PARAMETER},
      {"face past the count", QAW_GETWIDTHS, 1, 3, FALSE, ERROR_INVALID_PARAMETER},
      {"other mode", 2, 1, 0, FALSE, ERROR_INVALID_PARAMETER},
  };
  for (const WidthCase& c : widths) {
    SCOPED_TRACE(c.name);
    font.iFace = c.face;
    SetLastError(0);
    EXPECT_EQ(DrvQueryAdvanceWidths(dhpdev(), &font, c.mode, nullptr, nullptr, c.count), c.ok);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(GrEntries, DrawingEntriesFollowThePreamble) {
  // On a skipping device BitBlt answers TRUE without drawing, so the null arguments below do no
  // harm.
  pdev_->skip_drawing = 1;
  // Text without a string or font is refused before the preamble; a real
  // string on a skipping device answers TRUE (GrTextOutTest.AnswersOfTheEntry).
  SetLastError(0);
  EXPECT_FALSE(
      DrvTextOut(&so_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(DrvBitBlt(&so_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, 0xCCCC));
  pdev_->skip_drawing = 0;
  pdev_->flags = kGrFlagOutputFailed;
  SetLastError(0);
  // The answer here is 0 and not the DDI_ERROR that FillPath gives for an overwritten state: that
  // is -1, which would count as true and fail this check.
  EXPECT_FALSE(DrvFillPath(&so_, nullptr, nullptr, nullptr, nullptr, 0, 0));
  EXPECT_EQ(GetLastError(), 0u) << "an output failure sets no error";
}

TEST_F(GrEntries, EnableWithoutModuleHandleLeavesNothing) {
  // Needs a process without an attached module. Tests that call GrAttach therefore have to end
  // with GrDetach, which sets the handle back to null.
  ASSERT_EQ(GrModuleHandle(), nullptr);
  const size_t blocks = platform::test::LiveAllocationCount();
  GDIINFO gdi{};
  DEVINFO dev{};
  HSURF patterns[HS_DDI_MAX] = {};
  SetLastError(0);
  EXPECT_EQ(
      DrvEnablePDEV(nullptr, nullptr, HS_DDI_MAX, patterns, sizeof(gdi),
                    reinterpret_cast<ULONG*>(&gdi), sizeof(dev), &dev, nullptr, nullptr, nullptr),
      nullptr);
  // Whatever the enable call allocated before it gave up must have been released again.
  EXPECT_EQ(platform::test::LiveAllocationCount(), blocks);
}

TEST_F(GrEntries, DisableEndsAnAbandonedDocument) {
  // A module to stand for the output library: the test's own copy of the
  // platform's built-in one would never unload, so a resource file is used.
  const std::u16string lib = u"C:\\lib\\out.dll";
  auto host = platform::MapPath(lib);
  ASSERT_TRUE(host.has_value());
  std::filesystem::create_directories(std::filesystem::path(*host).parent_path());
  std::ofstream(*host, std::ios::binary) << "not a library";

  struct Case {
    const char* name;
    uint32_t flags;
    bool holds_library;  // a reset moves the library to the new state
    bool freed;
  };
  // The library is freed when the state both holds it and has an open document. The taken-over
  // flag alone does not decide: a state that handed its library on has nothing to free, while the
  // one that received it frees it. Without an open document a held library stays loaded.
  const Case cases[] = {
      {"open document", kGrFlagDocumentOpen, true, true},
      {"handed on by a reset", kGrFlagDocumentOpen | kGrFlagTakenOver, false, false},
      // The new state of a reset, disabled before its first page.
      {"taken over from a reset", kGrFlagDocumentOpen | kGrFlagTakenOver, true, true},
      {"no document", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrPdev* pdev = GrNewPdev(nullptr, nullptr);
    ASSERT_NE(pdev, nullptr);
    // Loading as a data file lets the loader accept contents that are not an executable image. It
    // also gives a real load count, which shows below whether the library was released.
    HMODULE module = LoadLibraryExW(lib.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    if (c.holds_library) pdev->out.library = module;
    pdev->flags = c.flags;
    // Gives up the state, so pdev must not be used after this call and every round makes a new
    // one.
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
    EXPECT_EQ(platform::test::ModuleLoadCount(module), c.freed ? 0 : 1);
    // Returns the reference the driver left, so the next case starts from a load count of 0.
    if (!c.freed) FreeLibrary(module);
  }
}

TEST_F(GrEntries, ClipCacheLife) {
  const size_t blocks = platform::test::LiveAllocationCount();
  GrClipCache* cache = GrCreateClipCache(pdev_);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->valid, 0u);
  cache->valid = 1;
  cache->kind = 3;
  // A reset only marks the contents as invalid; the cache itself stays allocated and can be used
  // again. A null cache is accepted as well.
  GrResetClipCache(cache);
  EXPECT_EQ(cache->valid, 0u);
  EXPECT_EQ(cache->kind, 3) << "the kind stays";
  GrResetClipCache(nullptr);
  GrFreeClipCache(pdev_, cache);
  EXPECT_EQ(platform::test::LiveAllocationCount(), blocks);
  // Makes the next allocation fail, so creation has to report null. The fault is removed straight
  // afterwards so that it cannot reach later allocations.
  platform::test::FailNthAllocation(1);
  EXPECT_EQ(GrCreateClipCache(pdev_), nullptr);
  platform::test::ResetMemoryFaults();
}

// The second set-up at driver enable keeps what the attach made.
TEST(GrEnableDriver, KeepsLiveLocksAndCachedContexts) {
  tavo_test::TestRoot root;
  HANDLE printer = stg_testing::InstallOfficePrinter();
  ASSERT_NE(printer, nullptr);
  // The handle is not a loaded module. It only has to come back unchanged from GrModuleHandle.
  ASSERT_TRUE(GrAttach(reinterpret_cast<HMODULE>(0x1000)));
  EXPECT_EQ(GrModuleHandle(), reinterpret_cast<HMODULE>(0x1000));
  StgContext* ctx = GrCreateContext(printer, nullptr);
  ASSERT_NE(ctx, nullptr);
  GrDestroyContext(ctx, 0);  // parked in the cache
  DRVENABLEDATA data{};
  // This runs the set-up a second time while a context is parked. If it built the cache anew, the
  // next GrCreateContext would return a different context and the parked one would be lost.
  ASSERT_TRUE(GrFillDriverTable(0x30000, sizeof(data), &data));
  EXPECT_EQ(stg_test::CacheLockState(1), 1);
  EXPECT_EQ(stg_test::CacheLockState(2), 1);
  StgContext* again = GrCreateContext(printer, nullptr);
  EXPECT_EQ(again, ctx) << "the cached context was kept";
  // Frees the context at once instead of parking it as the 0 above did, so none is left in the
  // cache when the module detaches.
  GrDestroyContext(again, kStgReleaseFreeNow);
  GrDetach();
  EXPECT_EQ(GrModuleHandle(), nullptr);
  StgInstallModuleOps(nullptr);
  ClosePrinter(printer);
}

}  // namespace

// --- Rendering settings read from a context ------------------------------------------

class GrRenderingSettings : public ::testing::Test {
 protected:
  // The attach comes first because the state takes its module handle from GrModuleHandle. State
  // and context are made by hand and not through DrvEnablePDEV, so a test can change settings and
  // derive the state from them again as often as it needs.
  void SetUp() override {
    printer_ = stg_testing::InstallOfficePrinter();
    ASSERT_NE(printer_, nullptr);
    ASSERT_TRUE(GrAttach(reinterpret_cast<HMODULE>(0x1000)));
    pdev_ = GrNewPdev(printer_, GrModuleHandle());
    ASSERT_NE(pdev_, nullptr);
    pdev_->ctx = GrCreateContext(printer_, nullptr);
    ASSERT_NE(pdev_->ctx, nullptr);
  }
  // The plugin list and the context are reached through the state, so they are released before it.
  // The detach and the reset of the module operations follow, and the printer handle is closed
  // last.
  void TearDown() override {
    if (pdev_ != nullptr) {
      EnvFreePluginList(pdev_->plugins);
      GrDestroyContext(pdev_->ctx, kStgReleaseFreeNow);
      GrFreePdev(pdev_);
    }
    GrDetach();
    StgInstallModuleOps(nullptr);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }
  // Reads the value back because a setting can be narrower than the value given, some being single
  // bits; a cut value would otherwise make a case test something else. An ASSERT here leaves only
  // this helper, so the test goes on after a failure.
  void Set(uint32_t id, uint64_t value) {
    ASSERT_TRUE(StgSetValue(pdev_->ctx, id, value)) << id;
    ASSERT_EQ(StgGetValue(pdev_->ctx, id), value) << id;
  }
  // Frees the plugin list of the previous run, since the state is filled afresh. The open-document
  // flag and the page count of 3 are put in on purpose, so that a test can see
  // GrInitPdevFromSettings clear them.
  void Init() {
    EnvFreePluginList(pdev_->plugins);
    pdev_->plugins = nullptr;
    pdev_->flags = kGrFlagDocumentOpen;
    pdev_->page_count = 3;
    GrInitPdevFromSettings(pdev_);
  }

  tavo_test::TestRoot root_;
  HANDLE printer_ = nullptr;
  GrPdev* pdev_ = nullptr;
};

TEST_F(GrRenderingSettings, ResolutionZeroIsTakenAs600) {
  Set(kStgIdPrintQuality, 0);
  Init();
  EXPECT_EQ(pdev_->flags, 0u);
  EXPECT_EQ(pdev_->page_count, 0);
  EXPECT_EQ(pdev_->resolution, 600);
  GDIINFO g{};
  GrFillGdiInfo(pdev_, sizeof(g), reinterpret_cast<ULONG*>(&g));
  EXPECT_EQ(g.ulLogPixelsX, 600u);
  EXPECT_EQ(g.ulHTPatternSize, 7u);
  EXPECT_EQ(g.denStyleStep, 24);
  Set(kStgIdPrintQuality, 1200);
  Init();
  EXPECT_EQ(pdev_->resolution, 1200);
  // The printable size in tenths of a millimetre follows the resolution.
  EXPECT_EQ(pdev_->printable_width_mm10,
            static_cast<int32_t>(int64_t{pdev_->printable_width} * 254 / 1200));
}

TEST_F(GrRenderingSettings, BandingAndColourProcess) {
  struct Case {
    const char* name;
    uint64_t image_print, pass_through, color_process, hidden2_func9;
    int16_t banding, process;
  };
  // Pass-through turns banding off even when ImagePrint is 1. In vector mode a colour process of 0
  // becomes 2 when setting 456 (hidden2_func9) is on; a process of 1 is kept. The first row has
  // 456 on as well but is banding, so its process stays 0.
  const Case cases[] = {
      {"banding", 1, 0, 0, 1, 1, 0},
      {"pass-through forces vector", 1, 1, 0, 0, 0, 0},
      {"vector process 0 with 456 becomes 2", 0, 0, 0, 1, 0, 2},
      {"456 read only for process 0", 0, 0, 1, 1, 0, 1},
      {"456 off", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdImagePrint, c.image_print);
    Set(kStgIdFolvane, c.pass_through);
    Set(kStgIdColorProcess, c.color_process);
    Set(kStgIdHidden2Func9, c.hidden2_func9);
    Init();
    EXPECT_EQ(pdev_->image_print, c.banding);
    EXPECT_EQ(pdev_->pass_through, static_cast<int16_t>(c.pass_through));
    EXPECT_EQ(pdev_->color_process, c.process);
  }
  // Process 2 reports 24 bits a pixel in one plane.
  GDIINFO g{};
  // ImagePrint and Folvane are still 0 from the last case, so this is vector mode and process 0
  // becomes 2 again.
  Set(kStgIdColorProcess, 0);
  Set(kStgIdHidden2Func9, 1);
  Init();
  GrFillGdiInfo(pdev_, sizeof(g), reinterpret_cast<ULONG*>(&g));
  EXPECT_EQ(g.cBitsPixel, 24u);
  EXPECT_EQ(g.cPlanes, 1u);
}

TEST_F(GrRenderingSettings, DerivedSwitches) {
  struct Case {
    const char* name;
    uint64_t hidden15, front, support, text_bitmap, hidden26, method;
    uint32_t text_switch, bitmap_word, method7;
  };
  // The text switch is on when 364 (hidden15) is set or 348 (front) has bit 0x80; 0x7F has every
  // lower bit set and does not turn it on. The bitmap word comes from 167 when 166 (support) is on
  // and from 375 (hidden26) when it is off. In the last row 375 is 1 but 167 is 0, so the word is
  // 0.
  const Case cases[] = {
      // 167 and 375 are single bits: set apart so the word shows its source.
      {"364 on", 1, 0, 0, 1, 0, 0, 1, 0, 0},
      {"348 bit 0x80", 0, 0x80, 0, 1, 0, 0, 1, 0, 0},
      {"neither", 0, 0x7F, 0, 0, 1, 0, 0, 1, 0},
      {"text bitmap from 167 when 166 is on", 0, 0, 1, 1, 0, 7, 0, 1, 1},
      {"167 off when 166 is on", 0, 0, 1, 0, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // All six settings are written every time, because the cases share one context and would
    // otherwise inherit values from the row before.
    SCOPED_TRACE(c.name);
    Set(kStgIdHiddenFunc15, c.hidden15);
    Set(kStgIdFrontFunc, c.front);
    Set(kStgIdQualityFuncTextBitmapSupport, c.support);
    Set(kStgIdQualityFuncTextBitmap, c.text_bitmap);
    Set(kStgIdHiddenFunc26, c.hidden26);
    Set(kStgIdPrnMethod, c.method);
    Init();
    EXPECT_EQ(pdev_->text_switch, c.text_switch);
    EXPECT_EQ(pdev_->text_bitmap, c.bitmap_word);
    EXPECT_EQ(pdev_->print_method_7, c.method7);
  }
}

TEST_F(GrRenderingSettings, NoEnlargementFlag) {
  Init();
  // The destination sizes in the table are built from the context's own source area, so the cases
  // do not depend on the paper or the resolution of the printer.
  const uint64_t width = StgGetValue(pdev_->ctx, kStgIdSrcPaperPrnWidthDot);
  const uint64_t length = StgGetValue(pdev_->ctx, kStgIdSrcPaperPrnLengthDot);
  struct Case {
    const char* name;
    uint64_t dst_width, dst_length, nup, nup_kind, scale_h, scale_v, method;
    uint32_t expected;
  };
  // The flag stays 1 while nothing can make the page larger. One dot more in either direction, a
  // scale of 101 in either direction, N-up of kind 9, or print method 5 or 7 clears it. An equal
  // area and a scale of exactly 100 still count as no enlargement, and so does N-up of kind 2.
  const Case cases[] = {
      {"same area", width, length, 0, 0, 100, 100, 0, 1},
      {"wider destination", width + 1, length, 0, 0, 100, 100, 0, 0},
      {"longer destination", width, length + 1, 0, 0, 100, 100, 0, 0},
      {"poster N-up", width, length, 1, 9, 100, 100, 0, 0},
      {"other N-up", width, length, 1, 2, 100, 100, 0, 1},
      {"scale up", width, length, 0, 0, 101, 100, 0, 0},
      {"vertical scale up", width, length, 0, 0, 100, 101, 0, 0},
      {"print method 7", width, length, 0, 0, 100, 100, 7, 0},
      {"print method 5", width, length, 0, 0, 100, 100, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdDstPaperPrnWidthDot, c.dst_width);
    Set(kStgIdDstPaperPrnLengthDot, c.dst_length);
    Set(kStgIdFuncSelectNup, c.nup);
    Set(kStgIdNUPPOSTKind, c.nup_kind);
    Set(kStgIdScaleH, c.scale_h);
    Set(kStgIdScaleV, c.scale_v);
    Set(kStgIdPrnMethod, c.method);
    Init();
    EXPECT_EQ(pdev_->no_enlargement, c.expected);
  }
}

TEST_F(GrRenderingSettings, DriverPathJoinsTheOutputLibrary) {
  Init();
  ASSERT_NE(pdev_->output_library_name, nullptr);
  WCHAR path[kGrPathChars];
  // TRUE asks for the directory joined with the output library name, FALSE for the directory alone
  // without a trailing backslash. Cutting the joined path at its last backslash must therefore
  // give exactly the second result.
  ASSERT_TRUE(GrSetDriverPath(pdev_, printer_, path, TRUE));
  const std::u16string joined(path);
  EXPECT_EQ(joined.substr(joined.rfind(u'\\') + 1), u"KV3FC124.DLL");
  ASSERT_TRUE(GrSetDriverPath(pdev_, printer_, path, FALSE));
  EXPECT_EQ(joined.substr(0, joined.rfind(u'\\')), std::u16string(path));
  // Without a library name there is nothing to join, so the TRUE form has to fail instead of
  // returning the bare directory.
  pdev_->output_library_name = nullptr;
  EXPECT_FALSE(GrSetDriverPath(pdev_, printer_, path, TRUE));
  const size_t blocks = platform::test::LiveAllocationCount();
  // Without a printer the call fails and leaves an empty string, so the directory from the earlier
  // call does not remain in the buffer. It must not leave an allocation behind either.
  EXPECT_FALSE(GrSetDriverPath(pdev_, nullptr, path, FALSE));
  EXPECT_EQ(path[0], 0);
  EXPECT_EQ(platform::test::LiveAllocationCount(), blocks);
}
