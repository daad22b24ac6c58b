// Font tables in printer data: seeding from the demo description, the
// numbered substitution halves, the change test, the default table, the
// user-interface module's tidying, damaged values and the two mends (names
// terminated in their field; data written before its count).
#include "common/env/font_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_context.h"

namespace {

using Bytes = std::vector<BYTE>;

// What the demo description lists (samples/TAVODEMO.DSC).
struct Font {
  int32_t id;
  std::u16string name;
};
const std::vector<Font> kDemoDeviceFonts = {
    {1, u"Courier"}, {2, u"Letter Gothic"}, {3, u"Prestige Elite"}, {4, u"Line Printer"}};
const std::vector<Font> kDemoOptionFonts = {{101, u"Barcode Cartridge"}};
struct Pair {
  std::u16string truetype;
  std::u16string device;
  bool operator==(const Pair&) const = default;
};
const std::vector<Pair> kDemoSubst = {
    {u"Arial", u"Helvetica"}, {u"Times New Roman", u"Times"}, {u"Courier New", u"Courier"}};

Bytes Record(int32_t id, const std::u16string& name) {
  Bytes b(sizeof(EnvDeviceFontRecord), 0);
  std::memcpy(b.data(), &id, 4);
  std::memcpy(b.data() + 4, name.data(), std::min<size_t>(name.size(), 32) * 2);
  return b;
}

Bytes Half(const std::u16string& name) {
  Bytes b(kEnvFontSubstHalfSize, 0);
  std::memcpy(b.data(), name.data(), std::min<size_t>(name.size(), 32) * 2);
  return b;
}

Bytes Count(int16_t n) { return {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8)}; }

class FontTablesTest : public stg_testing::DemoContextTest {
 protected:
  void TearDown() override {
    platform::test::ResetSpoolerFaults();
    DemoContextTest::TearDown();
  }

  Bytes Stored(const char16_t* name, DWORD* type = nullptr) {
    DWORD t = 0, needed = 0;
    if (GetPrinterDataW(printer_, name, &t, nullptr, 0, &needed) != ERROR_MORE_DATA) return {};
    Bytes bytes(needed);
    if (GetPrinterDataW(printer_, name, &t, bytes.data(), needed, &needed) != ERROR_SUCCESS)
      return {};
    if (type != nullptr) *type = t;
    return bytes;
  }
  bool Has(const std::u16string& name) {
    DWORD t = 0, needed = 0;
    return GetPrinterDataW(printer_, name.c_str(), &t, nullptr, 0, &needed) == ERROR_MORE_DATA;
  }
  void Put(const std::u16string& name, const Bytes& bytes, DWORD type = REG_BINARY) {
    ASSERT_EQ(SetPrinterDataW(printer_, name.c_str(), type, bytes.data(),
                              static_cast<DWORD>(bytes.size())),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  void Delete(const std::u16string& name) {
    ASSERT_EQ(DeletePrinterDataW(printer_, name.c_str()), static_cast<DWORD>(ERROR_SUCCESS));
  }

  int64_t CountOf(uint32_t id) const {
    return static_cast<int32_t>(static_cast<uint32_t>(StgGetValue(ctx_, id)));
  }
  std::vector<Font> Fonts(uint32_t count_id, uint32_t table_id) const {
    std::vector<Font> out;
    const auto* records = reinterpret_cast<const EnvDeviceFontRecord*>(StgGetValue(ctx_, table_id));
    for (int64_t i = 0; records != nullptr && i < CountOf(count_id); ++i)
      out.push_back({records[i].font_id, records[i].name});
    return out;
  }
  std::vector<Pair> Subst() const {
    std::vector<Pair> out;
    const auto* pairs =
        reinterpret_cast<const EnvFontSubstPair*>(StgGetValue(ctx_, kStgIdFontTable));
    for (int64_t i = 0; pairs != nullptr && i < CountOf(kStgIdFontTableNum); ++i)
      out.push_back({pairs[i].truetype, pairs[i].device});
    return out;
  }
  // Installs a table of `pairs` as the context's live substitution table.
  void SetSubst(const std::vector<Pair>& pairs) {
    auto* table = static_cast<EnvFontSubstPair*>(StgAllocZero(pairs.size() * 128 + 1));
    for (size_t i = 0; i < pairs.size(); ++i) {
      WStrCopy(table[i].truetype, 32, pairs[i].truetype);
      WStrCopy(table[i].device, 32, pairs[i].device);
    }
    StgReplaceFontTable(ctx_, table, static_cast<int16_t>(pairs.size()));
  }
  void SetDeviceFonts(const std::vector<Font>& fonts) {
    StgFreeMem(reinterpret_cast<void*>(StgGetValue(ctx_, kStgIdDeviceFont)));
    auto* table = static_cast<EnvDeviceFontRecord*>(StgAllocZero(fonts.size() * 68));
    for (size_t i = 0; i < fonts.size(); ++i) {
      table[i].font_id = fonts[i].id;
      WStrCopy(table[i].name, 32, fonts[i].name);
    }
    StgSetValue(ctx_, kStgIdDeviceFont, reinterpret_cast<uint64_t>(table));
    StgSetValue(ctx_, kStgIdDeviceFontNum, fonts.size());
  }
};

void ExpectFonts(const std::vector<Font>& got, const std::vector<Font>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].id, want[i].id) << i;
    EXPECT_EQ(got[i].name, want[i].name) << i;
  }
}

// The first context load of a printer without font values writes the
// description's lists to printer data and reads them back.
TEST_F(FontTablesTest, FirstLoadSeedsPrinterDataFromTheDescription) {
  ExpectFonts(Fonts(kStgIdDeviceFontNum, kStgIdDeviceFont), kDemoDeviceFonts);
  ExpectFonts(Fonts(kStgIdOptionFontNum, kStgIdOptionFont), kDemoOptionFonts);
  EXPECT_EQ(Subst(), kDemoSubst);

  DWORD type = 0;
  EXPECT_EQ(Stored(u"DeviceFontNum", &type), Count(4));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  Bytes records;
  for (const Font& f : kDemoDeviceFonts) {
    const Bytes r = Record(f.id, f.name);
    records.insert(records.end(), r.begin(), r.end());
  }
  EXPECT_EQ(Stored(u"DeviceFont"), records);
  EXPECT_EQ(Stored(u"OptionFontNum"), Count(1));
  EXPECT_EQ(Stored(u"OptionFont"), Record(101, u"Barcode Cartridge"));
  // Three pairs: the count, 64-byte halves 1 to 3 and the last count.
  EXPECT_EQ(Stored(u"FontTableNum"), Count(3));
  EXPECT_EQ(Stored(u"LastFontTableNum"), Count(3));
  for (size_t i = 0; i < kDemoSubst.size(); ++i) {
    const std::u16string n(1, static_cast<char16_t>(u'1' + i));
    EXPECT_EQ(Stored((u"TTFontTable" + n).c_str()), Half(kDemoSubst[i].truetype)) << i;
    EXPECT_EQ(Stored((u"DevFontTable" + n).c_str()), Half(kDemoSubst[i].device)) << i;
  }
  EXPECT_FALSE(Has(u"TTFontTable4"));
  EXPECT_FALSE(Has(u"DefFontTableNum"));

  // A new context reads what is stored: another list there is what it gets.
  Put(u"DeviceFontNum", Count(1));
  Put(u"DeviceFont", Record(7, u"Stored"));
  EXPECT_TRUE(EnvReadDeviceFonts(printer_, ctx_));
  ExpectFonts(Fonts(kStgIdDeviceFontNum, kStgIdDeviceFont), {{7, u"Stored"}});
}

// Printer data is outside input: values of another type or size, counts
// beyond the records, unterminated names.
TEST_F(FontTablesTest, DamagedValuesAreBoundedOrCountAsMissing) {
  const std::u16string long_name(32, u'W');  // fills the field, no terminator
  const Bytes two_records = [] {
    Bytes b = Record(5, u"Five");
    const Bytes r = Record(6, u"Six");
    b.insert(b.end(), r.begin(), r.end());
    return b;
  }();
  struct Case {
    const char* name;
    std::u16string value;
    Bytes bytes;
    DWORD type;
    std::vector<Font> expected;  // the device fonts read afterwards
  };
  const std::vector<Case> cases = {
      // A count that cannot be read is missing: the description seeds again.
      {"count of four bytes", u"DeviceFontNum", {2, 0, 0, 0}, REG_BINARY, kDemoDeviceFonts},
      {"count as a double word", u"DeviceFontNum", {2, 0, 0, 0}, REG_DWORD, kDemoDeviceFonts},
      {"negative count", u"DeviceFontNum", Count(-1), REG_BINARY, {}},
      {"zero count", u"DeviceFontNum", Count(0), REG_BINARY, {}},
      // The count is bounded by the whole records the value holds.
      {"count beyond the records",
       u"DeviceFontNum",
       Count(9),
       REG_BINARY,
       {{5, u"Five"}, {6, u"Six"}}},
      {"count below the records", u"DeviceFontNum", Count(1), REG_BINARY, {{5, u"Five"}}},
      {"half a record more",
       u"DeviceFont",
       [&] {
         Bytes b = two_records;
         b.resize(b.size() + 30, 0x41);
         return b;
       }(),
       REG_BINARY,
       {{5, u"Five"}, {6, u"Six"}}},
      {"less than one record", u"DeviceFont", Bytes(67, 0x41), REG_BINARY, {}},
      {"records as text", u"DeviceFont", two_records, REG_SZ, {}},
      // Mend: a name that fills its 32 characters is cut to 31.
      {"unterminated name",
       u"DeviceFont",
       Record(8, long_name),
       REG_BINARY,
       {{8, long_name.substr(0, 31)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(u"DeviceFontNum", Count(2));
    Put(u"DeviceFont", two_records);
    Put(c.value, c.bytes, c.type);
    EnvReadDeviceFonts(printer_, ctx_);
    ExpectFonts(Fonts(kStgIdDeviceFontNum, kStgIdDeviceFont), c.expected);
    if (c.expected.empty()) {
      EXPECT_EQ(StgGetValue(ctx_, kStgIdDeviceFont), 0u);
    }
  }
}

// A substitution pair that cannot be read drops the whole table.
TEST_F(FontTablesTest, ASubstitutionHalfThatCannotBeReadDropsTheTable) {
  const std::u16string long_name(32, u'T');
  struct Case {
    const char* name;
    std::u16string value;  // changed or removed ("" bytes: removed)
    Bytes bytes;
    std::vector<Pair> expected;
    BOOL read;
  };
  const std::vector<Case> cases = {
      {"second device half missing", u"DevFontTable2", {}, {}, FALSE},
      {"first TrueType half missing", u"TTFontTable1", {}, {}, FALSE},
      {"half of 62 bytes", u"TTFontTable3", Bytes(62, 0x41), {}, FALSE},
      {"half of 66 bytes", u"DevFontTable1", Bytes(66, 0x41), {}, FALSE},
      {"count beyond the halves", u"FontTableNum", Count(4), {}, FALSE},
      {"negative count", u"FontTableNum", Count(-3), {}, FALSE},
      {"count zero", u"FontTableNum", Count(0), {}, TRUE},
      {"count below the halves", u"FontTableNum", Count(1), {kDemoSubst[0]}, TRUE},
      // Mend: a half that fills its 32 characters is cut to 31.
      {"unterminated half",
       u"TTFontTable1",
       Half(long_name),
       {{long_name.substr(0, 31), u"Helvetica"}, kDemoSubst[1], kDemoSubst[2]},
       TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EnvFontSubstPair> pairs(3);
    for (size_t i = 0; i < 3; ++i) {
      WStrCopy(pairs[i].truetype, 32, kDemoSubst[i].truetype);
      WStrCopy(pairs[i].device, 32, kDemoSubst[i].device);
    }
    ASSERT_TRUE(EnvWriteFontSubstChunks(printer_, pairs.data(), 3, 0));
    if (c.bytes.empty()) {
      Delete(c.value);
    } else {
      Put(c.value, c.bytes);
    }
    const BOOL read = EnvReadFontSubstTable(printer_, ctx_);
    EXPECT_EQ(Subst(), c.expected);
    EXPECT_EQ(read, c.read);
    if (c.expected.empty()) {
      EXPECT_EQ(StgGetValue(ctx_, kStgIdFontTableNum), 0u);
      EXPECT_EQ(StgGetValue(ctx_, kStgIdFontTable), 0u);
    }
  }
  // The chunk reader empties the pair it could not read and every later one.
  Delete(u"DevFontTable2");
  std::vector<EnvFontSubstPair> out(3);
  for (auto& p : out) p.truetype[0] = p.device[0] = u'x';
  EXPECT_EQ(EnvReadFontSubstChunks(printer_, out.data(), 3, 0),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(std::u16string(out[0].device), u"Helvetica");  // read before the gap
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(out[i].truetype[0], 0) << i;
    EXPECT_EQ(out[i].device[0], 0) << i;
  }
  EXPECT_EQ(EnvReadFontSubstChunks(printer_, nullptr, 3, 0), kEnvFontNoBuffer);
}

// Flag 2: a printer context writes a table only when it is not the one it
// loaded (the baseline copy).
TEST_F(FontTablesTest, TheChangeTestKeepsUnchangedTablesFromBeingWritten) {
  Delete(u"DeviceFont");
  Delete(u"TTFontTable1");
  EXPECT_TRUE(EnvWriteDeviceFonts(printer_, ctx_, kEnvFontWhenChanged));
  EXPECT_TRUE(EnvWriteFontSubstTable(printer_, ctx_, kEnvFontWhenChanged));
  EXPECT_FALSE(Has(u"DeviceFont"));
  EXPECT_FALSE(Has(u"TTFontTable1"));

  SetDeviceFonts({{1, u"Courier"}, {9, u"Changed"}});
  SetSubst({{u"Arial", u"Changed"}});
  EXPECT_TRUE(EnvWriteDeviceFonts(printer_, ctx_, kEnvFontWhenChanged));
  EXPECT_TRUE(EnvWriteFontSubstTable(printer_, ctx_, kEnvFontWhenChanged));
  EXPECT_EQ(Stored(u"DeviceFontNum"), Count(2));
  EXPECT_EQ(Stored(u"DeviceFont").size(), 2 * sizeof(EnvDeviceFontRecord));
  EXPECT_EQ(Stored(u"FontTableNum"), Count(1));
  EXPECT_EQ(Stored(u"DevFontTable1"), Half(u"Changed"));

  // Without flag 2 an unchanged table is written all the same.
  ASSERT_TRUE(StgSaveBaselineSettings(ctx_));
  Delete(u"DeviceFont");
  EXPECT_TRUE(EnvWriteDeviceFonts(printer_, ctx_, kEnvFontWhenChanged));
  EXPECT_FALSE(Has(u"DeviceFont"));
  EXPECT_TRUE(EnvWriteDeviceFonts(printer_, ctx_, 0));
  EXPECT_TRUE(Has(u"DeviceFont"));

  // Empty or missing lists: the font lists write nothing and answer 0. An
  // emptied substitution table is stored empty (mend: the old table stayed
  // and was read back); a write that fails says so and keeps the old one.
  SetDeviceFonts({});
  SetSubst({});
  EXPECT_FALSE(EnvWriteDeviceFonts(printer_, ctx_, 0));
  EXPECT_EQ(Stored(u"DeviceFontNum"), Count(2));
  platform::test::FailNextSpoolerCalls(1, ERROR_DISK_FULL);
  EXPECT_FALSE(EnvWriteFontSubstTable(printer_, ctx_, 0));
  EXPECT_EQ(Stored(u"FontTableNum"), Count(1));
  EXPECT_TRUE(EnvWriteFontSubstTable(printer_, ctx_, 0));
  EXPECT_EQ(Stored(u"FontTableNum"), Count(0));
  EXPECT_TRUE(EnvReadFontSubstTable(printer_, ctx_));
  EXPECT_TRUE(Subst().empty());
}

// Flag 0x100: the default table has its own names and leaves the current
// table and its last count alone.
TEST_F(FontTablesTest, TheDefaultTableIsStoredUnderItsOwnNames) {
  SetSubst({{u"Symbol", u"Dingbats"}});
  EXPECT_TRUE(
      EnvWriteFontSubstTable(printer_, ctx_, kEnvFontFromDescription | kEnvFontDefaultTable));
  EXPECT_EQ(Stored(u"DefFontTableNum"), Count(3));
  EXPECT_EQ(Stored(u"TTFontDefTable2"), Half(u"Times New Roman"));
  EXPECT_EQ(Stored(u"DevFontDefTable3"), Half(u"Courier"));
  EXPECT_EQ(Stored(u"LastFontTableNum"), Count(3));
  EXPECT_EQ(Stored(u"TTFontTable1"), Half(u"Arial"));

  EXPECT_TRUE(EnvWriteFontSubstTable(printer_, ctx_, kEnvFontDefaultTable));
  EXPECT_EQ(Stored(u"DefFontTableNum"), Count(1));
  EXPECT_EQ(Stored(u"FontTableNum"), Count(3));
  std::vector<EnvFontSubstPair> out(1);
  EXPECT_EQ(EnvReadFontSubstChunks(printer_, out.data(), 1, kEnvFontDefaultTable), 0u);
  EXPECT_EQ(std::u16string(out[0].truetype), u"Symbol");
  EXPECT_EQ(std::u16string(out[0].device), u"Dingbats");
  // Count 0 writes only the count.
  EXPECT_TRUE(EnvWriteFontSubstChunks(printer_, nullptr, 0, kEnvFontDefaultTable));
  EXPECT_EQ(Stored(u"DefFontTableNum"), Count(0));
  EXPECT_TRUE(Has(u"TTFontDefTable1"));
}

// The user-interface module removes the numbered values the previous
// current table left; the other modules leave them.
TEST_F(FontTablesTest, TheUserInterfaceModuleRemovesOldNumberedValues) {
  struct Case {
    const char* name;
    const StgModuleOps* ops;
    bool removed;
  };
  const Case cases[] = {
      {"user interface", &kStgUiModuleOps, true},
      {"graphics", &kStgGraphicsModuleOps, false},
      {"settings", &kStgSettingsModuleOps, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgInstallModuleOps(&kStgSettingsModuleOps);
    ASSERT_TRUE(EnvWriteFontSubstTable(printer_, ctx_, kEnvFontFromDescription));
    StgInstallModuleOps(c.ops);
    EnvFontSubstPair one{};
    WStrCopy(one.truetype, 32, u"Arial");
    WStrCopy(one.device, 32, u"Univers");
    EXPECT_TRUE(EnvWriteFontSubstChunks(printer_, &one, 1, 0));
    EXPECT_EQ(Stored(u"FontTableNum"), Count(1));
    EXPECT_EQ(Stored(u"LastFontTableNum"), Count(1));
    EXPECT_EQ(Stored(u"DevFontTable1"), Half(u"Univers"));
    for (const char16_t* name :
         {u"TTFontTable2", u"DevFontTable2", u"TTFontTable3", u"DevFontTable3"})
      EXPECT_EQ(Has(name), !c.removed) << std::string(name, name + 12);
    // The default table is never tidied.
    StgInstallModuleOps(&kStgSettingsModuleOps);
    ASSERT_TRUE(EnvWriteFontSubstTable(printer_, ctx_, 0x101));
    StgInstallModuleOps(c.ops);
    EXPECT_TRUE(EnvWriteFontSubstChunks(printer_, &one, 1, kEnvFontDefaultTable));
    EXPECT_TRUE(Has(u"TTFontDefTable3"));
  }
}

// Mend: the data goes first and the count only over data that was written,
// so a failed write never leaves a count that promises other data.
TEST_F(FontTablesTest, AFailedDataWriteLeavesTheStoredCountAndDataAsTheyWere) {
  const Bytes device_before = Stored(u"DeviceFont");
  SetDeviceFonts({{9, u"New"}});
  platform::test::FailNextSpoolerCalls(1, ERROR_WRITE_FAULT);
  EXPECT_FALSE(EnvWriteDeviceFonts(printer_, ctx_, 0));
  EXPECT_EQ(Stored(u"DeviceFontNum"), Count(4));
  EXPECT_EQ(Stored(u"DeviceFont"), device_before);

  SetSubst({{u"A", u"B"}, {u"C", u"D"}, {u"E", u"F"}, {u"G", u"H"}});
  platform::test::FailNextSpoolerCalls(1, ERROR_WRITE_FAULT);  // TTFontTable1
  EXPECT_FALSE(EnvWriteFontSubstTable(printer_, ctx_, 0));
  EXPECT_EQ(Stored(u"FontTableNum"), Count(3));
  EXPECT_EQ(Stored(u"LastFontTableNum"), Count(3));
  // The table stored before is still read whole.
  EXPECT_TRUE(EnvReadFontSubstTable(printer_, ctx_));
  EXPECT_EQ(Subst().size(), 3u);
  EXPECT_EQ(Subst()[1], kDemoSubst[1]);

  // A user who may not write printer data: nothing is seeded, nothing read.
  for (const char16_t* name : {u"DeviceFontNum", u"OptionFontNum", u"FontTableNum"}) Delete(name);
  platform::test::SetPrinterDataWriteDenied(true);
  EXPECT_TRUE(EnvReadDeviceFonts(printer_, ctx_));
  EXPECT_TRUE(EnvReadFontSubstTable(printer_, ctx_));
  EXPECT_EQ(CountOf(kStgIdDeviceFontNum), 0);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdDeviceFont), 0u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdFontTable), 0u);
  EXPECT_FALSE(Has(u"DeviceFontNum"));
}

// The buffers belong to the context: freed with their slots cleared, the
// counts kept; a second read replaces the first tables without leaking.
TEST_F(FontTablesTest, FreeFontBuffersClearsTheSlotsAndKeepsTheCounts) {
  EXPECT_TRUE(EnvReadFontTables(printer_, ctx_));
  EXPECT_TRUE(EnvReadFontTables(printer_, ctx_));
  EnvFreeFontBuffers(ctx_);
  for (uint32_t id : {kStgIdDeviceFont, kStgIdOptionFont, kStgIdFontTable})
    EXPECT_EQ(StgGetValue(ctx_, id), 0u) << id;
  EXPECT_EQ(CountOf(kStgIdDeviceFontNum), 4);
  EXPECT_EQ(CountOf(kStgIdOptionFontNum), 1);
  EXPECT_EQ(CountOf(kStgIdFontTableNum), 3);
  EnvFreeFontBuffers(ctx_);  // twice is harmless

  // A live table that an outer change keeps for its cancel stays with it.
  EXPECT_TRUE(EnvReadFontSubstTable(printer_, ctx_));
  void* loaded = reinterpret_cast<void*>(StgGetValue(ctx_, kStgIdFontTable));
  ASSERT_GE(StgBeginChange(ctx_), 0);
  SetSubst({{u"X", u"Y"}});
  ASSERT_GE(StgBeginChange(ctx_), 0);
  StgReplaceFontTable(ctx_, loaded, 3);  // the loaded table is live again
  EnvFreeFontBuffers(ctx_);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdFontTable), 0u);
  ASSERT_TRUE(StgEndChange(ctx_, 1));
  EXPECT_EQ(Subst(), (std::vector<Pair>{{u"X", u"Y"}}));
  ASSERT_TRUE(StgEndChange(ctx_, 1));
  EXPECT_EQ(Subst(), kDemoSubst);
}

}  // namespace
