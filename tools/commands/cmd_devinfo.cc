// `tavo devinfo --printer NAME [--devmode FILE]`: a device enabled on the
// printer's graphics driver as the graphics engine enables one, and what
// the driver tells the engine about it. The driver file is loaded from the
// printer's driver directory through the module loader; the printer handle
// is opened here, outside the module.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/gdi/device_info.h"
#include "platform/gdi/driver_entry.h"
#include "platform/gdi/driver_module.h"
#include "platform/gdi/engine_device.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/surface.h"
#include "platform/system/module.h"
#include "platform/win32.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

// Takes unsigned values only: a negative LONG passed here would widen to a huge number, so -1
// would print as 18446744073709551615. Members that may be negative go through Signed instead.
void Line(const char* name, uint64_t value) {
  std::printf("%s %llu\n", name, static_cast<unsigned long long>(value));
}
void Signed(const char* name, int64_t value) {
  std::printf("%s %lld\n", name, static_cast<long long>(value));
}
void Hex(const char* name, uint64_t value) {
  std::printf("%s 0x%llX\n", name, static_cast<unsigned long long>(value));
}

// The engine indices of the driver's table, in the order the driver hands
// them over.
std::string TableOrder(const std::u16string& path, std::string* order) {
  // Loads the driver a second time, beside the DriverModule that CmdDevinfo already holds, because
  // the raw table is needed in the driver's own order. The returned text is empty on success and
  // the reason otherwise; order is filled only on success.
  HMODULE module = LoadLibraryW(path.c_str());
  if (module == nullptr) return "cannot load " + Utf16ToUtf8(path);
  auto* enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(module, "DrvEnableDriver"));
  DRVENABLEDATA data{};
  std::string error;
  // The size tells the driver how much of data it may fill. A module without the export is caught
  // first, so a null pointer is never called.
  if (enable == nullptr || !enable(platform::gdi::kEngineVersion, sizeof(data), &data)) {
    error = "DrvEnableDriver failed";
  } else {
    // The table belongs to the driver, so its indices are turned into text here, before
    // FreeLibrary can unmap it. Entries with iFunc 0, 5 and 3 give "0 5 3".
    for (ULONG i = 0; i < data.c; ++i)
      *order += (i == 0 ? "" : " ") + std::to_string(data.pdrvfn[i].iFunc);
  }
  // Balances the LoadLibraryW above on success and on failure alike; the only earlier return is
  // the one where nothing was loaded.
  FreeLibrary(module);
  return error;
}

// The engine keeps chromaticities as integers with four implied decimal places, and they are
// printed unscaled: 0.64 appears as 6400.
void PrintColor(const char* name, const CIECHROMA& c) {
  std::printf("%s %d %d %d\n", name, c.x, c.y, c.Y);
}

// Prints the members in the order of the structure, one name per line. Flags and the version are
// in hexadecimal, counts and sizes in decimal.
void PrintGdiInfo(const GDIINFO& g) {
  Hex("ulVersion", g.ulVersion);
  Line("ulTechnology", g.ulTechnology);
  // The member is declared unsigned, but a driver may give the size as a negative number, meaning
  // micrometres instead of millimetres. The cast to LONG brings the sign back: 0xFFFCCBB0 prints
  // as -210000, a width of 210 mm, and not as 4294757296.
  Signed("ulHorzSize", static_cast<LONG>(g.ulHorzSize));
  Signed("ulVertSize", static_cast<LONG>(g.ulVertSize));
  Line("ulHorzRes", g.ulHorzRes);
  Line("ulVertRes", g.ulVertRes);
  Line("cBitsPixel", g.cBitsPixel);
  Line("cPlanes", g.cPlanes);
  Line("ulNumColors", g.ulNumColors);
  Hex("flRaster", g.flRaster);
  Line("ulLogPixelsX", g.ulLogPixelsX);
  Line("ulLogPixelsY", g.ulLogPixelsY);
  Hex("flTextCaps", g.flTextCaps);
  Line("ulDACRed", g.ulDACRed);
  Line("ulDACGreen", g.ulDACGreen);
  Line("ulDACBlue", g.ulDACBlue);
  Line("ulAspectX", g.ulAspectX);
  Line("ulAspectY", g.ulAspectY);
  Line("ulAspectXY", g.ulAspectXY);
  Signed("xStyleStep", g.xStyleStep);
  Signed("yStyleStep", g.yStyleStep);
  Signed("denStyleStep", g.denStyleStep);
  std::printf("ptlPhysOffset %d %d\n", g.ptlPhysOffset.x, g.ptlPhysOffset.y);
  std::printf("szlPhysSize %d %d\n", g.szlPhysSize.cx, g.szlPhysSize.cy);
  Line("ulNumPalReg", g.ulNumPalReg);
  const COLORINFO& c = g.ciDevice;
  PrintColor("ciDevice.Red", c.Red);
  PrintColor("ciDevice.Green", c.Green);
  PrintColor("ciDevice.Blue", c.Blue);
  PrintColor("ciDevice.Cyan", c.Cyan);
  PrintColor("ciDevice.Magenta", c.Magenta);
  PrintColor("ciDevice.Yellow", c.Yellow);
  PrintColor("ciDevice.AlignmentWhite", c.AlignmentWhite);
  std::printf("ciDevice.Gamma %d %d %d\n", c.RedGamma, c.GreenGamma, c.BlueGamma);
  std::printf("ciDevice.Dyes %d %d %d %d %d %d\n", c.MagentaInCyanDye, c.YellowInCyanDye,
              c.CyanInMagentaDye, c.YellowInMagentaDye, c.CyanInYellowDye, c.MagentaInYellowDye);
  Line("ulDevicePelsDPI", g.ulDevicePelsDPI);
  Line("ulPrimaryOrder", g.ulPrimaryOrder);
  Line("ulHTPatternSize", g.ulHTPatternSize);
  Line("ulHTOutputFormat", g.ulHTOutputFormat);
  Hex("flHTFlags", g.flHTFlags);
  Line("ulVRefresh", g.ulVRefresh);
  Line("ulBltAlignment", g.ulBltAlignment);
  Line("ulPanningHorzRes", g.ulPanningHorzRes);
  Line("ulPanningVertRes", g.ulPanningVertRes);
  Line("xPanningAlignment", g.xPanningAlignment);
  Line("yPanningAlignment", g.yPanningAlignment);
  Line("cxHTPat", g.cxHTPat);
  Line("cyHTPat", g.cyHTPat);
  // Only the presence of a pattern is shown, since an address can differ from one run to the next
  // and would make two outputs hard to compare.
  std::printf("pHTPatA %s\n", g.pHTPatA == nullptr ? "null" : "set");
  std::printf("pHTPatB %s\n", g.pHTPatB == nullptr ? "null" : "set");
  std::printf("pHTPatC %s\n", g.pHTPatC == nullptr ? "null" : "set");
  Hex("flShadeBlend", g.flShadeBlend);
  Line("ulPhysicalPixelCharacteristics", g.ulPhysicalPixelCharacteristics);
  Line("ulPhysicalPixelGamma", g.ulPhysicalPixelGamma);
}

void PrintFont(const std::string& name, const LOGFONTW& f) {
  Signed((name + ".height").c_str(), f.lfHeight);
  Signed((name + ".width").c_str(), f.lfWidth);
  Signed((name + ".weight").c_str(), f.lfWeight);
  Hex((name + ".pitch-and-family").c_str(), f.lfPitchAndFamily);
  Line((name + ".charset").c_str(), f.lfCharSet);
  // A face name may fill the whole array without a terminator, so the length is bounded by
  // LF_FACESIZE. An empty name prints as "-", which keeps a value on the line.
  std::u16string face(f.lfFaceName, WStrNLen(f.lfFaceName, LF_FACESIZE));
  std::printf("%s.face %s\n", name.c_str(), face.empty() ? "-" : Utf16ToUtf8(face).c_str());
}

void PrintDevInfo(const DEVINFO& d) {
  Hex("flGraphicsCaps", d.flGraphicsCaps);
  PrintFont("lfDefaultFont", d.lfDefaultFont);
  PrintFont("lfAnsiVarFont", d.lfAnsiVarFont);
  PrintFont("lfAnsiFixFont", d.lfAnsiFixFont);
  Line("cFonts", d.cFonts);
  Line("iDitherFormat", d.iDitherFormat);
  Line("cxDither", d.cxDither);
  Line("cyDither", d.cyDither);
  platform::gdi::PaletteInfo palette;
  // A failed query is not an error for the command: it prints "none" and goes on with the
  // remaining member.
  if (!platform::gdi::QueryPalette(d.hpalDefault, &palette)) {
    std::printf("palette none\n");
  } else if (palette.mode == PAL_INDEXED) {
    std::printf("palette indexed %zu\n", palette.colors.size());
    for (size_t i = 0; i < palette.colors.size(); ++i)
      std::printf("palette-entry %zu 0x%06lX\n", i, static_cast<unsigned long>(palette.colors[i]));
  } else {
    // Only an indexed palette has its entries listed. Here just the mode is named, and whatever is
    // neither BGR nor RGB falls to "bitfields".
    std::printf("palette %s\n", palette.mode == PAL_BGR   ? "bgr"
                                : palette.mode == PAL_RGB ? "rgb"
                                                          : "bitfields");
  }
  Hex("flGraphicsCaps2", d.flGraphicsCaps2);
}

}  // namespace

// Runs as a chain in which error is the state: each step is tried only while it is empty, and the
// first failure skips the rest. Once the printer is open there is no early return, so teardown and
// ClosePrinter are reached on every path.
int CmdDevinfo(const Args& args) {
  const std::string printer = *args.Get("printer");
  std::optional<std::vector<uint8_t>> devmode;
  // Read before the printer is opened, so an unusable file can return at once with no handle to
  // close.
  if (auto file = args.Get("devmode")) {
    std::string error;
    devmode = ReadDevmode(*file, &error);
    if (!devmode) return Fail(error);
  }
  const std::u16string name = Utf8ToUtf16(printer);
  HANDLE handle = nullptr;
  if (!OpenPrinterW(name.c_str(), &handle, nullptr))
    return Fail(CannotOpenPrinter(printer, GetLastError()));
  std::u16string path;
  std::string error = DriverPath(handle, &path);
  std::string order;
  int code = kExitOk;
  if (error.empty()) {
    // The module's platform calls find the machine root as this process's.
    setenv("TAVO_ROOT", platform::MachineRoot().c_str(), 1);
    std::unique_ptr<platform::gdi::DriverModule> driver =
        platform::gdi::DriverModule::Load(path, &error);
    // Tried only once the module loader has accepted the file. Its result replaces error, so a
    // failed table query also keeps the device from being enabled.
    if (driver != nullptr) error = TableOrder(path, &order);
    std::unique_ptr<platform::gdi::EngineDevice> device;
    if (error.empty()) {
      // Points into the devmode vector without copying. That vector is declared outside this block
      // and so outlives the device; without --devmode the pointer is null.
      const auto* dm = devmode ? reinterpret_cast<const DEVMODEW*>(devmode->data()) : nullptr;
      device = platform::gdi::EngineDevice::Enable(*driver, dm, handle, name, &error);
      // The last error has to be fetched straight after Enable, before another platform call can
      // overwrite it.
      if (device == nullptr) error = NameFileAtFault(handle, error, GetLastError());
    }
    // Nothing goes to standard output until the device exists, so a failed run yields an error and
    // no partial report.
    if (device != nullptr) {
      Hex("driver-version", driver->driver_version());
      std::printf("functions %s\n", order.c_str());
      PrintGdiInfo(device->gdiinfo());
      PrintDevInfo(device->devinfo());
      platform::gdi::SurfaceState surface;
      // The line is left out if the surface cannot be queried. Its values are kind, bits per
      // pixel, width, height and the hook flags.
      if (platform::gdi::QuerySurface(device->surface(), &surface)) {
        std::printf("surface %s %lu %d %d 0x%lX\n",
                    surface.type == STYPE_DEVICE ? "device" : "bitmap",
                    static_cast<unsigned long>(platform::gdi::FormatBitsPerPixel(surface.format)),
                    surface.size.cx, surface.size.cy, static_cast<unsigned long>(surface.hooks));
      }
      // Pushes the report out before the driver's disable code runs, and ahead of any error line.
      std::fflush(stdout);
    }
    // Disabled in order: surface and device, then the driver.
    device.reset();
    // The module must stay loaded until the device is gone, because disabling the device calls
    // into the driver's code. Both go before ClosePrinter, as the device was enabled with that
    // handle.
    driver.reset();
  }
  ClosePrinter(handle);
  // Reported last, when everything has been released.
  if (!error.empty()) code = Fail(error);
  return code;
}

}  // namespace tavo_cli
