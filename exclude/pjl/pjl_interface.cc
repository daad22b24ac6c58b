/*
 * Answers four queries about a printer, two through an exclusive handle and two by printer name.
 * The handle calls check that the handle is live, find a command row under their own mask and read
 * from the handle's context. The name calls convert the ANSI name, open the printer for the one
 * call and close it before returning. Answers are built in local storage first, so a failed step
 * leaves the caller's buffer untouched.
 */
#include "exclude/pjl/pjl_interface.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/env/ini_paths.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/text_convert.h"
#include "exclude/driver/api_devmode.h"
#include "exclude/driver/api_quality.h"
#include "exclude/pjl/pjl_exclusive.h"
#include "exclude/pjl/pjl_table.h"
#include "platform/spool/spooler.h"
#include "platform/system/codepage.h"

namespace {

// Counts the terminating NUL. A name that does not fit makes the conversion fail, so it is refused
// rather than cut.
constexpr int kPathChars = 260;
// The wide devmode's fields copied as they are: dmSpecVersion to dmCollate,
// and dmLogPixels to the end of the private part.
constexpr size_t kWideHeadFirst = offsetof(DEVMODEW, dmSpecVersion);
// The wide fields run from offset 64 to 102, which gives 38 bytes; the same fields lie at 32 to 70
// in the ANSI form.
constexpr size_t kHeadBytes = offsetof(DEVMODEW, dmFormName) - kWideHeadFirst;
static_assert(kHeadBytes == 38);
constexpr size_t kWideTailFirst = offsetof(DEVMODEW, dmLogPixels);
constexpr size_t kAnsiTailFirst = offsetof(ApiDevmodeA, dmLogPixels);
// The names of the ANSI form are half as long.
constexpr WORD kNameShrink = sizeof(DEVMODEW) - sizeof(ApiDevmodeA);
static_assert(kNameShrink == 64);

bool WideName(LPCSTR ansi, WCHAR (&wide)[kPathChars]) {
  return ansi != nullptr &&
         MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, ansi, -1, wide, kPathChars) != 0;
}

// The ANSI devmode from the wide one, built whole before anything reaches
// the caller. False when the wide devmode's sizes do not describe exactly
// the ANSI form's bytes.
bool ToAnsiDevmode(const BYTE* wide, LPCSTR printer_name, BYTE* out) {
  DEVMODEW head;
  std::memcpy(&head, wide, sizeof head);
  // Shrunk before the head is copied, so the ANSI form carries its own size: 220 becomes 156. A
  // size below 64 wraps to a huge value and fails the sum test below.
  head.dmSize = static_cast<WORD>(head.dmSize - kNameShrink);
  const size_t tail = size_t{head.dmSize} + head.dmDriverExtra;
  if (head.dmSize < kAnsiTailFirst || tail != kApiAnsiDevmodeBytes) return false;
  std::memset(out, 0, kApiAnsiDevmodeBytes);
  auto* ansi = reinterpret_cast<ApiDevmodeA*>(out);
  std::memcpy(&ansi->dmSpecVersion, reinterpret_cast<const BYTE*>(&head) + kWideHeadFirst,
              kHeadBytes);
  std::memcpy(out + kAnsiTailFirst, wide + kWideTailFirst, tail - kAnsiTailFirst);
  // One WCHAR longer than the field, so a form name that fills all 32 characters still ends in a
  // NUL.
  WCHAR form[CCHFORMNAME + 1] = {};
  std::memcpy(form, head.dmFormName, sizeof head.dmFormName);
  EnvWideToAnsi(ansi->dmFormName, form, sizeof ansi->dmFormName);
  // The printer name, cut at a character boundary to 31 bytes.
  WCHAR name[kPathChars] = {};
  // A name that cannot be converted leaves the device name as zeros and does not fail the
  // conversion.
  if (WideName(printer_name, name))
    EnvWideToAnsi(ansi->dmDeviceName, name, sizeof ansi->dmDeviceName);
  return true;
}

}  // namespace

int ApiGetPrinterOption(ApiExclusiveHandle* handle, LPCSTR name, int capacity, char* buffer,
                        int* size) {
  if (!ApiIsLiveExclusive(handle)) return -1;
  if (size != nullptr) *size = 0;
  const ApiCommandDef* row = ApiFindCommandByName(handle, name, kApiMaskPrinterOption);
  if (row == nullptr) return 0;
  std::string words;
  for (uint64_t i = 0; i < row->values.count; ++i) {
    const ApiCommandValue& entry = row->values.entries[i];
    if (!ApiTrialSetOption(handle->context, row, &entry) || entry.name == nullptr) continue;
    words += entry.name;
    words += '\0';
  }
  // The closing NUL is added only after at least one word: "A" and "B" give 5 bytes, while no
  // words give size 0.
  if (!words.empty()) words += '\0';
  return ApiAnswerBytes(words.data(), words.size(), capacity, buffer, size);
}

int ApiGetPrinterValue(ApiExclusiveHandle* handle, LPCSTR name, int capacity, char* buffer,
                       int* size) {
  if (!ApiIsLiveExclusive(handle)) return -1;
  if (size != nullptr) *size = 0;
  const ApiCommandDef* row = ApiFindCommandByName(handle, name, kApiMaskPrinterValue);
  if (row == nullptr) return 0;
  return ApiGetPrinterValueText(handle->context, row, capacity, buffer, size);
}

int ApiGetIniFileName(LPCSTR printer_name, int capacity, char* buffer, int* size) {
  WCHAR name[kPathChars] = {};
  HANDLE printer = nullptr;
  if (!WideName(printer_name, name) || !OpenPrinterW(name, &printer, nullptr)) return -1;
  const BOOL per_user = EnvIsTerminalServerCached(printer);
  WCHAR path[kPathChars] = {};
  const BOOL found = EnvGetPrivateIniPathForPrinter(path, per_user, printer);
  // Closed before the result is tested, so the failure path releases the printer too.
  ClosePrinter(printer);
  if (!found) return -1;
  char ansi[kPathChars] = {};
  // An empty path skips the conversion and ends as size 0. A path whose ANSI form exceeds the
  // buffer is an error, not a cut path.
  if (path[0] != 0 &&
      WideCharToMultiByte(CP_ACP, 0, path, -1, ansi, kPathChars, nullptr, nullptr) == 0)
    return -1;
  const size_t length = std::strlen(ansi);
  return ApiAnswerBytes(ansi, length == 0 ? 0 : length + 1, capacity, buffer, size);
}

int ApiGetDriverDevmode(LPCSTR printer_name, int mode, int capacity, void* buffer, int* size) {
  if (size != nullptr) *size = static_cast<int>(kApiAnsiDevmodeBytes);
  // Tested before the mode and the name, so a size query gets 1 even when those are wrong.
  if (buffer == nullptr || capacity < static_cast<int>(kApiAnsiDevmodeBytes)) return 1;
  if (mode != kApiDevmodePrinter) return -1;
  WCHAR name[kPathChars] = {};
  HANDLE printer = nullptr;
  if (!WideName(printer_name, name) || !OpenPrinterW(name, &printer, nullptr)) return -1;
  int result = -1;
  StgContext* ctx = StgCreateContext(printer, printer, nullptr, kStgModePjl);
  if (ctx != nullptr) {
    std::vector<BYTE> wide(kApiDevmodeBytes);
    std::vector<BYTE> ansi(kApiAnsiDevmodeBytes);
    // Only a completely filled wide devmode is converted, and the caller's buffer is written only
    // after both steps succeed.
    if (ApiFillDevmode(ctx, kApiDevmodePrinter, wide.data()) ==
            static_cast<int32_t>(kApiDevmodeBytes) &&
        ToAnsiDevmode(wide.data(), printer_name, ansi.data())) {
      std::memcpy(buffer, ansi.data(), ansi.size());
      result = 0;
    }
    // The working copies carry the devmode's secrets: gone before freeing.
    ApiWipeSecretBytes(ctx, wide.data(), wide.size());
    std::memset(ansi.data(), 0, ansi.size());
    // The wipe above still uses the context, so the release has to follow it.
    StgReleaseContext(ctx);
    StgPurgeContextCache(TRUE);
  }
  // Also reached when no context could be made; the result is then still -1.
  ClosePrinter(printer);
  return result;
}
