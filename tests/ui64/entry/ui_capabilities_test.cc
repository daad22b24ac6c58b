/*
 * Checks the device capability answers a driver gives for a printer: the numbered queries through
 * UiDeviceCapabilities and the loaded paper list through UiGetMediaReadyCap. Tests first set the
 * state an answer draws on, which is printer data values, the printer's stored devmode or the
 * trays of a settings context. List queries are then asked twice, with a null output for the count
 * and with a guarded buffer of that size for the entries. Contexts made here belong to the test
 * and are destroyed by it, while those behind the queries are parked in a cache, which the last
 * test counts.
 */
#include "ui64/entry/ui_capabilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dsc/capabilities.h"
#include "common/env/directories.h"
#include "common/env/printer_data.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_printer.h"
#include "tests/support/guarded_buffer.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_printer_data.h"

namespace {

using tavo_test::GuardedBuffer;

// Adds to the printer fixture the ways to change what a capability answer depends on. The void
// helpers use ASSERT, which leaves only the helper itself, so a test carries on after a failed
// one.
class UiCapabilitiesTest : public ui_testing::UiPrinterTest {
 protected:
  // A null output asks for the count or value alone. With a null devmode the answer follows the
  // devmode stored with the printer, so tests call StoreDevmode before asking.
  LONG Ask(WORD capability, void* output = nullptr, const DEVMODEW* devmode = nullptr) {
    return UiDeviceCapabilities(printer_, u"Office", capability, output, devmode);
  }
  void PutDword(const WCHAR* name, DWORD value) {
    ASSERT_EQ(
        SetPrinterDataW(printer_, name, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof(value)),
        static_cast<DWORD>(ERROR_SUCCESS));
  }
  void PutLock(const WCHAR* name, BYTE bits) {
    // The byte is widened so that four bytes are stored: the lock bits come first and the other
    // three are zero.
    DWORD value = bits;
    ASSERT_EQ(
        SetPrinterDataW(printer_, name, REG_BINARY, reinterpret_cast<BYTE*>(&value), sizeof(value)),
        static_cast<DWORD>(ERROR_SUCCESS));
  }
  // The default devmode of a fresh context with some settings changed.
  std::vector<BYTE> DevmodeWith(std::initializer_list<std::pair<uint32_t, uint64_t>> values) {
    StgContext* ctx = StgCreateContext(printer_, printer_, nullptr, 0);
    EXPECT_NE(ctx, nullptr);
    // ASSERT cannot be used in a function that returns a value, so a failed creation is recorded
    // above and an empty vector returned.
    if (ctx == nullptr) return {};
    for (const auto& [id, value] : values) StgSetValue(ctx, id, value);
    // The bytes are copied out before the context is destroyed, because the block is reached
    // through it.
    std::vector<BYTE> devmode(ctx->block->bytes, ctx->block->bytes + kStgDevmodeSize);
    StgDestroyContext(ctx, kStgReleaseFreeNow);
    return devmode;
  }
  // A capability context whose 32 trays hold nothing.
  StgContext* EmptyTraysContext() {
    // The caller owns the returned context and must pass it to UiDestroyContext; null means
    // creation failed, already recorded as a test failure.
    StgContext* ctx =
        UiCreateSettingsContext(printer_, printer_, 0, kStgModeCapabilities, nullptr, nullptr);
    EXPECT_NE(ctx, nullptr);
    if (ctx == nullptr) return nullptr;
    // The ids of the 32 trays are consecutive, so adding n reaches tray n + 1. Both the paper and
    // its field are cleared, leaving nothing from the printer's own settings to be counted.
    for (int n = 0; n < 32; ++n) {
      StgSetValue(ctx, kStgIdTrayField0 + n, 0);
      StgSetValue(ctx, kStgIdTray1Paper + n, 0);
    }
    return ctx;
  }
  // Tray n + 1 holds the paper of option `code`, its field set to `field`.
  static void LoadTray(StgContext* ctx, int n, uint64_t code, uint64_t field) {
    const StgItemRow* row = nullptr;
    // Called for the row it hands back, not for the current code. StgWriteOptionCode needs that
    // row to turn an option code into the paper code the tray holds.
    StgGetOptionCode(ctx, kStgIdTray1Paper + n, &row);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(StgWriteOptionCode(ctx, row, code)) << code;
    StgSetValue(ctx, kStgIdTrayField0 + n, field);
  }
  // Stores `devmode` as the printer's (PRINTER_INFO_2 pDevMode).
  void StoreDevmode(std::vector<BYTE> devmode) {
    // The devmode is taken by value, so the mutable pointer needed here refers to a copy and the
    // caller's vector stays as it was.
    ASSERT_TRUE(
        stg_testing::StorePrinterDevmode(printer_, reinterpret_cast<DEVMODEW*>(devmode.data())));
  }
};

TEST_F(UiCapabilitiesTest, DriverAnswersNeedNoPrinterAndUnknownNumbersAnswerMinusOne) {
  struct Case {
    WORD capability = 0;
    LONG expected = 0;
  };
  // Minus one means no answer, which differs from a zero answer such as that of 14. Numbers 23, 24
  // and 28 get the same minus one as the unknown 0, 34 and 0xffff.
  const Case cases[] = {
      {.capability = 0, .expected = -1},
      {.capability = 34, .expected = -1},
      {.capability = 0xffff, .expected = -1},
      {.capability = 8, .expected = 220},
      {.capability = 9, .expected = 1016},
      {.capability = 10, .expected = 0x401},
      {.capability = 11, .expected = 0x400},
      {.capability = 14, .expected = 0},
      {.capability = 17, .expected = 90},  // landscape offered, turned 90 degrees
      {.capability = 18, .expected = 9999},
      {.capability = 23, .expected = -1},
      {.capability = 24, .expected = -1},
      {.capability = 27, .expected = 1},
      {.capability = 28, .expected = -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capability);
    // No printer at all: these never open one, nor write the output.
    GuardedBuffer out(64);
    // An output buffer is passed although these answers are plain return values, so that a stray
    // write would show in the check below.
    EXPECT_EQ(UiDeviceCapabilities(nullptr, nullptr, c.capability, out.bytes.data(), nullptr),
              c.expected);
    EXPECT_TRUE(out.Untouched());
  }
  // The context answers fail without a printer.
  EXPECT_EQ(UiDeviceCapabilities(nullptr, nullptr, 2, nullptr, nullptr), -1);
}

TEST_F(UiCapabilitiesTest, ListsCountThenFillExactlyWhatTheWorkersAnswer) {
  // A reference context in the same capabilities mode gives the counts and codes that the queries
  // must reproduce.
  StgContext* ref =
      UiCreateSettingsContext(printer_, printer_, 0, kStgModeCapabilities, nullptr, nullptr);
  ASSERT_NE(ref, nullptr);
  struct Case {
    WORD capability = 0;
    size_t entry_bytes = 0;
    int worker_count = 0;
  };
  // Each worker returns its count when given a null output. Entry sizes are in bytes: a source
  // name of 24 characters takes 48, a paper name of 64 takes 128.
  const Case cases[] = {
      {.capability = 2,
       .entry_bytes = sizeof(WORD),
       .worker_count = DscListPaperCodes(ref, nullptr, kStgIdPaperSize)},
      {.capability = 3,
       .entry_bytes = sizeof(DscExtent32),
       .worker_count = DscListPaperExtents(ref, nullptr)},
      {.capability = 6,
       .entry_bytes = sizeof(WORD),
       .worker_count = DscListSourceCodes(ref, nullptr)},
      {.capability = 12,
       .entry_bytes = 24 * sizeof(WCHAR),
       .worker_count = DscListSourceNames(ref, nullptr, 24)},
      {.capability = 13,
       .entry_bytes = 2 * sizeof(int32_t),
       .worker_count = DscListResolutions(ref, nullptr, 0)},
      {.capability = 16,
       .entry_bytes = 64 * sizeof(WCHAR),
       .worker_count = DscListPaperNames(ref, nullptr, 64, kStgIdPaperSize)},
  };
  // The first case is the paper code list, so its count sizes this vector. It must be filled
  // before the reference context is destroyed.
  std::vector<WORD> ref_papers(static_cast<size_t>(cases[0].worker_count));
  DscListPaperCodes(ref, ref_papers.data(), kStgIdPaperSize);
  UiDestroyContext(ref, kStgReleaseFreeNow);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capability);
    const LONG count = Ask(c.capability);
    // Stops here on minus one or zero, since a negative count cast to size_t would ask for a huge
    // buffer below.
    ASSERT_GT(count, 0);
    EXPECT_EQ(count, c.worker_count);
    // The buffer holds exactly the counted entries, so one entry too many would land in the guard
    // bytes.
    GuardedBuffer out(static_cast<size_t>(count) * c.entry_bytes);
    EXPECT_EQ(Ask(c.capability, out.bytes.data()), count);
    EXPECT_TRUE(out.GuardsIntact());
    EXPECT_FALSE(out.Untouched());
  }
  // Counts alone would not notice wrong entries, so the paper codes are also compared byte for
  // byte with the reference list.
  GuardedBuffer papers(ref_papers.size() * sizeof(WORD));
  ASSERT_EQ(Ask(2, papers.bytes.data()), static_cast<LONG>(ref_papers.size()));
  EXPECT_EQ(std::memcmp(papers.bytes.data(), ref_papers.data(), ref_papers.size() * sizeof(WORD)),
            0);
}

TEST_F(UiCapabilitiesTest, PersonalityIsOneEntryOfSixtyFourBytes) {
  GuardedBuffer out(kUiCapPersonalityBytes);
  EXPECT_EQ(Ask(25, out.bytes.data()), 1);
  EXPECT_TRUE(out.GuardsIntact());
  const auto* text = reinterpret_cast<const char16_t*>(out.bytes.data());
  EXPECT_EQ(std::u16string(text), u"TAVO");
  // The four characters of the name fill bytes 0 to 7. Everything from byte 8 on, terminator
  // included, must be zero.
  for (size_t i = 8; i < kUiCapPersonalityBytes; ++i) EXPECT_EQ(out.bytes[i], 0) << i;
  EXPECT_EQ(Ask(25), 1);
}

TEST_F(UiCapabilitiesTest, DuplexFollowsThePrinterDataValueAndTheLock) {
  // Without the value there is no answer.
  EXPECT_EQ(Ask(7), -1);
  struct Case {
    DWORD value = 0;
    BYTE lock = 0;
    LONG expected = 0;
  };
  // Lock bit 0x20 turns a stored 0 into the answer 1, while the five bits below it, 0x1f together,
  // leave it at 0.
  const Case cases[] = {
      {.value = 1, .lock = 0, .expected = 1},
      {.value = 0, .lock = 0, .expected = 0},
      {.value = 0, .lock = 0x20, .expected = 1},
      {.value = 0, .lock = 0x1f, .expected = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " lock " << int{c.lock});
    PutDword(u"Duplex", c.value);
    PutLock(kInstLock000Value, c.lock);
    EXPECT_EQ(Ask(7), c.expected);
  }
}

TEST_F(UiCapabilitiesTest, NupAnswersAllKindsOrTheLockedOne) {
  // Kind 2 is the zero-based place of 4 in the list 1, 2, 4, 9, 16, so it decides the second value
  // of the locked answer.
  StoreDevmode(DevmodeWith({{kStgIdNUPPOSTKind, 2}}));
  struct Case {
    BYTE lock = 0;
    LONG expected = 0;
    std::vector<DWORD> values;
  };
  // Bit 0x08 alone narrows the list to 1 and the devmode's own value. With 0x10 set as well, the
  // full list comes back.
  const Case cases[] = {
      {.lock = 0, .expected = 5, .values = {1, 2, 4, 9, 16}},
      {.lock = 0x18, .expected = 5, .values = {1, 2, 4, 9, 16}},
      {.lock = 0x08, .expected = 2, .values = {1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.lock});
    PutLock(kInstLock000Value, c.lock);
    EXPECT_EQ(Ask(33), c.expected);
    // Sized for each case, so a locked answer has room for two values and writing all five would
    // break the guards.
    GuardedBuffer out(c.values.size() * sizeof(DWORD));
    EXPECT_EQ(Ask(33, out.bytes.data()), c.expected);
    EXPECT_TRUE(out.GuardsIntact());
    EXPECT_EQ(std::memcmp(out.bytes.data(), c.values.data(), c.values.size() * sizeof(DWORD)), 0);
  }
}

TEST_F(UiCapabilitiesTest, StoredDevmodePrivateMembersCountOnlyWhenItIsThisDrivers) {
  // No stored devmode: no colour answer.
  EXPECT_EQ(Ask(32), -1);
  // Kind 3 selects 9, which shows in the locked answer only if the private part of the devmode is
  // read.
  std::vector<BYTE> color = DevmodeWith({{kStgIdMachineTypeColor, 1}, {kStgIdNUPPOSTKind, 3}});
  // A foreign devmode of the same size: another signature, so its private
  // bytes are not this driver's members.
  std::vector<BYTE> foreign = color;
  auto* fdm = reinterpret_cast<DEVMODEW*>(foreign.data());
  // The private part starts dmSize bytes in and is dmDriverExtra long. Overwriting just that range
  // keeps the public part and the total size valid.
  std::memset(foreign.data() + fdm->dmSize, 0x5a, fdm->dmDriverExtra);
  // A short one: public part only.
  std::vector<BYTE> shorter(color.begin(), color.begin() + kStgPublicDevmodeSize);
  // The header must agree with the shortened buffer, as StoreDevmode hands on a pointer without a
  // length.
  reinterpret_cast<DEVMODEW*>(shorter.data())->dmDriverExtra = 0;
  struct Case {
    const char* name = "";
    const std::vector<BYTE>* devmode = nullptr;
    LONG color = 0;
    DWORD locked_nup_second = 0;
  };
  const Case cases[] = {
      {.name = "current", .devmode = &color, .color = 1, .locked_nup_second = 9},
      {.name = "foreign", .devmode = &foreign, .color = 0, .locked_nup_second = 0},
      {.name = "short", .devmode = &shorter, .color = 0, .locked_nup_second = 0},
  };
  // The lock makes the second value depend on the stored devmode; unlocked, the list would be the
  // same for all three cases.
  PutLock(kInstLock000Value, 0x08);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDevmode(*c.devmode);
    EXPECT_EQ(Ask(32), c.color);
    // The count stays 2 even when the private members are ignored. Starting from zero, the
    // expected 0 holds whether the query writes a zero or leaves the entry alone.
    DWORD nup[2] = {0, 0};
    EXPECT_EQ(Ask(33, nup), 2);
    EXPECT_EQ(nup[0], 1u);
    EXPECT_EQ(nup[1], c.locked_nup_second);
  }
  // A colour machine locked to monochrome with a monochrome devmode.
  std::vector<BYTE> mono = color;
  reinterpret_cast<DEVMODEW*>(mono.data())->dmColor = 1;  // monochrome
  StoreDevmode(mono);
  PutLock(kInstLock001Value, 0x01);
  EXPECT_EQ(Ask(32), 0);
  // With the lock bit cleared and the same monochrome devmode still stored, the answer is 1 again,
  // so the devmode alone does not take colour away.
  PutLock(kInstLock001Value, 0x00);
  EXPECT_EQ(Ask(32), 1);
}

TEST_F(UiCapabilitiesTest, MediaReadyListsEachLoadedPaperOnce) {
  StgContext* ctx = EmptyTraysContext();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(UiGetMediaReadyCap(ctx, nullptr), 0);
  // Trays 1 and 2 hold A4 (option code 9), tray 3 holds A3 (8) without its
  // field, tray 4 letter (1).
  LoadTray(ctx, 0, 9, 1);
  LoadTray(ctx, 1, 9, 1);
  LoadTray(ctx, 2, 8, 0);
  LoadTray(ctx, 3, 1, 1);
  // Four trays give two entries: the second A4 is a duplicate and the A3 tray is skipped because
  // its field is 0.
  ASSERT_EQ(UiGetMediaReadyCap(ctx, nullptr), 2);
  GuardedBuffer out(2 * kUiCapMediaReadyChars * sizeof(WCHAR));
  EXPECT_EQ(UiGetMediaReadyCap(ctx, reinterpret_cast<WCHAR*>(out.bytes.data())), 2);
  EXPECT_TRUE(out.GuardsIntact());
  // The names are those the paper list gives the same codes (this root has
  // no resource strings, so both are the same cleared slots).
  const int papers = DscListPaperCodes(ctx, nullptr, kStgIdPaperSize);
  ASSERT_GT(papers, 0);
  std::vector<WORD> codes(static_cast<size_t>(papers));
  std::vector<WCHAR> names(static_cast<size_t>(papers) * 64);
  DscListPaperCodes(ctx, codes.data(), kStgIdPaperSize);
  DscListPaperNames(ctx, names.data(), 64, kStgIdPaperSize);
  // Codes and names come from the same list in the same order, so entry i has its name at
  // character i * 64. A code not in the list gives an empty string.
  auto name_of = [&](WORD code) {
    for (size_t i = 0; i < codes.size(); ++i)
      if (codes[i] == code) return std::u16string(names.data() + i * 64);
    return std::u16string();
  };
  const auto* got = reinterpret_cast<const char16_t*>(out.bytes.data());
  EXPECT_EQ(std::u16string(got), name_of(9));
  EXPECT_EQ(std::u16string(got + kUiCapMediaReadyChars), name_of(1));
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(UiCapabilitiesTest, MediaReadyListsACustomSizeOnceUnderItsSlotName) {
  // The printer's resource library where the driver directory names it:
  // the slots' names are its strings.
  {
    // This context serves only to learn the path where the driver looks for its resource library,
    // which MapPath turns into a host path.
    StgContext* probe =
        UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(probe, nullptr);
    const auto host = platform::MapPath(EnvGetLanguageResourcePath(probe));
    UiDestroyContext(probe, kStgReleaseFreeNow);
    // Checked after the probe is destroyed, so a failure here does not leak it.
    ASSERT_TRUE(host.has_value());
    std::filesystem::create_directories(std::filesystem::path(*host).parent_path());
    std::filesystem::copy_file(TAVO_RES_US, *host,
                               std::filesystem::copy_options::overwrite_existing);
  }
  StgContext* ctx = EmptyTraysContext();
  ASSERT_NE(ctx, nullptr);
  // A4 in tray 1, custom slot 2 (paper 385, whose option code 3120 has no
  // string of its own) in trays 2 and 3: the trays hold paper codes.
  LoadTray(ctx, 0, 9, 1);
  // The paper code is written straight into trays 2 and 3, bypassing LoadTray, which takes option
  // codes. The check below confirms that 385 reads back as option code 3120.
  for (int n : {1, 2}) {
    StgSetValue(ctx, kStgIdTray1Paper + n, 385);
    StgSetValue(ctx, kStgIdTrayField0 + n, 1);
  }
  ASSERT_EQ(StgGetOptionCode(ctx, kStgIdTray1Paper + 1), 3120u);
  // One entry for A4 and one for the custom size, although two trays hold it.
  ASSERT_EQ(UiGetMediaReadyCap(ctx, nullptr), 2);
  GuardedBuffer out(2 * kUiCapMediaReadyChars * sizeof(WCHAR));
  EXPECT_EQ(UiGetMediaReadyCap(ctx, reinterpret_cast<WCHAR*>(out.bytes.data())), 2);
  EXPECT_TRUE(out.GuardsIntact());
  const auto* got = reinterpret_cast<const char16_t*>(out.bytes.data());
  EXPECT_EQ(std::u16string(got), u"A4");
  EXPECT_EQ(std::u16string(got + kUiCapMediaReadyChars), u"Custom size 2");
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(UiCapabilitiesTest, QueriesInARowShareOneCapabilityContext) {
  platform::test::SetTick(1000);
  // Paper codes, names and extents describe the same papers, so the three queries must agree on
  // the count.
  const LONG papers = Ask(2);
  ASSERT_GT(papers, 0);
  EXPECT_EQ(Ask(16), papers);
  EXPECT_EQ(Ask(3), papers);
  // One context was built and parked in the capability cache each time.
  EXPECT_EQ(StgPurgeContextCache(TRUE), 1u);
  // A driver answer parks nothing.
  EXPECT_EQ(Ask(8), 220);
  // The purge above emptied the cache, so this count reflects the driver answer alone.
  EXPECT_EQ(StgPurgeContextCache(TRUE), 0u);
}

}  // namespace
