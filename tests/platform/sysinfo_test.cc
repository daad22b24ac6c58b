/*
 * Exercises the platform's implementation of Win32 system calls for version, ticks and clock, user
 * and computer names, access checks and locale. Most tests follow one path: set a named fact with
 * OverrideFact, call the API, and compare the answer with what that fact should give. Several
 * first check the built-in defaults, so they need a start without overrides. Last error is shared
 * state between calls, and many tests set it to 0 before a call that should fail, so a code left
 * by an earlier call can't pass for the new one. AccessFixture adds a SID, a descriptor, an ACL
 * and a token for the security tests.
 */
#include "platform/system/sysinfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/system/module.h"
#include "tests/support/test_root.h"

namespace {

using platform::test::OverrideFact;

// GoogleTest builds a new fixture object for each test, so root_ is constructed before every test
// body and destroyed after it. The code page test writes its machine.conf into this root.
class Sysinfo : public ::testing::Test {
 protected:
  tavo_test::TestRoot root_;
};

// --- Version -----------------------------------------------------------------

TEST_F(Sysinfo, GetVersionExWChecksTheRecordSize) {
  // The two accepted sizes are those of the short and the extended record: five DWORDs and 128
  // UTF-16 units make 20 + 256 = 276 bytes, and the extended fields add 8 for 284. Sizes below 276
  // get a different error from odd sizes above it.
  struct Row {
    DWORD size;
    BOOL ok;
    DWORD error;
  };
  const Row rows[] = {
      {276, TRUE, 0},
      {284, TRUE, 0},
      {0, FALSE, ERROR_INSUFFICIENT_BUFFER},
      {275, FALSE, ERROR_INSUFFICIENT_BUFFER},
      {280, FALSE, ERROR_INVALID_PARAMETER},
      {300, FALSE, ERROR_INVALID_PARAMETER},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.size);
    // The buffer is 8 bytes longer than the extended record, 292 in all, and filled with 0xCC so
    // that a write past the stated size shows up. For size 276 the loop below checks bytes 276 to
    // 291, which include the extended fields.
    std::vector<BYTE> buf(sizeof(OSVERSIONINFOEXW) + 8, 0xCC);
    // The size is the record's first DWORD, which is how the call learns which of the two layouts
    // it was handed.
    std::memcpy(buf.data(), &r.size, sizeof(DWORD));
    SetLastError(0);
    EXPECT_EQ(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(buf.data())), r.ok);
    if (!r.ok) {
      EXPECT_EQ(GetLastError(), r.error);
      // Byte 4 is the first one after the size field, where the major version would go.
      EXPECT_EQ(buf[4], 0xCC);  // nothing written
      continue;
    }
    // Nothing beyond the record's own size is touched.
    for (size_t i = r.size; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xCC) << i;
  }
}

TEST_F(Sysinfo, GetVersionExWReportsTheFacts) {
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&v)));
  EXPECT_EQ(v.dwMajorVersion, 10u);
  EXPECT_EQ(v.dwMinorVersion, 0u);
  EXPECT_EQ(v.dwBuildNumber, 19045u);
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(v.szCSDVersion[0], 0);
  EXPECT_EQ(v.wSuiteMask, VER_SUITE_SINGLEUSERTS);
  EXPECT_EQ(v.wProductType, VER_NT_WORKSTATION);

  // The same record is filled a second time without being cleared, so this also shows that facts
  // are read on each call and that old field values are replaced. The size field set above is
  // still in place.
  OverrideFact("OsMajor", u"6");
  OverrideFact("OsMinor", u"1");
  OverrideFact("OsBuild", u"7601");
  OverrideFact("OsServicePackMajor", u"1");
  OverrideFact("OsProductType", u"3");
  OverrideFact("TerminalServer", u"1");
  OverrideFact("OsPlatformId", u"-4");  // out of range: the default stays
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&v)));
  EXPECT_EQ(v.dwMajorVersion, 6u);
  EXPECT_EQ(v.dwMinorVersion, 1u);
  EXPECT_EQ(v.dwBuildNumber, 7601u);
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
  // The text is derived from the service pack number: 1 gives "Service Pack 1", while the default
  // earlier gave an empty string.
  EXPECT_EQ(std::u16string(v.szCSDVersion), u"Service Pack 1");
  EXPECT_EQ(v.wServicePackMajor, 1);
  // The terminal server fact adds its bit to the default suite mask and does not replace it: 0x100
  // | 0x10 = 0x110.
  EXPECT_EQ(v.wSuiteMask, VER_SUITE_SINGLEUSERTS | VER_SUITE_TERMINAL);
  EXPECT_EQ(v.wProductType, VER_NT_SERVER);
}

// Returns a zeroed record with the size filled in. Callers set just the fields they compare,
// because VerifyVersionInfoW looks at those named in the type mask: the "equal" row further down
// passes with service pack 0 against a system that has 1.
OSVERSIONINFOEXW Wanted() {
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  return v;
}

TEST_F(Sysinfo, VerifyVersionInfoWSuiteTest) {
  struct Row {
    const char* name;
    const char16_t* terminal_fact;
    const char16_t* suite_fact;
    WORD wanted;
    BYTE condition;
    BOOL expected;
  };
  // The system's suite is the suite fact (256 is the single-user bit, 16 the terminal bit) joined
  // with the terminal bit when the TerminalServer fact is 1. In the fourth row that gives 0x10,
  // which lacks the 0x100 part of the wanted 0x110, so AND fails. In the fifth the system has
  // 0x100, and one shared bit is enough for OR.
  const Row rows[] = {
      {"no terminal server", u"0", u"256", VER_SUITE_TERMINAL, VER_AND, FALSE},
      {"terminal server fact", u"1", u"256", VER_SUITE_TERMINAL, VER_AND, TRUE},
      {"terminal bit in the suite fact", u"0", u"16", VER_SUITE_TERMINAL, VER_AND, TRUE},
      {"AND needs every bit", u"1", u"0", VER_SUITE_TERMINAL | VER_SUITE_SINGLEUSERTS, VER_AND,
       FALSE},
      {"OR needs one bit", u"0", u"256", VER_SUITE_TERMINAL | VER_SUITE_SINGLEUSERTS, VER_OR, TRUE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OverrideFact("TerminalServer", r.terminal_fact);
    OverrideFact("OsSuiteMask", r.suite_fact);
    OSVERSIONINFOEXW v = Wanted();
    v.wSuiteMask = r.wanted;
    SetLastError(0);
    EXPECT_EQ(
        VerifyVersionInfoW(&v, VER_SUITENAME, VerSetConditionMask(0, VER_SUITENAME, r.condition)),
        r.expected);
    if (!r.expected) {
      // A well-formed question with the answer "no" has an error code of its own, so callers can
      // tell it from ERROR_INVALID_PARAMETER.
      EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);
    }
  }
}

TEST_F(Sysinfo, VerifyVersionInfoWComparesVersionsMostSignificantFirst) {
  // The condition reads as "system, condition, wanted", and the first differing part decides.
  // Wanting 5.2 passes on 6.1 because 6 > 5 settles it before the minor numbers count; wanting
  // 10.0 fails because 6 < 10, although minor 1 is above 0. With 6.1 on both sides the service
  // pack is reached, and 1 >= 2 is false.
  struct Row {
    const char* name;
    DWORD major, minor;
    WORD sp;
    DWORD types;
    BYTE condition;
    BOOL expected;
  };
  // The system is 6.1 with service pack 1.
  const Row rows[] = {
      {"older major, newer minor", 5, 2, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER_EQUAL,
       TRUE},
      {"same version", 6, 1, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER_EQUAL, TRUE},
      {"newer minor", 6, 2, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER_EQUAL, FALSE},
      {"newer major, older minor", 10, 0, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER_EQUAL,
       FALSE},
      {"service pack decides", 6, 1, 2, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
       VER_GREATER_EQUAL, FALSE},
      {"equal", 6, 1, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_EQUAL, TRUE},
      {"strictly greater fails on equal", 6, 1, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER,
       FALSE},
      {"less than a newer system", 10, 0, 0, VER_MAJORVERSION, VER_LESS, TRUE},
  };
  OverrideFact("OsMajor", u"6");
  OverrideFact("OsMinor", u"1");
  OverrideFact("OsServicePackMajor", u"1");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OSVERSIONINFOEXW v = Wanted();
    v.dwMajorVersion = r.major;
    v.dwMinorVersion = r.minor;
    v.wServicePackMajor = r.sp;
    ULONGLONG mask = VerSetConditionMask(0, r.types, r.condition);
    EXPECT_EQ(VerifyVersionInfoW(&v, r.types, mask), r.expected);
  }

  // Types with conditions of their own combine.
  OSVERSIONINFOEXW v = Wanted();
  v.wProductType = VER_NT_WORKSTATION;
  v.dwPlatformId = VER_PLATFORM_WIN32_NT;
  ULONGLONG mask = VerSetConditionMask(0, VER_PRODUCT_TYPE, VER_EQUAL);
  // VerSetConditionMask returns a new mask, so the earlier mask is passed back in to keep the
  // product type condition.
  mask = VerSetConditionMask(mask, VER_PLATFORMID, VER_EQUAL);
  EXPECT_TRUE(VerifyVersionInfoW(&v, VER_PRODUCT_TYPE | VER_PLATFORMID, mask));
  // The platform still matches here, so the failure shows that every named type has to hold.
  v.wProductType = VER_NT_SERVER;
  EXPECT_FALSE(VerifyVersionInfoW(&v, VER_PRODUCT_TYPE | VER_PLATFORMID, mask));
}

TEST_F(Sysinfo, VerifyVersionInfoWRefusesBadArguments) {
  OSVERSIONINFOEXW good = Wanted();
  OSVERSIONINFOEXW small = Wanted();
  // This size, 276, ends the record before wSuiteMask. The row using it asks about a field the
  // record says it does not have.
  small.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  struct Row {
    const char* name;
    OSVERSIONINFOEXW* info;
    DWORD types;
    ULONGLONG mask;
  };
  // The last two rows pair a type with a condition of the wrong kind: the suite mask takes the bit
  // conditions AND and OR, versions take the ordering ones. "Type without condition" names the
  // minor version in the types but gives the mask a condition for the major version alone.
  const Row rows[] = {
      {"null record", nullptr, VER_MAJORVERSION, VerSetConditionMask(0, VER_MAJORVERSION, 1)},
      {"record without the suite fields", &small, VER_SUITENAME,
       VerSetConditionMask(0, VER_SUITENAME, VER_AND)},
      {"no type", &good, 0, VerSetConditionMask(0, VER_MAJORVERSION, 1)},
      {"type without condition", &good, VER_MAJORVERSION | VER_MINORVERSION,
       VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL)},
      {"suite compared for equality", &good, VER_SUITENAME,
       VerSetConditionMask(0, VER_SUITENAME, VER_EQUAL)},
      {"version combined with AND", &good, VER_MAJORVERSION,
       VerSetConditionMask(0, VER_MAJORVERSION, VER_AND)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetLastError(0);
    EXPECT_FALSE(VerifyVersionInfoW(r.info, r.types, r.mask));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

// --- Tick count and clock ------------------------------------------------------

TEST_F(Sysinfo, FixedTickWrapsAt32Bits) {
  platform::test::SetTick(0xFFFFFF00u);
  EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
  EXPECT_EQ(GetTickCount64(), 0xFFFFFF00u);
  // 0xFFFFFF00 + 0x200 = 0x100000100, and its low 32 bits are 0x100.
  platform::test::AdvanceTick(0x200);
  EXPECT_EQ(GetTickCount(), 0x100u);
  // The 32-bit arithmetic the context cache uses still sees 0x200 ms pass.
  EXPECT_EQ(static_cast<DWORD>(GetTickCount() - 0xFFFFFF00u), 0x200u);
}

TEST_F(Sysinfo, TickMovesForwardAndHonoursTheOffset) {
  ULONGLONG start = GetTickCount64();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ULONGLONG later = GetTickCount64();
  // One millisecond less than the sleep, because both readings are cut to whole milliseconds.
  EXPECT_GE(later - start, 19u);
  // The 32-bit count is the low half of the 64-bit one.
  EXPECT_LT(static_cast<DWORD>(GetTickCount() - static_cast<DWORD>(GetTickCount64())), 1000u);

  OverrideFact("TickOffset", u"1000000000");
  ULONGLONG shifted = GetTickCount64();
  EXPECT_GE(shifted - later, 1'000'000'000u);
  // The upper bound leaves a minute for delays between the two readings, so a slow machine does
  // not fail the test.
  EXPECT_LT(shifted - later, 1'000'060'000u);

  // An offset that puts the clock 10 ms before 2^32 wraps the 32-bit count
  // while the 64-bit one runs on.
  ULONGLONG raw = GetTickCount64() - 1'000'000'000u;
  // The offset is 2^32 - 10 minus the tick without any offset. If raw is 5,000,000, it is
  // 4,289,967,286, and the sum is 4,294,967,286, ten short of the wrap. The arithmetic is signed,
  // so a raw tick already above 2^32 gives a negative offset instead of a huge one.
  std::u16string offset;
  for (char c : std::to_string(0x100000000ll - 10 - static_cast<long long>(raw)))
    offset.push_back(static_cast<char16_t>(c));
  OverrideFact("TickOffset", offset);
  DWORD before_wrap = GetTickCount();
  ULONGLONG before_wrap64 = GetTickCount64();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  DWORD after_wrap = GetTickCount();
  // A small value proves the wrap took place during the sleep; the limit again allows a minute of
  // delay.
  EXPECT_LT(after_wrap, 60'000u);
  // The subtraction is modulo 2^32 and so survives the wrap: from 0xFFFFFFF6 to 10 it gives 20.
  // Without the cast to DWORD kept on both sides, elapsed time would come out wrong here.
  EXPECT_GE(static_cast<DWORD>(after_wrap - before_wrap), 19u);
  EXPECT_GT(GetTickCount64(), 0xFFFFFFFFull);
  EXPECT_GE(GetTickCount64() - before_wrap64, 19u);
}

TEST_F(Sysinfo, FileTimeAndSystemTimeConvert) {
  struct Row {
    SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
    uint64_t ft;
  };
  // File times count units of 100 ns from the start of 1601, so 1970 lies 11,644,473,600 seconds,
  // times 10,000,000, after zero. The rows cover the leap day of 2000, the first of March in 2100,
  // a century year without a leap day, and the last year accepted, 30827, whose value still fits
  // in 63 bits.
  const Row rows[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},
      {{2100, 3, 1, 1, 0, 0, 0, 0}, 157520160000000000ull},
      {{9999, 12, 5, 31, 23, 59, 59, 999}, 2650467743999990000ull},
      {{30827, 12, 5, 31, 23, 59, 59, 999}, 9223149887999990000ull},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.st.wYear << "-" << r.st.wMonth << "-" << r.st.wDay);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&r.st, &ft));
    EXPECT_EQ(static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime, r.ft);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    // SYSTEMTIME is eight WORDs without padding, so a byte compare covers every field. That
    // includes the day of week, which the conversion back works out from the date; a new row needs
    // the right weekday.
    EXPECT_EQ(std::memcmp(&back, &r.st, sizeof(back)), 0);
  }
}

TEST_F(Sysinfo, InvalidTimesAreRefused) {
  // Each row breaks one rule: month 0 or 13, a day the month does not have (29 February 2023, 31
  // April), day 0, an hour, minute, second or millisecond one past its range, and a year just
  // outside 1601 to 30827.
  const SYSTEMTIME bad[] = {
      {2023, 0, 0, 1, 0, 0, 0, 0},   {2023, 13, 0, 1, 0, 0, 0, 0}, {2023, 2, 0, 29, 0, 0, 0, 0},
      {2024, 4, 0, 31, 0, 0, 0, 0},  {2024, 1, 0, 0, 0, 0, 0, 0},  {2024, 1, 0, 1, 24, 0, 0, 0},
      {2024, 1, 0, 1, 0, 60, 0, 0},  {2024, 1, 0, 1, 0, 0, 60, 0}, {2024, 1, 0, 1, 0, 0, 0, 1000},
      {1600, 12, 0, 31, 0, 0, 0, 0}, {30828, 1, 0, 1, 0, 0, 0, 0},
  };
  for (const SYSTEMTIME& st : bad) {
    SCOPED_TRACE(testing::Message()
                 << st.wYear << "-" << st.wMonth << "-" << st.wDay << " " << st.wHour << ":"
                 << st.wMinute << ":" << st.wSecond << "." << st.wMilliseconds);
    // These values must survive, since a refused conversion leaves the output as it was.
    FILETIME ft = {123, 456};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ft.dwLowDateTime, 123u);
  }
  // This is 2^63, the smallest file time with the top bit set.
  FILETIME top = {0, 0x80000000u};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&top, &st));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Joins the two halves into one number. The high half is widened before the shift, because
// shifting a 32-bit value by 32 is undefined.
uint64_t Ticks(const FILETIME& ft) {
  return static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

// Subtracts the smaller from the larger, since an unsigned difference taken the wrong way round
// would wrap to a huge value.
uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

TEST_F(Sysinfo, ClocksAgree) {
  // In units of 100 ns: 5 × 10,000,000. The clocks are read one after the other, so they can agree
  // only within a tolerance.
  constexpr uint64_t kFiveSeconds = 50'000'000;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  FILETIME utc_ft;
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &utc_ft));
  EXPECT_LT(Distance(Ticks(utc_ft), Ticks(now)), kFiveSeconds);

  SYSTEMTIME local;
  GetLocalTime(&local);
  FILETIME local_ft, expected_local;
  ASSERT_TRUE(SystemTimeToFileTime(&local, &local_ft));
  // The expected local time is the UTC reading shifted by the platform's own conversion, so the
  // test holds in whatever time zone the host uses.
  ASSERT_TRUE(FileTimeToLocalFileTime(&now, &expected_local));
  EXPECT_LT(Distance(Ticks(local_ft), Ticks(expected_local)), kFiveSeconds);
}

// --- Identity ------------------------------------------------------------------

TEST_F(Sysinfo, GetUserNameWProbesThenCopies) {
  OverrideFact("UserName", u"Jürgen");
  WCHAR buf[16];
  std::fill(std::begin(buf), std::end(buf), u'#');
  // The count includes the terminator, both when the call asks for more room and when it succeeds:
  // "Jürgen" is 6 units, so 7 each time.
  DWORD cch = 0;
  SetLastError(0);
  EXPECT_FALSE(GetUserNameW(nullptr, &cch));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(cch, 7u);

  // Room for the letters but not for the terminator. The call must refuse and leave the buffer
  // untouched rather than cut the name short.
  cch = 6;
  EXPECT_FALSE(GetUserNameW(buf, &cch));
  EXPECT_EQ(cch, 7u);
  EXPECT_EQ(buf[0], u'#');

  cch = 7;
  ASSERT_TRUE(GetUserNameW(buf, &cch));
  EXPECT_EQ(cch, 7u);
  EXPECT_EQ(std::u16string(buf), u"Jürgen");

  EXPECT_FALSE(GetUserNameW(buf, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Sysinfo, GetComputerNameWCountsWithoutTerminator) {
  OverrideFact("ComputerName", u"PRINTHOST");
  WCHAR buf[16];
  // Nine units hold the letters of PRINTHOST without the terminator. The refusal reports 10, the
  // size needed, and the next call uses that value as its capacity; on success the count drops to
  // 9, without the terminator. The user name call differs in both the count and the error code.
  DWORD cch = 9;
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameW(buf, &cch));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(cch, 10u);
  ASSERT_TRUE(GetComputerNameW(buf, &cch));
  EXPECT_EQ(cch, 9u);
  EXPECT_EQ(std::u16string(buf), u"PRINTHOST");
}

TEST_F(Sysinfo, UserProfileDirectoryThroughUserEnv) {
  platform::RegisterSysinfoModules();
  HMODULE userenv = LoadLibraryW(u"UserEnv.dll");
  ASSERT_NE(userenv, nullptr);
  using ProfileFn = BOOL (*)(HANDLE, LPWSTR, LPDWORD);
  // The entry is found by name and cast, so the compiler can't check ProfileFn against the real
  // function; the two have to be kept in step by hand.
  auto profile = reinterpret_cast<ProfileFn>(GetProcAddress(userenv, "GetUserProfileDirectoryW"));
  ASSERT_NE(profile, nullptr);

  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  OverrideFact("UserName", u"kim");
  WCHAR buf[MAX_PATH];
  DWORD cch = 0;
  EXPECT_FALSE(profile(token, nullptr, &cch));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // C:\Users\kim has 12 characters, plus the terminator. The directory is built from the user name
  // while no UserProfile fact is set.
  EXPECT_EQ(cch, 13u);
  cch = MAX_PATH;
  ASSERT_TRUE(profile(token, buf, &cch));
  EXPECT_EQ(std::u16string(buf), u"C:\\Users\\kim");

  // An explicit profile path wins over the one derived from the user name.
  OverrideFact("UserProfile", u"D:\\Profiles\\kim");
  cch = MAX_PATH;
  ASSERT_TRUE(profile(token, buf, &cch));
  EXPECT_EQ(std::u16string(buf), u"D:\\Profiles\\kim");

  OverrideFact("UserProfileFails", u"1");
  cch = MAX_PATH;
  SetLastError(0);
  EXPECT_FALSE(profile(token, buf, &cch));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(CloseHandle(token));

  // Only a live token with query access will do.
  SetLastError(0);
  // The variable still has the value of the closed handle. UserProfileFails is also still set, so
  // getting ERROR_INVALID_HANDLE instead of ERROR_FILE_NOT_FOUND shows that the token is checked
  // first.
  EXPECT_FALSE(profile(token, buf, &cch));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // This token is live but was opened without TOKEN_QUERY, which gives another error than a dead
  // handle.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &token));
  EXPECT_FALSE(profile(token, buf, &cch));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(token));
  FreeLibrary(userenv);
}

// --- Security ------------------------------------------------------------------

// The administrator test as the driver runs it: impersonate, take the thread
// token (else the process token), and check access to a descriptor whose
// DACL grants the Administrators group access mask 3.
BOOL DriverAdminTest() {
  // AccessCheck takes an impersonation token and refuses a process token, so the thread has to
  // impersonate before its token is opened.
  BOOL impersonated = ImpersonateSelf(SecurityImpersonation);
  HANDLE token = nullptr;
  BOOL status = FALSE;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token)) {
    // The process token is a fallback for the case that the thread has none. After any other error
    // the token stays null, the steps below are skipped, and the answer is FALSE.
    if (GetLastError() != ERROR_NO_TOKEN ||
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
      token = nullptr;
  }
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  std::vector<BYTE> sd(SECURITY_DESCRIPTOR_MIN_LENGTH), acl;
  if (token != nullptr &&
      AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                               0, 0, 0, 0, &admins) &&
      InitializeSecurityDescriptor(sd.data(), SECURITY_DESCRIPTOR_REVISION)) {
    // The 16 extra bytes are the ACL header (8), the ACE header (4) and the access mask (4); the
    // SID follows directly. With a 16-byte SID the ACL is 32 bytes, exactly enough for one entry.
    acl.assign(GetLengthSid(admins) + 16, 0);
    auto* pacl = reinterpret_cast<PACL>(acl.data());
    if (InitializeAcl(pacl, static_cast<DWORD>(acl.size()), ACL_REVISION) &&
        AddAccessAllowedAce(pacl, ACL_REVISION, 3, admins) &&
        SetSecurityDescriptorDacl(sd.data(), TRUE, pacl, FALSE) &&
        SetSecurityDescriptorGroup(sd.data(), admins, FALSE) &&
        SetSecurityDescriptorOwner(sd.data(), admins, FALSE) &&
        IsValidSecurityDescriptor(sd.data())) {
      // Generic read maps to 1, write to 2, execute to nothing and all to 3, the same bits the
      // entry grants.
      GENERIC_MAPPING mapping = {1, 2, 0, 3};
      BYTE privileges[20];
      DWORD privileges_length = sizeof(privileges);
      DWORD granted = 0;
      // A FALSE return means the check could not be made, which is different from access denied in
      // status. Both end as "not an administrator".
      if (!AccessCheck(sd.data(), token, 1, &mapping, reinterpret_cast<PPRIVILEGE_SET>(privileges),
                       &privileges_length, &granted, &status))
        status = FALSE;
    }
  }
  // The descriptor holds pointers to the SID and the ACL rather than copies, so the SID is freed
  // after the last use of the descriptor.
  if (admins != nullptr) FreeSid(admins);
  if (token != nullptr) CloseHandle(token);
  if (impersonated) RevertToSelf();
  return status;
}

TEST_F(Sysinfo, AdministratorTestFollowsIsAdmin) {
  // Compared again after the three runs, so a token left open by DriverAdminTest would be noticed.
  // The first run has no override and shows that IsAdmin is on by default.
  size_t handles = platform::LiveHandleCount();
  EXPECT_TRUE(DriverAdminTest());
  OverrideFact("IsAdmin", u"0");
  EXPECT_FALSE(DriverAdminTest());
  OverrideFact("IsAdmin", u"1");
  EXPECT_TRUE(DriverAdminTest());
  EXPECT_EQ(platform::LiveHandleCount(), handles);

  // Impersonation ended with the test.
  HANDLE token = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
  EXPECT_EQ(token, nullptr);
}

// A descriptor owned by Administrators with one access-allowed ACE for them.
class AccessFixture : public Sysinfo {
 protected:
  // Leaves the DACL to each test. If an ASSERT fails here, GoogleTest skips the test body but
  // still runs TearDown, which is why TearDown tests its members for null.
  void SetUp() override {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                         DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins_));
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&sd_, admins_, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorGroup(&sd_, admins_, FALSE));
  }
  // Cleans up whatever the test left: a token still in token_ is closed, and impersonation ends
  // even if the test stopped halfway. A successful FreeSid returns null.
  void TearDown() override {
    if (token_ != nullptr) CloseHandle(token_);
    RevertToSelf();
    if (admins_ != nullptr) {
      EXPECT_EQ(FreeSid(admins_), nullptr);
    }
  }
  // Builds an ACL with one entry for Administrators inside acl_ and returns a pointer into it.
  // Another call overwrites the same storage, so one ACL exists at a time, and a descriptor that
  // points at it sees the new contents. The checks are EXPECTs because ASSERT can't be used in a
  // function that returns a value.
  PACL MakeAcl(DWORD ace_mask) {
    acl_.assign(GetLengthSid(admins_) + 16, 0);
    auto* acl = reinterpret_cast<PACL>(acl_.data());
    EXPECT_TRUE(InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION));
    EXPECT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, ace_mask, admins_));
    return acl;
  }
  // Starts impersonation and stores the new token in token_, which keeps ownership of the returned
  // handle. A token already held there would be overwritten and leaked, so callers close it and
  // set token_ to null before calling again.
  HANDLE ThreadToken() {
    EXPECT_TRUE(ImpersonateSelf(SecurityImpersonation));
    EXPECT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token_));
    return token_;
  }
  // Runs AccessCheck; returns its result and fills status and granted.
  BOOL Check(DWORD desired, BOOL* status, DWORD* granted, DWORD privileges_length = 20) {
    GENERIC_MAPPING mapping = {1, 2, 0, 3};
    PRIVILEGE_SET privileges;
    // The length is this function's own copy, so callers don't see the size AccessCheck writes
    // back. The refusal test needs that size and calls AccessCheck directly.
    return AccessCheck(&sd_, token_, desired, &mapping, &privileges, &privileges_length, granted,
                       status);
  }

  PSID admins_ = nullptr;
  // Points at admins_ and acl_, so both have to stay alive and in place while it is used.
  SECURITY_DESCRIPTOR sd_;
  std::vector<BYTE> acl_;
  HANDLE token_ = nullptr;
};

TEST_F(AccessFixture, AccessCheckGrantsWhatTheDaclAllowsAdministrators) {
  struct Row {
    const char* name;
    const char16_t* is_admin;
    bool null_dacl;
    DWORD desired;
    BOOL status;
    DWORD granted;
  };
  // The ACL grants 3, so asking for 4 is refused, and a refusal reports no granted bits at all.
  // MAXIMUM_ALLOWED returns what the entry grants, 3, or a denial when that is nothing. Asking for
  // 0 counts as denied. The null DACL grants even bit 4 to a user who is no administrator.
  const Row rows[] = {
      {"allowed bit", u"1", false, 1, TRUE, 1},
      {"all allowed bits", u"1", false, 3, TRUE, 3},
      {"bit outside the ACE", u"1", false, 4, FALSE, 0},
      {"not an administrator", u"0", false, 1, FALSE, 0},
      {"maximum allowed", u"1", false, MAXIMUM_ALLOWED, TRUE, 3},
      {"maximum allowed for a user", u"0", false, MAXIMUM_ALLOWED, FALSE, 0},
      {"asking for nothing", u"1", false, 0, FALSE, 0},
      {"null DACL grants everyone", u"0", true, 4, TRUE, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OverrideFact("IsAdmin", r.is_admin);
    // TRUE with a null pointer means a DACL that is present and null, which lets everyone in. It
    // is not the same as an empty ACL.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd_, TRUE, r.null_dacl ? nullptr : MakeAcl(3), FALSE));
    // Opened after the fact is set and anew for each row, so the token can't carry the answer of
    // an earlier row.
    ThreadToken();
    // Neither value is a valid result, so the comparisons below show that the call wrote both
    // outputs, also on a denial.
    BOOL status = -1;
    DWORD granted = 0xDEAD;
    SetLastError(0);
    ASSERT_TRUE(Check(r.desired, &status, &granted));
    EXPECT_EQ(status, r.status);
    EXPECT_EQ(granted, r.granted);
    if (!r.status) {
      // The call itself succeeded; the denial is told through status and last error.
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    CloseHandle(token_);
    // Without this, TearDown would close the same handle a second time after the last row.
    token_ = nullptr;
    RevertToSelf();
  }
}

TEST_F(AccessFixture, AccessCheckRefusesWhatItCannotCheck) {
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd_, TRUE, MakeAcl(3), FALSE));
  BOOL status;
  DWORD granted;

  // A process token is no impersonation token.
  HANDLE thread_token = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &thread_token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token_));
  EXPECT_FALSE(Check(1, &status, &granted));
  EXPECT_EQ(GetLastError(), ERROR_NO_IMPERSONATION_TOKEN);
  CloseHandle(token_);
  token_ = nullptr;

  // One impersonation token serves all the rows below; TearDown closes it.
  ThreadToken();
  struct Row {
    const char* name;
    // Damages the good descriptor that the loop builds just before calling it. It captures by
    // reference, so it works on the current sd_ and acl_.
    std::function<void()> spoil;
    DWORD desired;
    DWORD privileges_length;
    DWORD error;
  };
  const Row rows[] = {
      {"generic bits not mapped", [] {}, GENERIC_READ, 20, ERROR_GENERIC_NOT_MAPPED},
      {"privilege buffer too small", [] {}, 1, 19, ERROR_INSUFFICIENT_BUFFER},
      {"no owner", [&] { SetSecurityDescriptorOwner(&sd_, nullptr, FALSE); }, 1, 20,
       ERROR_INVALID_SECURITY_DESCR},
      {"ACE running past the ACL",
       [&] {
         // The entry begins 8 bytes into the 32-byte ACL. Giving it the full 32 bytes puts its end
         // at 40. The next row instead sets the SID's subauthority count to 15, so the SID would
         // need 8 + 15 × 4 = 68 bytes.
         auto* ace = reinterpret_cast<ACE_HEADER*>(acl_.data() + sizeof(ACL));
         ace->AceSize = static_cast<WORD>(acl_.size());
       },
       1, 20, ERROR_INVALID_SECURITY_DESCR},
      {"SID count past the ACE",
       [&] { acl_[sizeof(ACL) + offsetof(ACCESS_ALLOWED_ACE, SidStart) + 1] = 15; }, 1, 20,
       ERROR_INVALID_SECURITY_DESCR},
      {"wrong descriptor revision", [&] { sd_.Revision = 2; }, 1, 20, ERROR_UNKNOWN_REVISION},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Everything is rebuilt for each row, so the damage done by one does not reach the next.
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&sd_, admins_, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorGroup(&sd_, admins_, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd_, TRUE, MakeAcl(3), FALSE));
    r.spoil();
    status = -1;
    // A copy, because the call writes the needed size back: 19 goes in, and sizeof(PRIVILEGE_SET)
    // is expected out.
    DWORD length = r.privileges_length;
    GENERIC_MAPPING mapping = {1, 2, 0, 3};
    PRIVILEGE_SET privileges;
    SetLastError(0);
    EXPECT_FALSE(
        AccessCheck(&sd_, token_, r.desired, &mapping, &privileges, &length, &granted, &status));
    EXPECT_EQ(GetLastError(), r.error);
    // Leaves open whether a failed check keeps the -1 or writes FALSE; what matters is that it
    // does not report access.
    EXPECT_NE(status, TRUE);
    if (r.error == ERROR_INSUFFICIENT_BUFFER) {
      EXPECT_EQ(length, sizeof(PRIVILEGE_SET));
    }
  }
}

TEST_F(AccessFixture, AclAndDescriptorRecordsAreChecked) {
  std::vector<BYTE> buf(64, 0);
  auto* acl = reinterpret_cast<PACL>(buf.data());
  SetLastError(0);
  // Four bytes can't hold even the 8-byte ACL header.
  EXPECT_FALSE(InitializeAcl(acl, 4, ACL_REVISION));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_FALSE(InitializeAcl(acl, 64, 9));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Room for the header and one ACE only.
  ASSERT_TRUE(InitializeAcl(acl, GetLengthSid(admins_) + 16, ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, 3, admins_));
  EXPECT_EQ(acl->AceCount, 1);
  // The ACL was declared as 32 bytes, and the first entry used the 24 after the header. The buffer
  // has 64, so the limit comes from the size stored in the ACL and not from the memory behind it.
  // The refused call must leave the count at 1.
  EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, 3, admins_));
  EXPECT_EQ(GetLastError(), ERROR_ALLOTTED_SPACE_EXCEEDED);
  EXPECT_EQ(acl->AceCount, 1);

  acl->AceCount = 5;  // claims more ACEs than it holds
  EXPECT_FALSE(SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ACL);
  EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, 3, admins_));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ACL);

  SECURITY_DESCRIPTOR sd;
  EXPECT_FALSE(InitializeSecurityDescriptor(&sd, 2));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  EXPECT_TRUE(IsValidSecurityDescriptor(&sd));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, TRUE));
  // Present and defaulted are separate control bits. The next call, with present FALSE, has to
  // clear both.
  EXPECT_EQ(sd.Control, SE_DACL_PRESENT | SE_DACL_DEFAULTED);
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, FALSE, nullptr, FALSE));
  EXPECT_EQ(sd.Control, 0);
  // The first byte of a SID is its revision, which is 1 in a valid one.
  BYTE bad_sid[8] = {7, 0};
  EXPECT_FALSE(SetSecurityDescriptorOwner(&sd, bad_sid, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
}

TEST_F(AccessFixture, SidsAndMembership) {
  // Eight fixed bytes and two subauthorities of four bytes each.
  EXPECT_EQ(GetLengthSid(admins_), 16u);
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID users = nullptr;
  ASSERT_TRUE(
      AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, 545, 0, 0, 0, 0, 0, 0, &users));
  PSID none = reinterpret_cast<PSID>(1);
  // The call has eight subauthority slots, so 0 and 9 lie just outside the allowed range of 1 to
  // 8. The output starts non-null to show that a refusal sets it to null.
  for (BYTE count : {BYTE{0}, BYTE{9}}) {
    SetLastError(0);
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, count, 1, 2, 3, 4, 5, 6, 7, 8, &none));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(none, nullptr);
  }

  struct Row {
    const char* name;
    const char16_t* is_admin;
    PSID sid;
    BOOL member;
  };
  const Row rows[] = {
      {"administrator in Administrators", u"1", admins_, TRUE},
      {"user in Administrators", u"0", admins_, FALSE},
      {"administrator in another group", u"1", users, FALSE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OverrideFact("IsAdmin", r.is_admin);
    BOOL member = -1;
    // A null token asks about the caller itself. The same question is then put through an explicit
    // impersonation token and must get the same answer.
    ASSERT_TRUE(CheckTokenMembership(nullptr, r.sid, &member));
    EXPECT_EQ(member, r.member);
    ASSERT_TRUE(CheckTokenMembership(ThreadToken(), r.sid, &member));
    EXPECT_EQ(member, r.member);
    CloseHandle(token_);
    token_ = nullptr;
    RevertToSelf();
  }

  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token_));
  BOOL member;
  // As with AccessCheck, a process token is not accepted here.
  EXPECT_FALSE(CheckTokenMembership(token_, admins_, &member));
  EXPECT_EQ(GetLastError(), ERROR_NO_IMPERSONATION_TOKEN);

  // FreeSid gives back what it does not own.
  EXPECT_EQ(FreeSid(users), nullptr);
  // The first call released the SID, so the second no longer recognises it and hands the pointer
  // back. That return value is how a caller sees that nothing was freed.
  EXPECT_EQ(FreeSid(users), users);
  BYTE foreign[16] = {1, 0};
  EXPECT_EQ(FreeSid(foreign), static_cast<PSID>(foreign));
}

// --- Locale --------------------------------------------------------------------

TEST_F(Sysinfo, LocaleFacts) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 850u);
  EXPECT_EQ(GetUserDefaultLCID(), 1033u);
  OverrideFact("AnsiCodePage", u"932");
  OverrideFact("OemCodePage", u"932");
  OverrideFact("Lcid", u"1041");
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetOEMCP(), 932u);
  EXPECT_EQ(GetUserDefaultLCID(), 1041u);
  EXPECT_EQ(GetSystemDefaultLCID(), 1041u);
  // The language ID is the low 16 bits of the locale ID: 1041 is 0x0411.
  EXPECT_EQ(GetUserDefaultLangID(), 0x0411);
  EXPECT_EQ(GetSystemDefaultLangID(), 0x0411);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0411);
  // Values that can't be used, a zero code page or text that is no number, give the default again.
  OverrideFact("AnsiCodePage", u"0");
  OverrideFact("Lcid", u"banana");
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetUserDefaultLCID(), 1033u);
}

// The code page is kept between calls: every way the facts change is seen
// by the next call, each after a call that filled the kept answer.
TEST_F(Sysinfo, CodePageFollowsEveryChangeOfTheFacts) {
  struct Case {
    const char* name;
    std::function<void()> change;
    UINT expected;
  };
  // The order matters, because each case starts from the state the one before it left. Clearing
  // needs the 932 override in place, and the file's 1250 replaces the 1251 written earlier. In the
  // last case the out-of-range override gives the default 1252 and not the 1250 from the file.
  const Case cases[] = {
      {"override", [] { OverrideFact("AnsiCodePage", u"932"); }, 932},
      {"overrides cleared", [] { platform::test::ClearOverrides(); }, 1252},
      {"fact written", [] { ASSERT_TRUE(platform::SetMachineFact("AnsiCodePage", u"1251")); },
       1251},
      {"machine.conf read again",
       [this] {
         // The file has to be there before the root is set, since setting the root is what makes
         // its facts take effect.
         root_.WriteHostFile("machine.conf", "AnsiCodePage=1250\n");
         platform::SetMachineRoot(root_.path());
       },
       1250},
      {"out of range", [] { OverrideFact("AnsiCodePage", u"70000"); }, 1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fills the kept answer with the old value; without this call a missed change could go
    // unnoticed.
    GetACP();
    c.change();
    EXPECT_EQ(GetACP(), c.expected);
    // The second call must give the same answer once the new value is kept.
    EXPECT_EQ(GetACP(), c.expected);
  }
  platform::test::ClearOverrides();
}

TEST_F(Sysinfo, GetLocaleInfoWAnswers) {
  struct Row {
    const char* name;
    const char16_t* country_fact;
    LCID lcid;
    LCTYPE type;
    std::u16string expected;
  };
  // The Country fact applies to the user's own locale, whether named by a default constant or by
  // its number 1033. Other locales have fixed answers: Japan gives 81 while the fact says 1. The
  // language comes from the low 10 bits of the locale ID, so 0x0C07 and 0x0407 both reduce to 7
  // and give "de". The decimal separator is a point even for German.
  const Row rows[] = {
      {"own country", u"1", LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, u"1"},
      {"own country from the fact", u"81", LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, u"81"},
      {"own LCID is the own locale", u"44", 1033, LOCALE_ICOUNTRY, u"44"},
      {"system default", u"49", LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY | LOCALE_NOUSEROVERRIDE,
       u"49"},
      {"Japan", u"1", 1041, LOCALE_ICOUNTRY, u"81"},
      {"Germany", u"1", 1031, LOCALE_ICOUNTRY, u"49"},
      {"own code page", u"1", LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, u"1252"},
      {"Japanese code page", u"1", 1041, LOCALE_IDEFAULTANSICODEPAGE, u"932"},
      {"English", u"1", LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, u"en"},
      {"Japanese", u"1", 1041, LOCALE_SISO639LANGNAME, u"ja"},
      {"German of Austria", u"1", 0x0C07, LOCALE_SISO639LANGNAME, u"de"},
      {"French", u"1", 1036, LOCALE_SISO639LANGNAME, u"fr"},
      {"decimal point", u"1", 1031, LOCALE_SDECIMAL, u"."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OverrideFact("Country", r.country_fact);
    WCHAR buf[7];  // the driver's buffer size
    int n = GetLocaleInfoW(r.lcid, r.type, buf, 7);
    // The returned count includes the terminator, so "81" gives 3. Asking with a null buffer and
    // capacity 0 must return the same number.
    ASSERT_EQ(n, static_cast<int>(r.expected.size() + 1)) << "error " << GetLastError();
    EXPECT_EQ(std::u16string(buf), r.expected);
    EXPECT_EQ(GetLocaleInfoW(r.lcid, r.type, nullptr, 0), n);
  }
}

TEST_F(Sysinfo, GetLocaleInfoWRefusals) {
  // Five digits and a terminator need 6 units: the first row offers 5 and is refused, and the last
  // call of the test offers 6 and succeeds.
  OverrideFact("Country", u"12345");
  WCHAR buf[8];
  struct Row {
    const char* name;
    LCID lcid;
    LCTYPE type;
    int cch;
    DWORD error;
  };
  const Row rows[] = {
      {"too small for text and terminator", LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, 5,
       ERROR_INSUFFICIENT_BUFFER},
      {"unknown type", LOCALE_USER_DEFAULT, 0x7777, 8, ERROR_INVALID_FLAGS},
      {"unknown locale", 0x0419, LOCALE_ICOUNTRY, 8, ERROR_INVALID_PARAMETER},
      {"negative capacity", LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, -1, ERROR_INVALID_PARAMETER},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(r.lcid, r.type, buf, r.cch), 0);
    EXPECT_EQ(GetLastError(), r.error);
  }
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 6), 6);
}

TEST_F(Sysinfo, TranslateCharsetInfoTable) {
  struct Row {
    UINT code_page;
    UINT charset;
  };
  const Row rows[] = {
      {1252, ANSI_CHARSET}, {932, SHIFTJIS_CHARSET},
      {936, 134},           {949, 129},
      {950, 136},           {1250, 238},
      {1251, 204},          {1253, 161},
      {1254, 162},          {1257, 186},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code_page);
    CHARSETINFO cs;
    // With these two flags the first argument is the number itself, cast to a pointer, and not an
    // address to read from. Each row is looked up by code page and then back by charset, so no two
    // rows may share a charset.
    ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(r.code_page)),
                                     &cs, TCI_SRCCODEPAGE));
    EXPECT_EQ(cs.ciCharset, r.charset);
    EXPECT_EQ(cs.ciACP, r.code_page);
    EXPECT_NE(cs.fs.fsCsb[0], 0u);
    CHARSETINFO back;
    ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(r.charset)),
                                     &back, TCI_SRCCHARSET));
    EXPECT_EQ(back.ciACP, r.code_page);
  }
  CHARSETINFO cs;
  // A code page that is not in the table, a flag value the call does not accept, and a null output
  // are each refused.
  EXPECT_FALSE(
      TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t{1255}), &cs, TCI_SRCCODEPAGE));
  EXPECT_FALSE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t{1252}), &cs, 3));
  EXPECT_FALSE(
      TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t{1252}), nullptr, TCI_SRCCODEPAGE));
}

}  // namespace

namespace {

// The local time fact pins every clock reading until it is released.
TEST_F(Sysinfo, LocalTimeFactPinsTheClockUntilReleased) {
  // Taken before the fact is set, as a reading of the host clock for the last loop to compare
  // with.
  FILETIME host_before;
  GetSystemTimeAsFileTime(&host_before);
  // The digits are year, month, day, hour, minute and second: 2024 02 29 23 59 58. Milliseconds
  // read as 0.
  OverrideFact("LocalTime", u"20240229235958");
  SYSTEMTIME local, utc;
  GetLocalTime(&local);
  GetSystemTime(&utc);
  // Local time and UTC must be identical, since the pinned time has no zone offset. The file time
  // conversion below has to agree and shift by nothing.
  for (const SYSTEMTIME* st : {&local, &utc}) {
    EXPECT_EQ(st->wYear, 2024);
    EXPECT_EQ(st->wMonth, 2);
    EXPECT_EQ(st->wDay, 29);
    EXPECT_EQ(st->wDayOfWeek, 4);  // a Thursday
    EXPECT_EQ(st->wHour, 23);
    EXPECT_EQ(st->wMinute, 59);
    EXPECT_EQ(st->wSecond, 58);
    EXPECT_EQ(st->wMilliseconds, 0);
  }
  FILETIME ft, shifted;
  GetSystemTimeAsFileTime(&ft);
  ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &shifted));
  EXPECT_EQ(CompareFileTime(&ft, &shifted), 0);
  // Gives a running clock time to move on, so equal readings mean that it stands still.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  FILETIME later;
  GetSystemTimeAsFileTime(&later);
  EXPECT_EQ(CompareFileTime(&ft, &later), 0);
  // Values that are no real time leave the host clock running.
  for (const char16_t* bad : {u"20240230120000", u"2024022912000", u"2024022912000x", u""}) {
    SCOPED_TRACE(std::string(bad, bad + std::char_traits<char16_t>::length(bad)));
    OverrideFact("LocalTime", bad);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // A clock still held at the pinned 2024 time would read earlier than the host did at the
    // start, provided the host's own date is later than that.
    EXPECT_GE(CompareFileTime(&now, &host_before), 0);
  }
}

}  // namespace
