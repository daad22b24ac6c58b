/*
 * Answers version, clock, identity, locale and charset queries from machine facts, with the host
 * clock as the source of time when no fact pins it. Most queries read their facts anew on each
 * call, replace out-of-range numbers by a default, and report failure through the last error.
 * Dates pass through a 64-bit count of 100 ns ticks since 1601, with day counts around 1970 as the
 * step between ticks and calendar fields. A pinned LocalTime fact overrides the host clock for
 * both system and local time, and GetACP alone keeps its answer between calls, tied to the facts'
 * generation.
 */
#include "platform/system/sysinfo.h"

#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"
#include "platform/system/module.h"

namespace platform {
namespace {

// Lets a caller set the error and return in one statement; in GetLocaleInfoW, which returns int,
// the FALSE becomes the count 0 that means failure.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// A numeric fact inside [lo, hi]; the fallback for anything else.
int64_t FactIn(std::string_view name, int64_t lo, int64_t hi, int64_t fallback) {
  int64_t v = MachineFactInt(name);
  // A value outside the range is replaced, not clamped: AnsiCodePage 70000 with range 1 to 65535
  // yields the fallback 1252, not 65535.
  return v < lo || v > hi ? fallback : v;
}

// A text fact up to its first NUL.
std::u16string TextFact(std::string_view name) {
  std::u16string v = MachineFact(name);
  // Without a NUL, find returns npos and substr keeps the whole text.
  return v.substr(0, v.find(u'\0'));
}

// Copies text and its terminator to buf when *cch holds it; sets *cch to
// the count needed (terminator included) either way.
BOOL CopyOut(std::u16string_view text, LPWSTR buf, LPDWORD cch, DWORD too_small) {
  if (cch == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  DWORD needed = static_cast<DWORD>(text.size() + 1);
  // A null buffer counts as too small whatever *cch says, so a caller can ask for the size first
  // and allocate afterwards.
  if (buf == nullptr || *cch < needed) {
    *cch = needed;
    return Fail(too_small);
  }
  std::memcpy(buf, text.data(), text.size() * sizeof(WCHAR));
  buf[text.size()] = 0;
  *cch = needed;
  return TRUE;
}

// --- Version ---------------------------------------------------------------

struct Version {
  DWORD major, minor, build, platform_id;
  WORD sp_major, sp_minor, suite;
  BYTE product;
};

// Each field has its own fallback, so one bad fact does not disturb the others; with no usable
// facts the result is 10.0 build 19045, a workstation.
Version CurrentVersion() {
  constexpr int64_t kDwordMax = 0xFFFFFFFF;
  Version v;
  v.major = static_cast<DWORD>(FactIn("OsMajor", 0, kDwordMax, 10));
  v.minor = static_cast<DWORD>(FactIn("OsMinor", 0, kDwordMax, 0));
  v.build = static_cast<DWORD>(FactIn("OsBuild", 0, kDwordMax, 19045));
  v.platform_id = static_cast<DWORD>(FactIn("OsPlatformId", 0, kDwordMax, VER_PLATFORM_WIN32_NT));
  v.sp_major = static_cast<WORD>(FactIn("OsServicePackMajor", 0, 0xFFFF, 0));
  v.sp_minor = 0;
  v.suite = static_cast<WORD>(FactIn("OsSuiteMask", 0, 0xFFFF, VER_SUITE_SINGLEUSERTS));
  // Added on top of OsSuiteMask, so the terminal bit can come from either fact.
  if (MachineFactInt("TerminalServer") != 0) v.suite |= VER_SUITE_TERMINAL;
  v.product = static_cast<BYTE>(FactIn("OsProductType", 0, 0xFF, VER_NT_WORKSTATION));
  return v;
}

// Reads back the 3-bit condition that VerSetConditionMask stored for one type bit. Bit 0x20 has
// index 5, so its condition sits in bits 15 to 17. type_bit must not be 0, for which __builtin_ctz
// is undefined.
BYTE ConditionOf(ULONGLONG mask, DWORD type_bit) {
  int index = __builtin_ctz(type_bit);
  return static_cast<BYTE>((mask >> (3 * index)) & 7);
}

// A condition that is not one of the five comparisons never matches; VerifyVersionInfoW rejects
// such conditions before it gets here.
bool Compare(uint64_t have, uint64_t want, BYTE condition) {
  switch (condition) {
    case VER_EQUAL:
      return have == want;
    case VER_GREATER:
      return have > want;
    case VER_GREATER_EQUAL:
      return have >= want;
    case VER_LESS:
      return have < want;
    case VER_LESS_EQUAL:
      return have <= want;
    default:
      return false;
  }
}

// --- Time ------------------------------------------------------------------

constexpr uint64_t kTicksPerSecond = 10'000'000;
constexpr uint64_t kTicksPerDay = kTicksPerSecond * 86400;
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr int64_t kDaysFrom1601To1970 = 134'774;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the end, where it shifts no other month.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day within the March-based year, from 0: 1 March gives 2 / 5 + 0 = 0, and 1 January gives (153
  // * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1970-01-01, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  // The subtraction makes the division round down for negative days, so doe below stays within 0
  // to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last day of an era shows why each term
  // counts: 146096 - 100 + 4 - 1 = 145999, which gives year 399; without the final 1 it would be
  // 146000 and give year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month number counted from March as 0, so 10 and 11 are January and February; they are mapped
  // back below and move the year on by one.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, since it indexes the table directly.
unsigned DaysInMonth(unsigned y, unsigned m) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

uint64_t ToU64(const FILETIME& ft) {
  // The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
  return static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

void FromU64(uint64_t v, FILETIME& ft) {
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
}

// --- Locale ----------------------------------------------------------------

struct LocaleRow {
  LCID lcid;
  int country;
};
// Matched on the full LCID, because the country differs between locales of one language: 1033 and
// 2057 are both English but give 1 and 44.
constexpr LocaleRow kLocales[] = {
    {1033, 1}, {2057, 44}, {1031, 49}, {1036, 33}, {1040, 39}, {3082, 34}, {1041, 81},
};

// By primary language (the low 10 bits of the language ID).
struct LanguageRow {
  WORD primary;
  const char16_t* iso639;
  UINT ansi_code_page;
};
constexpr LanguageRow kLanguages[] = {
    {0x09, u"en", 1252}, {0x07, u"de", 1252}, {0x0C, u"fr", 1252},
    {0x10, u"it", 1252}, {0x0A, u"es", 1252}, {0x11, u"ja", 932},
};

const LocaleRow* FindLocale(LCID lcid) {
  for (const auto& row : kLocales)
    if (row.lcid == lcid) return &row;
  return nullptr;
}

// Ignores the sublanguage, so a locale without a row in kLocales can still have a language: 3081
// is 0xC09, whose low 10 bits are 9, the "en" row.
const LanguageRow* FindLanguage(LCID lcid) {
  for (const auto& row : kLanguages)
    if (row.primary == (lcid & 0x3FF)) return &row;
  return nullptr;
}

struct CharsetRow {
  UINT code_page;
  UINT charset;
  DWORD code_page_bit;  // of FONTSIGNATURE.fsCsb[0]
};
constexpr CharsetRow kCharsets[] = {
    {1252, ANSI_CHARSET, 1u << 0},     {1250, EASTEUROPE_CHARSET, 1u << 1},
    {1251, RUSSIAN_CHARSET, 1u << 2},  {1253, GREEK_CHARSET, 1u << 3},
    {1254, TURKISH_CHARSET, 1u << 4},  {1257, BALTIC_CHARSET, 1u << 7},
    {932, SHIFTJIS_CHARSET, 1u << 17}, {936, GB2312_CHARSET, 1u << 18},
    {949, HANGUL_CHARSET, 1u << 19},   {950, CHINESEBIG5_CHARSET, 1u << 20},
};

}  // namespace

void RegisterSysinfoModules() {
  RegisterBuiltinModule(u"UserEnv.dll", {{"GetUserProfileDirectoryW",
                                          reinterpret_cast<FARPROC>(&GetUserProfileDirectoryW)}});
}

}  // namespace platform

using platform::Fail;

// --- Version -----------------------------------------------------------------

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // The caller's size field tells which of the two structures it passed; no other size is
  // accepted, and nothing is written before that is settled.
  DWORD size = info->dwOSVersionInfoSize;
  if (size < sizeof(OSVERSIONINFOW)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW))
    return Fail(ERROR_INVALID_PARAMETER);
  platform::Version v = platform::CurrentVersion();
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = v.platform_id;
  // Clears the whole array, so the text is empty when there is no service pack.
  std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
  if (v.sp_major != 0) {
    std::u16string csd = u"Service Pack " + Utf8ToUtf16(std::to_string(v.sp_major));
    WStrCopy(info->szCSDVersion, 128, csd);
  }
  // The longer structure starts with the fields of the shorter one, so only the tail is left to
  // fill, and only when the caller's size says it is there.
  if (size == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
    ex->wServicePackMajor = v.sp_major;
    ex->wServicePackMinor = v.sp_minor;
    ex->wSuiteMask = v.suite;
    ex->wProductType = v.product;
    ex->wReserved = 0;
  }
  return TRUE;
}

// Stores the condition in 3 bits for each selected type, replacing what was there, so calls can be
// chained to build up a mask. Type bits 0x02 and 0x20 with condition 3 set 3 << 3 and 3 << 15,
// which is 0x18018. Condition 0 changes nothing, and type bits above the low eight are ignored.
ULONGLONG VerSetConditionMask(ULONGLONG condition_mask, DWORD type_mask, BYTE condition) {
  if (condition == 0) return condition_mask;
  for (int i = 0; i < 8; ++i) {
    if ((type_mask & (1u << i)) == 0) continue;
    condition_mask &= ~(7ull << (3 * i));
    condition_mask |= static_cast<ULONGLONG>(condition & 7) << (3 * i);
  }
  return condition_mask;
}

BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD type_mask, ULONGLONG condition_mask) {
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW) || type_mask == 0 ||
      (type_mask & ~0xFFu) != 0)
    return Fail(ERROR_INVALID_PARAMETER);
  // Every selected type must carry a condition that suits it before anything is compared, so a
  // malformed request reports ERROR_INVALID_PARAMETER and not a version mismatch. The suite mask
  // takes only VER_AND or VER_OR, the rest only the five comparisons.
  for (DWORD bit = 1; bit <= VER_PRODUCT_TYPE; bit <<= 1) {
    if ((type_mask & bit) == 0) continue;
    BYTE c = platform::ConditionOf(condition_mask, bit);
    bool ok = bit == VER_SUITENAME ? (c == VER_AND || c == VER_OR)
                                   : (c >= VER_EQUAL && c <= VER_LESS_EQUAL);
    if (!ok) return Fail(ERROR_INVALID_PARAMETER);
  }
  platform::Version v = platform::CurrentVersion();
  auto cond = [&](DWORD bit) { return platform::ConditionOf(condition_mask, bit); };
  bool match = true;

  // Major, minor and service pack form one version number.
  struct VersionField {
    DWORD bit;
    uint64_t have, want;
  };
  // The order matters: the loop below walks from the most to the least significant part.
  const VersionField fields[] = {
      {VER_MAJORVERSION, v.major, info->dwMajorVersion},
      {VER_MINORVERSION, v.minor, info->dwMinorVersion},
      {VER_SERVICEPACKMAJOR, v.sp_major, info->wServicePackMajor},
      {VER_SERVICEPACKMINOR, v.sp_minor, info->wServicePackMinor},
  };
  const VersionField* last = nullptr;
  bool decided = false;
  // The first selected field that differs decides with its own condition, and lower ones are not
  // looked at. Having 10.0 and asking for at least 6.1 matches on 10 > 6; comparing the minor
  // numbers as well would wrongly fail on 0 against 1.
  for (const VersionField& p : fields) {
    if ((type_mask & p.bit) == 0) continue;
    last = &p;
    if (p.have != p.want) {
      match = platform::Compare(p.have, p.want, cond(p.bit));
      decided = true;
      break;
    }
  }
  // All selected fields are equal, so the answer is whether the last one's condition accepts
  // equality: VER_GREATER_EQUAL does, VER_GREATER does not.
  if (!decided && last != nullptr) match = platform::Compare(0, 0, cond(last->bit));

  if (type_mask & VER_BUILDNUMBER)
    match = match && platform::Compare(v.build, info->dwBuildNumber, cond(VER_BUILDNUMBER));
  if (type_mask & VER_PLATFORMID)
    match = match && platform::Compare(v.platform_id, info->dwPlatformId, cond(VER_PLATFORMID));
  if (type_mask & VER_PRODUCT_TYPE)
    match = match && platform::Compare(v.product, info->wProductType, cond(VER_PRODUCT_TYPE));
  if (type_mask & VER_SUITENAME) {
    WORD want = info->wSuiteMask;
    // VER_AND needs every requested suite, VER_OR at least one. An empty request therefore passes
    // with VER_AND and fails with VER_OR.
    bool suite = cond(VER_SUITENAME) == VER_AND ? (v.suite & want) == want : (v.suite & want) != 0;
    match = match && suite;
  }
  if (!match) return Fail(ERROR_OLD_WIN_VERSION);
  return TRUE;
}

// --- Tick count and clock ------------------------------------------------------

namespace {

uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000;
}

}  // namespace

// Computes a * b / c rounded to nearest, halves away from zero. The product of two ints fits in 64
// bits, and sign and magnitude are handled apart so that rounding is symmetric: 7 * 1 / 2 gives (7
// + 1) / 2 = 4, and -7 * 1 / 2 gives -4. A zero divisor or a result outside int returns -1, which
// is also a possible true result.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t product = static_cast<int64_t>(a) * b;
  bool negative = (product < 0) != (c < 0);
  uint64_t p = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
  uint64_t d =
      c < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
  uint64_t q = (p + d / 2) / d;
  // A negative result may reach a magnitude of 2^31, one more than a positive one, because INT_MIN
  // is representable.
  if (negative ? q > uint64_t{1} << 31 : q > INT32_MAX) return -1;
  return negative ? static_cast<int>(-static_cast<int64_t>(q)) : static_cast<int>(q);
}

DWORD GetTickCount() {
  if (auto fixed = platform::FixedTick()) return *fixed;
  // Unsigned arithmetic: a negative offset wraps as the 32-bit count does.
  uint64_t offset = static_cast<uint64_t>(platform::MachineFactInt("TickOffset"));
  // The cast keeps the low 32 bits, so the count starts again from 0 after 2^32 ms, about 49.7
  // days.
  return static_cast<DWORD>(MonotonicMs() + offset);
}

ULONGLONG GetTickCount64() {
  if (auto fixed = platform::FixedTick()) return *fixed;
  int64_t now = static_cast<int64_t>(MonotonicMs());
  int64_t sum;
  // The monotonic time is not negative, so the sum can overflow only upwards and is held at the
  // maximum.
  if (__builtin_add_overflow(now, platform::MachineFactInt("TickOffset"), &sum))
    sum = std::numeric_limits<int64_t>::max();
  // An offset reaching back before the clock's start gives 0 here, where GetTickCount wraps.
  return sum < 0 ? 0 : static_cast<ULONGLONG>(sum);
}

namespace platform {
namespace {

// The pinned clock of the fact LocalTime ("YYYYMMDDhhmmss"), or nullopt
// when the host clock runs.
std::optional<FILETIME> PinnedClock() {
  const std::u16string text = MachineFact("LocalTime");
  // Any text that is not exactly 14 digits leaves the host clock running.
  if (text.size() != 14) return std::nullopt;
  int v[6] = {};
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  size_t pos = 0;
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < widths[i]; ++k, ++pos) {
      if (text[pos] < u'0' || text[pos] > u'9') return std::nullopt;
      // Builds each field digit by digit: "20240229120000" becomes 2024, 2, 29, 12, 0, 0.
      v[i] = v[i] * 10 + (text[pos] - u'0');
    }
  }
  SYSTEMTIME st = {static_cast<WORD>(v[0]),
                   static_cast<WORD>(v[1]),
                   0,
                   static_cast<WORD>(v[2]),
                   static_cast<WORD>(v[3]),
                   static_cast<WORD>(v[4]),
                   static_cast<WORD>(v[5]),
                   0};
  FILETIME ft;
  // The conversion also checks the date, so 14 digits that name no real day, such as 20230229
  // followed by a time, do not pin the clock. It ignores the weekday, which is left at 0 above.
  if (!SystemTimeToFileTime(&st, &ft)) return std::nullopt;
  return ft;
}

}  // namespace
}  // namespace platform

void GetSystemTimeAsFileTime(FILETIME* ft) {
  if (ft == nullptr) return;
  if (auto pinned = platform::PinnedClock()) {
    *ft = *pinned;
    return;
  }
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Moves the epoch from 1970 to 1601; a host time before 1601 is held at 0 seconds, since
  // FILETIME is unsigned.
  int64_t seconds = static_cast<int64_t>(ts.tv_sec) + platform::kSecondsFrom1601To1970;
  if (seconds < 0) seconds = 0;
  platform::FromU64(static_cast<uint64_t>(seconds) * platform::kTicksPerSecond + ts.tv_nsec / 100,
                    *ft);
}

void GetSystemTime(SYSTEMTIME* st) {
  if (st == nullptr) return;
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToSystemTime(&ft, st);
}

void GetLocalTime(SYSTEMTIME* st) {
  if (st == nullptr) return;
  // A pinned clock is the local time itself.
  if (auto pinned = platform::PinnedClock()) {
    FileTimeToSystemTime(&*pinned, st);
    return;
  }
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  tm local;
  // If the host cannot convert to local time, the UTC time is given instead.
  if (localtime_r(&secs, &local) == nullptr) {
    GetSystemTime(st);
    return;
  }
  st->wYear = static_cast<WORD>(local.tm_year + 1900);
  st->wMonth = static_cast<WORD>(local.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  st->wDay = static_cast<WORD>(local.tm_mday);
  st->wHour = static_cast<WORD>(local.tm_hour);
  st->wMinute = static_cast<WORD>(local.tm_min);
  st->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);  // no leap second
  st->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1'000'000);
}

// Splits the ticks into whole days, which give the date and weekday, and the rest of the day,
// which gives the time. Values with the top bit set are refused, and ticks below a millisecond are
// dropped.
BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  if (ft == nullptr || st == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  uint64_t v = platform::ToU64(*ft);
  if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return Fail(ERROR_INVALID_PARAMETER);
  int64_t days = static_cast<int64_t>(v / platform::kTicksPerDay);
  uint64_t rest = v % platform::kTicksPerDay;
  int64_t year;
  unsigned month, day;
  platform::CivilFromDays(days - platform::kDaysFrom1601To1970, year, month, day);
  st->wYear = static_cast<WORD>(year);
  st->wMonth = static_cast<WORD>(month);
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st->wDay = static_cast<WORD>(day);
  uint64_t secs = rest / platform::kTicksPerSecond;
  st->wHour = static_cast<WORD>(secs / 3600);
  st->wMinute = static_cast<WORD>(secs / 60 % 60);
  st->wSecond = static_cast<WORD>(secs % 60);
  st->wMilliseconds = static_cast<WORD>(rest % platform::kTicksPerSecond / 10'000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  if (st == nullptr || ft == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // The month is checked before DaysInMonth uses it as an index, so the order of these tests
  // matters. The year limit 30827 keeps the result below 2^63, within what FileTimeToSystemTime
  // accepts. The weekday is not checked.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > platform::DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999)
    return Fail(ERROR_INVALID_PARAMETER);
  // Shifts the day count to start at 1601: 1601-01-01 is day -134774 from 1970 and becomes 0.
  int64_t days =
      platform::DaysFromCivil(st->wYear, st->wMonth, st->wDay) + platform::kDaysFrom1601To1970;
  uint64_t secs =
      static_cast<uint64_t>(days) * 86400 + st->wHour * 3600u + st->wMinute * 60u + st->wSecond;
  platform::FromU64(secs * platform::kTicksPerSecond + st->wMilliseconds * 10'000ull, *ft);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* ft, FILETIME* local) {
  if (ft == nullptr || local == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  time_t now = time(nullptr);
  tm parts;
  // This is the zone offset in force now, not at the time in ft, so a summer date converted in
  // winter gets the winter offset.
  int64_t offset = localtime_r(&now, &parts) != nullptr ? parts.tm_gmtoff : 0;
  if (platform::PinnedClock()) offset = 0;  // the pinned machine's zone is UTC
  int64_t v = static_cast<int64_t>(platform::ToU64(*ft));
  int64_t shifted;
  // A tick count with its top bit set reads as negative and is refused, as is a result that
  // overflows or falls before 1601.
  if (v < 0 ||
      __builtin_add_overflow(v, offset * static_cast<int64_t>(platform::kTicksPerSecond),
                             &shifted) ||
      shifted < 0)
    return Fail(ERROR_INVALID_PARAMETER);
  platform::FromU64(static_cast<uint64_t>(shifted), *local);
  return TRUE;
}

// --- Identity ------------------------------------------------------------------

BOOL GetUserNameW(LPWSTR buffer, LPDWORD cch) {
  // The count left in *cch includes the terminator, unlike that of GetComputerNameW after success.
  return platform::CopyOut(platform::ThreadIdentity().user, buffer, cch, ERROR_INSUFFICIENT_BUFFER);
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD cch) {
  // On failure *cch keeps the size needed with the terminator: for a three-letter name a short
  // buffer reports 4, while success reports 3.
  if (!platform::CopyOut(platform::TextFact("ComputerName"), buffer, cch, ERROR_BUFFER_OVERFLOW))
    return FALSE;
  --*cch;  // the length, without the terminator
  return TRUE;
}

BOOL GetUserProfileDirectoryW(HANDLE token, LPWSTR dir, LPDWORD cch) {
  // The token is checked first, so a bad handle reports its own error even when the profile fact
  // is set to fail.
  if (!platform::TokenAllowsQuery(token)) return FALSE;
  if (platform::MachineFactInt("UserProfileFails") != 0) return Fail(ERROR_FILE_NOT_FOUND);
  return platform::CopyOut(platform::TextFact("UserProfile"), dir, cch, ERROR_INSUFFICIENT_BUFFER);
}

// --- Locale --------------------------------------------------------------------

// Text conversions ask for the code page all the time: the answer is kept
// with the facts' generation it was read in (the page fits in 16 bits).
UINT GetACP() {
  // Generation and page share one atomic word, so a reader cannot pair the page of one generation
  // with the number of another: generation 3 and page 1252 are kept as 3 << 16 | 1252 = 197860.
  // The page is at least 1, which leaves 0 to mean that nothing is kept yet.
  static std::atomic<uint64_t> kept{0};
  // Read before the fact: if the facts change in between, the page is stored under the old
  // generation and the next call reads it again.
  const uint64_t generation = platform::MachineFactsGeneration();
  const uint64_t held = kept.load(std::memory_order_relaxed);
  if (held != 0 && held >> 16 == generation) return static_cast<UINT>(held & 0xffff);
  const auto page = static_cast<UINT>(platform::FactIn("AnsiCodePage", 1, 65535, 1252));
  kept.store(generation << 16 | page, std::memory_order_relaxed);
  return page;
}
UINT GetOEMCP() { return static_cast<UINT>(platform::FactIn("OemCodePage", 1, 65535, 850)); }

LCID GetUserDefaultLCID() {
  LCID lcid = static_cast<LCID>(platform::FactIn("Lcid", 1, 0xFFFFF, 1033));
  // The placeholders are not locales of their own.
  return lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT ? 1033 : lcid;
}
LCID GetSystemDefaultLCID() { return GetUserDefaultLCID(); }
LANGID GetUserDefaultLangID() { return static_cast<LANGID>(GetUserDefaultLCID() & 0xFFFF); }
LANGID GetSystemDefaultLangID() { return GetUserDefaultLangID(); }
LANGID GetUserDefaultUILanguage() { return GetUserDefaultLangID(); }

int GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR data, int cch) {
  if (cch < 0 || (data == nullptr && cch != 0)) return Fail(ERROR_INVALID_PARAMETER);
  LCID machine = GetUserDefaultLCID();
  // Zero, the two placeholders and the machine's own LCID all select the machine's locale, whose
  // country and code page come from facts and not the tables. With Lcid 1033 and Country 44,
  // asking for 1033 gives "44".
  bool own =
      lcid == 0 || lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == machine;
  LCID id = own ? machine : lcid;
  const platform::LocaleRow* locale = platform::FindLocale(id);
  const platform::LanguageRow* language = platform::FindLanguage(id);
  // A foreign locale needs a row in at least one table; the machine's own may have none, and each
  // type below then decides whether it can answer.
  if (!own && locale == nullptr && language == nullptr) return Fail(ERROR_INVALID_PARAMETER);

  std::u16string text;
  // The flag is masked off because it makes no difference to the answers here.
  switch (type & ~LOCALE_NOUSEROVERRIDE) {
    case LOCALE_ICOUNTRY:
      if (own) {
        text = Utf8ToUtf16(std::to_string(platform::FactIn("Country", 0, 99999, 1)));
      } else if (locale != nullptr) {
        text = Utf8ToUtf16(std::to_string(locale->country));
      } else {
        return Fail(ERROR_INVALID_PARAMETER);
      }
      break;
    case LOCALE_IDEFAULTANSICODEPAGE:
      if (own) {
        text = Utf8ToUtf16(std::to_string(GetACP()));
      } else if (language != nullptr) {
        text = Utf8ToUtf16(std::to_string(language->ansi_code_page));
      } else {
        return Fail(ERROR_INVALID_PARAMETER);
      }
      break;
    case LOCALE_SISO639LANGNAME:
      // No fact supplies this name, so even the machine's own locale fails when its language has
      // no row.
      if (language == nullptr) return Fail(ERROR_INVALID_PARAMETER);
      text = language->iso639;
      break;
    case LOCALE_SDECIMAL:
      text = u".";
      break;
    default:
      return Fail(ERROR_INVALID_FLAGS);
  }
  int needed = static_cast<int>(text.size() + 1);
  // A zero count only asks for the size, terminator included, and writes nothing.
  if (cch == 0) return needed;
  if (cch < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(data, text.data(), text.size() * sizeof(WCHAR));
  data[text.size()] = 0;
  return needed;
}

BOOL TranslateCharsetInfo(DWORD* src, LPCHARSETINFO cs, DWORD flags) {
  if (cs == nullptr || (flags != TCI_SRCCODEPAGE && flags != TCI_SRCCHARSET))
    return Fail(ERROR_INVALID_PARAMETER);
  // The value travels in the pointer itself.
  uintptr_t value = reinterpret_cast<uintptr_t>(src);
  for (const auto& row : platform::kCharsets) {
    // flags picks the column to search, and a match fills in the whole row: code page 932 gives
    // SHIFTJIS_CHARSET and bit 17, as does searching by that charset.
    UINT key = flags == TCI_SRCCODEPAGE ? row.code_page : row.charset;
    if (value != key) continue;
    // Clears the rest of the signature, so the row's code page bit is the only one set.
    std::memset(cs, 0, sizeof(*cs));
    cs->ciCharset = row.charset;
    cs->ciACP = row.code_page;
    cs->fs.fsCsb[0] = row.code_page_bit;
    return TRUE;
  }
  return Fail(ERROR_INVALID_PARAMETER);
}
