/*
 * Checks the printer-data and registry helpers from outside: raw values, the stored defaults
 * image, administrator locks and custom media records. The fixture obtains a printer handle,
 * places it in a hand-built settings context and lifts injected faults afterwards. Most tests
 * plant raw bytes through the spooler or registry API, call an Env function, then compare settings
 * or stored bytes, so the stored format is pinned apart from the code that handles it. Buffers and
 * settings are often preloaded with a marker value, which tells "left alone" from "written with
 * zero". Round trips read into a state unlike the one written, so leftovers can't pass for data
 * that was read.
 */
#include "common/env/printer_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/dsc/capabilities.h"
#include "common/dsc/desc_records.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"
#include "platform/spool/spooler.h"
#include "platform/store/registry.h"
#include "tests/support/demo_printer.h"
#include "tests/support/hand_context.h"
#include "tests/support/hand_image.h"
#include "tests/support/test_root.h"

namespace {

using Bytes = std::vector<BYTE>;
using stg_testing::HandContext;
using stg_testing::HandImage;

// Least significant byte first, the layout of a REG_DWORD: 0x10002 becomes 02 00 01 00.
Bytes U32Bytes(uint32_t v) {
  return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
          static_cast<BYTE>(v >> 24)};
}

// Base fixture for the tests here. A new instance is built for each test, so settings don't carry
// over, but the fault and feature switches live outside it and have to be put back by hand.
class PrinterDataTest : public ::testing::Test {
 protected:
  // Both context handles are the same printer, so there is a single handle to close. If the
  // assertion fails, the test body is skipped but TearDown still runs.
  void SetUp() override {
    printer_ = stg_testing::InstallPrinter();
    ASSERT_NE(printer_, nullptr);
    ctx()->printer = printer_;
    ctx()->printer2 = printer_;
  }
  // Runs after a fatal failure too, which is why the handle is checked for null. The switches are
  // set through free functions, so destroying the fixture would not undo them and the next test
  // would inherit them.
  void TearDown() override {
    platform::test::ResetSpoolerFaults();
    platform::test::SetRegistryWriteDenied(false);
    stg_test::ClearFeatureOverrides();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  StgContext* ctx() { return hand_.ctx(); }

  // A failed ASSERT here returns from this helper only; the test is marked failed but carries on
  // with its next statement.
  void Put(const char16_t* name, const Bytes& bytes, DWORD type = REG_BINARY) {
    ASSERT_EQ(SetPrinterDataW(printer_, name, type, bytes.data(), static_cast<DWORD>(bytes.size())),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  // The stored bytes of a value; empty when missing.
  Bytes Stored(const char16_t* name, DWORD* type = nullptr) {
    DWORD t = 0, needed = 0;
    // A probe without a buffer: ERROR_MORE_DATA is the reply that comes with the needed size.
    // Other replies end here with an empty result and leave *type untouched, so a missing value
    // and a zero-length one look alike to the caller.
    if (GetPrinterDataW(printer_, name, &t, nullptr, 0, &needed) != ERROR_MORE_DATA) return {};
    Bytes bytes(needed);
    EXPECT_EQ(GetPrinterDataW(printer_, name, &t, bytes.data(), needed, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    if (type != nullptr) *type = t;
    return bytes;
  }
  // Creates the key when it is missing and adds the value beside those already there. Cases that
  // depend on a value being absent must therefore delete the key first.
  void PutRegistry(HKEY root, const char16_t* key_name, const char16_t* value, DWORD type,
                   const Bytes& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(root, key_name, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, value, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Deleting the key drops its values as well, so a table case does not see what the case before
  // it planted.
  static void DeleteRegistryKey(HKEY root, const char16_t* key_name) {
    RegDeleteKeyW(root, key_name);  // may be missing
  }

  // Members are built in this order and destroyed in reverse, so the test root exists before the
  // context and outlives it.
  tavo_test::TestRoot root_;
  HandContext hand_;
  HANDLE printer_ = nullptr;
};

// --- Primitives and registry readers ----------------------------------------

TEST_F(PrinterDataTest, PrimitivesRoundTripAndRefuseBadArguments) {
  const Bytes data = {1, 2, 3, 4, 5};
  EXPECT_TRUE(EnvSetPrinterDataBinary(printer_, data.data(), 5, u"Value"));
  // Four of the five bytes are passed, the width of a REG_DWORD.
  EXPECT_TRUE(EnvSetPrinterDataTyped(printer_, data.data(), 4, REG_DWORD, u"Word"));

  // Larger than the five-byte value, so the size reported in read must be that of the stored value
  // and not of the buffer.
  Bytes buffer(8, 0xEE);
  DWORD type = 0, read = 0;
  ASSERT_TRUE(EnvGetPrinterData(printer_, buffer.data(), 8, u"Value", &type, &read));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(read, 5u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), data);
  ASSERT_TRUE(EnvGetPrinterData(printer_, buffer.data(), 8, u"Word", &type, &read));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));

  // Each refused read differs from the good one above in a single respect: null buffer, zero size,
  // null name, then a name that was not stored. The type and size outputs are optional and left
  // out.
  EXPECT_FALSE(EnvGetPrinterData(printer_, nullptr, 8, u"Value"));
  EXPECT_FALSE(EnvGetPrinterData(printer_, buffer.data(), 0, u"Value"));
  EXPECT_FALSE(EnvGetPrinterData(printer_, buffer.data(), 8, nullptr));
  EXPECT_FALSE(EnvGetPrinterData(printer_, buffer.data(), 8, u"Missing"));
  EXPECT_FALSE(EnvSetPrinterDataBinary(printer_, data.data(), 5, nullptr));

  // A value larger than the buffer counts as missing and leaves it alone.
  Bytes small(4, 0xEE);
  EXPECT_FALSE(EnvGetPrinterData(printer_, small.data(), 4, u"Value"));
  EXPECT_EQ(small, Bytes(4, 0xEE));
}

// The size must match, not merely fit: with four bytes asked for, three and five are both refused.
// The text case has the right size, so only its type can be the reason for refusal.
TEST_F(PrinterDataTest, ExactReadsCheckSizeAndType) {
  struct Case {
    const char* name;
    Bytes stored;
    DWORD type;
    bool accepted;
  };
  const Case cases[] = {
      {"binary of the size", {1, 2, 3, 4}, REG_BINARY, true},
      {"dword of the size", {1, 2, 3, 4}, REG_DWORD, true},
      {"shorter", {1, 2, 3}, REG_BINARY, false},
      {"longer", {1, 2, 3, 4, 5}, REG_BINARY, false},
      {"text", {'a', 0, 0, 0}, REG_SZ, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(u"Exact", c.stored, c.type);
    Bytes buffer(4, 0xEE);
    EXPECT_EQ(EnvGetPrinterDataExact(printer_, buffer.data(), 4, u"Exact") != FALSE, c.accepted);
    // A refused read must leave the 0xEE filling in place, so a caller can preload a default and
    // ignore the result.
    EXPECT_EQ(buffer, c.accepted ? c.stored : Bytes(4, 0xEE));
  }
}

TEST_F(PrinterDataTest, WritesRefusedForAUserWhoMayNotWritePrinterData) {
  platform::test::SetPrinterDataWriteDenied(true);
  const Bytes data = {1, 2};
  EXPECT_FALSE(EnvSetPrinterDataBinary(printer_, data.data(), 2, u"Value"));
  EXPECT_FALSE(EnvWriteLockDefaults(printer_, ctx()));
  // Gives the custom media write four slots to store, so its refusal can't be put down to an empty
  // set.
  StgSetValue(ctx(), kStgIdCustomMediaMaxNum, 4);
  EXPECT_FALSE(EnvWriteCustomMedia(printer_, ctx()));
  // The checks above are EXPECTs, so this line is reached even when one fails. The look at storage
  // that follows shows that no refused call left part of its data behind.
  platform::test::SetPrinterDataWriteDenied(false);
  EXPECT_TRUE(Stored(u"Value").empty());
  EXPECT_TRUE(Stored(u"LockDefaultData").empty());
  EXPECT_TRUE(Stored(u"CustomMediaData").empty());
}

TEST_F(PrinterDataTest, MachineRegistryReadsWithReadAccessAndSizeProbe) {
  const std::u16string dir = u"C:\\TavoData";
  // The end pointer is one past the terminator, so the zero character is stored too: 11 characters
  // and the terminator make 24 bytes.
  Bytes text(reinterpret_cast<const BYTE*>(dir.c_str()),
             reinterpret_cast<const BYTE*>(dir.c_str() + dir.size() + 1));
  // Planted before write access is denied, because creating the key and setting the value both
  // need it.
  PutRegistry(HKEY_LOCAL_MACHINE, u"SOFTWARE\\HALVO\\TavoDrv", u"_TAVODirectory", REG_SZ, text);
  // A user who is not an administrator can still read.
  platform::test::SetRegistryWriteDenied(true);

  WCHAR buffer[64] = {};
  DWORD type = 0, read = 0;
  ASSERT_EQ(EnvReadDriverRegistry(u"_TAVODirectory", buffer, sizeof(buffer), &type, &read), 1);
  EXPECT_EQ(std::u16string(buffer), dir);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(read, text.size());

  // Exactly the size fits; a byte less is missing and leaves the buffer.
  Bytes exact(text.size(), 0);
  EXPECT_EQ(EnvReadMachineRegistry(u"SOFTWARE\\HALVO\\TavoDrv", u"_TAVODirectory", exact.data(),
                                   static_cast<DWORD>(exact.size())),
            1);
  EXPECT_EQ(exact, text);
  Bytes short_buffer(text.size() - 1, 0xEE);
  EXPECT_EQ(EnvReadMachineRegistry(u"SOFTWARE\\HALVO\\TavoDrv", u"_TAVODirectory",
                                   short_buffer.data(), static_cast<DWORD>(short_buffer.size())),
            0);
  EXPECT_EQ(short_buffer, Bytes(text.size() - 1, 0xEE));

  // A missing value, a missing key and a null key name give the same 0, so callers can't tell
  // these apart by the result.
  EXPECT_EQ(EnvReadDriverRegistry(u"Missing", buffer, sizeof(buffer)), 0);
  EXPECT_EQ(
      EnvReadMachineRegistry(u"SOFTWARE\\HALVO\\None", u"_TAVODirectory", buffer, sizeof(buffer)),
      0);
  EXPECT_EQ(EnvReadMachineRegistry(nullptr, u"_TAVODirectory", buffer, sizeof(buffer)), 0);
}

// Pins which key and value belong to which kind: 2 looks for INSTALL_COUNT under the first key, 8
// for VERSION under the second. A count must be nonzero, whatever its registry type: the text case
// reads as 0x31 and counts as installed. Five bytes don't fit the four-byte word and count as not
// installed.
TEST_F(PrinterDataTest, CompanionToolTests) {
  struct Case {
    const char* name;
    int kind;
    const char16_t* key;
    const char16_t* value;
    DWORD type;
    Bytes data;
    bool installed;
  };
  const char16_t* kBinding = u"Software\\HALVO\\Omnivel\\Folvane";
  const char16_t* kPreview = u"Software\\HALVO\\Omnivel\\Preview";
  const Case cases[] = {
      {"binding counted", 2, kBinding, u"INSTALL_COUNT", REG_DWORD, U32Bytes(3), true},
      {"binding count 0", 2, kBinding, u"INSTALL_COUNT", REG_DWORD, U32Bytes(0), false},
      {"binding as binary", 2, kBinding, u"INSTALL_COUNT", REG_BINARY, U32Bytes(1), true},
      // Any value of at most four bytes is read into a zeroed word.
      {"binding short value", 2, kBinding, u"INSTALL_COUNT", REG_BINARY, {1, 0}, true},
      {"binding as text", 2, kBinding, u"INSTALL_COUNT", REG_SZ, {'1', 0, 0, 0}, true},
      {"binding too long", 2, kBinding, u"INSTALL_COUNT", REG_BINARY, {1, 0, 0, 0, 0}, false},
      {"preview version", 8, kPreview, u"VERSION", REG_DWORD, U32Bytes(0x10002), true},
      {"preview other value", 8, kPreview, u"Other", REG_DWORD, U32Bytes(1), false},
      {"binding key, preview asked", 8, kBinding, u"INSTALL_COUNT", REG_DWORD, U32Bytes(1), false},
      {"unknown kind", 3, kBinding, u"INSTALL_COUNT", REG_DWORD, U32Bytes(1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both keys go before each case. Otherwise the VERSION planted by "preview version" would
    // still be there for "preview other value" and make it report an installed tool.
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kBinding);
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kPreview);
    PutRegistry(HKEY_LOCAL_MACHINE, c.key, c.value, c.type, c.data);
    EXPECT_EQ(EnvIsCompanionToolInstalled(c.kind, ctx()) != FALSE, c.installed);
  }
}

// The stored word is translated, not copied: 1 gives 2, 0 gives 1, and anything else or a missing
// value gives 0. This keeps "switched off" distinct from "not configured".
TEST_F(PrinterDataTest, EnabledSwitchFollowsFeatureBitOne) {
  struct Case {
    const char* name;
    bool present;
    DWORD type;
    Bytes data;
    uint64_t expected;
  };
  const Case cases[] = {
      {"enabled", true, REG_DWORD, U32Bytes(1), 2},
      {"disabled", true, REG_DWORD, U32Bytes(0), 1},
      {"other value", true, REG_DWORD, U32Bytes(7), 0},
      {"short value read into a zeroed word", true, REG_BINARY, {1}, 2},
      {"missing", false, REG_DWORD, {}, 0},
  };
  stg_test::OverrideFeatureBit(1, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteRegistryKey(HKEY_CURRENT_USER, u"SOFTWARE\\HALVO\\DRIVER\\SETTINGS");
    if (c.present)
      PutRegistry(HKEY_CURRENT_USER, u"SOFTWARE\\HALVO\\DRIVER\\SETTINGS", u"Enabled", c.type,
                  c.data);
    // 9 is not among the expected results, so a case that expects 0 proves that 0 was written.
    StgSetValue(ctx(), kStgIdSpecial2, 9);
    EnvLoadSettingsEnabledFlag(ctx());
    EXPECT_EQ(StgGetValue(ctx(), kStgIdSpecial2), c.expected);
  }

  // With the bit off the setting is left as it is.
  stg_test::OverrideFeatureBit(1, false);
  // A stored 1 would turn the setting into 2 if the bit were on, so a setting still at 9 shows
  // that the bit alone held the call back.
  PutRegistry(HKEY_CURRENT_USER, u"SOFTWARE\\HALVO\\DRIVER\\SETTINGS", u"Enabled", REG_DWORD,
              U32Bytes(1));
  StgSetValue(ctx(), kStgIdSpecial2, 9);
  EnvLoadSettingsEnabledFlag(ctx());
  EXPECT_EQ(StgGetValue(ctx(), kStgIdSpecial2), 9u);
}

TEST_F(PrinterDataTest, HelpFileNameIsBoundedAndTerminated) {
  // The size is given in bytes, two for each character. Leaving the terminator out yields text
  // that the reader has to end by itself.
  auto text_bytes = [](const std::u16string& s, bool terminator) {
    const BYTE* p = reinterpret_cast<const BYTE*>(s.c_str());
    return Bytes(p, p + (s.size() + (terminator ? 1 : 0)) * 2);
  };
  struct Case {
    const char* name;
    bool present;
    DWORD type;
    Bytes data;
    int result;
    std::u16string expected;
  };
  // The 16 bytes offered hold eight characters, the last reserved for the terminator. ABCDEFGH is
  // 16 bytes, so it is read but loses its H; ABCDEFGHI with its terminator is 20 bytes and is
  // refused. Three bytes hold one whole character, and the odd byte is dropped.
  const Case cases[] = {
      {"text", true, REG_SZ, text_bytes(u"US.CHM", true), 1, u"US.CHM"},
      {"unterminated binary", true, REG_BINARY, text_bytes(u"JP.CHM", false), 1, u"JP.CHM"},
      {"odd byte count", true, REG_BINARY, {'A', 0, 'B'}, 1, u"A"},
      {"fills the buffer", true, REG_BINARY, text_bytes(u"ABCDEFGH", false), 1, u"ABCDEFG"},
      {"too long", true, REG_SZ, text_bytes(u"ABCDEFGHI", true), 0, u""},
      {"a number", true, REG_DWORD, U32Bytes(0x41), 0, u""},
      {"missing", false, REG_SZ, {}, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeletePrinterDataW(printer_, u"HelpFileName");
    if (c.present) Put(u"HelpFileName", c.data, c.type);
    // The ninth character lies beyond the size passed to the call and must still be '#'
    // afterwards. The filling also means that the string compared below ends only where the call
    // put a terminator; on failure that is at the start.
    WCHAR buffer[9];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(EnvGetHelpFileName(buffer, 16, ctx()), c.result);  // 8 characters
    EXPECT_EQ(std::u16string(buffer), c.expected);
    EXPECT_EQ(buffer[8], u'#');
  }
}

// --- Locked defaults ---------------------------------------------------------

// Fills a block with a position-dependent pattern, its pointer slots with
// real addresses and the font counts with entries.
void FillDefaults(StgSettingsBlock* block, BYTE seed, void* const (&pointers)[4]) {
  // The cast wraps the pattern at 256, and | 1 makes each byte odd and so nonzero. A zero in the
  // stored image must therefore have been cleared on purpose. With seed 3 the first two bytes are
  // 3 and 11.
  for (size_t i = 0; i < kStgSettingsBlockSize; ++i)
    block->bytes[i] = static_cast<BYTE>(i * 7 + seed) | 1;
  // Follows the pattern fill because these fields lie inside the block and would be overwritten by
  // it. A count takes two bytes, low byte first: seed 3 and slot 2 give a count of 5.
  for (size_t slot = 0; slot < kStgPointerSlotCount; ++slot) {
    StgSetBlockPointer(block, slot, pointers[slot]);
    block->bytes[kStgFontCountOffset[slot]] = static_cast<BYTE>(seed + slot);
    block->bytes[kStgFontCountOffset[slot] + 1] = 0;
  }
}

// Marks the bytes that belong to one block's own font tables: the pointer slots and the two-byte
// counts. They are zero in a stored image and are kept from the receiving block on a read. Ranges
// include their start and exclude their end.
bool IsInsideFontField(size_t at) {
  if (at >= kStgPointerSlotOffset && at < kStgPointerSlotsEnd) return true;
  for (size_t offset : kStgFontCountOffset)
    if (at >= offset && at < offset + 2) return true;
  return false;
}

// Block byte ranges of the secret settings.
std::vector<std::pair<size_t, size_t>> SecretRanges() {
  std::vector<std::pair<size_t, size_t>> ranges;
  for (const StgItemDef& def : kStgItemDefs) {
    // Picked from the item table by flag, so an item newly marked secret is covered here without a
    // change to the test.
    if ((def.flags & kStgCategorySecret) == 0) continue;
    // An item's offset counts from the base of its type's area, so the base is added to get a
    // position in the block.
    const size_t at = StgAreaBase(StgTypeArea(def.type)) + def.offset;
    ranges.emplace_back(at, at + StgTypeSize(def.type));
  }
  return ranges;
}

TEST_F(PrinterDataTest, LockDefaultsRoundTripCarriesNoAddressNorSecret) {
  // Only the addresses of these ints matter; their contents are not read. They give the byte
  // search below four distinct values to look for.
  int tables[4];
  void* const own[4] = {&tables[0], &tables[1], &tables[2], &tables[3]};
  FillDefaults(&hand_.defaults(), 3, own);
  // Copied before the write and before the second fill, since the block itself is reused as the
  // destination further down.
  const StgSettingsBlock original = hand_.defaults();
  const auto secrets = SecretRanges();
  // With no secret items the zero check below would have nothing to prove.
  ASSERT_FALSE(secrets.empty());

  ASSERT_TRUE(EnvWriteLockDefaults(printer_, ctx()));
  DWORD type = 0;
  const Bytes stored = Stored(u"LockDefaultData", &type);
  // Fatal, because the loops below index the image by position.
  ASSERT_EQ(stored.size(), kEnvLockDefaultsSize);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));

  // No address of ours, anywhere in the image.
  for (void* p : own)
    for (size_t at = 0; at + sizeof(p) <= stored.size(); ++at)
      ASSERT_NE(std::memcmp(stored.data() + at, &p, sizeof(p)), 0) << "address at " << at;
  // One flag per block byte, so that the comparison needs no range search for each position.
  std::vector<bool> secret(kStgSettingsBlockSize, false);
  for (auto [from, to] : secrets)
    for (size_t at = from; at < to; ++at) secret[at] = true;
  for (size_t at = 0; at < kStgSettingsBlockSize; ++at) {
    // Cleared bytes are asserted as strictly as copied ones. The pattern holds no zeros, so a
    // secret that was copied by mistake fails here.
    if (IsInsideFontField(at) || secret[at]) {
      ASSERT_EQ(stored[at], 0) << "at " << at;
    } else {
      ASSERT_EQ(stored[at], original.bytes[at]) << "at " << at;
    }
  }

  // Read back over a defaults copy with other contents and other tables:
  // everything comes from the image but the copy's own tables.
  int other_tables[4];
  void* const other[4] = {&other_tables[0], &other_tables[1], &other_tables[2], &other_tables[3]};
  // Seeds 3 and 90 are 87 apart, so the patterned bytes still differ between the two fills after |
  // 1. A byte that the read skipped would keep its second-fill value and be noticed.
  FillDefaults(&hand_.defaults(), 90, other);
  const StgSettingsBlock before = hand_.defaults();
  ASSERT_TRUE(EnvReadLockDefaults(printer_, ctx()));
  for (size_t slot = 0; slot < kStgPointerSlotCount; ++slot)
    EXPECT_EQ(StgGetBlockPointer(&hand_.defaults(), slot), other[slot]);
  for (size_t at = 0; at < kStgSettingsBlockSize; ++at) {
    // Secrets are not treated like font fields: the image holds zeros for them, and the read puts
    // those zeros over whatever the copy had.
    const BYTE expected = IsInsideFontField(at) ? before.bytes[at] : stored[at];
    ASSERT_EQ(hand_.defaults().bytes[at], expected) << "at " << at;
  }
  // The live block is not touched.
  EXPECT_EQ(hand_.live().bytes[kStgPointerSlotOffset], 0);
}

// The value must have exactly the image size and not be text. The whole block is compared after
// each refusal, which shows that the value is judged before any byte of it is copied.
TEST_F(PrinterDataTest, LockDefaultsRefusesMalformedValues) {
  struct Case {
    const char* name;
    size_t size;
    DWORD type;
  };
  const Case cases[] = {
      {"one byte short", kEnvLockDefaultsSize - 1, REG_BINARY},
      {"one byte long", kEnvLockDefaultsSize + 1, REG_BINARY},
      {"empty", 0, REG_BINARY},
      {"text type", kEnvLockDefaultsSize, REG_SZ},
  };
  int tables[4];
  void* const own[4] = {&tables[0], &tables[1], &tables[2], &tables[3]};
  FillDefaults(&hand_.defaults(), 5, own);
  const StgSettingsBlock before = hand_.defaults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 0x5A is even while the patterned bytes are odd, so a byte taken over from the refused value
    // would show in the comparison.
    Put(u"LockDefaultData", Bytes(c.size, 0x5A), c.type);
    EXPECT_FALSE(EnvReadLockDefaults(printer_, ctx()));
    EXPECT_EQ(std::memcmp(hand_.defaults().bytes, before.bytes, kStgSettingsBlockSize), 0);
  }
  DeletePrinterDataW(printer_, u"LockDefaultData");
  EXPECT_FALSE(EnvReadLockDefaults(printer_, ctx()));

  // Without a defaults copy there is nothing to read into or write.
  ctx()->ws->defaults = nullptr;
  EXPECT_FALSE(EnvWriteLockDefaults(printer_, ctx()));
  EXPECT_FALSE(EnvReadLockDefaults(printer_, ctx()));
}

// --- Administrator locks -----------------------------------------------------

// Records the group commands a context sends.
int RecordCommand(StgContext* /*ctx*/, uint16_t code, void* data, size_t /*row*/) {
  // The cast has to agree with the pointer that AdminLockTest::SetUp puts in the handler row,
  // since void* carries no type to check.
  static_cast<std::vector<uint16_t>*>(data)->push_back(code);
  return 0;
}

// Adds one handler row to the context so that tests can see which group codes a lock run sends.
// Tests that build a HandContext of their own have to install the row there as well.
class AdminLockTest : public PrinterDataTest {
 protected:
  // A fatal failure in the base SetUp returns from that function only, so the lines after it still
  // run. They depend on the hand context and not on the printer.
  void SetUp() override {
    PrinterDataTest::SetUp();
    handler_ = {0, &commands_, RecordCommand, nullptr, nullptr};
    ctx()->ws->handler_rows = &handler_;
    ctx()->ws->handler_count = 1;
  }
  // Code 312 goes out once a lock run has got through its locks; a run that stops at a missing
  // value does not send it.
  bool Sent312() const {
    return std::find(commands_.begin(), commands_.end(), 312) != commands_.end();
  }

  StgGroupHandler handler_ = {};
  std::vector<uint16_t> commands_;
};

// One stored word may feed several settings: print type writes its value to two. N-up and duplex
// also set a selector to 1, which has no stored value of its own. Tray uses 260, bytes 04 01, so a
// read of one byte would give 4 and fail.
TEST_F(AdminLockTest, EachLockWritesItsSettings) {
  const char16_t* kLockValues[] = {
      u"LockTrayData",        u"LockMediaData",   u"LockPrnMethodData", u"LockColorData",
      u"LockNUPPOSTKindData", u"LockNUPTypeData", u"LockDuplexTypeData"};
  struct Case {
    const char* name;
    uint32_t lock;
    std::vector<std::pair<const char16_t*, uint32_t>> data;
    std::vector<std::pair<uint32_t, uint64_t>> expected;
  };
  const Case cases[] = {
      {"tray", kStgIdLock000InfoBitTray, {{u"LockTrayData", 260}}, {{kStgIdDefaultSource, 260}}},
      {"media", kStgIdLock000InfoBitMedia, {{u"LockMediaData", 3}}, {{kStgIdTdmMediaType, 3}}},
      {"print type",
       kStgIdLock000InfoBitPrintType,
       {{u"LockPrnMethodData", 2}},
       {{kStgIdPrnMethod, 2}, {kStgIdLockPrnMethod, 2}}},
      {"colour", kStgIdLock001InfoBitColor, {{u"LockColorData", 2}}, {{kStgIdColor, 2}}},
      {"n-up",
       kStgIdLock000InfoBitNupKind,
       {{u"LockNUPPOSTKindData", 4}, {u"LockNUPTypeData", 2}},
       {{kStgIdFuncSelectNup, 1}, {kStgIdNUPPOSTKind, 4}, {kStgIdTdmNUPType, 2}}},
      {"duplex",
       kStgIdLock000InfoBitDuplex,
       {{u"LockDuplexTypeData", 2}},
       {{kStgIdFuncSelectDuplex, 1}, {kStgIdTdmDuplexType, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Locks and settings from one case would affect the next, so each gets its own context. The
    // printer data is shared, which is why the lock values are deleted below.
    HandContext hand;
    StgContext* fresh = hand.ctx();
    fresh->ws->handler_rows = &handler_;
    fresh->ws->handler_count = 1;
    commands_.clear();
    for (const char16_t* name : kLockValues) DeletePrinterDataW(printer_, name);
    for (auto [name, value] : c.data) Put(name, U32Bytes(value));
    StgSetValue(fresh, c.lock, 1);
    EXPECT_EQ(EnvApplyAdminLocks(printer_, fresh), 1);
    for (auto [id, value] : c.expected)
      EXPECT_EQ(StgGetValue(fresh, id), value) << "setting " << id;
    EXPECT_TRUE(std::find(commands_.begin(), commands_.end(), 312) != commands_.end());
    // No other lock row wrote anything.
    EXPECT_EQ(StgGetValue(fresh, kStgIdTdmMediaType) != 0, c.lock == kStgIdLock000InfoBitMedia);
    EXPECT_EQ(StgGetValue(fresh, kStgIdDefaultSource) != 0, c.lock == kStgIdLock000InfoBitTray);
  }
}

TEST_F(AdminLockTest, StopsAtTheFirstMissingValue) {
  // Tray and media locked, media value missing: the tray stays applied.
  StgSetValue(ctx(), kStgIdLock000InfoBitTray, 1);
  StgSetValue(ctx(), kStgIdLock000InfoBitMedia, 1);
  StgSetValue(ctx(), kStgIdLock001InfoBitColor, 1);
  // A nonzero start value shows that the missing media value leaves the setting alone instead of
  // clearing it.
  StgSetValue(ctx(), kStgIdTdmMediaType, 7);
  Put(u"LockTrayData", U32Bytes(15));
  Put(u"LockColorData", U32Bytes(2));
  // Locks are taken in the order tray, media, colour. The colour value is stored, yet it isn't
  // applied because the run has already ended at media; what tray wrote is not rolled back.
  EXPECT_EQ(EnvApplyAdminLocks(printer_, ctx()), 0);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdDefaultSource), 15u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdTdmMediaType), 7u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdColor), 0u);
  EXPECT_FALSE(Sent312());

  // A shorter value is read into a zeroed word: the lock holds, and so do
  // the locks after it. An empty value counts as missing.
  Put(u"LockMediaData", {1, 0});
  EXPECT_EQ(EnvApplyAdminLocks(printer_, ctx()), 1);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdTdmMediaType), 1u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdColor), 2u);
  // The run before this one set the media type to 1, so 7 is put back to make an unwanted write
  // visible again.
  StgSetValue(ctx(), kStgIdTdmMediaType, 7);
  Put(u"LockMediaData", {});
  EXPECT_EQ(EnvApplyAdminLocks(printer_, ctx()), 0);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdTdmMediaType), 7u);
}

// The selector is written before the first stored value is read. LockNUPPOSTKindData is missing,
// so the run ends there, and the stored type 2 isn't applied although it is present.
TEST_F(AdminLockTest, NupSelectorIsSetEvenWhenItsValueIsMissing) {
  StgSetValue(ctx(), kStgIdLock000InfoBitNupKind, 1);
  Put(u"LockNUPTypeData", U32Bytes(2));
  EXPECT_EQ(EnvApplyAdminLocks(printer_, ctx()), 0);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdFuncSelectNup), 1u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdTdmNUPType), 0u);
}

TEST_F(AdminLockTest, NoLockSetOnlyNotifies) {
  EXPECT_EQ(EnvApplyAdminLocks(printer_, ctx()), 1);
  // Comparing the whole list also rules out a second 312 or some other code.
  EXPECT_EQ(commands_, std::vector<uint16_t>{312});
  EXPECT_EQ(hand_.ctx()->ws->modified, FALSE);
}

// A description with only a node for tdmDstResolutionW.
struct ResolutionNode {
  // Decides which of the two fields below counts: numeric nodes take current, the others take
  // options.
  uint16_t kind;
  std::vector<uint64_t> options;  // list kinds
  int32_t current;                // numeric kind
};

// Gives the context an image with this single node. An empty option list leaves the node's options
// unset, which is how the "list without options" case arises. Callers declare the image in the
// same scope as the context, so it is still there when the Env call looks at ctx->image.
void AttachResolutionNode(HandImage* image, StgContext* ctx, const ResolutionNode& spec) {
  HandImage::Node node;
  node.setting_id = kStgIdDstResolutionW;
  node.key = 509;
  node.kind = spec.kind;
  if (spec.kind == kDscKindNumeric) {
    node.options = image->Numeric(spec.current);
  } else if (!spec.options.empty()) {
    node.options = image->Options(spec.options);
  }
  image->AddNode(node);
  ctx->image = image->image();
}

TEST_F(PrinterDataTest, ResolutionLockModeFromTheDescriptionNode) {
  struct Case {
    const char* name;
    bool has_node;
    ResolutionNode node;
    int expected;
  };
  // The result is 0 for a list that has options, 1 for a numeric node with a value, and -1 when
  // there is nothing usable. Only the low 16 bits of the numeric value count: those of 0x10000 are
  // zero, so it is taken as having no value.
  const Case cases[] = {
      {"no description", false, {}, -1},
      {"list with options", true, {kDscKindPickOne, {5601, 5602}, 0}, 0},
      {"list without options", true, {kDscKindPickOne, {}, 0}, -1},
      {"range with a value", true, {kDscKindNumeric, {}, 600}, 1},
      {"range, value only above 16 bits", true, {kDscKindNumeric, {}, 0x10000}, -1},
      {"boolean", true, {kDscKindBoolean, {}, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandContext hand;
    HandImage image;
    if (c.has_node) AttachResolutionNode(&image, hand.ctx(), c.node);
    EXPECT_EQ(EnvGetResolutionLockMode(hand.ctx()), c.expected);
  }
}

TEST_F(AdminLockTest, ResolutionLockTakesTheLockedRow) {
  const uint32_t locked = 17;  // a 600-dpi row of the resolution table
  // The expected dpi values are taken from the table row, so the test needs no copy of them.
  const StgResolution* entry = DscFindResolutionEntry(locked);
  ASSERT_NE(entry, nullptr);
  struct Case {
    const char* name;
    ResolutionNode node;
    uint64_t locked;
    int result;
    bool both_written;
  };
  // With a list node only width and height are written and the combined setting stays as it was.
  // With a range node the combined setting is written as well, and before the row is looked up:
  // locked value 0 has no row and the run fails, yet the 0 has already replaced 77. The boolean
  // node stops the run before anything is written.
  const Case cases[] = {
      {"list node", {kDscKindPickOne, {5601}, 0}, locked, 1, false},
      {"range node", {kDscKindNumeric, {}, 600}, locked, 1, true},
      {"no row for the locked value", {kDscKindNumeric, {}, 600}, 0, 0, true},
      {"no usable node", {kDscKindBoolean, {}, 0}, locked, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandContext hand;
    HandImage image;
    AttachResolutionNode(&image, hand.ctx(), c.node);
    StgSetValue(hand.ctx(), kStgIdLock000InfoBitResolution, 1);
    StgSetValue(hand.ctx(), kStgIdLockDstResolutionBoth, c.locked);
    StgSetValue(hand.ctx(), kStgIdDstResolutionBoth, 77);
    EXPECT_EQ(EnvApplyAdminLocks(printer_, hand.ctx()), c.result);
    EXPECT_EQ(StgGetValue(hand.ctx(), kStgIdDstResolutionBoth), c.both_written ? c.locked : 77u);
    if (c.result == 1) {
      EXPECT_EQ(StgGetValue(hand.ctx(), kStgIdDstResolutionW), entry->x_dpi);
      EXPECT_EQ(StgGetValue(hand.ctx(), kStgIdDstResolutionH), entry->y_dpi);
    } else {
      EXPECT_EQ(StgGetValue(hand.ctx(), kStgIdDstResolutionW), 0u);
    }
  }
}

// --- Custom media ------------------------------------------------------------

std::string NameOf(StgContext* ctx, uint32_t slot) {
  const StgItemRow* row = nullptr;
  // Names of consecutive slots have consecutive setting ids, so the slot is simply added to the
  // first one. The call is made for the row it returns, not for the value.
  StgGetValue(ctx, kStgIdCustomMedia1Name + slot, &row);
  const BYTE* at = StgMemberAddress(ctx, row);
  // The "?" keeps a missing member apart from an empty name. The length is bounded by the member's
  // size because a name may fill it with no terminator to stop at.
  return at == nullptr
             ? "?"
             : std::string(reinterpret_cast<const char*>(at),
                           strnlen(reinterpret_cast<const char*>(at), StgTypeSize(row->type)));
}

// The reset state is not all zero: the count equals the maximum and each Quot is 1. All slots are
// checked, including those past the maximum.
void ExpectSlotsReset(StgContext* ctx, uint64_t max) {
  EXPECT_EQ(StgGetValue(ctx, kStgIdCustomMediaDataNum), max);
  for (uint32_t n = 0; n < kEnvCustomMediaSlots; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(StgGetValue(ctx, kStgIdCustomMedia1Quot + n), 1u);
    EXPECT_EQ(StgGetValue(ctx, kStgIdMedia1NameCharSet + n), 0u);
    EXPECT_EQ(NameOf(ctx, n), "");
  }
}

TEST_F(PrinterDataTest, CustomMediaRoundTripWithExactLayout) {
  StgSetValue(ctx(), kStgIdCustomMediaMaxNum, 4);
  // One less than the maximum, to show that the two are stored separately: the count value holds 3
  // while the record block has four records.
  StgSetValue(ctx(), kStgIdCustomMediaDataNum, 3);
  const char* names[] = {"Heavy 1", "Recycled", "Labels", "Spare"};
  for (uint32_t n = 0; n < 4; ++n) {
    StgSetValue(ctx(), kStgIdCustomMedia1Quot + n, 10 + n);
    StgSetValue(ctx(), kStgIdMedia1NameCharSet + n, 128 + n);
    // For a text setting the 64-bit value carries the address of the string.
    StgSetValue(ctx(), kStgIdCustomMedia1Name + n, reinterpret_cast<uint64_t>(names[n]));
  }
  ASSERT_TRUE(EnvWriteCustomMedia(printer_, ctx()));

  DWORD type = 0;
  EXPECT_EQ(Stored(u"CustomMediaDataNum", &type), (Bytes{3, 0}));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  const Bytes records = Stored(u"CustomMediaData", &type);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  ASSERT_EQ(records.size(), 4 * kEnvCustomMediaRecordSize);
  for (uint32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    // A record has the Quot at byte 0, the character set at byte 4 and the name from byte 8.
    // Comparing the whole record also requires the bytes between and after them to be zero. For n
    // = 2 that means 12, then 130, then "Labels".
    Bytes expected(kEnvCustomMediaRecordSize, 0);
    expected[0] = static_cast<BYTE>(10 + n);
    expected[4] = static_cast<BYTE>(128 + n);
    std::memcpy(expected.data() + 8, names[n], std::strlen(names[n]));
    EXPECT_EQ(Bytes(records.begin() + n * kEnvCustomMediaRecordSize,
                    records.begin() + (n + 1) * kEnvCustomMediaRecordSize),
              expected);
  }

  HandContext other;
  // The maximum is not part of the stored data and limits how many records are accepted, so the
  // reading context needs its own.
  StgSetValue(other.ctx(), kStgIdCustomMediaMaxNum, 4);
  ASSERT_TRUE(EnvReadCustomMedia(printer_, other.ctx()));
  EXPECT_EQ(StgGetValue(other.ctx(), kStgIdCustomMediaDataNum), 3u);
  for (uint32_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(StgGetValue(other.ctx(), kStgIdCustomMedia1Quot + n), 10u + n);
    EXPECT_EQ(StgGetValue(other.ctx(), kStgIdMedia1NameCharSet + n), 128u + n);
    EXPECT_EQ(NameOf(other.ctx(), n), names[n]);
  }
  // Slots past the count keep their reset state.
  EXPECT_EQ(StgGetValue(other.ctx(), kStgIdCustomMedia1Quot + 3), 1u);
  EXPECT_EQ(NameOf(other.ctx(), 3), "");
}

// Names as long as the device and the stored records carry them: the
// member keeps 256 bytes, the record 259.
TEST_F(PrinterDataTest, CustomMediaKeepsLongNames) {
  StgSetValue(ctx(), kStgIdCustomMediaMaxNum, 2);
  StgSetValue(ctx(), kStgIdCustomMediaDataNum, 2);
  // One name fits the member and the other exceeds it. The first must come through whole; the
  // second is cut to 256 characters when it is set, before anything is stored.
  const std::string long_name(200, 'L');
  const std::string longest(300, 'M');
  StgSetValue(ctx(), kStgIdCustomMedia1Name, reinterpret_cast<uint64_t>(long_name.c_str()));
  StgSetValue(ctx(), kStgIdCustomMedia1Name + 1, reinterpret_cast<uint64_t>(longest.c_str()));
  EXPECT_EQ(NameOf(ctx(), 0), long_name);
  EXPECT_EQ(NameOf(ctx(), 1), std::string(256, 'M'));
  ASSERT_TRUE(EnvWriteCustomMedia(printer_, ctx()));
  const Bytes records = Stored(u"CustomMediaData", nullptr);
  ASSERT_EQ(records.size(), 2 * kEnvCustomMediaRecordSize);
  // Built up to the first zero byte, which is there because 200 characters don't fill the record's
  // name field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(records.data() + 8)), long_name);

  HandContext other;
  StgSetValue(other.ctx(), kStgIdCustomMediaMaxNum, 2);
  ASSERT_TRUE(EnvReadCustomMedia(printer_, other.ctx()));
  EXPECT_EQ(NameOf(other.ctx(), 0), long_name);
  EXPECT_EQ(NameOf(other.ctx(), 1), std::string(256, 'M'));
}

TEST_F(PrinterDataTest, CustomMediaRefusesBadValues) {
  // Exactly four records, the maximum set below, so in the first three cases only the count can be
  // at fault.
  const Bytes good_records(4 * kEnvCustomMediaRecordSize, 0);
  struct Case {
    const char* name;
    bool has_count;
    Bytes count;
    bool has_records;
    Bytes records;
  };
  const Case cases[] = {
      {"count missing", false, {}, true, good_records},
      {"count zero", true, {0, 0}, true, good_records},
      {"count of three bytes", true, {2, 0, 0}, true, good_records},
      {"records missing", true, {2, 0}, false, {}},
      {"records beyond max", true, {2, 0}, true, Bytes(5 * kEnvCustomMediaRecordSize, 0)},
      {"partial record", true, {2, 0}, true, Bytes(kEnvCustomMediaRecordSize + 10, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both values are removed first, since a case without a count or records must not find those
    // of the case before it.
    DeletePrinterDataW(printer_, u"CustomMediaDataNum");
    DeletePrinterDataW(printer_, u"CustomMediaData");
    if (c.has_count) Put(u"CustomMediaDataNum", c.count);
    if (c.has_records) Put(u"CustomMediaData", c.records);
    StgSetValue(ctx(), kStgIdCustomMediaMaxNum, 4);
    // Old contents in the first slot show that a refused read still resets the slots and doesn't
    // leave them as they were.
    StgSetValue(ctx(), kStgIdCustomMedia1Quot, 9);
    StgSetValue(ctx(), kStgIdCustomMedia1Name, reinterpret_cast<uint64_t>("old"));
    EXPECT_FALSE(EnvReadCustomMedia(printer_, ctx()));
    ExpectSlotsReset(ctx(), 4);
  }
}

TEST_F(PrinterDataTest, CustomMediaBoundsCountAndNames) {
  // A count above max and above the records present, and a name that fills
  // its whole field without a terminator.
  StgSetValue(ctx(), kStgIdCustomMediaMaxNum, 3);
  // Two records against a maximum of 3 and a stored count of 200: the smallest of the three wins,
  // so the count becomes 2 and the third slot keeps its reset Quot of 1.
  Bytes records(2 * kEnvCustomMediaRecordSize, 0);
  records[0] = 5;
  std::memset(records.data() + 8, 'A', kEnvCustomMediaNameBytes);
  // The first byte after the overlong name belongs to the second record. Reading 6 back shows that
  // the name was kept inside its own field.
  records[kEnvCustomMediaRecordSize] = 6;
  Put(u"CustomMediaDataNum", {200, 0});
  Put(u"CustomMediaData", records);
  ASSERT_TRUE(EnvReadCustomMedia(printer_, ctx()));
  EXPECT_EQ(StgGetValue(ctx(), kStgIdCustomMediaDataNum), 2u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdCustomMedia1Quot), 5u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdCustomMedia1Quot + 1), 6u);
  const StgItemRow* row = StgFindEntry(&ctx()->tables, kStgIdCustomMedia1Name);
  // The expected length is derived from the row's type: the overlong name is cut to one byte less
  // than the member's size.
  EXPECT_EQ(NameOf(ctx(), 0), std::string(StgTypeSize(row->type) - 1, 'A'));
  EXPECT_EQ(StgGetValue(ctx(), kStgIdCustomMedia1Quot + 2), 1u);

  // A max above the slots that exist is bounded to them on write.
  StgSetValue(ctx(), kStgIdCustomMediaMaxNum, 40);
  ASSERT_TRUE(EnvWriteCustomMedia(printer_, ctx()));
  EXPECT_EQ(Stored(u"CustomMediaData").size(), kEnvCustomMediaSlots * kEnvCustomMediaRecordSize);
}

// The reset works on the context alone and touches no stored value. Each slot is first given
// values unlike the reset state, so a slot that was skipped would be noticed, and the count must
// end up at the maximum of 12, not at zero.
TEST_F(PrinterDataTest, CustomMediaResetUsesTheMaximum) {
  StgSetValue(ctx(), kStgIdCustomMediaMaxNum, 12);
  for (uint32_t n = 0; n < kEnvCustomMediaSlots; ++n) {
    StgSetValue(ctx(), kStgIdCustomMedia1Quot + n, 4);
    StgSetValue(ctx(), kStgIdMedia1NameCharSet + n, 2);
    StgSetValue(ctx(), kStgIdCustomMedia1Name + n, reinterpret_cast<uint64_t>("x"));
  }
  EnvResetCustomMedia(ctx());
  ExpectSlotsReset(ctx(), 12);
}

}  // namespace
