/*
 * Answers device capability queries by one of two routes. UiDeviceCapabilities first refuses
 * numbers outside its range; those listed in NeedsContext then go through the printer bracket to
 * AnswerFromContext, while the rest are answered straight from the model record, the printer's
 * stored data, its stored devmode or the setup INI. A newly supported number has to be placed on
 * the right side of that split, or the default case of one of the two switches refuses it. Where a
 * query returns a list, a null output asks for the count only.
 */
#include "ui64/entry/ui_capabilities.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/devmode/model_values.h"
#include "common/dsc/capabilities.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_data.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/spool/spooler.h"
#include "ui64/setup/ui_bracket.h"
#include "ui64/core/ui_devmode_access.h"
#include "ui64/core/ui_module_tables.h"
#include "ui64/setup/inst_services.h"

namespace {

// The DC_* numbers this file answers by name.
enum : WORD {
  kDcFields = 1,
  kDcPapers = 2,
  kDcPaperSize = 3,
  kDcMinExtent = 4,
  kDcMaxExtent = 5,
  kDcBins = 6,
  kDcDuplex = 7,
  kDcSize = 8,
  kDcExtra = 9,
  kDcVersion = 10,
  kDcDriver = 11,
  kDcBinNames = 12,
  kDcEnumResolutions = 13,
  kDcFileDependencies = 14,
  kDcTrueType = 15,
  kDcPaperNames = 16,
  kDcOrientation = 17,
  kDcCopies = 18,
  kDcBinAdjust = 19,
  kDcEmfCompliant = 20,
  kDcDatatypeProduced = 21,
  kDcCollate = 22,
  kDcManufacturer = 23,
  kDcModel = 24,
  kDcPersonality = 25,
  kDcPrintRate = 26,
  kDcPrintRateUnit = 27,
  kDcPrinterMem = 28,
  kDcMediaReady = 29,
  kDcStaple = 30,
  kDcPrintRatePpm = 31,
  kDcColorDevice = 32,
  kDcNup = 33,
};
// Ties the local numbers to the shared ones, because the bracket's merge step compares against
// kUiDcTrueType and kUiDcDatatypeProduced.
static_assert(kDcTrueType == kUiDcTrueType && kDcDatatypeProduced == kUiDcDatatypeProduced &&
              kDcFields == kUiDcFields);

constexpr LONG kUnsupported = -1;
constexpr DWORD kDctBitmap = 1;     // DCTT_BITMAP
constexpr DWORD kDctSubDevice = 4;  // DCTT_SUBDEV
constexpr LONG kPrintRatePagesPerMinute = 1;
constexpr BYTE kLockDuplex = 0x20;   // of tdmLock000InfoBit
constexpr BYTE kLockNupKind = 0x08;  // of tdmLock000InfoBit
constexpr BYTE kLockNupAll = 0x10;
constexpr BYTE kLockColor = 0x01;          // of tdmLock001InfoBit
constexpr int16_t kDmColorMonochrome = 1;  // DMCOLOR_MONOCHROME
constexpr int kTrayCount = 32;
constexpr char16_t kPersonality[] = u"TAVO";

// Fits a 64-bit value into the signed answer without wrapping: 0x100000000 becomes 0x7fffffff and
// not 0, and anything below -1 becomes -1.
LONG ClampCount(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, -1, 0x7fffffff)); }

// Searches the item table by setting id and gives the INI key of the first match, or null when no
// row has the id.
const WCHAR* IniKeyOf(uint32_t setting_id) {
  for (const StgItemDef& def : kStgItemDefs)
    if (def.id == setting_id) return def.ini_key;
  return nullptr;
}

// The answers a capability context gives.
LONG AnswerFromContext(StgContext* ctx, WORD capability, void* output) {
  switch (capability) {
    case kDcFields:
      return ClampCount(static_cast<int64_t>(StgGetValue(ctx, kStgIdFields) & 0xffffffffu));
    case kDcPapers:
      return DscListPaperCodes(ctx, static_cast<WORD*>(output), kStgIdPaperSize);
    case kDcPaperSize:
      return DscListPaperExtents(ctx, static_cast<DscExtent32*>(output));
    case kDcBins:
      return DscListSourceCodes(ctx, static_cast<WORD*>(output));
    case kDcBinNames:
      return DscListSourceNames(ctx, static_cast<WCHAR*>(output), kUiCapBinNameChars);
    case kDcEnumResolutions:
      return InstListResolutionPairs(ctx, static_cast<int32_t*>(output));
    case kDcTrueType:
      // Bit 0 of the value adds sub-device fonts to bitmap fonts: the answer is 5 (1 | 4) with the
      // bit set and 1 without it.
      return (StgGetValue(ctx, kStgIdFrontFunc) & 1) != 0 ? kDctBitmap | kDctSubDevice : kDctBitmap;
    case kDcPaperNames:
      return DscListPaperNames(ctx, static_cast<WCHAR*>(output), kUiCapPaperNameChars,
                               kStgIdPaperSize);
    case kDcCollate:
      return StgHasModelListValues(ctx) != 0 ? 1 : 0;
    case kDcMediaReady:
      return UiGetMediaReadyCap(ctx, static_cast<WCHAR*>(output));
    case kDcStaple:
      return InstHasOfferedValues(ctx, kStgIdTdmStapleType) != FALSE ? 1 : 0;
    // One worker serves both extents, so the capability number goes along to tell the minimum (4)
    // from the maximum (5).
    case kDcMinExtent:
    case kDcMaxExtent:
      return static_cast<LONG>(
          DscGetCustomExtent(ctx, static_cast<DscExtent16*>(output), capability));
    // NeedsContext lists these too, so they pass through the bracket before they are refused.
    default:  // DC_BINADJUST, DC_EMF_COMPLIANT, DC_DATATYPE_PRODUCED
      return kUnsupported;
  }
}

// Has to name each number that AnswerFromContext handles. One left out would fall to the second
// switch of UiDeviceCapabilities and be answered -1.
bool NeedsContext(WORD capability) {
  switch (capability) {
    case kDcFields:
    case kDcPapers:
    case kDcPaperSize:
    case kDcMinExtent:
    case kDcMaxExtent:
    case kDcBins:
    case kDcBinNames:
    case kDcEnumResolutions:
    case kDcTrueType:
    case kDcPaperNames:
    case kDcBinAdjust:
    case kDcEmfCompliant:
    case kDcDatatypeProduced:
    case kDcCollate:
    case kDcMediaReady:
    case kDcStaple:
      return true;
    default:
      return false;
  }
}

LONG DeviceCapsWithContext(HANDLE printer, WORD capability, void* output, const DEVMODEW* devmode) {
  const UiEntryRow* row = UiFindEntryRow(UiEntryPoint::kCapabilities);
  if (row == nullptr) return kUnsupported;
  // The capability travels in the call because the bracket's merge step decides by it whether the
  // caller's devmode is laid over the context. fMode stays 0, as the row does not add it to the
  // merge flags.
  const UiBracketCall call{.printer = printer,
                           .fmode = 0,
                           .sheet_flags = 0,
                           .devmode = devmode,
                           .capability = capability};
  return UiRunPrinterBracket(
      *row, call, [&](StgContext* ctx) { return AnswerFromContext(ctx, capability, output); });
}

}  // namespace

// Asks the spooler twice, first for the size and then for the data, and copies the devmode out of
// the answer. The output is emptied first, so it is empty after any FALSE.
BOOL UiReadStoredDevmode(HANDLE printer, std::vector<BYTE>* out) {
  if (out == nullptr) return FALSE;
  out->clear();
  DWORD needed = 0;
  // Expected to fail for want of a buffer; only the size it reports matters. If that stays 0, the
  // next test ends the read.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return FALSE;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return FALSE;
  PRINTER_INFO_2W info2;
  // Copied and not cast, so that reading the structure does not depend on how the byte buffer is
  // aligned. The two size words below are read the same way.
  std::memcpy(&info2, buffer.data(), sizeof(info2));
  const auto* begin = reinterpret_cast<const BYTE*>(info2.pDevMode);
  if (begin == nullptr) return FALSE;
  // The devmode lies inside the spooler's answer: read nothing past it.
  const BYTE* end = buffer.data() + buffer.size();
  if (begin < buffer.data() || begin >= end) return FALSE;
  const size_t available = static_cast<size_t>(end - begin);
  // dmSize and dmDriverExtra both lie in front of dmFields, so this much has to be there before
  // they are read.
  if (available < offsetof(DEVMODEW, dmFields)) return FALSE;
  WORD size = 0, extra = 0;
  std::memcpy(&size, begin + offsetof(DEVMODEW, dmSize), sizeof(size));
  std::memcpy(&extra, begin + offsetof(DEVMODEW, dmDriverExtra), sizeof(extra));
  // The devmode's own sizes are believed only up to the end of the buffer: 220 + 1000 bytes
  // claimed with 800 available gives 800.
  const size_t total = std::min<size_t>(available, size_t{size} + extra);
  // The claimed size can be too small as well: dmSize 40 without extra bytes is less than the 72
  // in front of dmFields and is refused.
  if (total < offsetof(DEVMODEW, dmFields)) return FALSE;
  out->assign(begin, begin + total);
  return TRUE;
}

LONG UiGetDuplexCap(HANDLE printer) {
  const WCHAR* key = IniKeyOf(kStgIdSourceOptionTypeDuplex);
  DWORD value = 0;
  if (key == nullptr || !EnvGetPrinterDataExact(printer, &value, sizeof(value), key))
    return kUnsupported;
  // Any non-zero value settles the answer; the administrator's lock is read only when the stored
  // value is 0.
  if (value != 0) return 1;
  // Starts at 0, so that duplex does not count as locked if the read below leaves the byte alone.
  BYTE lock = 0;
  InstReadLockInfoBits(printer, &lock, kStgIdLock000InfoBitDefault);
  return (lock & kLockDuplex) != 0 ? 1 : 0;
}

LONG UiGetColorDeviceCap(HANDLE printer) {
  std::vector<BYTE> stored;
  if (!UiReadStoredDevmode(printer, &stored)) return kUnsupported;
  const auto* dm = reinterpret_cast<const DEVMODEW*>(stored.data());
  // Machine type and colour both come from the stored devmode. Its length goes along because it
  // may be shorter than a full devmode.
  if ((DlgGetMachineTypeBits(dm, stored.size()) & kUiMachineTypeColor) == 0) return 0;
  BYTE lock = 0;
  InstReadLockInfoBits(printer, &lock, kStgIdLock001InfoBitColor);
  // The lock alone does not make the printer monochrome. With colour locked and the stored colour
  // not monochrome, the answer is still 1.
  if ((lock & kLockColor) != 0 && DlgGetDevmodeColor(dm, stored.size()) == kDmColorMonochrome)
    return 0;
  return 1;
}

LONG UiGetNupCap(HANDLE printer, BYTE lock_bits, DWORD* out) {
  size_t rows_count = 0;
  const UiNupRow* rows = DlgGetNupTable(&rows_count);
  // The wider lock bit switches the narrowing off: bits 0x08 narrow the list to one kind, while
  // 0x18, 0x10 and 0 give the whole table.
  const bool kind_locked = (lock_bits & kLockNupKind) != 0 && (lock_bits & kLockNupAll) == 0;
  if (!kind_locked) {
    if (out != nullptr)
      for (size_t i = 0; i < rows_count; ++i) out[i] = static_cast<DWORD>(rows[i].pages);
    return static_cast<LONG>(rows_count);
  }
  // Locked to one kind: one page a sheet and the locked kind's pages.
  constexpr LONG kLockedCount = 2;
  if (out == nullptr) return kLockedCount;
  std::vector<BYTE> stored;
  if (!UiReadStoredDevmode(printer, &stored)) return 0;
  const BYTE kind =
      DlgGetNupPostKind(reinterpret_cast<const DEVMODEW*>(stored.data()), stored.size());
  LONG written = 0;
  // Takes rows in table order, those with code 0 and those of the stored kind, and stops after two
  // so that no more is written than was announced.
  for (size_t i = 0; i < rows_count && written < kLockedCount; ++i)
    if (rows[i].code == 0 || rows[i].code == kind)
      out[written++] = static_cast<DWORD>(rows[i].pages);
  return kLockedCount;
}

// Scans the trays in the same way whether or not there is an output buffer, so the counting call
// and the filling call agree as long as the context's values are the same.
LONG UiGetMediaReadyCap(StgContext* ctx, WCHAR* out) {
  if (ctx == nullptr) return kUnsupported;
  struct Loaded {
    uint16_t paper;
    uint32_t code;
  };
  std::vector<Loaded> loaded;
  for (int n = 0; n < kTrayCount; ++n) {
    const uint32_t paper_id = kStgIdTray1Paper + static_cast<uint32_t>(n);
    const auto field = static_cast<uint16_t>(StgGetValue(ctx, kStgIdTrayField0 + n));
    const auto paper = static_cast<uint16_t>(StgGetValue(ctx, paper_id));
    // A tray counts only when its field and its paper are both non-zero.
    if (field == 0 || paper == 0) continue;
    // Duplicates are judged by paper code alone and the first tray wins, with its option code.
    // Trays holding papers 9, 0, 9 and 1 give two entries, 9 and 1.
    if (std::any_of(loaded.begin(), loaded.end(),
                    [&](const Loaded& l) { return l.paper == paper; }))
      continue;
    loaded.push_back({paper, static_cast<uint32_t>(StgGetOptionCode(ctx, paper_id))});
  }
  if (out != nullptr) {
    for (size_t i = 0; i < loaded.size(); ++i) {
      WCHAR* slot = out + i * kUiCapMediaReadyChars;
      // Slots are 64 characters apart, so the third name starts at character 128. Clearing the
      // whole slot first keeps the caller's old bytes out of the space behind a short name.
      std::fill(slot, slot + kUiCapMediaReadyChars, u'\0');
      DscLoadPaperNameByCode(ctx, loaded[i].paper, loaded[i].code, slot, kUiCapMediaReadyChars);
    }
  }
  return static_cast<LONG>(loaded.size());
}

LONG UiGetPrintRate(HANDLE printer) {
  WCHAR ini[kStgPathChars] = {};
  InstGetSetupIniPath(printer, ini, kStgPathChars);
  // Without a setup INI there is nowhere to look, and the rate is 0 and not the -1 of an
  // unsupported capability.
  if (ini[0] == 0) return 0;
  WCHAR driver[kStgNameChars] = {};
  InstGetPrinterDriverName(printer, driver, kStgNameChars);
  return EnvIniReadInt(driver, u"PPM", 0, ini);
}

LONG UiDeviceCapabilities(HANDLE printer, LPCWSTR /*device*/, WORD capability, void* output,
                          const DEVMODEW* devmode) {
  if (capability < kUiDcFirst || capability > kUiDcLast) return kUnsupported;
  if (NeedsContext(capability)) return DeviceCapsWithContext(printer, capability, output, devmode);
  const StgModelInfo& model = StgGetBuiltinModelInfo();
  switch (capability) {
    case kDcDuplex:
      return UiGetDuplexCap(printer);
    case kDcSize:
      return static_cast<LONG>(kStgPublicDevmodeSize);
    case kDcExtra:
      return static_cast<LONG>(kStgPrivateDevmodeSize);
    case kDcVersion:
      return ClampCount(static_cast<int64_t>(model.spec_version));
    case kDcDriver:
      return ClampCount(static_cast<int64_t>(model.driver_version));
    case kDcFileDependencies:
      return 0;
    case kDcOrientation:
      return ClampCount(static_cast<int64_t>(model.capability_flags & 0xffffffffu));
    case kDcCopies:
      return ClampCount(static_cast<int64_t>(model.copies_max));
    case kDcPersonality:
      // One entry of 64 bytes: the personality's name, zero-filled.
      if (output != nullptr) {
        auto* entry = static_cast<BYTE*>(output);
        std::memset(entry, 0, kUiCapPersonalityBytes);
        // Copies the four characters (8 bytes) without their terminator; the zero fill above
        // supplies it.
        std::memcpy(entry, kPersonality, sizeof(kPersonality) - sizeof(kPersonality[0]));
      }
      return 1;
    // One number serves both queries, because DC_PRINTRATEUNIT is answered as pages per minute.
    case kDcPrintRate:
    case kDcPrintRatePpm:
      return UiGetPrintRate(printer);
    case kDcPrintRateUnit:
      return kPrintRatePagesPerMinute;
    case kDcColorDevice:
      return UiGetColorDeviceCap(printer);
    case kDcNup: {
      BYTE lock = 0;
      // Read here and passed in, so that UiGetNupCap works from the bits it is given and does not
      // fetch them itself.
      InstReadLockInfoBits(printer, &lock, kStgIdLock000InfoBitDefault);
      return UiGetNupCap(printer, lock, static_cast<DWORD*>(output));
    }
    default:  // DC_MANUFACTURER, DC_MODEL, DC_PRINTERMEM
      return kUnsupported;
  }
}
