/*
 * Turns the settings of a print job into the device state and then into the GDIINFO and DEVINFO
 * that tell the engine how to draw. GrInitPdevFromSettings has to run first: GrFillGdiInfo and
 * GrFillDevInfo read only what it left in the state, chiefly the resolution, the banding choice,
 * the colour process and the EMF flags. The colour depth, dither and palette hang on the same
 * small tests, so both structures describe one surface. Looking up the filter plug-ins also finds
 * the driver directory and adds it to the PATH of the process.
 */
#include "gr64/base/gr_devinfo.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/env/plugins.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "gr64/base/gr_fonts.h"
#include "gr64/base/gr_pdev.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/services.h"
#include "platform/spool/spooler.h"
#include "platform/system/environment.h"
#include "platform/system/module.h"
#include "platform/system/sysinfo.h"

namespace {

// The PATH read on the stack; a longer one goes through a pool buffer.
constexpr size_t kPathVarChars = 4096;

// GDIINFO and DEVINFO values of this device.
constexpr ULONG kGdiInfoVersion = 0x500;
constexpr ULONG kTextCaps = 0x581F;
constexpr ULONG kPrimaryOrderBgr = 4;
constexpr ULONG kHtFormat1Bpp = 0;
constexpr ULONG kHtFormat24Bpp = 6;
constexpr ULONG kHtFlagHasBlackDye = 2;
constexpr FLONG kCapsBanding = 0x430;
constexpr FLONG kCapsVector = 0x1F;
constexpr FLONG kCapsDontJournal = 0x2000;
constexpr FLONG kCapsForceDither = 0x800000;
constexpr FLONG kCapsIcm = 0x2000000;
// A 10-point default face, "明朝".
constexpr WCHAR kDefaultFace[] = u"\u660E\u671D";

// The device's colours as the engine's colour table gives them.
constexpr COLORINFO kDeviceColors = {
    .Red = {6380, 3350, 0},
    .Green = {2345, 6075, 0},
    .Blue = {1410, 932, 0},
    .Cyan = {2000, 2450, 0},
    .Magenta = {5210, 2100, 0},
    .Yellow = {4750, 5100, 0},
    .AlignmentWhite = {3127, 3290, 0},
    .RedGamma = 12500,
    .GreenGamma = 12500,
    .BlueGamma = 12500,
    .MagentaInCyanDye = 585,
    .YellowInCyanDye = 120,
    .CyanInMagentaDye = 0,
    .YellowInMagentaDye = 0,
    .CyanInYellowDye = 0,
    .MagentaInYellowDye = 10000,
};

uint64_t Get(const GrPdev* pdev, uint32_t id) { return StgGetValue(pdev->ctx, id); }

// Meaningful only after ReadRenderingSettings, which may clear image_print again for pass-through.
bool Banding(const GrPdev* pdev) { return pdev->image_print != 0; }

// The order of the reads matters where a later value depends on an earlier one: pass-through
// clears image_print before that field helps to decide the colour process.
void ReadRenderingSettings(GrPdev* pdev) {
  uint64_t resolution = Get(pdev, kStgIdPrintQuality);
  pdev->resolution = resolution == 0 ? 600 : static_cast<uint16_t>(resolution);
  pdev->color_process = static_cast<int16_t>(Get(pdev, kStgIdColorProcess));
  pdev->image_print = static_cast<int16_t>(Get(pdev, kStgIdImagePrint));
  pdev->language = static_cast<int16_t>(Get(pdev, kStgIdLanguageID));
  // Only the lowest bit of the setting counts; a value of 2 leaves pass-through off.
  pdev->pass_through = static_cast<int16_t>(Get(pdev, kStgIdFolvane) & 1);
  if (pdev->pass_through != 0) pdev->image_print = 0;
  pdev->color_machine = static_cast<uint32_t>(Get(pdev, kStgIdMachineTypeColor));
  pdev->emf_spool = static_cast<uint32_t>(Get(pdev, kStgIdExtOutputEMFSpool));
  pdev->color = static_cast<uint32_t>(Get(pdev, kStgIdColor));
  pdev->copies = static_cast<int16_t>(Get(pdev, kStgIdCopies));
  pdev->color_matching = static_cast<uint8_t>(Get(pdev, kStgIdColorMatching));
  pdev->icm_type = static_cast<uint8_t>(Get(pdev, kStgIdICMType));
  pdev->print_area = static_cast<int16_t>(Get(pdev, kStgIdExtPrintArea));
  pdev->default_font = static_cast<uint32_t>(Get(pdev, kStgIdHiddenFunc4));
  // 348 is read only when 364 is off.
  pdev->text_switch =
      Get(pdev, kStgIdHiddenFunc15) != 0 || (Get(pdev, kStgIdFrontFunc) & 0x80) != 0 ? 1 : 0;
  pdev->skip_drawing = static_cast<uint32_t>(Get(pdev, kStgIdHiddenFunc18));
  pdev->engine_halftone = static_cast<int16_t>(Get(pdev, kStgIdHiddenFunc30));
  pdev->no_stretch_rop = static_cast<int16_t>(Get(pdev, kStgIdHiddenFunc5));
  // Tests image_print after pass-through may have cleared it, so a pass-through job can be
  // promoted too. Process 2 makes GrFillGdiInfo report 24 bits in one plane instead of 8 bits in
  // three.
  if (pdev->image_print == 0 && pdev->color_process == 0 && Get(pdev, kStgIdHidden2Func9) != 0)
    pdev->color_process = 2;
  pdev->large_path = static_cast<uint32_t>(Get(pdev, kStgIdHidden2Func11));
  pdev->text_bitmap = static_cast<uint32_t>(Get(pdev, kStgIdQualityFuncTextBitmapSupport) != 0
                                                ? Get(pdev, kStgIdQualityFuncTextBitmap)
                                                : Get(pdev, kStgIdHiddenFunc26));
  pdev->print_method = static_cast<uint32_t>(Get(pdev, kStgIdPrnMethod));
  pdev->take_over = static_cast<uint32_t>(Get(pdev, kStgIdPrnFuncTakeOver));
}

// Whether images may be drawn without enlarging them (read when images are
// sent): not when the destination area outgrows the source, a poster N-up,
// a scale above 100 % or print method 7; else unless print method 5.
uint32_t NoEnlargement(const GrPdev* pdev) {
  // The comparisons are unsigned and strict: equal source and output sizes, or a scale of exactly
  // 100, do not count as enlarging.
  auto u32 = [&](uint32_t id) { return static_cast<uint32_t>(Get(pdev, id)); };
  if (u32(kStgIdDstPaperPrnLengthDot) > u32(kStgIdSrcPaperPrnLengthDot) ||
      u32(kStgIdDstPaperPrnWidthDot) > u32(kStgIdSrcPaperPrnWidthDot) ||
      (u32(kStgIdFuncSelectNup) != 0 && u32(kStgIdNUPPOSTKind) == 9) || u32(kStgIdScaleH) > 100 ||
      u32(kStgIdScaleV) > 100 || pdev->print_method == 7)
    return 0;
  return pdev->print_method == 5 ? 0 : 1;
}

// Needs the pool and printer of the state, but not the output library name, because the directory
// is asked for without joining; that is why it can run before the name is set.
void LoadFilterPlugins(GrPdev* pdev) {
  WCHAR dir[kGrPathChars] = {};
  // A failure leaves the directory empty: the plug-ins are looked up for it.
  if (!GrSetDriverPath(pdev, pdev->printer, dir, FALSE)) dir[0] = 0;
  // Each unit takes at most two bytes.
  char dir8[2 * kGrPathChars + 1];
  // GrToMultiByte counts its input in bytes, hence twice the length, and writes no terminator. The
  // buffer has 2 * 260 + 1 = 521 bytes, and one is held back for the zero set below.
  size_t n = GrToMultiByte(dir8, sizeof(dir8) - 1, dir, 2 * GrWideLength(dir));
  dir8[n] = 0;
  pdev->plugins = EnvLoadPluginList(kGrFilterPluginKind, dir8);
  pdev->filters_in_use = pdev->plugins != nullptr ? 1 : 0;
  pdev->force_raw = 0;
  // One entry that asks for raw output is enough to set the flag for the whole job.
  if (pdev->plugins != nullptr)
    for (const EnvPluginEntry& e : pdev->plugins->entries)
      if (e.force_raw != 0) pdev->force_raw = 1;
}

// The 64-bit print host renders for 32-bit applications through EMF: on
// versions after 6.1 its journal is always spooled and no filter forces raw.
void DetectPrintHost(GrPdev* pdev) {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(&version)) return;
  // Version 6.1 stops here, while 6.2 and 10.0 go on. A process without a compatibility manifest
  // is told 6.2 on later systems, which still passes.
  if (version.dwMajorVersion < 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion <= 1))
    return;
  WCHAR program[kGrPathChars] = {};
  WCHAR host[kGrPathChars] = {};
  // A return equal to the buffer size means the path was cut off, so it cannot be compared and the
  // settings stay as they were read.
  DWORD n = GetModuleFileNameW(nullptr, program, kGrPathChars);
  if (n == 0 || n >= kGrPathChars || !GrWindowsFilePath(host, kGrPathChars, kGrPrintHostName))
    return;
  // The whole path is compared without case, so a program of the same name outside the Windows
  // directory does not match.
  if (!WStrIEqual(std::u16string_view(program, n), host)) return;
  // Overrides both the EMF setting and the wish of the filters, so this must run after
  // ReadRenderingSettings and LoadFilterPlugins. GrFillDevInfo then leaves the no-journal
  // capability off.
  pdev->emf_spool = 1;
  pdev->force_raw = 0;
}

// Appends ";dir" to PATH unless an entry names it already.
void AddToPath(GrPdev* pdev, const WCHAR* dir, size_t dir_chars) {
  WCHAR local[kPathVarChars];
  // A count of 0 can mean an empty PATH or none at all, and only the last error tells them apart,
  // so a stale value is cleared first.
  SetLastError(0);
  DWORD n = GetEnvironmentVariableW(u"PATH", local, kPathVarChars);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
    // No PATH at all: the directory becomes the whole of it.
    std::u16string only(dir, dir_chars);
    SetEnvironmentVariableW(u"PATH", only.c_str());
    return;
  }
  WCHAR* list = local;
  size_t list_chars = n;
  WCHAR* pooled = nullptr;
  // The second test keeps room for the separator and the terminator: 4000 characters plus a
  // directory of 94 need 4096 and just fit, while one of 95 needs the pool.
  if (n >= kPathVarChars || n + dir_chars >= kPathVarChars - 1) {
    // When the buffer is too small the returned count includes the terminator; otherwise it does
    // not.
    size_t path_chars = n >= kPathVarChars ? n - 1 : n;
    size_t cap = path_chars + dir_chars + 2;
    pooled = static_cast<WCHAR*>(GrPoolAlloc(pdev->pool, cap * sizeof(WCHAR)));
    if (pooled == nullptr) return;
    DWORD again = GetEnvironmentVariableW(u"PATH", pooled, static_cast<DWORD>(cap));
    if (again >= cap) {
      GrPoolFree(pdev->pool, pooled);
      return;
    }
    list = pooled;
    list_chars = again;
  }
  if (!GrPathListHolds(list, list_chars, dir, dir_chars)) {
    size_t at = list_chars;
    // An empty PATH gets no leading separator, which would add an empty entry to the list.
    if (at > 0) list[at++] = u';';
    std::memcpy(list + at, dir, dir_chars * sizeof(WCHAR));
    list[at + dir_chars] = 0;
    SetEnvironmentVariableW(u"PATH", list);
  }
  if (pooled != nullptr) GrPoolFree(pdev->pool, pooled);
}

// GrFillGdiInfo, GrFillDevInfo and MakePalette share this test, so depth, dither format and
// palette change together; a change to the condition belongs here and not in one of them.
bool OneBitBanding(const GrPdev* pdev) {
  return Banding(pdev) && pdev->color_process == 1 && pdev->color == 1;
}

// Banding, a nonzero language or a switched-off default font gives a zeroed LOGFONTW, which leaves
// the choice of face to the engine.
LOGFONTW DefaultFont(const GrPdev* pdev) {
  LOGFONTW f{};
  if (Banding(pdev) || pdev->language != 0 || pdev->default_font == 0) return f;
  const LONG res = pdev->resolution;
  // The res / 2 term adds half a point: at 600 dots per inch (6000 + 300) / 72 gives a height of
  // 87, and the width becomes 43.
  f.lfHeight = (res * 10 + res / 2) / 72;
  f.lfWidth = f.lfHeight / 2;
  f.lfWeight = 400;
  f.lfOutPrecision = 1;
  f.lfClipPrecision = 2;
  f.lfPitchAndFamily = 0x11;
  // The range includes the terminating zero of the array, so three units are copied.
  std::copy(std::begin(kDefaultFace), std::end(kDefaultFace), f.lfFaceName);
  return f;
}

// The caller owns the palette. Outside one-bit banding it is an RGB-type palette with no entries;
// otherwise index 0 is black and index 1 white. Null means that the pool or the engine failed.
HPALETTE MakePalette(GrPdev* pdev) {
  if (!OneBitBanding(pdev)) return EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  auto* colors = static_cast<ULONG*>(GrPoolAlloc(pdev->pool, 2 * sizeof(ULONG)));
  if (colors == nullptr) return nullptr;
  colors[0] = 0x000000;
  colors[1] = 0xFFFFFF;
  HPALETTE palette = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
  GrPoolFree(pdev->pool, colors);
  return palette;
}

}  // namespace

// The array size is fixed by kGrCharsetRows: a surplus row does not compile, but a removed one
// leaves a zeroed row that would match code page 0. Change both together.
const GrCharsetCodePage GrCharsetCodePageTable[kGrCharsetRows] = {
    {0, 1252},   {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950},  {177, 1255},
    {178, 1256}, {161, 1253}, {162, 1254}, {186, 1257}, {238, 1250}, {204, 1251}, {222, 874},
};

// The steps build on each other: geometry divides by the resolution, NoEnlargement uses the print
// method, and the print-host test has to come last among those that set emf_spool and force_raw.
BOOL GrInitPdevFromSettings(GrPdev* pdev) {
  pdev->flags = 0;
  pdev->page_count = 0;
  ReadRenderingSettings(pdev);
  GrReadPageGeometry(pdev);
  pdev->print_method_7 = pdev->print_method == 7 ? 1 : 0;
  pdev->no_enlargement = NoEnlargement(pdev);
  LoadFilterPlugins(pdev);
  // The name is borrowed from the model of the context, not copied, so it must not be used after
  // the model is gone. Without a name a joined GrSetDriverPath fails.
  pdev->output_library_name = pdev->ctx != nullptr && pdev->ctx->model != nullptr
                                  ? pdev->ctx->model->output_library_name
                                  : nullptr;
  DetectPrintHost(pdev);
  pdev->out.state = pdev;
  return 1;
}

// The resolution must already be in the state, since the sizes in tenths of a millimetre are
// derived from it.
void GrReadPageGeometry(GrPdev* pdev) {
  pdev->paper_width = static_cast<uint32_t>(Get(pdev, kStgIdSrcPaperWidthDot));
  pdev->paper_length = static_cast<uint32_t>(Get(pdev, kStgIdSrcPaperLengthDot));
  pdev->printable_width = static_cast<int32_t>(Get(pdev, kStgIdSrcPaperPrnWidthDot));
  pdev->printable_length = static_cast<int32_t>(Get(pdev, kStgIdSrcPaperPrnLengthDot));
  // Guards the division; with a resolution of 0 both metric sizes keep their previous values.
  // Example: 4960 dots at 600 give 4960 * 254 / 600 = 2099, or 209.9 mm. The product is formed in
  // 64 bits so that large dot counts do not overflow.
  if (pdev->resolution != 0) {
    pdev->printable_width_mm10 =
        static_cast<int32_t>(static_cast<int64_t>(pdev->printable_width) * 254 / pdev->resolution);
    pdev->printable_length_mm10 =
        static_cast<int32_t>(static_cast<int64_t>(pdev->printable_length) * 254 / pdev->resolution);
  }
  pdev->offset_x = static_cast<int32_t>(Get(pdev, kStgIdSrcXOffset));
  pdev->offset_y = static_cast<int32_t>(Get(pdev, kStgIdSrcYOffset));
}

// Cuts one entry after another off the front. For "C:\A;C:\B" it compares "C:\A", then "C:\B".
// Entries are taken literally, so one with a trailing backslash or quotes does not match the plain
// directory.
bool GrPathListHolds(const WCHAR* list, size_t list_chars, const WCHAR* dir, size_t dir_chars) {
  std::u16string_view rest(list, list_chars);
  const std::u16string_view want(dir, dir_chars);
  while (true) {
    size_t semi = rest.find(u';');
    // For the last entry semi is npos, and substr then takes the whole remainder, so the
    // comparison has to come before the npos test.
    if (WStrIEqual(rest.substr(0, semi), want)) return true;
    if (semi == std::u16string_view::npos) return false;
    rest.remove_prefix(semi + 1);
  }
}

BOOL GrSetDriverPath(GrPdev* pdev, HANDLE printer, LPWSTR path, BOOL join) {
  if (pdev == nullptr || path == nullptr) return FALSE;
  path[0] = 0;
  DWORD needed = 0;
  // Called with no buffer only to learn the size; it is expected to fail, and a size still 0 means
  // there is no information to fetch.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed == 0) return FALSE;
  auto* info = static_cast<BYTE*>(GrPoolAlloc(pdev->pool, needed));
  if (info == nullptr) return FALSE;
  BOOL ok = FALSE;
  if (GetPrinterDriverW(printer, nullptr, 2, info, needed, &needed)) {
    const WCHAR* driver = reinterpret_cast<const DRIVER_INFO_2W*>(info)->pDriverPath;
    // The scan stops one unit past the limit, so a length of 241 marks a path as too long without
    // reading further.
    size_t len = driver == nullptr ? 0 : WStrNLen(driver, kGrMaxDriverPathChars + 1);
    std::u16string_view view(driver == nullptr ? u"" : driver, len);
    size_t slash = view.rfind(u'\\');
    if (len <= kGrMaxDriverPathChars && slash != std::u16string_view::npos) {
      std::memcpy(path, driver, slash * sizeof(WCHAR));
      path[slash] = 0;
      AddToPath(pdev, path, slash);
      ok = TRUE;
      if (join) {
        const WCHAR* name = pdev->output_library_name;
        size_t name_len = name == nullptr ? 0 : WStrNLen(name, kGrPathChars);
        // Directory, backslash, name and terminator must fit in 260 units: with the longest
        // possible directory, 239 units, the name may have 19.
        if (name_len == 0 || slash + 1 + name_len + 1 > kGrPathChars) {
          ok = FALSE;
        } else {
          path[slash] = u'\\';
          std::memcpy(path + slash + 1, name, name_len * sizeof(WCHAR));
          path[slash + 1 + name_len] = 0;
        }
      }
    }
  }
  // The driver path points into this block, so it is released only after the directory has been
  // copied out.
  GrPoolFree(pdev->pool, info);
  // After a join that failed on the name, the buffer still holds the bare directory; callers must
  // go by the return value, not by a non-empty path.
  if (!ok && !join) path[0] = 0;
  return ok;
}

BOOL GrWindowsFilePath(LPWSTR buffer, size_t size, LPCWSTR name) {
  if (buffer == nullptr || size == 0 || name == nullptr) return FALSE;
  buffer[0] = 0;
  UINT n = GetWindowsDirectoryW(buffer, static_cast<UINT>(std::min<size_t>(size, UINT32_MAX)));
  size_t name_len = WStrNLen(name, size);
  // The system call returns the length on success and the needed size when the buffer is short.
  // The 2 stands for the backslash and the terminator: "C:\Windows" and "splwow64.exe" need 10 +
  // 12 + 2 = 24 units.
  if (n == 0 || n >= size || n + name_len + 2 > size) {
    buffer[0] = 0;
    return FALSE;
  }
  buffer[n] = u'\\';
  std::memcpy(buffer + n + 1, name, name_len * sizeof(WCHAR));
  buffer[n + 1 + name_len] = 0;
  return TRUE;
}

// Wider than OneBitBanding: a one-bit vector job also counts when engine_halftone is set. It
// selects the halftone format, not the depth.
bool GrIsOneBitSurface(const GrPdev* pdev) {
  bool mono = pdev->color_process == 1 && pdev->color == 1;
  return mono && (Banding(pdev) || pdev->engine_halftone != 0);
}

void GrFillGdiInfo(GrPdev* pdev, ULONG size, ULONG* gdiinfo) {
  GDIINFO g{};
  const ULONG res = pdev->resolution;
  g.ulVersion = kGdiInfoVersion;
  g.ulTechnology = DT_RASPRINTER;
  // A printable width of 2099 tenths is reported as 209 whole millimetres here, and in the other
  // branch as -209900, which the engine reads as micrometres and which keeps the fraction.
  if (pdev->print_area == 2) {
    g.ulHorzSize = static_cast<ULONG>(pdev->printable_width_mm10 / 10);
    g.ulVertSize = static_cast<ULONG>(pdev->printable_length_mm10 / 10);
  } else {
    // Negative: micrometres.
    g.ulHorzSize = static_cast<ULONG>(-(static_cast<int64_t>(pdev->printable_width_mm10) * 100));
    g.ulVertSize = static_cast<ULONG>(-(static_cast<int64_t>(pdev->printable_length_mm10) * 100));
  }
  g.ulHorzRes = static_cast<ULONG>(pdev->printable_width);
  g.ulVertRes = static_cast<ULONG>(pdev->printable_length);
  // A side effect on the state: the surface size is set here even when gdiinfo is null.
  pdev->surface_width = pdev->printable_width;
  pdev->surface_height = pdev->printable_length;

  struct Depth {
    ULONG bits, planes, colors, palette;
  };
  // Starts with three planes of 8 bits; banding that is not one-bit and processes other than 1 and
  // 2 keep this.
  Depth d{8, 3, 0xFFFFFF, 0xFFFFFF};
  if (Banding(pdev)) {
    if (OneBitBanding(pdev)) d = {1, 1, 2, 2};
  } else if (pdev->color_process == 1) {
    // Colour mode 2 still reports one bit and one plane, but 8 colours instead of 2.
    d = pdev->color == 2 ? Depth{1, 1, 8, 20} : Depth{1, 1, 2, 2};
  } else if (pdev->color_process == 2) {
    d = {24, 1, 0xFFFFFF, 0xFFFFFF};
  }
  g.cBitsPixel = d.bits;
  g.cPlanes = d.planes;
  g.ulNumColors = d.colors;
  g.ulNumPalReg = d.palette;

  g.ulLogPixelsX = g.ulLogPixelsY = res;
  g.ulAspectX = g.ulAspectY = res;
  // The diagonal of a square pixel grid, with the square root of 2 as 1414 / 1000 in integers: 600
  // gives 848.
  g.ulAspectXY = res * 1414 / 1000;
  g.flTextCaps = kTextCaps;
  g.xStyleStep = g.yStyleStep = 1;
  // About a millimetre of dots per style unit: 24 at 600.
  g.denStyleStep = static_cast<LONG>(res / 25);
  g.ptlPhysOffset = {pdev->offset_x, pdev->offset_y};
  g.szlPhysSize = {static_cast<LONG>(pdev->paper_width), static_cast<LONG>(pdev->paper_length)};
  g.ciDevice = kDeviceColors;
  g.ulPrimaryOrder = kPrimaryOrderBgr;
  g.ulHTPatternSize = GrHalftonePatternSize(res, res);
  g.ulHTOutputFormat = GrIsOneBitSurface(pdev) ? kHtFormat1Bpp : kHtFormat24Bpp;
  g.flHTFlags = kHtFlagHasBlackDye;
  // Copying the smaller of the two sizes keeps within the buffer of a caller that knows a shorter
  // structure.
  if (gdiinfo != nullptr) std::memcpy(gdiinfo, &g, std::min<size_t>(size, sizeof(g)));
}

BOOL GrFillDevInfo(GrPdev* pdev, ULONG size, DEVINFO* devinfo, ULONG pattern_size) {
  DEVINFO d{};
  d.flGraphicsCaps = Banding(pdev) ? kCapsBanding : kCapsVector;
  // The EMF journal is kept unless a filter wants the raw stream.
  if (pdev->emf_spool != 0 && pdev->force_raw == 0)
    d.flGraphicsCaps &= ~kCapsDontJournal;
  else
    d.flGraphicsCaps |= kCapsDontJournal;
  // All three settings must agree before the engine is told that the device takes part in colour
  // management.
  if (pdev->color == 2 && pdev->color_matching == 1 && pdev->icm_type == 1)
    d.flGraphicsCaps |= kCapsIcm;

  GrCharsetCodePage row{};
  // An ANSI code page without a row gives character set 0. Code page 932, for example, gives 128.
  BYTE charset = GrCharsetForCodePage(GrGetAnsiCodePage(), &row) ? row.charset : 0;
  d.lfDefaultFont = d.lfAnsiVarFont = d.lfAnsiFixFont = DefaultFont(pdev);
  d.lfDefaultFont.lfCharSet = charset;
  d.lfAnsiVarFont.lfCharSet = 0;
  d.lfAnsiFixFont.lfCharSet = 0;

  // The state owns one palette at a time. A repeated call deletes the old one, and clearing the
  // field keeps a dead handle out of the state if the new palette cannot be made.
  if (pdev->palette != nullptr) {
    EngDeletePalette(pdev->palette);
    pdev->palette = nullptr;
  }
  if (OneBitBanding(pdev)) {
    // Dither cells grow with the halftone pattern: 2, 2, 4, 4, ... 16, 16.
    USHORT cell = static_cast<USHORT>((std::min<ULONG>(pattern_size, 15) / 2 + 1) * 2);
    // With pattern size 7, the value for 600 dots per inch, the cell is (7 / 2 + 1) * 2 = 8 pixels
    // square. The cap at 15 limits it to 16.
    d.cxDither = d.cyDither = cell;
    d.iDitherFormat = BMF_1BPP;
    d.flGraphicsCaps |= kCapsForceDither;
  } else {
    d.iDitherFormat = BMF_24BPP;
  }
  HPALETTE palette = MakePalette(pdev);
  // Leaves the caller's DEVINFO unwritten on failure.
  if (palette == nullptr) return FALSE;
  pdev->palette = palette;
  // The engine gets the same handle that the state keeps, so the palette must outlive its use by
  // the engine.
  d.hpalDefault = palette;
  d.cFonts = 0;
  if (devinfo != nullptr) std::memcpy(devinfo, &d, std::min<size_t>(size, sizeof(d)));
  return TRUE;
}

// The coarser axis decides. The bounds are inclusive from below: 1200 gives 11 and 1199 gives 9;
// 600 gives 7, 180 gives 5 and 179 gives 3.
ULONG GrHalftonePatternSize(ULONG resolution_x, ULONG resolution_y) {
  ULONG r = std::min(resolution_x, resolution_y);
  if (r >= 2400) return 15;
  if (r >= 1800) return 13;
  if (r >= 1200) return 11;
  if (r >= 900) return 9;
  if (r >= 400) return 7;
  if (r < 180) return 3;
  return 5;
}

BOOL GrCharsetForCodePage(USHORT code_page, GrCharsetCodePage* out) {
  for (const GrCharsetCodePage& row : GrCharsetCodePageTable) {
    if (row.code_page != code_page) continue;
    // Written only on a match, so a caller's row keeps its earlier contents when FALSE is
    // returned.
    if (out != nullptr) *out = row;
    return TRUE;
  }
  return FALSE;
}

USHORT GrGetAnsiCodePage() {
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  return ansi;
}
