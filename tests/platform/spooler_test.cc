/*
 * Exercises the print spooler's Windows-style calls, and the platform calls that clean up after
 * it, against a machine folder on the host's disk. The fixture prepares that folder, and the
 * helpers build driver, printer and devmode records. Probe then runs a call through its size
 * negotiation and returns a buffer whose texts and devmodes are checked to lie inside it. Many
 * tests also read or edit the spooler's own files, so the folder layout and the line format of
 * those files are part of what is fixed here. Printer handles must be closed before a test ends,
 * because the fixture compares the count of live handles. Faults, hooks and forked children bring
 * about failures, kills and meetings between threads.
 */
#include "platform/spool/spooler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_host.h"
#include "platform/files/file_stamp.h"
#include "platform/files/interrupt_cleanup.h"
#include "platform/files/machine.h"
#include "platform/files/refused_folder.h"
#include "platform/files/state_file.h"
#include "tests/support/test_root.h"
#include "tests/support/whole_file.h"

namespace {

constexpr char16_t kDriver[] = u"TAVO Office Driver";
// Ends in a backslash so that a test can append a bare file name and compare the result with the
// full path the spooler hands out.
constexpr char16_t kDriverDir3[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// The spooler never writes through the texts of the records it is given.
LPWSTR Mut(const char16_t* s) { return const_cast<LPWSTR>(s); }

// An 8-aligned buffer of exactly size bytes (as far as the checks go),
// pre-filled so that stray writes show.
struct Buffer {
  // Allocates n / 8 + 2 words, which leaves 9 to 16 spare bytes behind the n that count. For n =
  // 10 that is 3 words, so 24 bytes with 14 spare. A call that writes slightly past its limit
  // lands in memory the buffer owns, where Untouched can see it.
  explicit Buffer(size_t n) : words(n / 8 + 2, 0xEEEEEEEEEEEEEEEEull), size(n) {}
  BYTE* data() { return reinterpret_cast<BYTE*>(words.data()); }
  const BYTE* data() const { return reinterpret_cast<const BYTE*>(words.data()); }
  // The end is exclusive and measured against size, not against the allocation, so a record
  // reaching into the spare bytes counts as outside.
  bool Holds(const void* p, size_t bytes) const {
    auto* b = static_cast<const BYTE*>(p);
    return b >= data() && b + bytes <= data() + size;
  }
  // Looks at whole words, spare bytes included, so a write past size shows up as well as one
  // within it.
  bool Untouched() const {
    for (uint64_t w : words)
      if (w != 0xEEEEEEEEEEEEEEEEull) return false;
    return true;
  }
  std::vector<uint64_t> words;
  size_t size;
};

// A text a record points to: it must lie, terminator included, inside the
// buffer.
std::u16string Str(const Buffer& b, LPCWSTR p) {
  if (p == nullptr) return u"<null>";
  // Room for one character has to be established first. It makes the subtraction below
  // non-negative and gives a room of at least 1.
  if (!b.Holds(p, sizeof(WCHAR))) {
    ADD_FAILURE() << "text outside the buffer";
    return u"<outside>";
  }
  // Counts whole characters up to the buffer's end; an odd last byte is dropped by the division.
  // With size 20 and a text at offset 12 the room is 4, so three letters and their terminator fit,
  // while four letters give n == room and are reported as unterminated.
  size_t room = (b.data() + b.size - reinterpret_cast<const BYTE*>(p)) / sizeof(WCHAR);
  size_t n = WStrNLen(p, room);
  if (n == room) {
    ADD_FAILURE() << "text not terminated inside the buffer";
    return u"<unterminated>";
  }
  return std::u16string(p, n);
}

// A size-probed call: cb 0, then one byte short (nothing may be written),
// then the size asked for.
Buffer Probe(const std::function<BOOL(LPBYTE, DWORD, LPDWORD)>& call) {
  DWORD needed = 0;
  // Clears the thread's last error, so that a code left by an earlier call cannot satisfy the
  // check after this one.
  SetLastError(0);
  EXPECT_FALSE(call(nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_GT(needed, 0u);
  // Without this exit needed - 1 would wrap round to the largest DWORD and the next step would try
  // to allocate about 4 GB.
  if (needed == 0) return Buffer(0);
  Buffer small(needed - 1);
  DWORD needed2 = 0;
  EXPECT_FALSE(call(small.data(), needed - 1, &needed2));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The short call has to report the same size as the empty one; a caller allocates from that
  // number and expects the next call to succeed.
  EXPECT_EQ(needed2, needed);
  EXPECT_TRUE(small.Untouched());
  // The filled buffer is returned by value. Moving it hands over the vector's heap block
  // unchanged, so the pointers which the spooler wrote into the records still point into the
  // buffer the caller receives. A copy would leave them pointing at the old block.
  Buffer full(needed);
  DWORD needed3 = 0;
  EXPECT_TRUE(call(full.data(), needed, &needed3)) << GetLastError();
  return full;
}

// Builds a devmode with its private driver bytes directly behind the public part, as one block of
// 220 + extra bytes. The private bytes follow seed + i * 7 modulo 256, so seed 3 gives 3, 10, 17
// and so on. Two devmodes of equal size but different seed therefore differ, which lets a test
// tell whose devmode came back.
std::vector<uint8_t> MakeDevmode(WORD extra, uint8_t seed) {
  DEVMODEW dm{};
  WStrCopy(dm.dmDeviceName, CCHDEVICENAME, u"Office");
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = extra;
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
  dm.dmOrientation = 1;
  dm.dmPaperSize = 9;
  std::vector<uint8_t> out(sizeof dm + extra);
  std::memcpy(out.data(), &dm, sizeof dm);
  for (size_t i = 0; i < extra; ++i) out[sizeof dm + i] = static_cast<uint8_t>(seed + i * 7);
  return out;
}

// The pointer aims into the vector's storage, so it is valid only while the vector lives and is
// not resized.
DEVMODEW* AsDevmode(std::vector<uint8_t>& b) { return reinterpret_cast<DEVMODEW*>(b.data()); }

// Registers a version 3 driver under the given name. The environment and monitor name stay null;
// the level 2 and 3 queries later show these as "Windows x64" and as null. The list of dependent
// files is a multi-text: the literal writes a zero after each entry, and the compiler's own
// terminator supplies the empty entry that ends the list.
BOOL InstallDriver(const char16_t* name = kDriver) {
  DRIVER_INFO_3W d{};
  d.cVersion = 3;
  d.pName = Mut(name);
  d.pDriverPath = Mut(u"D:\\package\\tavogr.dll");  // folder part is dropped
  d.pDataFile = Mut(u"tavo_model.dat");
  d.pConfigFile = Mut(u"tavoui.dll");
  d.pHelpFile = Mut(u"tavo.hlp");
  d.pDependentFiles = Mut(u"tavoexc.dll\0KV3FE172.ini\0");
  d.pDefaultDataType = Mut(u"RAW");
  return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d));
}

// What varies between the printers the tests add. It is an aggregate, so {u"Office", {}} means no
// devmode, no attributes, an empty share name and the standard driver. The texts are plain
// pointers and must outlive the spec.
struct PrinterSpec {
  const char16_t* name;
  std::vector<uint8_t> devmode;
  DWORD attributes = 0;
  const char16_t* share = u"";
  const char16_t* driver = kDriver;
};

// Adds a printer with a fixed port, comment and location, which later checks expect to read back.
// The spec is taken by value because the record needs a writable devmode that lives until
// AddPrinterW returns. The result is an open handle the caller has to close, or null with the
// reason in the last error.
HANDLE AddLocal(PrinterSpec spec) {
  PRINTER_INFO_2W p{};
  p.pPrinterName = Mut(spec.name);
  p.pDriverName = Mut(spec.driver);
  p.pPortName = Mut(u"IP_10.0.0.7");
  p.pShareName = Mut(spec.share);
  p.pComment = Mut(u"second floor");
  p.pLocation = Mut(u"room 2.14");
  // An empty vector becomes a null devmode, meaning that the printer has none, rather than a
  // pointer to zero bytes.
  p.pDevMode = spec.devmode.empty() ? nullptr : AsDevmode(spec.devmode);
  p.Attributes = spec.attributes;
  return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
}

// For names that should open: a refusal is recorded as a test failure and null is returned. Tests
// that expect a refusal call OpenPrinterW themselves.
HANDLE Open(const char16_t* name) {
  HANDLE h = nullptr;
  EXPECT_TRUE(OpenPrinterW(name, &h, nullptr)) << GetLastError();
  return h;
}

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

// The bytes of a text value as the registry types hold it, terminator included: "Office" gives (6
// + 1) * 2 = 14 bytes. Zeros inside the view are kept, so a multi-text of 14 characters that ends
// in a zero becomes 30 bytes with the second closing zero added here.
std::vector<uint8_t> TextValue(std::u16string_view s) {
  std::vector<uint8_t> out((s.size() + 1) * 2, 0);
  std::memcpy(out.data(), s.data(), s.size() * 2);
  return out;
}

// Common ground of all the tests. Faults are reset before and after each one, so a test that stops
// early at an ASSERT cannot pass its fault on to the next. The number of live handles is noted at
// the start and compared at the end, so a handle has to be closed even when its printer has been
// deleted.
class Spooler : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::test::ResetSpoolerFaults();
    handles_ = platform::LiveHandleCount();
  }
  void TearDown() override {
    platform::test::ResetSpoolerFaults();
    EXPECT_EQ(platform::LiveHandleCount(), handles_) << "printer handles leaked";
  }
  // A driver and one printer "Office" with a devmode of 220 + 1016 bytes.
  HANDLE StandardPrinter() {
    // The devmode is kept in the fixture so that a test can later compare the spooler's answer
    // with the exact bytes it stored. The returned handle belongs to the caller.
    EXPECT_TRUE(InstallDriver()) << GetLastError();
    devmode_ = MakeDevmode(1016, 3);
    HANDLE h = AddLocal({u"Office", devmode_, PRINTER_ATTRIBUTE_ENABLE_BIDI});
    EXPECT_NE(h, nullptr) << GetLastError();
    return h;
  }

  tavo_test::TestRoot root_;
  size_t handles_ = 0;
  std::vector<uint8_t> devmode_;
};

// --- Size probes -------------------------------------------------------------

TEST_F(Spooler, PrinterInfo2ProbeFillsOneBlock) {
  // Follows one level 2 record through the size probe. Fields the spooler has no value for split
  // into two kinds: the server name and the security descriptor are null, while the share name,
  // separator file and parameters are pointers to empty texts inside the buffer.
  HANDLE h = StandardPrinter();
  Buffer b = Probe(
      [&](LPBYTE buf, DWORD cb, LPDWORD needed) { return GetPrinterW(h, 2, buf, cb, needed); });
  PRINTER_INFO_2W p;
  // The record is copied out, but its pointers still lead into the buffer, so the buffer must stay
  // alive for the checks below.
  std::memcpy(&p, b.data(), sizeof p);
  EXPECT_EQ(p.pServerName, nullptr);
  EXPECT_EQ(Str(b, p.pPrinterName), u"Office");
  EXPECT_EQ(Str(b, p.pShareName), u"");
  EXPECT_EQ(Str(b, p.pPortName), u"IP_10.0.0.7");
  EXPECT_EQ(Str(b, p.pDriverName), kDriver);
  EXPECT_EQ(Str(b, p.pComment), u"second floor");
  EXPECT_EQ(Str(b, p.pLocation), u"room 2.14");
  EXPECT_EQ(Str(b, p.pSepFile), u"");
  EXPECT_EQ(Str(b, p.pPrintProcessor), u"winprint");
  EXPECT_EQ(Str(b, p.pDatatype), u"RAW");
  EXPECT_EQ(Str(b, p.pParameters), u"");
  EXPECT_EQ(p.pSecurityDescriptor, nullptr);
  // The printer was added with the bidirectional flag only; the spooler adds the local flag
  // itself.
  EXPECT_EQ(p.Attributes, PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_LOCAL);
  EXPECT_EQ(p.cJobs, 0u);
  ASSERT_NE(p.pDevMode, nullptr);
  EXPECT_TRUE(b.Holds(p.pDevMode, devmode_.size()));
  // The buffer is a vector of 64-bit words and so starts on an 8-byte boundary; this therefore
  // tests the offset the spooler chose for the devmode behind the texts.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p.pDevMode) % 8, 0u);
  EXPECT_EQ(Bytes(p.pDevMode, devmode_.size()), devmode_);
  ClosePrinter(h);
}

TEST_F(Spooler, EveryLevelProbesAndPointsInside) {
  HANDLE h = StandardPrinter();
  // Pairs a query with the check of its answer, so every level goes through the same three calls
  // of Probe before its record is looked at.
  struct Case {
    const char* name;
    std::function<BOOL(LPBYTE, DWORD, LPDWORD)> call;
    std::function<void(const Buffer&)> check;
  };
  auto rec = [](const Buffer& b, auto* out) { std::memcpy(out, b.data(), sizeof *out); };
  const Case cases[] = {
      {"printer 1", [&](LPBYTE b, DWORD c, LPDWORD n) { return GetPrinterW(h, 1, b, c, n); },
       [&](const Buffer& b) {
         PRINTER_INFO_1W p;
         rec(b, &p);
         EXPECT_EQ(p.Flags, PRINTER_ENUM_ICON8);
         // The level 1 description is put together from name, driver and location with commas
         // between them: "Office,TAVO Office Driver,room 2.14". A comma inside a printer name
         // would make that ambiguous, and such names are refused when a printer is added.
         EXPECT_EQ(Str(b, p.pDescription), std::u16string(u"Office,") + kDriver + u",room 2.14");
         EXPECT_EQ(Str(b, p.pName), u"Office");
         EXPECT_EQ(Str(b, p.pComment), u"second floor");
       }},
      {"printer 4", [&](LPBYTE b, DWORD c, LPDWORD n) { return GetPrinterW(h, 4, b, c, n); },
       [&](const Buffer& b) {
         PRINTER_INFO_4W p;
         rec(b, &p);
         EXPECT_EQ(Str(b, p.pPrinterName), u"Office");
         EXPECT_EQ(p.pServerName, nullptr);
         EXPECT_EQ(p.Attributes, PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_LOCAL);
       }},
      {"driver 2",
       [&](LPBYTE b, DWORD c, LPDWORD n) { return GetPrinterDriverW(h, nullptr, 2, b, c, n); },
       [&](const Buffer& b) {
         DRIVER_INFO_2W d;
         rec(b, &d);
         EXPECT_EQ(d.cVersion, 3u);
         EXPECT_EQ(Str(b, d.pName), kDriver);
         EXPECT_EQ(Str(b, d.pEnvironment), u"Windows x64");
         // The driver was installed from D:\package\tavogr.dll; what comes back is the same file
         // name in the spooler's own version 3 folder.
         EXPECT_EQ(Str(b, d.pDriverPath), std::u16string(kDriverDir3) + u"tavogr.dll");
         EXPECT_EQ(Str(b, d.pDataFile), std::u16string(kDriverDir3) + u"tavo_model.dat");
         EXPECT_EQ(Str(b, d.pConfigFile), std::u16string(kDriverDir3) + u"tavoui.dll");
       }},
      {"driver 3",
       [&](LPBYTE b, DWORD c, LPDWORD n) {
         return GetPrinterDriverW(h, u"Windows x64", 3, b, c, n);
       },
       [&](const Buffer& b) {
         DRIVER_INFO_3W d;
         rec(b, &d);
         EXPECT_EQ(Str(b, d.pDriverPath), std::u16string(kDriverDir3) + u"tavogr.dll");
         EXPECT_EQ(Str(b, d.pHelpFile), std::u16string(kDriverDir3) + u"tavo.hlp");
         EXPECT_EQ(d.pMonitorName, nullptr);
         EXPECT_EQ(Str(b, d.pDefaultDataType), u"RAW");
         // Multi-text: each entry, then an empty one, all inside.
         std::u16string first = Str(b, d.pDependentFiles);
         EXPECT_EQ(first, std::u16string(kDriverDir3) + u"tavoexc.dll");
         // Steps over the first entry and its terminator. The same step from the second entry must
         // arrive at an empty text, which is the end of the list and has to lie inside the buffer
         // too.
         LPCWSTR second = d.pDependentFiles + first.size() + 1;
         EXPECT_EQ(Str(b, second), std::u16string(kDriverDir3) + u"KV3FE172.ini");
         EXPECT_EQ(Str(b, second + WStrLen(second) + 1), u"");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer b = Probe(c.call);
    c.check(b);
  }
  // An unsupported level or environment is refused with its own error even in a size probe,
  // instead of the insufficient-buffer answer that would invite the caller to allocate and try
  // again.
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(h, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  EXPECT_FALSE(GetPrinterDriverW(h, u"Windows NT x86", 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ENVIRONMENT);
  ClosePrinter(h);
}

TEST_F(Spooler, DriverDirectoryProbe) {
  Buffer b = Probe([](LPBYTE buf, DWORD cb, LPDWORD needed) {
    return GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buf, cb, needed);
  });
  // This call returns no record: the buffer holds the path text from its first byte. The path
  // stops at x64, without the version folder 3 and without a closing backslash.
  EXPECT_EQ(Str(b, reinterpret_cast<LPCWSTR>(b.data())),
            u"C:\\Windows\\System32\\spool\\drivers\\x64");
}

// --- Administration ----------------------------------------------------------

TEST_F(Spooler, BadDriversAreRefused) {
  // The patch damages one thing in a record that is otherwise filled in, and error is the code
  // this damage must produce. The last case leaves the record alone and varies the level instead.
  struct Case {
    const char* name;
    std::function<void(DRIVER_INFO_3W&)> patch;
    DWORD level;
    DWORD error;
  };
  const Case cases[] = {
      {"version 2", [](DRIVER_INFO_3W& d) { d.cVersion = 2; }, 3, ERROR_INVALID_PARAMETER},
      {"other environment", [](DRIVER_INFO_3W& d) { d.pEnvironment = Mut(u"Windows NT x86"); }, 3,
       ERROR_INVALID_ENVIRONMENT},
      {"no name", [](DRIVER_INFO_3W& d) { d.pName = nullptr; }, 3, ERROR_INVALID_PARAMETER},
      {"no driver path", [](DRIVER_INFO_3W& d) { d.pDriverPath = Mut(u""); }, 3,
       ERROR_INVALID_PARAMETER},
      {"file name ..", [](DRIVER_INFO_3W& d) { d.pDataFile = Mut(u"x\\.."); }, 3,
       ERROR_INVALID_PARAMETER},
      {"bad file character", [](DRIVER_INFO_3W& d) { d.pConfigFile = Mut(u"ui?.dll"); }, 3,
       ERROR_INVALID_PARAMETER},
      {"bad dependent file", [](DRIVER_INFO_3W& d) { d.pDependentFiles = Mut(u"a.dll\0b|c\0"); }, 3,
       ERROR_INVALID_PARAMETER},
      {"level 1", [](DRIVER_INFO_3W&) {}, 1, ERROR_INVALID_LEVEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts from a new record, so the damage of one case does not carry over. For the
    // data file "x\.." the folder part is dropped first, which leaves "..", and that is no file
    // name.
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = Mut(u"Broken");
    d.pDriverPath = Mut(u"gr.dll");
    d.pDataFile = Mut(u"data.dat");
    d.pConfigFile = Mut(u"ui.dll");
    c.patch(d);
    SetLastError(0);
    EXPECT_FALSE(AddPrinterDriverW(nullptr, c.level, reinterpret_cast<LPBYTE>(&d)));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // None of them left a driver behind.
  PRINTER_INFO_2W p{};
  // A printer that names the refused driver is the probe here: ERROR_UNKNOWN_PRINTER_DRIVER shows
  // that no refused call registered the name "Broken".
  p.pPrinterName = Mut(u"Uses broken");
  p.pDriverName = Mut(u"Broken");
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
}

TEST_F(Spooler, BadPrintersAreRefused) {
  ASSERT_TRUE(InstallDriver());
  HANDLE office = AddLocal({u"Office", {}});
  ASSERT_NE(office, nullptr);
  // One character over the limit: a name of 220 characters is accepted in
  // PrinterNamesNeverLeaveTheSpoolerFolder. The string must outlive the table below, which keeps
  // only a pointer to its text.
  std::u16string too_long(221, u'x');
  std::vector<uint8_t> tiny = MakeDevmode(0, 0);
  // The block itself still has its full 220 bytes; only the size it declares is too small, so it
  // is the header field that gets the devmode refused.
  AsDevmode(tiny)->dmSize = 60;
  struct Case {
    const char* name;
    PrinterSpec spec;
    DWORD error;
  };
  const Case cases[] = {
      {"same name", {u"Office", {}}, ERROR_PRINTER_ALREADY_EXISTS},
      {"same name other case", {u"OFFICE", {}}, ERROR_PRINTER_ALREADY_EXISTS},
      {"unknown driver", {u"New", {}, 0, u"", u"No Such Driver"}, ERROR_UNKNOWN_PRINTER_DRIVER},
      {"empty name", {u"", {}}, ERROR_INVALID_PRINTER_NAME},
      {"backslash", {u"a\\b", {}}, ERROR_INVALID_PRINTER_NAME},
      {"connection form", {u"\\\\server\\Office", {}}, ERROR_INVALID_PRINTER_NAME},
      {"comma", {u"a,LocalOnly", {}}, ERROR_INVALID_PRINTER_NAME},
      {"control character", {u"a\nb", {}}, ERROR_INVALID_PRINTER_NAME},
      {"too long", {too_long.c_str(), {}}, ERROR_INVALID_PRINTER_NAME},
      {"devmode too small", {u"New", tiny}, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    // Should a case wrongly succeed, its handle is not closed here and the handle count in
    // TearDown reports it as well.
    EXPECT_EQ(AddLocal(c.spec), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  HANDLE h = nullptr;
  // "New" was the name in two refused cases, one for the driver and one for the devmode. That it
  // cannot be opened shows that a refusal leaves no half-made printer, and the handle variable
  // stays null.
  EXPECT_FALSE(OpenPrinterW(u"New", &h, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_EQ(h, nullptr);
  ClosePrinter(office);
}

TEST_F(Spooler, EnumPrintersProbeAndListing) {
  // Both start at 1, so the zeros expected below prove that the call wrote them.
  DWORD needed = 1, returned = 1;
  // Nothing installed: success with nothing.
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(returned, 0u);

  ASSERT_TRUE(InstallDriver());
  // Added out of order and in mixed case, because the listing sorts without regard to case: alpha,
  // Mid, Zeta. A plain comparison of code units would put alpha last.
  for (const char16_t* name : {u"Zeta", u"alpha", u"Mid"}) {
    HANDLE h = AddLocal({name, MakeDevmode(16, 1), 0, name, kDriver});
    ASSERT_NE(h, nullptr);
    ClosePrinter(h);
  }
  HANDLE zeta = Open(u"Zeta");
  PRINTER_INFO_2W share{};
  {
    // The record read here is handed back with one flag added. Its texts and devmode still lie in
    // the buffer, so SetPrinterW has to run before the buffer goes out of scope.
    Buffer b =
        Probe([&](LPBYTE buf, DWORD cb, LPDWORD n) { return GetPrinterW(zeta, 2, buf, cb, n); });
    std::memcpy(&share, b.data(), sizeof share);
    share.Attributes |= PRINTER_ATTRIBUTE_SHARED;
    ASSERT_TRUE(SetPrinterW(zeta, 2, reinterpret_cast<LPBYTE>(&share), 0));
  }
  ClosePrinter(zeta);
  // A connection can only be made to a printer that is shared, hence the flag set above. The share
  // name was given when the printer was added.
  ASSERT_TRUE(AddPrinterConnectionW(u"\\\\printsrv\\Zeta"));

  struct Case {
    DWORD flags;
    std::vector<std::u16string> names;
  };
  const Case cases[] = {
      {PRINTER_ENUM_LOCAL, {u"alpha", u"Mid", u"Zeta"}},
      {PRINTER_ENUM_CONNECTIONS, {u"\\\\printsrv\\Zeta"}},
      {PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS,
       {u"\\\\printsrv\\Zeta", u"alpha", u"Mid", u"Zeta"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    DWORD count = 0;
    // Probe calls this three times and count is overwritten each time; the value used afterwards
    // is the one of the last, successful call.
    Buffer b = Probe([&](LPBYTE buf, DWORD cb, LPDWORD n) {
      return EnumPrintersW(c.flags, nullptr, 2, buf, cb, n, &count);
    });
    ASSERT_EQ(count, c.names.size());
    for (size_t i = 0; i < count; ++i) {
      PRINTER_INFO_2W p;
      // The records stand side by side at the front of the buffer, one sizeof apart, and the
      // pointers of all of them lead into the same block.
      std::memcpy(&p, b.data() + i * sizeof p, sizeof p);
      EXPECT_EQ(Str(b, p.pPrinterName), c.names[i]);
      // A leading backslash is enough to tell the two kinds apart, since a local printer's name
      // may not contain one.
      bool connection = c.names[i][0] == u'\\';
      EXPECT_EQ(p.pServerName == nullptr, !connection);
      if (connection) {
        EXPECT_EQ(Str(b, p.pServerName), u"\\\\printsrv");
      }
      ASSERT_NE(p.pDevMode, nullptr);
      EXPECT_TRUE(b.Holds(p.pDevMode, sizeof(DEVMODEW) + 16));
    }
  }
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, u"\\\\other", 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(Spooler, SetPrinterChangesRenamesAndKeepsKind) {
  HANDLE h = StandardPrinter();
  HANDLE other = Open(u"office");  // a second handle must follow the rename
  std::vector<uint8_t> dm = MakeDevmode(1016, 99);
  // Fields left null in this record mean "keep what is there", as the location shows below. The
  // attributes have no such form: they are replaced as a whole, so the bidirectional flag of the
  // standard printer goes, while the local flag is kept by the spooler.
  PRINTER_INFO_2W p{};
  p.pPrinterName = Mut(u"Office 2F");
  p.pComment = Mut(u"moved");
  p.pDevMode = AsDevmode(dm);
  p.Attributes = PRINTER_ATTRIBUTE_SHARED;  // LOCAL not given: kept anyway
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&p), 0)) << GetLastError();

  for (HANDLE each : {h, other}) {
    Buffer b =
        Probe([&](LPBYTE buf, DWORD cb, LPDWORD n) { return GetPrinterW(each, 2, buf, cb, n); });
    PRINTER_INFO_2W got;
    std::memcpy(&got, b.data(), sizeof got);
    EXPECT_EQ(Str(b, got.pPrinterName), u"Office 2F");
    EXPECT_EQ(Str(b, got.pComment), u"moved");
    EXPECT_EQ(Str(b, got.pLocation), u"room 2.14");  // null text: unchanged
    EXPECT_EQ(got.Attributes, PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_LOCAL);
    ASSERT_NE(got.pDevMode, nullptr);
    EXPECT_EQ(Bytes(got.pDevMode, dm.size()), dm);
  }
  HANDLE stale = nullptr;
  EXPECT_FALSE(OpenPrinterW(u"Office", &stale, nullptr));
  // The old name no longer opens, and the new one is found without regard to case, just as the old
  // one was.
  HANDLE renamed = Open(u"OFFICE 2f");
  EXPECT_NE(renamed, nullptr);

  // Errors: another printer's name, a connection name, a command, no record.
  HANDLE annex = AddLocal({u"Annex", {}});
  ASSERT_NE(annex, nullptr);
  // From here on the record is reused with one change at a time. This name differs from the other
  // printer's in case alone and still counts as taken.
  p.pPrinterName = Mut(u"annex");
  EXPECT_FALSE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&p), 0));
  EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
  p.pPrinterName = Mut(u"\\\\srv\\x");
  EXPECT_FALSE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&p), 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_FALSE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&p), 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetPrinterW(h, 2, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Level 7 asks for publishing in the directory; the call is accepted and needs no printer
  // record.
  PRINTER_INFO_7W publish{nullptr, DSPRINT_UPDATE};
  EXPECT_TRUE(SetPrinterW(h, 7, reinterpret_cast<LPBYTE>(&publish), 0));

  for (HANDLE each : {h, other, renamed, annex}) ClosePrinter(each);
}

TEST_F(Spooler, DeletedPrinterFailsOnEveryHandle) {
  HANDLE h = StandardPrinter();
  HANDLE other = Open(u"Office");
  ASSERT_TRUE(DeletePrinter(h));
  DWORD needed = 0;
  for (HANDLE each : {h, other}) {
    EXPECT_FALSE(GetPrinterW(each, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The printer data calls return their error code directly and do not go through a BOOL and the
    // last error, so the result itself is compared.
    EXPECT_EQ(GetPrinterDataW(each, u"x", nullptr, nullptr, 0, &needed), ERROR_INVALID_HANDLE);
  }
  EXPECT_FALSE(root_.HostExists("spooler/printers/office"));
  // The name is free again.
  HANDLE again = AddLocal({u"Office", {}});
  EXPECT_NE(again, nullptr);
  // A handle outlives its printer: calls on it fail, but it can and must still be closed, once. A
  // second close finds no such handle.
  for (HANDLE each : {h, other, again}) EXPECT_TRUE(ClosePrinter(each));
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Every file of the spooler's folder with its bytes.
std::map<std::string, std::string> SpoolerFiles(const std::string& spool) {
  // Keys are paths relative to the spooler's folder, such as "/printers/office/printer.ini", so
  // two snapshots can be compared as maps. The lock file is left out and empty folders do not
  // appear, which is why some tests look at Entries as well.
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(spool))
    if (e.is_regular_file() && e.path().filename() != ".lock")
      files[e.path().string().substr(spool.size())] = tavo_test::ReadWholeFile(e.path());
  return files;
}

// The names in a folder, hidden ones too.
std::vector<std::string> Entries(const std::string& dir) {
  // The order is whatever the file system gives; callers that compare more than one name sort the
  // result first.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

// A removal moves the printer's folder, then each of its jobs' files, out
// of the way before anything goes: whichever rename fails, the call fails
// with its error and the printer is as it was, every job with it, nothing
// left beside them. Once the renames go through it goes whole.
TEST_F(Spooler, ARemovalThatCannotRenameLeavesThePrinterWhole) {
  HANDLE h = StandardPrinter();
  ASSERT_NE(h, nullptr);
  // Both jobs are ended before the removal, so each consists of three files at rest: the record,
  // the devmode copied from the printer and the spool file.
  DOC_INFO_1W doc{Mut(u"Doc"), nullptr, nullptr};
  std::vector<DWORD> jobs;
  for (const char* bytes : {"first", "second"}) {
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(id, 0u) << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, Mut(u"xx"), 4, &written));
    ASSERT_TRUE(EndDocPrinter(h)) << bytes;
    jobs.push_back(id);
  }
  const std::string spool = root_.Host("spooler");
  const std::map<std::string, std::string> before = SpoolerFiles(spool);
  // The folder, then record, devmode and spool file of each of two jobs.
  for (size_t n = 1; n <= 7; ++n) {
    SCOPED_TRACE("rename " + std::to_string(n) + " fails");
    platform::test::FailPrinterRemovalRenameAt(n);
    SetLastError(0);
    EXPECT_FALSE(DeletePrinter(h));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SpoolerFiles(spool), before);
    // The file map cannot show an empty folder, so the names are checked too: a hidden folder left
    // behind by the undone removal would appear here.
    EXPECT_EQ(Entries(spool + "/printers"), std::vector<std::string>{"office"});
    DWORD needed = 0;
    // A size probe serves as an existence test. The answer "buffer too small" means the job was
    // found, whereas a missing job gives ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(GetJobW(h, jobs.back(), 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER) << "the job is still there";
  }
  // Zero matches no rename, so the same handle that failed seven times now removes the printer
  // with its jobs.
  platform::test::FailPrinterRemovalRenameAt(0);
  ASSERT_TRUE(DeletePrinter(h)) << GetLastError();
  EXPECT_TRUE(Entries(spool + "/printers").empty());
  for (DWORD id : jobs)
    for (const char* ext : {".job", ".devmode", ".spl"})
      EXPECT_FALSE(root_.HostExists("spooler/jobs/" + std::to_string(id) + ext));
  ClosePrinter(h);
}

// The hidden folder of a removal that could not finish is left over, found
// with the size of what it holds and removed whole; another hidden name
// is not one. A removal killed outright leaves its folder, with its
// printer's and jobs' files, to be found.
TEST_F(Spooler, LeftAndKilledRemovalsAreLeftovers) {
  const std::string printers = root_.Host("spooler/printers");
  ClosePrinter(StandardPrinter());
  // This file has 10 bytes and the next one 20, which gives the 30 in the expected line. The other
  // two names are decoys: one has the prefix but is a plain file, the other is a folder with a
  // different prefix.
  root_.WriteHostFile("spooler/printers/.del-00000000000000ab/printer.ini", "# printer\n");
  root_.WriteHostFile("spooler/printers/.del-00000000000000ab/job-7.spl", std::string(20, 'S'));
  root_.WriteHostFile("spooler/printers/.del-not-a-folder", "x");
  root_.WriteHostFile("spooler/printers/.new-00000000000000cd/printer.ini", "# printer\n");
  // Turns each leftover into "folder bytes error", so that one comparison covers the name, the
  // size and the outcome of the deletion.
  const auto listed = [](const std::vector<platform::LeftRemoval>& left) {
    std::vector<std::string> lines;
    for (const platform::LeftRemoval& r : left)
      lines.push_back(platform::HostBaseName(r.folder) + " " + std::to_string(r.bytes) + " " +
                      std::to_string(r.remove_error));
    return lines;
  };
  const std::vector<std::string> made = {".del-00000000000000ab 30 0"};
  // The argument decides whether the leftovers are only listed or also removed. The removing call
  // reports the same lines as the listing before it, and only the third call comes back empty.
  EXPECT_EQ(listed(platform::LeftRemovals(false)), made);
  EXPECT_EQ(listed(platform::LeftRemovals(true)), made);
  EXPECT_EQ(listed(platform::LeftRemovals(false)), std::vector<std::string>{});
  EXPECT_FALSE(root_.HostExists("spooler/printers/.del-00000000000000ab"));
  EXPECT_TRUE(root_.HostExists("spooler/printers/.del-not-a-folder"));
  EXPECT_TRUE(root_.HostExists("spooler/printers/.new-00000000000000cd/printer.ini"));
  EXPECT_TRUE(root_.HostExists("spooler/printers/office/printer.ini"));

  // A removal killed once its files are moved, with a job of the printer.
  std::fflush(nullptr);
  // Standard output is flushed before the fork, since otherwise both processes would hold the same
  // unwritten text. The child ends by the signal raised in the hook; the exit codes 90 to 92 are
  // reached only when a step before or after it went wrong, and the check on the status then
  // prints it.
  const pid_t pid = fork();
  if (pid == 0) {
    platform::test::OnPrinterRemovalMoved([] { raise(SIGKILL); });
    HANDLE h = nullptr;
    if (!OpenPrinterW(u"Office", &h, nullptr)) _exit(90);
    DOC_INFO_1W doc{Mut(u"Doc"), nullptr, nullptr};
    DWORD written = 0;
    if (StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)) == 0 ||
        !WritePrinter(h, Mut(u"xx"), 4, &written) || !EndDocPrinter(h))
      _exit(91);
    DeletePrinter(h);
    _exit(92);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Insists on death by SIGKILL. A normal exit would mean the hook did not run, and the folder
  // examined below would prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const std::vector<platform::LeftRemoval> killed = platform::LeftRemovals(false);
  ASSERT_EQ(killed.size(), 1u);
  std::vector<std::string> names = Entries(killed[0].folder);
  std::sort(names.begin(), names.end());
  std::vector<std::string> files;
  uint64_t bytes = 0;
  for (const std::string& name : names) {
    // Job numbers are replaced by a star so that the expected list does not depend on them:
    // "job-3.spl" becomes "job-*.spl". The printer's own files and those of the job lie together
    // in the one folder.
    files.push_back(name.starts_with("job-") ? "job-*" + name.substr(name.rfind('.')) : name);
    bytes += std::filesystem::file_size(killed[0].folder + "/" + name);
  }
  EXPECT_EQ(files, (std::vector<std::string>{"data.txt", "devmode.bin", "job-*.devmode",
                                             "job-*.job", "job-*.spl", "printer.ini"}));
  EXPECT_EQ(killed[0].bytes, bytes);
  EXPECT_EQ(listed(platform::LeftRemovals(true)), listed(killed));
  // The two that stay are the plain file with the .del- prefix and the .new- folder; the Office
  // folder itself went with the killed removal.
  EXPECT_EQ(Entries(printers).size(), 2u) << "the other hidden names stay";
}

// Where a removal and the calls that find the spooler's lock held meet;
// the hooks are plain functions, so what they share is here.
struct RemovalMeeting {
  std::mutex mu;
  std::condition_variable cv;
  std::string printers;              // the printers' folder
  bool moved = false;                // the removal stopped with its files moved
  bool go_on = false;                // the removal may finish
  bool removed = false;              // the removal returned
  size_t waits = 0;                  // calls that found the lock held
  std::vector<std::string> at_move;  // the printers' folder's names then
  std::vector<std::string> at_wait;  // and when a call first found the lock held
};
// Must point at a live meeting before either hook is installed, because the hooks use it without
// checking for null.
RemovalMeeting* g_meeting = nullptr;

std::vector<std::string> SortedEntries(const std::string& dir) {
  std::vector<std::string> names = Entries(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Runs on the removing thread at the point where the files are moved but not yet deleted. It notes
// what the folder looks like, announces this and blocks until go_on. The wait releases mu, so the
// other threads can reach the shared state in the meantime.
void RemovalMoved() {
  RemovalMeeting& m = *g_meeting;
  std::unique_lock<std::mutex> lock(m.mu);
  m.at_move = SortedEntries(m.printers);
  m.moved = true;
  m.cv.notify_all();
  m.cv.wait(lock, [&] { return m.go_on; });
}

// A call about to wait for the lock lets a stopped removal finish.
void LockWaited() {
  RemovalMeeting& m = *g_meeting;
  std::lock_guard<std::mutex> lock(m.mu);
  // The post-increment lets only the first waiting call take the snapshot; later waits are just
  // counted.
  if (m.waits++ == 0) m.at_wait = SortedEntries(m.printers);
  // Without this the two sides would block each other: the removal holds the spooler's lock while
  // it waits for go_on, and the caller here is about to wait for that lock.
  m.go_on = true;
  m.cv.notify_all();
}

// A removal holds the spooler's lock from its first rename to its last
// deletion. A list of leftovers made meanwhile (--purge too) waits for it,
// then finds only what was left before; a removal that finds the lock held
// (by such a list) waits before it moves anything. Nothing goes but the
// printer, its jobs and the leftovers. Every wait is let go by the hooks
// or by the test once the other side is done, so a fault fails, not hangs.
TEST_F(Spooler, ALiveRemovalIsNeverTakenForALeftover) {
  ClosePrinter(StandardPrinter());
  HANDLE other = AddLocal({u"Other", {}});
  ASSERT_NE(other, nullptr);
  HANDLE office = Open(u"Office");
  DOC_INFO_1W doc{Mut(u"Doc"), nullptr, nullptr};
  DWORD jobs[2] = {};
  // One ended job for each printer: jobs[0] belongs to Office, which goes first, and jobs[1] to
  // Other, which goes in the second half.
  for (size_t i = 0; i < 2; ++i) {
    HANDLE h = i == 0 ? office : other;
    jobs[i] = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(jobs[i], 0u) << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, Mut(u"xx"), 4, &written));
    ASSERT_TRUE(EndDocPrinter(h));
  }
  root_.WriteHostFile("spooler/printers/.del-00000000000000ab/printer.ini", "# printer\n");
  root_.WriteHostFile("spooler/jobs/900.spl", std::string(30, 'S'));
  const std::string spool = root_.Host("spooler");
  // What should be left once Office is removed and the leftovers are purged: the present state
  // without Office, its job, the old hidden folder and the orphaned spool file. The dot after the
  // job number keeps job 1 from also matching the files of job 10.
  std::map<std::string, std::string> kept = SpoolerFiles(spool);
  std::erase_if(kept, [&](const auto& file) {
    const std::string& name = file.first;
    return name.starts_with("/printers/office/") || name.starts_with("/printers/.del-") ||
           name.starts_with("/jobs/" + std::to_string(jobs[0]) + ".") || name == "/jobs/900.spl";
  });

  RemovalMeeting meeting;
  meeting.printers = spool + "/printers";
  g_meeting = &meeting;
  platform::test::OnPrinterRemovalMoved(RemovalMoved);
  platform::test::OnSpoolerLockWait(LockWaited);
  BOOL removed = FALSE;
  DWORD removal_error = 0;
  // The handle is captured by value, because the parameter is gone as soon as this lambda returns.
  // The last error belongs to a thread and so is read on the one that made the call. Result and
  // error are plain variables, which the test reads only after joining.
  const auto start_removal = [&](HANDLE h) {
    return std::thread([&, h] {
      removed = DeletePrinter(h);
      removal_error = GetLastError();
      std::lock_guard<std::mutex> lock(meeting.mu);
      meeting.removed = true;
      meeting.cv.notify_all();
    });
  };
  // The predicate runs with mu held and may therefore read the meeting's fields directly.
  const auto until = [&](const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(meeting.mu);
    meeting.cv.wait(lock, done);
  };
  const auto let_go = [&] {
    std::lock_guard<std::mutex> lock(meeting.mu);
    meeting.go_on = true;
    meeting.cv.notify_all();
  };

  // The removal first, stopped with its files moved; the lists meanwhile.
  std::thread removal = start_removal(office);
  // Also ends when the removal returns without reaching the hook; waiting for moved alone would
  // then hang.
  until([&] { return meeting.moved || meeting.removed; });
  std::vector<platform::LeftRemoval> left;
  std::vector<platform::AbandonedJob> abandoned;
  // Both begin as errors, so the zeros checked later show that the calls reported success.
  DWORD left_error = 1, abandoned_error = 1;
  // The first of these calls meets the held lock, which triggers LockWaited and sets the removal
  // free. By the time it has the lock itself the removal is done, and the second call no longer
  // has to wait.
  std::thread listing([&] {
    left = platform::LeftRemovals(true, &left_error);
    abandoned = platform::AbandonedJobs(true, &abandoned_error);
  });
  listing.join();
  // Needed only if the lists did not wait for the lock: the removal would then still be blocked in
  // its hook, and the join below would not return.
  let_go();
  removal.join();
  EXPECT_TRUE(removed) << removal_error;
  // The removal's own hidden folder, whatever its number, as ".del-*".
  std::vector<std::string> at_move;
  for (const std::string& name : meeting.at_move) {
    const bool own = name.starts_with(".del-") && name != ".del-00000000000000ab";
    at_move.push_back(own ? ".del-*" : name);
  }
  std::sort(at_move.begin(), at_move.end());
  // The star sorts before the digit 0, so the removal's own folder comes first. Office is already
  // absent from the names at this moment, while Other has not been touched.
  EXPECT_EQ(at_move, (std::vector<std::string>{".del-*", ".del-00000000000000ab", "other"}));
  EXPECT_EQ(meeting.waits, 1u) << "the lists waited for the removal";
  std::vector<std::string> left_names;
  for (const platform::LeftRemoval& r : left)
    left_names.push_back(platform::HostBaseName(r.folder));
  std::vector<DWORD> abandoned_ids;
  for (const platform::AbandonedJob& j : abandoned) abandoned_ids.push_back(j.id);
  EXPECT_EQ(left_error, 0u);
  // Only the folder from before is reported. Had the list run without the lock, the folder of the
  // removal in progress would have been listed and deleted as well.
  EXPECT_EQ(left_names, std::vector<std::string>{".del-00000000000000ab"});
  EXPECT_EQ(abandoned_error, 0u);
  EXPECT_EQ(abandoned_ids, std::vector<DWORD>{900});
  EXPECT_EQ(SortedEntries(meeting.printers), std::vector<std::string>{"other"});
  EXPECT_EQ(SpoolerFiles(spool), kept);
  HANDLE gone = nullptr;
  EXPECT_FALSE(OpenPrinterW(u"Office", &gone, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);

  // The lock held first, as a list holds it: the removal waits with
  // nothing moved, and goes once the lock is let go.
  meeting.moved = meeting.go_on = meeting.removed = false;
  meeting.waits = 0;
  meeting.at_wait.clear();
  std::optional<platform::StateFileLock> held;
  // Takes the same lock file the spooler uses, in exclusive mode, and so plays the part of a list
  // in progress.
  held.emplace(spool + "/.lock", platform::StateFileLock::Mode::kExclusive);
  EXPECT_TRUE(held->ok());
  removal = start_removal(other);
  until([&] { return meeting.waits > 0 || meeting.moved || meeting.removed; });
  // One wait, and the folder still intact at that moment, show that the removal asks for the lock
  // before its first rename.
  EXPECT_EQ(meeting.waits, 1u) << "the removal waited for the lock";
  EXPECT_EQ(meeting.at_wait, std::vector<std::string>{"other"});
  EXPECT_EQ(SpoolerFiles(spool), kept) << "nothing moved before the lock was had";
  // The lock goes first, as the removal waits for it. LockWaited has set go_on already, so the
  // hook after the renames passes without stopping; let_go covers the case in which no wait took
  // place.
  held.reset();
  let_go();
  removal.join();
  EXPECT_TRUE(removed) << removal_error;
  EXPECT_TRUE(Entries(meeting.printers).empty());
  for (const char* ext : {".job", ".devmode", ".spl"})
    EXPECT_FALSE(root_.HostExists("spooler/jobs/" + std::to_string(jobs[1]) + ext)) << ext;
  g_meeting = nullptr;
  for (HANDLE h : {office, other}) ClosePrinter(h);
}

TEST_F(Spooler, ConnectionsComeFromSharedPrinters) {
  ASSERT_TRUE(InstallDriver());
  std::vector<uint8_t> dm = MakeDevmode(1016, 5);
  // Printer name and share name differ on purpose: connections are made through the share name,
  // again without regard to case.
  HANDLE local = AddLocal({u"Office Colour", dm, PRINTER_ATTRIBUTE_SHARED, u"COLOUR"});
  ASSERT_NE(local, nullptr);
  ClosePrinter(local);

  EXPECT_FALSE(AddPrinterConnectionW(u"\\\\srv\\nothing"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_FALSE(AddPrinterConnectionW(u"\\\\srv"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);

  ASSERT_TRUE(AddPrinterConnectionW(u"\\\\srv\\colour")) << GetLastError();
  // Connecting again under another spelling succeeds without adding a second connection: the
  // single deletion below removes it, and the next deletion finds nothing.
  EXPECT_TRUE(AddPrinterConnectionW(u"\\\\SRV\\COLOUR"));  // exists already
  HANDLE h = Open(u"\\\\srv\\colour");
  Buffer b = Probe([&](LPBYTE buf, DWORD cb, LPDWORD n) { return GetPrinterW(h, 2, buf, cb, n); });
  PRINTER_INFO_2W p;
  std::memcpy(&p, b.data(), sizeof p);
  EXPECT_EQ(Str(b, p.pServerName), u"\\\\srv");
  EXPECT_EQ(Str(b, p.pPrinterName), u"\\\\srv\\colour");
  EXPECT_EQ(Str(b, p.pDriverName), kDriver);
  // Masks the three flags that tell the kinds apart. The shared printer carries local and shared;
  // its connection must show network and neither of the others.
  EXPECT_EQ(p.Attributes &
                (PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED),
            PRINTER_ATTRIBUTE_NETWORK);
  ASSERT_NE(p.pDevMode, nullptr);
  EXPECT_EQ(Bytes(p.pDevMode, dm.size()), dm);
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ClosePrinter(h);

  EXPECT_TRUE(DeletePrinterConnectionW(u"\\\\srv\\COLOUR"));
  EXPECT_FALSE(DeletePrinterConnectionW(u"\\\\srv\\colour"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  HANDLE gone = nullptr;
  EXPECT_FALSE(OpenPrinterW(u"\\\\srv\\colour", &gone, nullptr));
}

// --- Printer data ------------------------------------------------------------

TEST_F(Spooler, PrinterDataTypedRoundTrip) {
  HANDLE h = StandardPrinter();
  // Since 31 is odd, the products modulo 256 run through all 256 byte values, so the large binary
  // value holds every byte, including those that mean something in a text file.
  std::vector<uint8_t> block(10076);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31);
  DWORD one = 1;
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<uint8_t> bytes;
  };
  // The values are stored in a file with tab-separated fields, one per line, so a text with a tab
  // and a line feed, a name outside ASCII and an unknown type test the encoding. The length of 14
  // for the multi-text is explicit because the text contains zeros.
  const Case cases[] = {
      {u"LogFileName", REG_SZ, TextValue(u"C:\\logs\\tavo\tlog\n.txt")},
      {u"LockTrayData", REG_DWORD, Bytes(&one, 4)},
      {u"LockDefaultData", REG_BINARY, block},
      {u"Fonts", REG_MULTI_SZ, TextValue(std::u16string(u"Arial\0Courier\0", 14))},
      {u"Empty", REG_BINARY, {}},
      {u"Unicode \u00e9\u4e2d", 0x1234, {0, 255, 10, 13, 9, 37}},
  };
  for (const Case& c : cases) {
    // All values are written before the first is read, so the later writes also have to preserve
    // the earlier ones.
    ASSERT_EQ(
        SetPrinterDataW(h, c.name, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size())),
        ERROR_SUCCESS);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    DWORD size = static_cast<DWORD>(c.bytes.size());
    DWORD type = 0, needed = 0;
    // One byte more than the value needs, with a known filling; it must still hold 0xCC after the
    // read.
    std::vector<uint8_t> got(size + 1, 0xCC);
    EXPECT_EQ(GetPrinterDataW(h, c.name, &type, got.data(), size, &needed), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(needed, size);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + size), c.bytes);
    EXPECT_EQ(got[size], 0xCC);
    // An empty value cannot be read into a buffer that is too small, and size - 1 would wrap
    // round.
    if (size > 0) {
      type = 0;
      needed = 0;
      std::vector<uint8_t> small(size - 1, 0xCC);
      // Too small a buffer is left entirely alone, but type and size are still reported, so a
      // caller can allocate and ask again.
      EXPECT_EQ(GetPrinterDataW(h, c.name, &type, small.data(), size - 1, &needed),
                ERROR_MORE_DATA);
      EXPECT_EQ(needed, size);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(small, std::vector<uint8_t>(size - 1, 0xCC));
      EXPECT_EQ(GetPrinterDataW(h, c.name, nullptr, nullptr, 0, &needed), ERROR_MORE_DATA);
    }
    // The plain calls are the "PrinterDriverData" key of the keyed calls.
    EXPECT_EQ(GetPrinterDataExW(h, u"printerdriverdata", c.name, &type, got.data(), size, &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(GetPrinterDataExW(h, u"OtherKey", c.name, &type, got.data(), size, &needed),
              ERROR_FILE_NOT_FOUND);
  }
  // Names are found without case; an overwrite changes the type.
  DWORD type = 0, needed = 0, v = 0;
  EXPECT_EQ(GetPrinterDataW(h, u"locktraydata", &type, reinterpret_cast<LPBYTE>(&v), 4, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  // Two bytes of another type replace the four-byte number under a name in different case. The
  // type and size read back afterwards show that the old value was overwritten and not joined by a
  // second one.
  EXPECT_EQ(SetPrinterDataW(h, u"LOCKTRAYDATA", REG_BINARY, block.data(), 2), ERROR_SUCCESS);
  EXPECT_EQ(GetPrinterDataW(h, u"LockTrayData", &type, reinterpret_cast<LPBYTE>(&v), 4, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(needed, 2u);

  // Missing values and deletion.
  EXPECT_EQ(GetPrinterDataW(h, u"NoSuchValue", &type, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeletePrinterDataW(h, u"lockdefaultdata"), ERROR_SUCCESS);
  EXPECT_EQ(GetPrinterDataW(h, u"LockDefaultData", &type, nullptr, 0, &needed),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeletePrinterDataW(h, u"LockDefaultData"), ERROR_FILE_NOT_FOUND);

  // Refused arguments.
  EXPECT_EQ(SetPrinterDataW(h, u"", REG_DWORD, block.data(), 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetPrinterDataW(h, nullptr, REG_DWORD, block.data(), 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetPrinterDataW(h, u"x", REG_DWORD, nullptr, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetPrinterDataW(h, u"Empty", &type, nullptr, 0, nullptr), ERROR_INVALID_PARAMETER);
  // The address of a local variable stands in for a handle which the spooler did not hand out.
  EXPECT_EQ(SetPrinterDataW(reinterpret_cast<HANDLE>(&v), u"x", REG_DWORD, block.data(), 4),
            ERROR_INVALID_HANDLE);
  ClosePrinter(h);
}

TEST_F(Spooler, EnumPrinterDataInWriteOrder) {
  HANDLE h = StandardPrinter();
  DWORD name_needed = 0, data_needed = 0, type = 0;
  EXPECT_EQ(EnumPrinterDataW(h, 0, nullptr, 0, &name_needed, &type, nullptr, 0, &data_needed),
            ERROR_NO_MORE_ITEMS);
  // The order is not alphabetical, so an enumeration that sorted the names would fail. The data
  // sizes are 1, 11 and 21 bytes.
  const std::u16string names[] = {u"B", u"LongerName", u"A"};
  for (size_t i = 0; i < 3; ++i) {
    std::vector<uint8_t> data(i * 10 + 1, static_cast<uint8_t>(i));
    ASSERT_EQ(SetPrinterDataW(h, names[i].c_str(), REG_BINARY, data.data(),
                              static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  // DsSpooler values are another key and do not show here.
  EXPECT_EQ(EnumPrinterDataW(h, 0, nullptr, 0, &name_needed, &type, nullptr, 0, &data_needed),
            ERROR_SUCCESS);
  // Asked with no buffers at all, the call gives the largest sizes over all values rather than
  // those of index 0: ten letters and a terminator at 2 bytes each make 22, and the longest data
  // has 21 bytes.
  EXPECT_EQ(name_needed, 11u * 2);
  EXPECT_EQ(data_needed, 21u);
  for (DWORD i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    WCHAR name[16];
    BYTE data[32];
    // Name sizes are counted in bytes. Four bytes hold "A" or "B" with its terminator, while
    // "LongerName" needs 22.
    EXPECT_EQ(EnumPrinterDataW(h, i, name, 4, &name_needed, &type, data, sizeof data, &data_needed),
              i == 1 ? ERROR_MORE_DATA : ERROR_SUCCESS);  // 4 bytes hold one letter
    EXPECT_EQ(EnumPrinterDataW(h, i, name, sizeof name, &name_needed, &type, data, sizeof data,
                               &data_needed),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), names[i]);
    EXPECT_EQ(data_needed, i * 10 + 1);
    EXPECT_EQ(data[0], i);
  }
  WCHAR name[16];
  BYTE data[32];
  // Indexes run from 0 to 2; the first one past the end is how a caller learns that it has seen
  // everything.
  EXPECT_EQ(EnumPrinterDataW(h, 3, name, sizeof name, &name_needed, &type, data, sizeof data,
                             &data_needed),
            ERROR_NO_MORE_ITEMS);
  ClosePrinter(h);
}

TEST_F(Spooler, WriteDeniedSwitch) {
  HANDLE h = StandardPrinter();
  DWORD v = 7, got = 0, type = 0, needed = 0;
  ASSERT_EQ(SetPrinterDataW(h, u"Kept", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  // The raw file is compared later, so a refused call that altered anything in it would be noticed
  // even where the values still read back the same.
  std::string before = root_.ReadHostFile("spooler/printers/office/data.txt");
  ASSERT_FALSE(before.empty());

  platform::test::SetPrinterDataWriteDenied(true);
  DWORD w = 8;
  EXPECT_EQ(SetPrinterDataW(h, u"Kept", REG_DWORD, reinterpret_cast<BYTE*>(&w), 4),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(
      SetPrinterDataExW(h, u"DsSpooler", u"printerName", REG_SZ, reinterpret_cast<BYTE*>(&w), 4),
      ERROR_ACCESS_DENIED);
  // Deletions count as writes and are refused alike, in the driver's key and in DsSpooler.
  EXPECT_EQ(DeletePrinterDataW(h, u"Kept"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DeletePrinterDataExW(h, u"DsSpooler", u"printerName"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(root_.ReadHostFile("spooler/printers/office/data.txt"), before);
  // Reads go on.
  EXPECT_EQ(GetPrinterDataW(h, u"Kept", &type, reinterpret_cast<BYTE*>(&got), 4, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(got, 7u);

  platform::test::SetPrinterDataWriteDenied(false);
  EXPECT_EQ(SetPrinterDataW(h, u"Kept", REG_DWORD, reinterpret_cast<BYTE*>(&w), 4), ERROR_SUCCESS);
  EXPECT_EQ(GetPrinterDataW(h, u"Kept", &type, reinterpret_cast<BYTE*>(&got), 4, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(got, 8u);
  ClosePrinter(h);
}

TEST_F(Spooler, DsSpoolerValuesFollowTheRecord) {
  platform::test::OverrideFact("ComputerName", u"PRN-HOST");
  HANDLE h = StandardPrinter();
  auto read = [](HANDLE p, const char16_t* value, DWORD* err) {
    BYTE buf[260];
    // Reads through a fixed 260-byte buffer. The size returned includes the terminator, which the
    // length needed / 2 - 1 leaves out: 14 bytes give the 6 letters of "Office". On an error the
    // text is empty and the caller looks at err.
    DWORD type = 0, needed = 0;
    *err = GetPrinterDataExW(p, u"DsSpooler", value, &type, buf, sizeof buf, &needed);
    if (*err != ERROR_SUCCESS) return std::u16string();
    EXPECT_EQ(type, REG_SZ);
    return std::u16string(reinterpret_cast<const char16_t*>(buf), needed / 2 - 1);
  };
  DWORD err = 0;
  EXPECT_EQ(read(h, u"shortServerName", &err), u"PRN-HOST");
  EXPECT_EQ(read(h, u"printerName", &err), u"Office");

  PRINTER_INFO_2W p{};
  p.pPrinterName = Mut(u"Office East");
  p.Attributes = PRINTER_ATTRIBUTE_SHARED;
  p.pShareName = Mut(u"EAST");
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&p), 0));
  // Renaming the printer carries over into its DsSpooler values without a separate write.
  EXPECT_EQ(read(h, u"printerName", &err), u"Office East");

  ASSERT_TRUE(AddPrinterConnectionW(u"\\\\central\\east"));
  HANDLE c = Open(u"\\\\central\\east");
  // For a connection the server name is taken from its path, without the backslashes, while
  // printerName below is the real name of the shared printer and not the share "east".
  EXPECT_EQ(read(c, u"shortServerName", &err), u"central");
  EXPECT_EQ(read(c, u"printerName", &err), u"Office East");

  // A value longer than the 260-byte buffer is a failed read, a deleted one
  // is missing.
  std::vector<uint8_t> long_name = TextValue(std::u16string(130, u'n'));
  ASSERT_EQ(SetPrinterDataExW(c, u"DsSpooler", u"printerName", REG_SZ, long_name.data(),
                              static_cast<DWORD>(long_name.size())),
            ERROR_SUCCESS);
  read(c, u"printerName", &err);
  EXPECT_EQ(err, ERROR_MORE_DATA);
  ASSERT_EQ(DeletePrinterDataExW(c, u"DsSpooler", u"shortServerName"), ERROR_SUCCESS);
  read(c, u"shortServerName", &err);
  EXPECT_EQ(err, ERROR_FILE_NOT_FOUND);
  ClosePrinter(h);
  ClosePrinter(c);
}

// --- Outside input -------------------------------------------------------------

TEST_F(Spooler, PrinterNamesNeverLeaveTheSpoolerFolder) {
  // The machine sits one level down, so an escape would land in the test root.
  std::string machine = root_.path() + "/machine";
  platform::SetMachineRoot(machine);
  ASSERT_TRUE(InstallDriver());
  // Two names at the 220-character limit that differ only in the last letter. In UTF-8 they take
  // 439 bytes, more than the 200 allowed for a folder name below, so the folder's name must be
  // shortened and still keep the two printers apart.
  std::u16string long_a(219, u'\u00e9'), long_b = long_a;
  long_a += u'a';
  long_b += u'b';
  // Slashes, dots and percent signs are legal in a printer name but mean something in a path, or
  // in an escaped form of one. Each name has to end up as one folder directly below printers.
  const std::u16string names[] = {u"..",           u".",
                                  u"...",          u"../../escape",
                                  u"a/../../../x", u"/etc/passwd",
                                  u"%2E%2E",
                                  u"%2e%2e",  // same key as the one above (case)
                                  u"CON",          u"tab\u00e9 \u4e2d",
                                  long_a,          long_b};
  std::set<std::string> dirs_before;
  for (const std::u16string& name : names) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    HANDLE h = AddLocal({name.c_str(), {}});
    if (name == u"%2e%2e") {
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
      continue;
    }
    ASSERT_NE(h, nullptr) << GetLastError();
    std::vector<uint8_t> v = TextValue(name);
    // The name also serves as value name and as value, so if two printers shared a folder, one of
    // them would read back the wrong text or additional values.
    EXPECT_EQ(SetPrinterDataW(h, name.c_str(), REG_SZ, v.data(), static_cast<DWORD>(v.size())),
              ERROR_SUCCESS);
    ClosePrinter(h);
  }
  // Every one is its own printer and reads back its own value.
  for (const std::u16string& name : names) {
    if (name == u"%2e%2e") continue;
    SCOPED_TRACE(Utf16ToUtf8(name));
    HANDLE h = Open(name.c_str());
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> got(1024);
    DWORD type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(h, name.c_str(), &type, got.data(), 1024, &needed), ERROR_SUCCESS);
    got.resize(needed);
    EXPECT_EQ(got, TextValue(name));
    ClosePrinter(h);
  }
  size_t printer_dirs = 0;
  // Walks the whole test root and not just the machine folder. Since the machine sits one level
  // down, a file created by a "../" that took effect would turn up here with a different prefix.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root_.path())) {
    std::string p = e.path().string();
    if (e.is_regular_file()) {
      EXPECT_EQ(p.rfind(machine + "/spooler/", 0), 0u) << p << " is outside the spooler";
    }
    if (e.is_directory() && e.path().parent_path() == machine + "/spooler/printers") {
      ++printer_dirs;
      EXPECT_LE(e.path().filename().string().size(), 200u);
    }
  }
  // Twelve names, of which one repeats another in a different case, leave 11 folders.
  EXPECT_EQ(printer_dirs, std::size(names) - 1);
}

TEST_F(Spooler, StoredDevmodeIsCheckedBeforeUse) {
  HANDLE h = StandardPrinter();
  const std::string file = "spooler/printers/office/devmode.bin";
  const std::string good = root_.ReadHostFile(file);
  ASSERT_EQ(good.size(), sizeof(DEVMODEW) + 1016);
  // Forges a file whose header claims the given sizes while the file has the given length; the
  // other bytes stay as stored.
  auto with_sizes = [&](WORD size, WORD extra, size_t length) {
    std::string b = good;
    b.resize(length);
    std::memcpy(b.data() + offsetof(DEVMODEW, dmSize), &size, 2);
    std::memcpy(b.data() + offsetof(DEVMODEW, dmDriverExtra), &extra, 2);
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
    size_t expect;  // devmode bytes handed out; 0: none
  };
  // The claimed total has to fit the file. 220 + 2000 = 2220 bytes do not fit into 1236, and a
  // file cut to 600 bytes still claims 1236, so neither is handed out. With three bytes added the
  // claim still fits, and exactly the claimed 1236 bytes are returned.
  const Case cases[] = {
      {"as stored", good, good.size()},
      {"extra beyond the file", with_sizes(220, 2000, good.size()), 0},
      {"cut short", good.substr(0, 600), 0},
      {"shorter than the header", good.substr(0, 40), 0},
      {"dmSize too small", with_sizes(40, 0, good.size()), 0},
      {"trailing bytes ignored", good + "xyz", good.size()},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_.WriteHostFile(file, c.bytes);
    // The handle was opened before the file was altered, and the query succeeds in every case: a
    // devmode that cannot be used becomes a null pointer and does not fail the call.
    Buffer b =
        Probe([&](LPBYTE buf, DWORD cb, LPDWORD n) { return GetPrinterW(h, 2, buf, cb, n); });
    PRINTER_INFO_2W p;
    std::memcpy(&p, b.data(), sizeof p);
    EXPECT_EQ(Str(b, p.pPrinterName), u"Office");
    if (c.expect == 0) {
      EXPECT_EQ(p.pDevMode, nullptr);
    } else {
      ASSERT_NE(p.pDevMode, nullptr);
      EXPECT_TRUE(b.Holds(p.pDevMode, c.expect));
      EXPECT_EQ(Bytes(p.pDevMode, c.expect), Bytes(good.data(), c.expect));
    }
  }
  ClosePrinter(h);
}

TEST_F(Spooler, DocumentPropertiesAnswersFromTheStoredDevmode) {
  HANDLE h = StandardPrinter();
  // Mode 0: the size; DM_OUT_BUFFER: a copy of exactly that many bytes.
  const LONG size = DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(size, static_cast<LONG>(devmode_.size()));
  // The 16 additional bytes show whether the copy stops at the size announced by the first call.
  std::vector<uint8_t> out(devmode_.size() + 16, 0xA5);
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                nullptr, DM_OUT_BUFFER),
            1);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + size), devmode_);
  for (size_t i = devmode_.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5);

  struct Case {
    const char* name;
    DWORD mode;
    bool out;
    DWORD error;
  };
  // Merging an incoming devmode belongs to the printer's user interface.
  const Case refused[] = {
      {"in buffer", DM_IN_BUFFER | DM_OUT_BUFFER, true, ERROR_NOT_SUPPORTED},
      {"prompt", DM_IN_PROMPT, false, ERROR_NOT_SUPPORTED},
      {"out without a buffer", DM_OUT_BUFFER, false, ERROR_INVALID_PARAMETER},
      {"unknown mode", 0x40, false, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buffer(devmode_.size(), 0xA5);
    auto* dm = c.out ? reinterpret_cast<DEVMODEW*>(buffer.data()) : nullptr;
    // The same pointer is passed as output and as input. A refused call must return -1 with a
    // reason and leave the buffer as it was.
    EXPECT_EQ(DocumentPropertiesW(nullptr, h, nullptr, dm, dm, c.mode), -1);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(buffer, std::vector<uint8_t>(devmode_.size(), 0xA5));
  }

  // Nothing stored: -1 for the size and for the copy.
  root_.WriteHostFile("spooler/printers/office/devmode.bin", "");
  // An empty file means that no devmode is stored, and the error says so; the size probe does not
  // answer 0.
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                nullptr, DM_OUT_BUFFER),
            -1);

  // A printer that has gone, and a handle that names none.
  platform::test::SetPrinterGone(true);
  // Once the printer is gone the handle itself counts as invalid, which differs from the
  // missing-file answer above.
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  platform::test::SetPrinterGone(false);
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, nullptr, nullptr, nullptr, 0), -1);
  ClosePrinter(h);
}

TEST_F(Spooler, DamagedFilesLoseNothing) {
  HANDLE h = StandardPrinter();
  const std::string data = "spooler/printers/office/data.txt";
  std::string text = root_.ReadHostFile(data);
  // One line for each way of being unreadable: no tabs, a digit that is not hexadecimal, a type
  // that is not a number, a broken percent escape and an odd number of hexadecimal digits.
  const std::string junk[] = {"garbage without tabs", "K\tN\t4\t0G", "K\tN\tx\t00", "%ZZ\tN\t4\t00",
                              "K\tN\t4\t001"};
  for (const std::string& j : junk) text += j + "\n";
  // Data bytes are stored in memory order, so 2A000000 is the number 0x2A = 42. This line stands
  // behind the damaged ones and must still be found.
  text += "PrinterDriverData\tGood\t4\t2A000000\n";
  root_.WriteHostFile(data, text);

  DWORD v = 0, type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(h, u"Good", &type, reinterpret_cast<BYTE*>(&v), 4, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(v, 42u);
  DWORD w = 5;
  // Storing a value rewrites the file. Lines the spooler could not read have to pass through that
  // rewrite unchanged, or a small defect would turn into lost data.
  ASSERT_EQ(SetPrinterDataW(h, u"New", REG_DWORD, reinterpret_cast<BYTE*>(&w), 4), ERROR_SUCCESS);
  std::string after = root_.ReadHostFile(data);
  for (const std::string& j : junk) EXPECT_NE(after.find(j + "\n"), std::string::npos) << j;

  // A printer whose description is damaged is not listed, cannot be opened
  // and keeps its name taken.
  root_.WriteHostFile("spooler/printers/office/printer.ini", "Name=Office\n");  // no id
  DWORD needed2 = 0, returned = 0;
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed2, &returned));
  EXPECT_EQ(returned, 0u);
  HANDLE again = nullptr;
  EXPECT_FALSE(OpenPrinterW(u"Office", &again, nullptr));
  // The damaged folder still blocks its name. Adding a printer over it would replace a record that
  // might yet be repaired by hand, so the file is compared afterwards too.
  EXPECT_EQ(AddLocal({u"Office", {}}), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
  EXPECT_EQ(root_.ReadHostFile("spooler/printers/office/printer.ini"), "Name=Office\n");
  ClosePrinter(h);
}

TEST_F(Spooler, PersistsAcrossProcesses) {
  HANDLE h = StandardPrinter();
  DWORD v = 0x01020304;
  ASSERT_EQ(SetPrinterDataW(h, u"Stamp", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  FORM_INFO_1W form{FORM_USER, Mut(u"Card"), {85600, 53980}, {0, 0, 85600, 53980}};
  ASSERT_TRUE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&form)));
  // The job is ended but not taken, so it stays with the printer and is counted in cJobs after the
  // reopening.
  DOC_INFO_1W doc{Mut(u"report"), nullptr, nullptr};
  DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(EndDocPrinter(h));
  ClosePrinter(h);

  // A new process finds the same machine root and nothing else.
  platform::SetMachineRoot(root_.path());
  h = Open(u"Office");
  Buffer b = Probe([&](LPBYTE buf, DWORD cb, LPDWORD n) { return GetPrinterW(h, 2, buf, cb, n); });
  PRINTER_INFO_2W p;
  std::memcpy(&p, b.data(), sizeof p);
  ASSERT_NE(p.pDevMode, nullptr);
  EXPECT_EQ(Bytes(p.pDevMode, devmode_.size()), devmode_);
  EXPECT_EQ(p.Attributes, PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_LOCAL);
  EXPECT_EQ(p.cJobs, 1u);
  DWORD got = 0, type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(h, u"stamp", &type, reinterpret_cast<BYTE*>(&got), 4, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(got, v);
  // The left side makes the call and the right side reads its error, in this order because &&
  // evaluates from left to right. A buffer that is too small means the form was found, here under
  // a name in different case.
  EXPECT_TRUE(GetFormW(h, u"card", 1, nullptr, 0, &needed) == FALSE &&
              GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  EXPECT_FALSE(GetJobW(h, job, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Job ids go on from where they were.
  DWORD next = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  EXPECT_GT(next, job);
  ClosePrinter(h);
}

// What a process keeps of a printer follows its files: a value or a record
// changed behind its back, by another process or by hand, in place or by
// a new file, is what the next call gets. Kept records are trusted at once
// here, so what is read is the kept copy wherever the files did not change;
// an edit in place changes the file's size, as a change within one tick of
// the file clock must to be seen at once.
TEST_F(Spooler, KeptPrintersFollowTheirFiles) {
  platform::test::TrustFreshSpoolerFiles(true);
  HANDLE h = StandardPrinter();
  DWORD v = 7;
  ASSERT_EQ(SetPrinterDataW(h, u"Count", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  // Each check goes through the public calls, so it sees what a program would get: this one
  // follows data.txt and the next one printer.ini.
  auto value = [&] {
    DWORD got = 0, type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(h, u"Count", &type, reinterpret_cast<BYTE*>(&got), 4, &needed),
              ERROR_SUCCESS);
    return got;
  };
  auto comment = [&] {
    Buffer b =
        Probe([&](LPBYTE buf, DWORD cb, LPDWORD n) { return GetPrinterW(h, 2, buf, cb, n); });
    PRINTER_INFO_2W p;
    std::memcpy(&p, b.data(), sizeof p);
    return Str(b, p.pComment);
  };
  ASSERT_EQ(value(), 7u);
  ASSERT_EQ(comment(), u"second floor");
  const std::string data = "spooler/printers/office/data.txt";
  const std::string record = "spooler/printers/office/printer.ini";
  // Changes one passage of a file, either by writing into the same file or by moving a new file
  // over it. The two look different from outside: a rename brings a new file under the old name,
  // while an edit in place keeps the file and changes its size.
  auto replace = [&](const std::string& rel, const std::string& from, const std::string& to,
                     bool in_place) {
    std::string text = root_.ReadHostFile(rel);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    if (in_place) {
      root_.WriteHostFile(rel, text);
    } else {
      root_.WriteHostFile(rel + ".new", text);
      ASSERT_EQ(rename(root_.Host(rel + ".new").c_str(), root_.Host(rel).c_str()), 0);
    }
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    DWORD value;
    std::u16string comment;
  };
  // The cases build on each other: each searches for the text the one before it left, so their
  // order matters. The value goes 7, 9, 11, where 0B000000 is 11 with the lowest byte first, and
  // the unchanged one of the two results is checked every time as well.
  for (const Case& c : std::vector<Case>{
           {"value edited in place",
            [&] { replace(data, "Count\t4\t07000000", "Count\t4\t09000000\n# edited", true); }, 9,
            u"second floor"},
           {"data file replaced",
            [&] { replace(data, "Count\t4\t09000000", "Count\t4\t0B000000", false); }, 11,
            u"second floor"},
           {"record edited in place",
            [&] { replace(record, "Comment=second floor", "Comment=third floor, east", true); }, 11,
            u"third floor, east"},
           {"record replaced", [&] { replace(record, "third floor, east", "roof", false); }, 11,
            u"roof"},
       }) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_EQ(value(), c.value);
    EXPECT_EQ(comment(), c.comment);
  }
  ClosePrinter(h);
  platform::test::TrustFreshSpoolerFiles(false);
}

// Inside a scope a file is checked once: a hand edit after the first look
// is not seen until the next scope, while a write through this process is
// seen at once.
TEST_F(Spooler, AScopeChecksFilesOnceAndSeesItsOwnWrites) {
  platform::test::TrustFreshSpoolerFiles(true);
  HANDLE h = StandardPrinter();
  auto set = [&](DWORD v) {
    ASSERT_EQ(SetPrinterDataW(h, u"Count", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
              ERROR_SUCCESS);
  };
  auto value = [&] {
    DWORD got = 0, type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(h, u"Count", &type, reinterpret_cast<BYTE*>(&got), 4, &needed),
              ERROR_SUCCESS);
    return got;
  };
  // Appends a comment line together with the new value, so the file's size changes and the edit
  // can be noticed without waiting for its time stamp to move on.
  auto hand_edit = [&](const std::string& from, const std::string& to) {
    const std::string rel = "spooler/printers/office/data.txt";
    std::string text = root_.ReadHostFile(rel);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    root_.WriteHostFile(rel, text.replace(at, from.size(), to + "\n# edited"));
  };
  set(7);
  {
    const platform::StampScope scope;
    EXPECT_EQ(value(), 7u);
    hand_edit("Count\t4\t07000000", "Count\t4\t08000000");
    EXPECT_EQ(value(), 7u) << "checked once in the scope";
    set(9);
    // The write also puts 9 into the file in place of the edited 8, which the next hand edit
    // relies on when it searches for 09000000.
    EXPECT_EQ(value(), 9u) << "its own write";
    hand_edit("Count\t4\t09000000", "Count\t4\t0A000000");
    EXPECT_EQ(value(), 9u);
  }
  {
    const platform::StampScope scope;
    EXPECT_EQ(value(), 10u) << "the next scope looks again";
  }
  // With no scope open the file is checked on each call again; 10 is the 0A000000 of the second
  // edit.
  EXPECT_EQ(value(), 10u);
  ClosePrinter(h);
  platform::test::TrustFreshSpoolerFiles(false);
}

// Kept works checked in one scope stamp each file once: a hand edit after
// the first check is seen by the next scope, a write through this process
// at once.
TEST_F(Spooler, StampsCheckedInAScopeAreTakenOnce) {
  platform::test::TrustFreshFiles(true);
  ClosePrinter(StandardPrinter());
  const std::string rel = "spooler/printers/office/printer.ini";
  const std::string path = root_.Host(rel);
  // Path and stamp as a kept result would remember them, taken before any edit. StampsHold
  // compares them with the present state of the files.
  const std::vector<std::pair<std::string, platform::FileStamp>> files{
      {path, platform::StampOf(path)}};
  const int64_t now = platform::StampNow();
  auto hand_edit = [&] { root_.WriteHostFile(rel, root_.ReadHostFile(rel) + "# edited\n"); };
  {
    const platform::StampScope scope;
    // This first check fixes the stamp for the scope, which is why the edit on the next line goes
    // unnoticed.
    EXPECT_TRUE(platform::StampsHold(files, now));
    hand_edit();
    EXPECT_TRUE(platform::StampsHold(files, now)) << "stamped once in the scope";
    // Declares that this process has written to the store. Stamps remembered in the scope no
    // longer count after that, and the edit shows.
    platform::NoteStoreWrite();
    EXPECT_FALSE(platform::StampsHold(files, now)) << "a write of this process";
  }
  {
    const platform::StampScope scope;
    EXPECT_FALSE(platform::StampsHold(files, now)) << "the next scope";
  }
  platform::test::TrustFreshFiles(false);
}

// A value set to what it holds already writes nothing: the file stays the
// very file it was. Any change of type or bytes is written.
TEST_F(Spooler, SettingAValueItHoldsWritesNothing) {
  HANDLE h = StandardPrinter();
  const std::string data = root_.Host("spooler/printers/office/data.txt");
  DWORD v = 5;
  ASSERT_EQ(SetPrinterDataW(h, u"Level", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  struct Case {
    const char* name;
    DWORD type;
    DWORD value;
    bool written;
  };
  // The rows run in sequence on the same value, each starting from what the row before it stored;
  // "same again" is a repeat only because 6 was written just above it.
  for (const Case& c : std::vector<Case>{
           {"same", REG_DWORD, 5, false},
           {"other bytes", REG_DWORD, 6, true},
           {"same again", REG_DWORD, 6, false},
           {"other type", REG_BINARY, 6, true},
       }) {
    SCOPED_TRACE(c.name);
    struct stat before {};
    ASSERT_EQ(stat(data.c_str(), &before), 0);
    DWORD value = c.value;
    ASSERT_EQ(SetPrinterDataW(h, u"Level", c.type, reinterpret_cast<BYTE*>(&value), 4),
              ERROR_SUCCESS);
    struct stat after {};
    ASSERT_EQ(stat(data.c_str(), &after), 0);
    // A write replaces the file by a new one, so a changed inode number is the sign that something
    // was written. An unchanged one proves that the call succeeded without touching the file.
    EXPECT_EQ(after.st_ino != before.st_ino, c.written);
    DWORD got = 0, type = 0, needed = 0;
    ASSERT_EQ(GetPrinterDataW(h, u"Level", &type, reinterpret_cast<BYTE*>(&got), 4, &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(got, c.value);
  }
  ClosePrinter(h);
}

// A printed job's spool file becomes the target by rename and the job is
// gone; a job still being written is refused and kept; DeleteJob removes a
// finished job's files.
TEST_F(Spooler, TakingOrDeletingAJobLeavesNoFiles) {
  HANDLE h = StandardPrinter();
  DOC_INFO_1W doc{Mut(u"Doc"), nullptr, nullptr};
  // Lists which of a job's three files exist, in a fixed order, so an expected list can be
  // compared directly.
  auto files_of = [&](DWORD id) {
    std::vector<std::string> found;
    for (const char* ext : {".spl", ".job", ".devmode"})
      if (root_.HostExists("spooler/jobs/" + std::to_string(id) + ext)) found.push_back(ext);
    return found;
  };
  const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(id, 0u);
  const std::string stream = "\x1b%-12345X@PJL\r\nbytes of the job";
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, const_cast<char*>(stream.data()), static_cast<DWORD>(stream.size()),
                           &written));
  root_.WriteHostFile("out/job.bin", "old");
  const std::string target = root_.Host("out/job.bin");
  uint64_t size = 0;
  // The document is still open here, so neither taking nor deleting is allowed, and the old target
  // must survive the attempt.
  EXPECT_FALSE(platform::TakeJobSpoolFile(h, id, target, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_STATE);
  EXPECT_FALSE(platform::DeleteJob(h, id));
  EXPECT_EQ(root_.ReadHostFile("out/job.bin"), "old");
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_EQ(files_of(id), (std::vector<std::string>{".spl", ".job", ".devmode"}));
  // A folder cannot be replaced by a file. The refusal has to come before the job is given up, so
  // all three files are counted afterwards.
  ASSERT_EQ(mkdir(root_.Host("out/folder").c_str(), 0755), 0);
  EXPECT_FALSE(platform::TakeJobSpoolFile(h, id, root_.Host("out/folder"), &size));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(files_of(id).size(), 3u) << "a refused take keeps the job";
  // Success moves the spool file over the existing target and removes the record and the devmode,
  // which is why a second take no longer knows the job.
  ASSERT_TRUE(platform::TakeJobSpoolFile(h, id, target, &size)) << GetLastError();
  EXPECT_EQ(size, stream.size());
  EXPECT_EQ(root_.ReadHostFile("out/job.bin"), stream);
  EXPECT_EQ(files_of(id), std::vector<std::string>{});
  EXPECT_FALSE(platform::TakeJobSpoolFile(h, id, target, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "the job is gone";

  // A failed job nobody takes: deleted whole.
  const DWORD failed = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(failed, 0u);
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_FALSE(platform::DeleteJob(h, failed + 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(platform::DeleteJob(h, failed)) << GetLastError();
  EXPECT_EQ(files_of(failed), std::vector<std::string>{});
  ClosePrinter(h);
}

// A process interrupted while it writes a job and a replaced file takes both
// along; one killed outright leaves them, and the machine finds them then
// (never a job or temporary still being written).
TEST_F(Spooler, InterruptsLeaveNoJobAndKillsLeaveFindableOnes) {
  ClosePrinter(StandardPrinter());
  root_.WriteHostFile("out/page.png", "old");
  const std::string target = root_.Host("out/page.png");
  // The child writes a job, then ends by `sig` while it fills a temporary.
  auto run_child = [&](int sig) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      platform::InstallInterruptCleanup();
      HANDLE h = nullptr;
      if (!OpenPrinterW(u"Office", &h, nullptr)) _exit(90);
      DOC_INFO_1W doc{Mut(u"big"), nullptr, nullptr};
      if (StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) _exit(91);
      char bytes[4096] = {'J'};
      DWORD written = 0;
      if (!WritePrinter(h, bytes, sizeof(bytes), &written)) _exit(92);
      (void)platform::ReplaceFileWith(target, [&](int fd) {
        if (write(fd, "new", 3) != 3) _exit(93);
        // Raised inside the callback, when three bytes are in the temporary but it has not yet
        // replaced the target.
        raise(sig);
        return true;
      });
      _exit(94);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
  };
  auto job_files = [&] {
    std::vector<std::string> names;
    if (root_.HostExists("spooler/jobs"))
      for (const auto& e : std::filesystem::directory_iterator(root_.Host("spooler/jobs")))
        if (e.path().filename() != "next_id") names.push_back(e.path().filename().string());
    return names;
  };
  auto out_files = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root_.Host("out")))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // Both signals can be handled, so the child clears away its job and its temporary, and the
  // target keeps its old content.
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    run_child(sig);
    EXPECT_EQ(job_files(), std::vector<std::string>{});
    EXPECT_EQ(out_files(), std::vector<std::string>{"page.png"});
    EXPECT_EQ(root_.ReadHostFile("out/page.png"), "old");
  }

  // A job this process writes is its writer's, not a leftover.
  HANDLE h = Open(u"Office");
  DOC_INFO_1W doc{Mut(u"live"), nullptr, nullptr};
  // Kept open by this process while the child is killed, so the search for leftovers has one job
  // to find and one to leave alone.
  const DWORD live = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(live, 0u);
  // SIGKILL cannot be handled, so here the job and the temporary remain on the disk.
  run_child(SIGKILL);
  // A file another program named as a temporary is not tavo's to remove.
  root_.WriteHostFile("out/.notes.txt.tmp-ABCDEF", "theirs");
  const std::vector<platform::AbandonedJob> left = platform::AbandonedJobs(false);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].id, live);
  EXPECT_EQ(left[0].bytes, 4096u);
  const std::vector<platform::LeftTemporary> temporaries =
      platform::LeftTemporariesUnder(root_.path(), false);
  ASSERT_EQ(temporaries.size(), 1u);
  // Only the beginning of the temporary's name is compared, as the end varies. The tavo-tmp part
  // in it sets it apart from the foreign file written above.
  EXPECT_EQ(temporaries[0].path.rfind(root_.Host("out/.page.png.tavo-tmp-"), 0), 0u)
      << temporaries[0].path;
  EXPECT_EQ(platform::AbandonedJobs(true).size(), 1u);
  EXPECT_EQ(platform::LeftTemporariesUnder(root_.path(), true).size(), 1u);
  EXPECT_EQ(platform::AbandonedJobs(false).size(), 0u);
  EXPECT_EQ(out_files(), (std::vector<std::string>{".notes.txt.tmp-ABCDEF", "page.png"}));
  // Record, devmode and spool file of the live job; those of the killed child are gone after the
  // purge.
  EXPECT_EQ(job_files().size(), 3u) << "the live job's files stay";
  ASSERT_TRUE(EndDocPrinter(h));
  ClosePrinter(h);
}

// A job its writer ended but never took (a print killed between the two)
// and the files a killed removal leaves (a spool file or devmode without
// its record, a record without its spool file) are left over as well; a
// job ended by a handle still open is its writer's until taken, deleted or
// closed.
TEST_F(Spooler, EndedJobsNobodyTakesAndHalfRemovedOnesAreLeftovers) {
  ClosePrinter(StandardPrinter());
  DOC_INFO_1W doc{Mut(u"page"), nullptr, nullptr};
  // Writes and ends a job but does not take it. Whether such a job counts as left over then
  // depends on whether its handle is still open.
  const auto write_job = [&](HANDLE h, size_t size) {
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    EXPECT_NE(id, 0u);
    const std::string bytes(size, 'J');
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(size),
                             &written));
    EXPECT_TRUE(EndDocPrinter(h));
    return id;
  };
  HANDLE writer = Open(u"Office");
  // Two jobs in the same state on disk, except that the handle of the second is closed two lines
  // later. Only that one may be reported.
  const DWORD held = write_job(writer, 100);
  HANDLE gone = Open(u"Office");
  const DWORD ended = write_job(gone, 200);
  ClosePrinter(gone);
  // The three remains a killed removal can leave, under numbers far from those handed out here.
  // The size reported is that of the spool file, so the lone record and the lone devmode count 0
  // bytes, and each is named by the file that does exist.
  root_.WriteHostFile("spooler/jobs/900.spl", std::string(300, 'S'));
  root_.WriteHostFile("spooler/jobs/901.job", "# job\nId=901\n");
  root_.WriteHostFile("spooler/jobs/902.devmode", "dm");
  const auto listed = [](const std::vector<platform::AbandonedJob>& left) {
    std::vector<std::string> lines;
    for (const platform::AbandonedJob& j : left)
      lines.push_back(std::to_string(j.id) + " " + std::to_string(j.bytes) + " " +
                      platform::HostBaseName(j.spool_file) + " " + std::to_string(j.remove_error));
    return lines;
  };
  const std::vector<std::string> expected = {std::to_string(ended) + " 200 " +
                                                 std::to_string(ended) + ".spl 0",
                                             "900 300 900.spl 0", "901 0 901.job 0",
                                             "902 0 902.devmode 0"};
  // Sorted by number, and the removing call reports the same lines with error 0, so what was
  // deleted can be shown to the user.
  EXPECT_EQ(listed(platform::AbandonedJobs(false)), expected);
  EXPECT_EQ(listed(platform::AbandonedJobs(true)), expected);
  EXPECT_EQ(listed(platform::AbandonedJobs(false)), std::vector<std::string>{});
  for (const std::string name : {"900.spl", "901.job", "902.devmode"})
    EXPECT_FALSE(root_.HostExists("spooler/jobs/" + name)) << name;
  EXPECT_FALSE(root_.HostExists("spooler/jobs/" + std::to_string(ended) + ".job"));
  // The held job is whole and its writer takes it.
  root_.WriteHostFile("out/job.bin", "old");
  uint64_t size = 0;
  ASSERT_TRUE(platform::TakeJobSpoolFile(writer, held, root_.Host("out/job.bin"), &size))
      << GetLastError();
  EXPECT_EQ(size, 100u);
  // Once its handle is closed an untaken job is nobody's.
  const DWORD untaken = write_job(writer, 50);
  EXPECT_EQ(listed(platform::AbandonedJobs(false)), std::vector<std::string>{});
  ClosePrinter(writer);
  EXPECT_EQ(listed(platform::AbandonedJobs(false)),
            std::vector<std::string>{std::to_string(untaken) + " 50 " + std::to_string(untaken) +
                                     ".spl 0"});
}

// --- Faults ---------------------------------------------------------------------

TEST_F(Spooler, PrinterGoneAndInjectedFailures) {
  HANDLE h = StandardPrinter();
  // Existing handles now fail as invalid, while opening by name reports an unknown printer. Once
  // the switch is taken back the same handle works again, so nothing was removed.
  platform::test::SetPrinterGone(true);
  DWORD needed = 0, returned = 0;
  SetLastError(0);
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetPrinterDataExW(h, u"DsSpooler", u"printerName", nullptr, nullptr, 0, &needed),
            ERROR_INVALID_HANDLE);
  EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE second = nullptr;
  EXPECT_FALSE(OpenPrinterW(u"Office", &second, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  platform::test::SetPrinterGone(false);
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // The usual fallback: full access refused once, then a plain open works.
  platform::test::FailNextSpoolerCalls(2, ERROR_ACCESS_DENIED);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  EXPECT_FALSE(OpenPrinterW(u"Office", &second, &all));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  DWORD v = 1;
  EXPECT_EQ(SetPrinterDataW(h, u"x", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
            ERROR_ACCESS_DENIED);
  EXPECT_TRUE(OpenPrinterW(u"Office", &second, nullptr));
  // The refused write must not have stored anything, so the value is missing.
  EXPECT_EQ(GetPrinterDataW(h, u"x", nullptr, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
  ClosePrinter(second);
  ClosePrinter(h);
}

// Each write replaces the whole data file, so two writers that read the same old state would drop
// each other's values. Two threads with handles of their own store 40 values each under the
// prefixes a and b, and all 80 must be there at the end.
TEST_F(Spooler, ConcurrentWritersLoseNoValue) {
  HANDLE first = StandardPrinter();
  HANDLE second = Open(u"Office");
  auto writer = [](HANDLE h, char16_t tag) {
    for (DWORD i = 0; i < 40; ++i) {
      std::u16string name = std::u16string(1, tag) + Utf8ToUtf16(std::to_string(i));
      ASSERT_EQ(SetPrinterDataW(h, name.c_str(), REG_DWORD, reinterpret_cast<BYTE*>(&i), 4),
                ERROR_SUCCESS);
    }
  };
  std::thread a(writer, first, u'a');
  std::thread b(writer, second, u'b');
  a.join();
  b.join();
  for (char16_t tag : {u'a', u'b'}) {
    for (DWORD i = 0; i < 40; ++i) {
      std::u16string name = std::u16string(1, tag) + Utf8ToUtf16(std::to_string(i));
      DWORD got = 0, type = 0, needed = 0;
      EXPECT_EQ(
          GetPrinterDataW(first, name.c_str(), &type, reinterpret_cast<BYTE*>(&got), 4, &needed),
          ERROR_SUCCESS)
          << Utf16ToUtf8(name);
      EXPECT_EQ(got, i);
    }
  }
  ClosePrinter(first);
  ClosePrinter(second);
}

// --- Forms ----------------------------------------------------------------------

TEST_F(Spooler, BuiltinFormsInPaperCodeOrder) {
  HANDLE h = StandardPrinter();
  DWORD count = 0;
  Buffer b =
      Probe([&](LPBYTE buf, DWORD cb, LPDWORD n) { return EnumFormsW(h, 1, buf, cb, n, &count); });
  ASSERT_EQ(count, 27u);
  // The records are copied, but their names still point into the buffer, which therefore stays in
  // scope to the end.
  std::vector<FORM_INFO_1W> forms(count);
  std::memcpy(forms.data(), b.data(), count * sizeof(FORM_INFO_1W));
  std::set<std::u16string> names;
  for (const FORM_INFO_1W& f : forms) {
    std::u16string name = Str(b, f.pName);
    SCOPED_TRACE(Utf16ToUtf8(name));
    EXPECT_TRUE(names.insert(name).second) << "duplicate form";
    EXPECT_EQ(f.Flags, FORM_BUILTIN);
    EXPECT_GT(f.Size.cx, 0);
    EXPECT_GT(f.Size.cy, 0);
    EXPECT_EQ(f.ImageableArea.left, 0);
    EXPECT_EQ(f.ImageableArea.top, 0);
    EXPECT_EQ(f.ImageableArea.right, f.Size.cx);
    EXPECT_EQ(f.ImageableArea.bottom, f.Size.cy);
  }
  // Paper codes of the devmode and sizes in thousandths of a millimetre.
  struct Known {
    int code;
    const char16_t* name;
    LONG cx, cy;
  };
  const Known known[] = {
      {1, u"Letter", 215900, 279400},
      {3, u"Tabloid", 279400, 431800},
      {5, u"Legal", 215900, 355600},
      {6, u"Statement", 139700, 215900},
      {7, u"Executive", 184150, 266700},
      {8, u"A3", 297000, 420000},
      {9, u"A4", 210000, 297000},
      {11, u"A5", 148000, 210000},
      {12, u"B4 (JIS)", 257000, 364000},
      {13, u"B5 (JIS)", 182000, 257000},
      {20, u"Envelope #10", 104775, 241300},
      {27, u"Envelope DL", 110000, 220000},
  };
  for (const Known& k : known) {
    SCOPED_TRACE(k.code);
    // The position in the list is the paper code less one: A4 has code 9 and stands at index 8. A
    // form inserted in the middle would shift all those behind it.
    const FORM_INFO_1W& f = forms[k.code - 1];
    EXPECT_EQ(Str(b, f.pName), k.name);
    EXPECT_EQ(f.Size.cx, k.cx);
    EXPECT_EQ(f.Size.cy, k.cy);
  }
  ClosePrinter(h);
}

TEST_F(Spooler, GetAndAddForms) {
  HANDLE h = StandardPrinter();
  Buffer b =
      Probe([&](LPBYTE buf, DWORD cb, LPDWORD n) { return GetFormW(h, u"a4", 1, buf, cb, n); });
  FORM_INFO_1W a4;
  std::memcpy(&a4, b.data(), sizeof a4);
  EXPECT_EQ(Str(b, a4.pName), u"A4");
  DWORD needed = 0;
  EXPECT_FALSE(GetFormW(h, u"A4 Jumbo", 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);

  struct Case {
    const char* name;
    FORM_INFO_1W form;
    DWORD error;  // 0: added
  };
  // Order matters here: "taken" collides with the form added by the row above it. The sizes are
  // otherwise valid, so each refusal comes from the one bad field, such as a right edge of 1001 on
  // a sheet 1000 wide or an area whose left and right edge are both 500.
  const Case cases[] = {
      {"new", {0, Mut(u"Postcard"), {100000, 148000}, {5000, 5000, 95000, 143000}}, 0},
      {"taken", {0, Mut(u"POSTCARD"), {1000, 1000}, {0, 0, 1000, 1000}}, ERROR_FILE_EXISTS},
      {"built-in name", {0, Mut(u"letter"), {1000, 1000}, {0, 0, 1000, 1000}}, ERROR_FILE_EXISTS},
      {"zero width", {0, Mut(u"Z"), {0, 1000}, {0, 0, 0, 1000}}, ERROR_INVALID_FORM_SIZE},
      {"area past the sheet",
       {0, Mut(u"Z"), {1000, 1000}, {0, 0, 1001, 1000}},
       ERROR_INVALID_FORM_SIZE},
      {"empty area", {0, Mut(u"Z"), {1000, 1000}, {500, 0, 500, 1000}}, ERROR_INVALID_FORM_SIZE},
      {"negative area", {0, Mut(u"Z"), {1000, 1000}, {-1, 0, 500, 1000}}, ERROR_INVALID_FORM_SIZE},
      {"empty name", {0, Mut(u""), {1000, 1000}, {0, 0, 1000, 1000}}, ERROR_INVALID_FORM_NAME},
      {"name too long",
       {0, Mut(u"0123456789012345678901234567890123"), {1000, 1000}, {0, 0, 1000, 1000}},
       ERROR_INVALID_FORM_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FORM_INFO_1W f = c.form;
    SetLastError(0);
    EXPECT_EQ(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&f)), c.error == 0 ? TRUE : FALSE);
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  DWORD count = 0;
  Buffer all =
      Probe([&](LPBYTE buf, DWORD cb, LPDWORD n) { return EnumFormsW(h, 1, buf, cb, n, &count); });
  // The 27 built-in forms and the one accepted row; none of the refused ones was kept. The new
  // form stands behind the built-in ones at index 27, and its flags read as a user's form although
  // 0 was passed.
  ASSERT_EQ(count, 28u);
  FORM_INFO_1W last;
  std::memcpy(&last, all.data() + 27 * sizeof last, sizeof last);
  EXPECT_EQ(Str(all, last.pName), u"Postcard");
  EXPECT_EQ(last.Flags, FORM_USER);
  EXPECT_EQ(last.ImageableArea.right, 95000);
  ClosePrinter(h);
}

// --- Jobs -----------------------------------------------------------------------

TEST_F(Spooler, JobLifecycle) {
  platform::test::OverrideFact("UserName", u"akiko");
  platform::test::OverrideFact("ComputerName", u"DESK7");
  HANDLE printer = StandardPrinter();
  std::vector<uint8_t> job_dm = MakeDevmode(1016, 77);
  // This handle gets a devmode of its own with another seed, so the job's copy can later be told
  // from the printer's.
  PRINTER_DEFAULTSW defaults{nullptr, AsDevmode(job_dm), PRINTER_ACCESS_USE};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"Office", &h, &defaults));

  DWORD written = 0;
  EXPECT_FALSE(WritePrinter(h, Mut(u"x"), 2, &written));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);

  DOC_INFO_1W doc{Mut(u"Quarterly report"), nullptr, nullptr};
  DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(id, 0u);
  // One handle carries one document at a time; the refusal leaves the open one as it is, as the
  // pages written next show.
  EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_STATE);
  // The second page starts with a zero byte, so its length of 11 is given explicitly, and a
  // spooler that treated data as text would lose it.
  const std::string pages[] = {"%-12345X@PJL\r\n", std::string("\0\1\2page two", 11)};
  for (const std::string& page : pages) {
    ASSERT_TRUE(StartPagePrinter(h));
    ASSERT_TRUE(
        WritePrinter(h, const_cast<char*>(page.data()), static_cast<DWORD>(page.size()), &written));
    EXPECT_EQ(written, page.size());
    ASSERT_TRUE(EndPagePrinter(h));
  }
  const std::string spooled = pages[0] + pages[1];

  {
    Buffer b =
        Probe([&](LPBYTE buf, DWORD cb, LPDWORD n) { return GetJobW(h, id, 1, buf, cb, n); });
    JOB_INFO_1W j;
    std::memcpy(&j, b.data(), sizeof j);
    EXPECT_EQ(j.JobId, id);
    EXPECT_EQ(Str(b, j.pPrinterName), u"Office");
    EXPECT_EQ(Str(b, j.pMachineName), u"\\\\DESK7");
    EXPECT_EQ(Str(b, j.pUserName), u"akiko");
    EXPECT_EQ(Str(b, j.pDocument), u"Quarterly report");
    EXPECT_EQ(Str(b, j.pDatatype), u"RAW");
    // Queried while the document is still open: the status says spooling, and the two pairs of
    // StartPage and EndPage calls have been counted as pages.
    EXPECT_EQ(j.Status, JOB_STATUS_SPOOLING);
    EXPECT_EQ(j.TotalPages, 2u);
    EXPECT_EQ(j.Position, 1u);
    EXPECT_GE(j.Submitted.wYear, 2024);
  }
  ASSERT_TRUE(EndDocPrinter(h));
  {
    // Any handle of the printer sees the job.
    Buffer b =
        Probe([&](LPBYTE buf, DWORD cb, LPDWORD n) { return GetJobW(printer, id, 2, buf, cb, n); });
    JOB_INFO_2W j;
    std::memcpy(&j, b.data(), sizeof j);
    EXPECT_EQ(j.Status, 0u);
    EXPECT_EQ(j.Size, spooled.size());
    EXPECT_EQ(Str(b, j.pDriverName), kDriver);
    EXPECT_EQ(Str(b, j.pNotifyName), u"akiko");
    ASSERT_NE(j.pDevMode, nullptr);
    EXPECT_TRUE(b.Holds(j.pDevMode, job_dm.size()));
    EXPECT_EQ(Bytes(j.pDevMode, job_dm.size()), job_dm);  // the handle's, not the printer's
  }
  EXPECT_EQ(root_.ReadHostFile("spooler/jobs/" + std::to_string(id) + ".spl"), spooled);

  // A job of another printer, or none, is unknown here.
  HANDLE annex = AddLocal({u"Annex", {}});
  DWORD needed = 0;
  EXPECT_FALSE(GetJobW(annex, id, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GetJobW(h, id + 100, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GetJobW(h, id, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);

  // Without a devmode in the defaults, a job takes the printer's; closing
  // the handle ends an open document.
  DWORD second = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_GT(second, id);
  ClosePrinter(printer);
  {
    Buffer b =
        Probe([&](LPBYTE buf, DWORD cb, LPDWORD n) { return GetJobW(h, second, 2, buf, cb, n); });
    JOB_INFO_2W j;
    std::memcpy(&j, b.data(), sizeof j);
    EXPECT_EQ(j.Status, 0u);
    EXPECT_EQ(j.Position, 2u);
    ASSERT_NE(j.pDevMode, nullptr);
    EXPECT_EQ(Bytes(j.pDevMode, devmode_.size()), devmode_);
  }
  // Deleting the printer removes its jobs.
  ASSERT_TRUE(DeletePrinter(h));
  EXPECT_FALSE(root_.HostExists("spooler/jobs/" + std::to_string(id) + ".spl"));
  ClosePrinter(h);
  ClosePrinter(annex);
}

// A document's writes go to its own spool file, which stays open until the
// document ends; a job removed with its printer through another handle
// takes no more writes and its file is not brought back.
TEST_F(Spooler, EachDocumentWritesItsOwnSpoolFileUntilItIsRemoved) {
  HANDLE printer = StandardPrinter();
  HANDLE h = Open(u"Office");
  DOC_INFO_1W doc{Mut(u"Doc"), nullptr, nullptr};
  auto write = [&](std::string bytes) {
    // Starts at 99, so the 0 expected after a refused write proves that the call set it.
    DWORD written = 99;
    const BOOL ok = WritePrinter(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written);
    EXPECT_EQ(written, ok ? bytes.size() : 0u);
    return ok;
  };
  auto spooled = [&](DWORD id) {
    return root_.ReadHostFile("spooler/jobs/" + std::to_string(id) + ".spl");
  };
  const DWORD first = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(write("one,"));
  EXPECT_TRUE(write("two"));
  EXPECT_EQ(spooled(first), "one,two") << "written through, not held back";
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_FALSE(write("late"));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);

  const DWORD second = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_GT(second, first);
  EXPECT_TRUE(write("three"));
  EXPECT_EQ(spooled(first), "one,two");
  EXPECT_EQ(spooled(second), "three");

  // The document on the other handle is still open at this point. Its next write and its end must
  // fail, and the write must not create the spool file anew.
  ASSERT_TRUE(DeletePrinter(printer));
  EXPECT_FALSE(write("lost"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(root_.HostExists("spooler/jobs/" + std::to_string(second) + ".spl"));
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  ClosePrinter(h);
  ClosePrinter(printer);
}

// A write the disk refuses fails with the disk's reason, and so does the
// end of its document, which ends the job all the same; the next document
// of the handle ends as usual. A job the disk has no room to start fails
// with the same reason and leaves no files.
TEST_F(Spooler, AFailedWriteFailsTheEndOfItsDocumentWithItsReason) {
  HANDLE h = StandardPrinter();
  DOC_INFO_1W doc{Mut(u"Doc"), nullptr, nullptr};
  std::string bytes(4096, 'x');
  // Files of this process may grow to 1000 bytes: the write stops there.
  const auto over_size_limit = [&](DWORD* written) {
    rlimit limit{};
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit low{1000, limit.rlim_max};
    void (*was)(int) = signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    const BOOL ok = WritePrinter(h, bytes.data(), 4096, written);
    // Saved before the limit and the signal are put back, and set again afterwards, so the caller
    // sees the error of the write whatever those calls do.
    const DWORD error = GetLastError();
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, was);
    SetLastError(error);
    return ok;
  };
  const auto on_full_disk = [&](DWORD* written) {
    platform::test::FailNextWrites(1, ERROR_DISK_FULL);
    const BOOL ok = WritePrinter(h, bytes.data(), 4096, written);
    platform::test::ClearFileFaults();
    return ok;
  };
  struct Case {
    const char* name;
    std::function<BOOL(DWORD*)> write;  // null: every write taken
    DWORD error;
  };
  const Case cases[] = {
      {"the disk is full", on_full_disk, ERROR_DISK_FULL},
      {"past the file size limit", over_size_limit, ERROR_FILE_TOO_LARGE},
      {"every write taken", nullptr, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(id, 0u);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, bytes.data(), 100, &written));
    // An empty function marks the row in which no write fails; it must end its document normally,
    // directly after two that did not.
    if (c.write) {
      SetLastError(0);
      EXPECT_FALSE(c.write(&written));
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(written, 0u);
      // A later write that goes through does not hide the lost bytes.
      EXPECT_TRUE(WritePrinter(h, bytes.data(), 10, &written));
    }
    SetLastError(0);
    // The end reports the first failure even though the last write succeeded. A caller that
    // ignores the result of its writes still learns here that the job is incomplete.
    EXPECT_EQ(EndDocPrinter(h), c.write ? FALSE : TRUE);
    EXPECT_EQ(GetLastError(), c.error);
    Buffer b =
        Probe([&](LPBYTE buf, DWORD cb, LPDWORD n) { return GetJobW(h, id, 1, buf, cb, n); });
    JOB_INFO_1W j;
    std::memcpy(&j, b.data(), sizeof j);
    EXPECT_EQ(j.Status & JOB_STATUS_SPOOLING, 0u) << "ended either way";
  }

  const auto jobs = [&] { return Entries(root_.Host("spooler/jobs")); };
  const std::vector<std::string> before = jobs();
  // Now the job cannot even be started. The start returns 0 with the disk's reason, and the folder
  // has to look as it did before the attempt.
  platform::test::RefuseWritesUnder(root_.Host("spooler/jobs"), ERROR_DISK_FULL);
  SetLastError(0);
  EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  platform::test::RefuseWritesUnder("", 0);
  EXPECT_EQ(jobs(), before);
  ClosePrinter(h);
}

// A job's spool file copied out whole: empty before the first write, every
// byte after; nothing for a job the printer does not have, and a target
// that is not a regular file, or a copy that fails, leaves what was there.
TEST_F(Spooler, CopyJobSpoolFile) {
  HANDLE h = StandardPrinter();
  DOC_INFO_1W doc{Mut(u"Doc"), nullptr, nullptr};
  const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(id, 0u);
  root_.WriteHostFile("out/job.bin", "old");
  const std::string target = root_.Host("out/job.bin");
  // Starts at 99, so that the 0 for an empty spool file is known to come from the call. The copy
  // works while the document is still open, and it replaces the old content by nothing.
  uint64_t size = 99;
  ASSERT_TRUE(platform::CopyJobSpoolFile(h, id, target, &size)) << GetLastError();
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(root_.ReadHostFile("out/job.bin"), "");

  // 17 bytes with a zero and a 0xFF at the end, doubled 12 times: 17 * 4096 = 69632. The explicit
  // length keeps the zero from ending the text.
  std::string stream("\x1b%-12345X@PJL\r\n\0\xff", 17);
  for (int i = 0; i < 12; ++i) stream += stream;  // 68 KiB
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, stream.data(), static_cast<DWORD>(stream.size()), &written));
  ASSERT_TRUE(EndDocPrinter(h));
  ASSERT_TRUE(platform::CopyJobSpoolFile(h, id, target, &size));
  EXPECT_EQ(size, stream.size());
  EXPECT_TRUE(root_.ReadHostFile("out/job.bin") == stream);

  // For an unknown job the target must not even be created.
  EXPECT_FALSE(platform::CopyJobSpoolFile(h, id + 1, root_.Host("out/none.bin"), &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(root_.HostExists("out/none.bin"));
  ASSERT_EQ(mkdir(root_.Host("out/folder").c_str(), 0755), 0);
  EXPECT_FALSE(platform::CopyJobSpoolFile(h, id, root_.Host("out/folder"), &size));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Makes the copy itself fail. The target must then still hold the complete earlier copy and not
  // a part of the new one, and the spool file has to be intact as well.
  platform::test::FailKernelCopies(EIO, 0);
  EXPECT_FALSE(platform::CopyJobSpoolFile(h, id, target, &size));
  EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
  platform::test::ClearFileFaults();
  EXPECT_TRUE(root_.ReadHostFile("out/job.bin") == stream);
  EXPECT_EQ(root_.ReadHostFile("spooler/jobs/" + std::to_string(id) + ".spl"), stream);
  ClosePrinter(h);
}

}  // namespace
