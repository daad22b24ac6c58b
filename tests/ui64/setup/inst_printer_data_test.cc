// The printer-data values of setup with their types and sizes, the
// readers that take them back as outside input, the rename and colour
// tests, and the machine-wide values.
#include "ui64/setup/inst_printer_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/env/font_tables.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/stg/api_command_table.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/store/registry.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_environment.h"
#include "ui64/setup/inst_services.h"
#include "ui64/setup/inst_setup.h"

namespace {

using ui_testing::ScopedCallRecorder;
using ui_testing::UiPrinterTest;
using InstPrinterData = UiPrinterTest;

// Type and bytes of one printer-data value as it was found. Read wraps it in an optional, so a
// value that holds no bytes still differs from one that could not be read.
struct Stored {
  DWORD type = 0;
  std::vector<BYTE> bytes;
};

// Asks once with a fixed 2048-byte buffer and does not retry with a larger one. Every result other
// than ERROR_SUCCESS becomes nullopt, so a value longer than the buffer looks the same as a
// missing one.
std::optional<Stored> Read(HANDLE printer, const char16_t* name) {
  Stored s;
  s.bytes.resize(2048);
  DWORD needed = 0;
  if (GetPrinterDataW(printer, name, &s.type, s.bytes.data(), 2048, &needed) != ERROR_SUCCESS)
    return std::nullopt;
  // On success `needed` is the number of bytes stored. Cutting to it makes the length part of each
  // comparison: "Office" is 14 bytes with its null and 12 without.
  s.bytes.resize(needed);
  return s;
}

// The vector starts zeroed and only the characters are copied, so the terminator is simply the
// last two bytes left at zero. An empty text without a null gives an empty vector, which the case
// tables read as "missing".
std::vector<BYTE> Text(std::u16string_view text, bool with_null) {
  std::vector<BYTE> out((text.size() + (with_null ? 1 : 0)) * 2, 0);
  std::memcpy(out.data(), text.data(), text.size() * 2);
  return out;
}

// The value's four bytes in memory order, as a DWORD is stored; with the low byte first, 260
// becomes 04 01 00 00.
std::vector<BYTE> Word(DWORD value) {
  std::vector<BYTE> out(4);
  std::memcpy(out.data(), &value, 4);
  return out;
}

// The ASSERT returns from this helper only. A failed write marks the test as failed, but the
// calling test goes on to its next line.
void Put(HANDLE printer, const char16_t* name, DWORD type, const std::vector<BYTE>& bytes) {
  ASSERT_EQ(SetPrinterDataW(printer, name, type, bytes.data(), static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
}

// Ties a settings context to a scope, so it is also destroyed when an ASSERT leaves the test
// early. Copying is deleted because two holders of one pointer would destroy the same context
// twice.
class ContextHolder {
 public:
  // A constructor cannot use ASSERT, so a failed creation is only visible as a null get(). The
  // tests check that before they use the context.
  explicit ContextHolder(HANDLE printer)
      : ctx_(UiCreateContext(printer, printer, 0, 0, kStgModeUi, 0, nullptr, nullptr)) {}
  ~ContextHolder() { UiDestroyContext(ctx_, kStgReleaseFreeNow); }
  ContextHolder(const ContextHolder&) = delete;
  ContextHolder& operator=(const ContextHolder&) = delete;
  StgContext* get() const { return ctx_; }

 private:
  StgContext* ctx_;
};

// Runs the whole setup first, then the separate writers for the lock, permission and capability
// values, and compares everything in one table at the end.
TEST_F(InstPrinterData, SetupLeavesEachValueWithItsTypeSizeAndContent) {
  void* info2 = EnvGetPrinterInfo(printer_, 2);
  void* info3 = EnvGetPrinterDriverInfo(printer_, 3);
  ASSERT_TRUE(InstSetupPrinter(printer_, nullptr, kInstModeInitialize,
                               static_cast<PRINTER_INFO_2W*>(info2),
                               static_cast<DRIVER_INFO_3W*>(info3)));
  // Setup was given plain pointers into these two blocks, so they are released only after it has
  // returned. Nothing below uses them.
  StgFreeMem(info2);
  StgFreeMem(info3);
  {
    // The inner scope ends the context before anything is read back, so the checks see what
    // reached the printer data and not what the context still holds.
    ContextHolder ctx(printer_);
    ASSERT_NE(ctx.get(), nullptr);
    // Only the tray lock bit is set, together with source 260. That is why the table expects
    // LockTrayData to hold 260 and LockMediaData to be missing.
    StgSetValue(ctx.get(), kStgIdLock000InfoBitTray, 1);
    StgSetValue(ctx.get(), kStgIdDefaultSource, 260);
    ASSERT_TRUE(InstWriteLockDataValues(printer_, ctx.get()));
  }
  const DWORD permission = 3;
  ASSERT_TRUE(InstWritePermissionValue(printer_, &permission, sizeof permission));
  ASSERT_TRUE(InstWriteCapabilityValue(printer_, 1));
  // Empty bytes can mark a missing value because every value expected to exist has at least one
  // byte; even the empty settings file name keeps its two-byte null.
  struct Case {
    const char16_t* name = u"";
    DWORD type = 0;
    std::vector<BYTE> bytes;  // empty: missing
  };
  // Whether the null is stored differs from value to value and is part of what is pinned:
  // "KV3FC124.DLL" takes 24 bytes without one, while "TAVOGR.DLL" takes 22 bytes with one.
  const Case cases[] = {
      {kInstPrinterNameValue, REG_SZ, Text(u"Office", true)},
      {kInstDriverNameValue, REG_SZ, Text(u"TAVO Demo", true)},
      {kInstOutputLibraryValue, REG_SZ, Text(u"KV3FC124.DLL", false)},
      {kInstPrivateIniValue, REG_SZ, Text(u"ZO3VE170.ini", false)},
      {kInstGraphicsFileValue, REG_SZ, Text(u"TAVOGR.DLL", true)},
      {kInstSettingsFileValue, REG_SZ, Text(u"", true)},
      {kInstLogFileValue, REG_SZ, Text(u"TAVOGR.log", true)},
      {kInstPermissionValue, REG_DWORD, Word(3)},
      {kInstCapabilityValue, REG_DWORD, Word(1)},
      {u"BidiFlag", REG_BINARY, Word(0)},
      {u"BidiFunc", REG_BINARY, {0}},
      {u"LockTrayData", REG_BINARY, Word(260)},
      {u"LockMediaData", REG_BINARY, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    const std::optional<Stored> got = Read(printer_, c.name);
    if (c.bytes.empty()) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    // This has to be an ASSERT, since the lines below dereference the optional. It ends the whole
    // test, not just this row.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->type, c.type);
    EXPECT_EQ(got->bytes, c.bytes);
  }
  // The default font tables: a 2-byte count.
  const std::optional<Stored> count = Read(printer_, u"DefFontTableNum");
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(count->type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(count->bytes.size(), 2u);
}

// Each row builds a settings context from a driver info with its own help path and lets the writer
// store the name. Only the part after the last backslash is expected, so the first row leaves
// "TAVOHus.chm" with its null, 24 bytes.
TEST_F(InstPrinterData, HelpFileNameIsTheDriversOrADefinedFailure) {
  // `error` is compared only for rows that must fail; the ERROR_SUCCESS of the written row is not
  // checked against the last error.
  struct Case {
    const char* name = "";
    const char16_t* help_file = nullptr;
    BOOL written = FALSE;
    DWORD error = 0;
  };
  const Case cases[] = {
      {.name = "driver folder",
       .help_file = u"C:\\drivers\\TAVOHus.chm",
       .written = TRUE,
       .error = ERROR_SUCCESS},
      {.name = "no help file", .help_file = nullptr, .error = ERROR_FILE_NOT_FOUND},
      {.name = "empty help file", .help_file = u"", .error = ERROR_FILE_NOT_FOUND},
      {.name = "no backslash", .help_file = u"TAVOHus.chm", .error = ERROR_FILE_NOT_FOUND},
  };
  DRIVER_INFO_3W info3 = {};
  info3.cVersion = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first row stores a name. Without this delete the failing rows would find it and seem to
    // have written something.
    DeletePrinterDataW(printer_, kInstHelpFileValue);
    info3.pHelpFile = const_cast<LPWSTR>(c.help_file);
    StgContext* ctx = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, &info3);
    ASSERT_NE(ctx, nullptr);
    // A stale error from an earlier size probe is not what a failure says.
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    const BOOL written = InstWriteHelpFileNameValue(printer_, ctx);
    // Taken straight after the write, because destroying the context and reading the value back
    // may both change the thread's last error.
    const DWORD error = GetLastError();
    UiDestroyContext(ctx, kStgReleaseFreeNow);
    EXPECT_EQ(written, c.written);
    const std::optional<Stored> stored = Read(printer_, kInstHelpFileValue);
    if (c.written) {
      ASSERT_TRUE(stored.has_value());
      EXPECT_EQ(stored->bytes, Text(u"TAVOHus.chm", true));
    } else {
      EXPECT_EQ(error, c.error);
      EXPECT_FALSE(stored.has_value());
    }
  }
}

// A printer counts as renamed when the stored text differs from pPrinterName by more than case. A
// value that is missing, of another type or too long also counts as differing, and a server name
// turns the answer to FALSE.
TEST_F(InstPrinterData, RenameIsTheStoredNameDifferingWithoutCase) {
  struct Case {
    const char* name = "";
    const char16_t* stored = nullptr;  // null: missing
    DWORD type = REG_SZ;
    const char16_t* server = nullptr;
    BOOL renamed = FALSE;
  };
  const Case cases[] = {
      {"same", u"Office", REG_SZ, nullptr, FALSE},
      {"other case", u"OFFICE", REG_SZ, nullptr, FALSE},
      {"other name", u"Old Office", REG_SZ, nullptr, TRUE},
      {"missing", nullptr, REG_SZ, nullptr, TRUE},
      {"stored as binary", u"Office", REG_BINARY, nullptr, TRUE},
      {"too long to be a name", u"", REG_SZ, nullptr, TRUE},
      {"a connection", u"Old Office", REG_SZ, u"\\\\server", FALSE},
  };
  PRINTER_INFO_2W info2 = {};
  WCHAR office[] = u"Office";
  info2.pPrinterName = office;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeletePrinterDataW(printer_, kInstPrinterNameValue);
    // An empty text here stands for one longer than a printer name.
    const std::u16string stored = c.stored != nullptr && c.stored[0] == 0
                                      ? std::u16string(300, u'x')
                                      : std::u16string(c.stored != nullptr ? c.stored : u"");
    // A null row writes nothing, so the value deleted above stays missing and the empty string
    // built for it goes unused. The overlong row stores 300 characters and a null, 602 bytes.
    if (c.stored != nullptr) Put(printer_, kInstPrinterNameValue, c.type, Text(stored, true));
    // The connection row stores the same "Old Office" as the row that counts as renamed, so its
    // FALSE can only come from the server name.
    info2.pServerName = const_cast<LPWSTR>(c.server);
    EXPECT_EQ(InstWasPrinterRenamed(printer_, &info2), c.renamed);
  }
  EXPECT_FALSE(InstWasPrinterRenamed(printer_, nullptr));
  // The printer's client name and server are asked, then the value.
  DeletePrinterDataW(printer_, kInstPrinterNameValue);
  // The last row left its server name in info2. With it the call below would answer FALSE, as for
  // a connection.
  info2.pServerName = nullptr;
  // Created after the table has run, so the list holds the chain of one call only.
  // InstWasPrinterRenamed stands last because its result is known only once the calls it makes
  // have returned.
  ScopedCallRecorder recorder;
  EXPECT_TRUE(InstWasPrinterRenamed(printer_, &info2));
  EXPECT_EQ(recorder.calls(),
            (std::vector<std::string>{"InstHasClientNameByPrinter -> 0", "InstIsServedPrinter -> 0",
                                      "InstWasPrinterRenamed -> 1"}));
}

TEST_F(InstPrinterData, ReadersTakeOnlyTheirTypeAndSize) {
  struct Case {
    const char* name = "";
    const char16_t* value = u"";
    DWORD type = REG_DWORD;
    std::vector<BYTE> bytes;
    BOOL read = FALSE;
    DWORD expected = 0;
  };
  const Case cases[] = {
      {"auth mode", kInstAuthModeValue, REG_DWORD, Word(2), TRUE, 2},
      {"auth mode, 2 bytes", kInstAuthModeValue, REG_BINARY, {2, 0}, FALSE, 99},
      {"auth mode, text", kInstAuthModeValue, REG_SZ, Text(u"2", true), FALSE, 99},
      {"admin change", kInstAdminChangeValue, REG_BINARY, Word(1), TRUE, 1},
      {"admin change 0", kInstAdminChangeValue, REG_BINARY, Word(0), FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(printer_, c.value, c.type, c.bytes);
    // The 99 shows whether a reader touched its output. A refused authentication mode leaves it
    // alone, while an admin change of 0 returns FALSE and still stores the 0, so FALSE does not
    // mean "nothing written".
    DWORD value = 99;
    // Chooses the reader by comparing the address of the name constant, not its text. A new row
    // must therefore use the constant itself and not a literal with the same characters.
    const BOOL read = c.value == kInstAuthModeValue
                          ? InstReadAuthenticationModeValue(printer_, &value)
                          : InstReadAdminChange(printer_, &value);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(value, c.expected);
  }
  // The stored name without its null is terminated inside the buffer.
  Put(printer_, kInstPrinterNameValue, REG_SZ, Text(u"Office", false));
  WCHAR name[kInstPrinterNameChars];
  // The stored value is 12 bytes with no null. With the buffer full of '#', the comparison with
  // "Office" passes only if the reader puts in the terminator itself.
  std::fill(std::begin(name), std::end(name), u'#');
  ASSERT_TRUE(InstReadPrinterNameInto(printer_, name));
  EXPECT_EQ(std::u16string(name), u"Office");
  EXPECT_FALSE(InstReadPrinterNameInto(printer_, nullptr));
  // Lock bits by setting ID.
  Put(printer_, kInstLock001Value, REG_BINARY, Word(5));
  // The value is stored as four bytes but handed back in one, here 5. The tray's ID is refused
  // after only the Lock001 value was put in, and so is a null output.
  BYTE bits = 0;
  EXPECT_TRUE(InstReadLockInfoBits(printer_, &bits, kStgIdLock001InfoBitColor));
  EXPECT_EQ(bits, 5);
  EXPECT_FALSE(InstReadLockInfoBits(printer_, &bits, kStgIdLock000InfoBitTray));
  EXPECT_FALSE(InstReadLockInfoBits(printer_, nullptr, kStgIdLock001InfoBitColor));
}

// The three stages share one context on purpose: the last one has to clear the table that the
// second one loaded.
TEST_F(InstPrinterData, DefaultFontTablesAreReadIntoTheSettings) {
  ContextHolder ctx(printer_);
  ASSERT_NE(ctx.get(), nullptr);
  // Missing count: no table, success.
  DeletePrinterDataW(printer_, u"DefFontTableNum");
  EXPECT_TRUE(InstReadFontTablesFromPrinterData(printer_, ctx.get()));
  EXPECT_EQ(StgGetValue(ctx.get(), kStgIdFontTableNum), 0u);
  // Two default pairs written, then read back.
  EnvFontSubstPair pairs[2] = {};
  std::memcpy(pairs[0].truetype, u"Arial", 12);
  std::memcpy(pairs[0].device, u"Helvetica", 20);
  std::memcpy(pairs[1].truetype, u"Times", 12);
  std::memcpy(pairs[1].device, u"Roman", 12);
  ASSERT_TRUE(EnvWriteFontSubstChunks(printer_, pairs, 2, kEnvFontDefaultTable));
  EXPECT_TRUE(InstReadFontTablesFromPrinterData(printer_, ctx.get()));
  ASSERT_EQ(StgGetValue(ctx.get(), kStgIdFontTableNum), 2u);
  // This pointer is borrowed from the context's block and is not freed here. The failing read
  // further down empties the slot, so the table must not be used after that.
  const auto* table =
      static_cast<const EnvFontSubstPair*>(StgGetBlockPointer(ctx.get()->block, kStgSlotFontTable));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(std::u16string(table[1].device), u"Roman");
  // A count that promises more than is stored: no table, failure.
  const uint16_t three = 3;
  // The count is two bytes, low byte first, so {3, 0} means three while the chunks of only two
  // pairs are still stored from above.
  Put(printer_, u"DefFontTableNum", REG_BINARY, {BYTE(three), 0});
  EXPECT_FALSE(InstReadFontTablesFromPrinterData(printer_, ctx.get()));
  // The successful read set both the count and the table slot, so both must be reset. A count
  // without a table, or a table without a count, would mislead whoever walks the list.
  EXPECT_EQ(StgGetValue(ctx.get(), kStgIdFontTableNum), 0u);
  EXPECT_EQ(StgGetBlockPointer(ctx.get()->block, kStgSlotFontTable), nullptr);
}

// The devmode's colour field matters only under the colour lock: a colour machine with dmColor 1
// is a colour device at lock 0 and not at lock 1. A monochrome machine is never one, even with
// dmColor 2.
TEST_F(InstPrinterData, ColourDeviceByMachineBitAndColourLock) {
  ContextHolder ctx(printer_);
  ASSERT_NE(ctx.get(), nullptr);
  struct Case {
    const char* name = "";
    uint64_t colour_machine = 0;
    // The devmode values are those of Windows: 1 is monochrome (DMCOLOR_MONOCHROME), 2 is colour
    // (DMCOLOR_COLOR).
    short dm_color = 2;
    BYTE lock = 0;
    BOOL colour = FALSE;
  };
  const Case cases[] = {
      {"monochrome machine", 0, 2, 0, FALSE},
      {"colour machine", 1, 2, 0, TRUE},
      {"colour locked, colour devmode", 1, 2, 1, TRUE},
      {"colour locked, monochrome devmode", 1, 1, 1, FALSE},
      {"monochrome devmode, not locked", 1, 1, 0, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetValue(ctx.get(), kStgIdMachineTypeColor, c.colour_machine);
    // InstIsColorDevice receives no context, only this pointer into the context's own block, so
    // the devmode under test is the one whose machine setting was changed just above.
    auto* dm = reinterpret_cast<DEVMODEW*>(ctx.get()->block->bytes);
    dm->dmColor = c.dm_color;
    EXPECT_EQ(InstIsColorDevice(c.lock, dm), c.colour);
  }
  EXPECT_FALSE(InstIsColorDevice(0, nullptr));
}

// Only the first 16-bit unit is compared with 1. 0x10001 has a low unit of 1 and counts as on,
// while the text "1" begins with 0x31 and does not.
TEST_F(InstPrinterData, SaveDeviceSetupIsOnWhenItsFirstUnitIsOne) {
  struct Case {
    const char* name = "";
    DWORD type = REG_DWORD;
    std::vector<BYTE> bytes;
    BOOL on = FALSE;
  };
  const Case cases[] = {
      {"missing", REG_DWORD, {}, FALSE},
      {"dword 1", REG_DWORD, Word(1), TRUE},
      {"dword 0", REG_DWORD, Word(0), FALSE},
      {"dword 0x10001", REG_DWORD, Word(0x10001), TRUE},
      {"text 1", REG_SZ, Text(u"1", true), FALSE},
      {"longer than 520 bytes", REG_BINARY, std::vector<BYTE>(600, 1), FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the whole key so that no row reads the value of the one before. The result is
    // ignored because the key may not exist yet.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kInstCustomSetupKey);
    if (!c.bytes.empty()) {
      ASSERT_TRUE(InstWriteMachineRegValue(kInstCustomSetupKey, kInstSaveDeviceSetupValue,
                                           c.bytes.data(), static_cast<DWORD>(c.bytes.size()),
                                           c.type));
    }
    EXPECT_EQ(InstIsSaveDeviceSetupOn(nullptr), c.on);
  }
}

TEST_F(InstPrinterData, LogValuesAreWrittenOnceAndLeftAlone) {
  // Gives an empty vector when the key or the value cannot be read. No expected value below is
  // empty, so such a failure shows up as a mismatch.
  auto read = [](const char16_t* name, DWORD* type) {
    std::vector<BYTE> data(520);
    DWORD size = 520;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstLogKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
      return std::vector<BYTE>();
    // `size` goes in as the capacity and comes out as the length. It is zeroed on failure because
    // it may then hold the size that would have been needed.
    if (RegQueryValueExW(key, name, nullptr, type, data.data(), &size) != ERROR_SUCCESS) size = 0;
    RegCloseKey(key);
    data.resize(size);
    return data;
  };
  DWORD type = 0;
  EXPECT_TRUE(InstEnsureLogRegistry(nullptr));
  EXPECT_EQ(read(kInstLogDirectoryValue, &type), Text(u"C:\\Windows\\temp\\Jotwell", true));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(read(kInstMaxLogSizeValue, &type), Word(64));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  // An administrator's values stay on the next run; an emptied folder is
  // written again.
  const std::vector<BYTE> folder = Text(u"D:\\Logs", true);
  ASSERT_TRUE(InstWriteMachineRegValue(kInstLogKey, kInstLogDirectoryValue, folder.data(),
                                       static_cast<DWORD>(folder.size()), REG_SZ));
  // Differs from the default of 64, as the folder above differs from the default one, so a second
  // run that overwrote either value would be noticed.
  const DWORD size = 8;
  ASSERT_TRUE(
      InstWriteMachineRegValue(kInstLogKey, kInstMaxLogSizeValue, &size, sizeof size, REG_DWORD));
  EXPECT_TRUE(InstEnsureLogRegistry(nullptr));
  EXPECT_EQ(read(kInstLogDirectoryValue, &type), folder);
  EXPECT_EQ(read(kInstMaxLogSizeValue, &type), Word(8));
  // The value exists but holds only its two-byte null, so its mere presence is not enough to stop
  // the default from being written.
  const std::vector<BYTE> empty = Text(u"", true);
  ASSERT_TRUE(InstWriteMachineRegValue(kInstLogKey, kInstLogDirectoryValue, empty.data(),
                                       static_cast<DWORD>(empty.size()), REG_SZ));
  EXPECT_TRUE(InstEnsureLogRegistry(nullptr));
  EXPECT_EQ(read(kInstLogDirectoryValue, &type), Text(u"C:\\Windows\\temp\\Jotwell", true));
}

TEST_F(InstPrinterData, MachineHelpers) {
  // Each bracket becomes exactly one comma and everything else stays, so the text keeps its length
  // of 10 units.
  WCHAR section[] = u"[Office] 2";
  EXPECT_EQ(std::u16string(InstBracketsToCommas(section)), u",Office, 2");
  const std::u16string data = u"D:\\Data";
  // The size is in bytes and includes the null: 7 characters and the null make 16. Reading back
  // through the Env function shows that writer and reader use the same place, and that the type
  // defaults to REG_SZ.
  ASSERT_TRUE(
      InstWriteDriverRegValue(u"Folder", data.c_str(), static_cast<DWORD>((data.size() + 1) * 2)));
  WCHAR back[32] = {};
  DWORD type = 0;
  ASSERT_TRUE(EnvReadDriverRegistry(u"Folder", back, sizeof back, &type));
  EXPECT_EQ(std::u16string(back), data);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_TRUE(InstIsLocalPrinter(printer_));
  PRINTER_INFO_2W info2 = {};
  WCHAR server[] = u"\\\\server";
  // A zeroed info has no server name and counts as local; the server name set next is the only
  // change that turns the answer.
  EXPECT_TRUE(InstIsLocalPrinterInfo(&info2));
  info2.pServerName = server;
  EXPECT_FALSE(InstIsLocalPrinterInfo(&info2));
  // Offered values come from the command table: staples offer two, the
  // media type none, and the font count has no row.
  static const ApiCommandValue kStaples[] = {{0, 0, "Off", nullptr, nullptr},
                                             {0, 1, "One", nullptr, nullptr}};
  static const ApiCommandDef kRows[] = {
      {kStgIdTdmStapleType, 0, kApiMaskCommand, nullptr, {2, kStaples}, nullptr},
      {kStgIdTdmMediaType, 0, kApiMaskCommand, nullptr, {0, nullptr}, nullptr},
  };
  static const ApiCommandTable kTable = {2, kRows};
  ApiSetCommandTable(&kTable);
  ContextHolder ctx(printer_);
  ASSERT_NE(ctx.get(), nullptr);
  EXPECT_TRUE(InstHasOfferedValues(ctx.get(), kStgIdTdmStapleType));
  EXPECT_FALSE(InstHasOfferedValues(ctx.get(), kStgIdTdmMediaType));
  EXPECT_FALSE(InstHasOfferedValues(ctx.get(), kStgIdFontTableNum));
  // The table is set without a context, so it would outlive this one and be found by tests that
  // run later in the process.
  ApiSetCommandTable(nullptr);
}

}  // namespace
