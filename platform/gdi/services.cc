/*
 * Thin wrappers that give drivers text conversion, code pages and the time. The conversions and
 * code page queries pass straight to the system layer, while the time query first looks for a
 * value set by the test functions. That value is the only state kept here, and one mutex guards
 * its setting, clearing and reading.
 */
#include "platform/gdi/services.h"

#include <mutex>
#include <optional>

#include "platform/system/codepage.h"
#include "platform/system/sysinfo.h"

namespace platform::gdi {
namespace {

std::mutex g_clock_lock;
// Empty means the host clock is used.
std::optional<SYSTEMTIME> g_fixed_time;

}  // namespace

namespace test {

void FixLocalTime(const SYSTEMTIME& time) {
  std::lock_guard<std::mutex> guard(g_clock_lock);
  g_fixed_time = time;
}

void ClearLocalTime() {
  std::lock_guard<std::mutex> guard(g_clock_lock);
  g_fixed_time.reset();
}

}  // namespace test
}  // namespace platform::gdi

void EngUnicodeToMultiByteN(CHAR* MultiByteString, ULONG MaxBytesInMultiByteString,
                            ULONG* BytesInMultiByteString, WCHAR* UnicodeString,
                            ULONG BytesInUnicodeString) {
  ULONG written = 0;
  // The function returns nothing, so a failed conversion shows only as a count of 0. The local
  // count lets the caller pass null for its own.
  if (RtlUnicodeToMultiByteN(MultiByteString, MaxBytesInMultiByteString, &written, UnicodeString,
                             BytesInUnicodeString) != STATUS_SUCCESS) {
    written = 0;
  }
  if (BytesInMultiByteString != nullptr) *BytesInMultiByteString = written;
}

void EngMultiByteToUnicodeN(WCHAR* UnicodeString, ULONG MaxBytesInUnicodeString,
                            ULONG* BytesInUnicodeString, CHAR* MultiByteString,
                            ULONG BytesInMultiByteString) {
  ULONG written = 0;
  // Sizes are in bytes on both sides: room for 10 UTF-16 units is a limit of 20.
  if (RtlMultiByteToUnicodeN(UnicodeString, MaxBytesInUnicodeString, &written, MultiByteString,
                             BytesInMultiByteString) != STATUS_SUCCESS) {
    written = 0;
  }
  if (BytesInUnicodeString != nullptr) *BytesInUnicodeString = written;
}

void EngGetCurrentCodePage(USHORT* OemCodePage, USHORT* AnsiCodePage) {
  if (OemCodePage != nullptr) *OemCodePage = static_cast<USHORT>(GetOEMCP());
  if (AnsiCodePage != nullptr) *AnsiCodePage = static_cast<USHORT>(GetACP());
}

void EngQueryLocalTime(ENG_TIME_FIELDS* ptf) {
  if (ptf == nullptr) return;
  SYSTEMTIME st;
  {
    // Held while the fixed time is tested and copied, so a concurrent set or clear cannot leave a
    // mixture of two times.
    std::lock_guard<std::mutex> guard(platform::gdi::g_clock_lock);
    if (platform::gdi::g_fixed_time) {
      st = *platform::gdi::g_fixed_time;
    } else {
      GetLocalTime(&st);
    }
  }
  ptf->usYear = st.wYear;
  ptf->usMonth = st.wMonth;
  ptf->usDay = st.wDay;
  ptf->usHour = st.wHour;
  ptf->usMinute = st.wMinute;
  ptf->usSecond = st.wSecond;
  ptf->usMilliseconds = st.wMilliseconds;
  // The weekday is copied, not derived from the date, so a fixed time must carry the right one (0
  // is Sunday).
  ptf->usWeekday = st.wDayOfWeek;
}
