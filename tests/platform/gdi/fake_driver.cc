// The device tests' driver: it answers the engine as a printer driver does
// and records every call. Drawing entries are rows of its table only (the
// device tests never reach them), except DrvCopyBits, through which the
// engine draws paths on the device surface, and DrvStrokePath, which a
// test has answer as it likes.
#include "tests/platform/gdi/fake_driver.h"

#include <cstring>

namespace {

// Answers the engine's calls from a config and records them with their arguments, both held in
// this one global that a test reaches through FakeDriverStateOf. The engine enters by the exported
// DrvQueryDriverInfo and DrvEnableDriver; the latter builds the function table through which the
// other entries are reached. EnablePDEV creates the device record, CompletePDEV stores the
// engine's handle in it, and EnableSurface needs that handle to associate its surface.
// DisableSurface and DisablePDEV undo this in reverse. Config that shapes the table must be set
// before the driver is enabled, while the other answers are read at each call.
FakeDriverState g_state;

// One device as the driver sees it. It owns the palette and the surface; hdev stays null until
// CompletePDEV.
struct FakePdev {
  HDEV hdev = nullptr;
  HPALETTE palette = nullptr;
  HSURF surface = nullptr;
};

// Reverses the cast made at the end of EnablePDEV. The result is valid until DisablePDEV deletes
// the record.
FakePdev* PdevOf(DHPDEV dhpdev) { return reinterpret_cast<FakePdev*>(dhpdev); }

// Fills rows that must exist for an index to be found. Several rows share it, so their addresses
// compare equal.
void NotReached() {}

// Records every argument before it consults the config, so a call told to fail is still seen in
// full. That failure returns before anything is created and leaves nothing to undo.
DHPDEV EnablePDEV(DEVMODEW* devmode, LPWSTR logical_address, ULONG patterns, HSURF* pattern_handles,
                  ULONG cj_caps, ULONG* caps, ULONG cj_devinfo, DEVINFO* devinfo, HDEV hdev,
                  LPWSTR device_name, HANDLE printer) {
  FakeDriverState& s = g_state;
  s.calls.push_back("DrvEnablePDEV");
  s.had_devmode = devmode != nullptr;
  s.devmode_size = devmode ? devmode->dmSize : 0;
  s.logical_address = logical_address;
  s.pattern_count = patterns;
  s.patterns_zeroed = true;
  // One handle that is not null turns the flag false for good; with no patterns at all it stays
  // true.
  for (ULONG i = 0; i < patterns; ++i) s.patterns_zeroed &= pattern_handles[i] == nullptr;
  s.gdiinfo_size = cj_caps;
  s.devinfo_size = cj_devinfo;
  s.gdiinfo_zeroed = true;
  const BYTE* raw = reinterpret_cast<const BYTE*>(caps);
  // Looks at every byte, padding included, and has to run before the answer is copied over the
  // buffer below.
  for (ULONG i = 0; i < cj_caps; ++i) s.gdiinfo_zeroed &= raw[i] == 0;
  s.enable_hdev = hdev;
  // A null name is recorded as empty, because a string cannot be assigned from a null pointer.
  s.device_name = device_name ? device_name : u"";
  s.printer = printer;
  if (s.config.enable_pdev_fails) return nullptr;

  GDIINFO gi{};
  gi.ulVersion = 0x500;
  gi.ulTechnology = DT_RASPRINTER;
  gi.ulHorzRes = kFakeHorzRes;
  gi.ulVertRes = kFakeVertRes;
  gi.ulLogPixelsX = gi.ulLogPixelsY = kFakeDpi;
  gi.cBitsPixel = 24;
  gi.cPlanes = 1;
  // Copies no more than the smaller of the caller's buffer and the structure, so a shorter buffer
  // is not overrun.
  std::memcpy(caps, &gi, cj_caps < sizeof(gi) ? cj_caps : sizeof(gi));

  auto* pdev = new FakePdev;
  pdev->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  DEVINFO di{};
  di.flGraphicsCaps = 0x430;
  di.iDitherFormat = BMF_24BPP;
  di.hpalDefault = pdev->palette;
  // Creating and deleting a palette yields a handle that was once valid. pdev->palette keeps the
  // live one, so DisablePDEV still deletes the right palette.
  if (s.config.palette_is_stale) {
    HPALETTE gone = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    EngDeletePalette(gone);
    di.hpalDefault = gone;
  }
  std::memcpy(devinfo, &di, cj_devinfo < sizeof(di) ? cj_devinfo : sizeof(di));
  s.palette = pdev->palette;
  s.dhpdev = reinterpret_cast<DHPDEV>(pdev);
  return s.dhpdev;
}

void CompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  g_state.calls.push_back("DrvCompletePDEV");
  g_state.complete_dhpdev = dhpdev;
  g_state.complete_hdev = hdev;
  // EnableSurface passes this handle on to EngAssociateSurface.
  PdevOf(dhpdev)->hdev = hdev;
}

// Makes either a full-page device surface or a bitmap one band high. On failure it returns null
// and leaves pdev->surface null, so the driver holds no surface.
HSURF EnableSurface(DHPDEV dhpdev) {
  FakeDriverState& s = g_state;
  s.calls.push_back("DrvEnableSurface");
  s.surface_dhpdev = dhpdev;
  FakePdev* pdev = PdevOf(dhpdev);
  SIZEL size{static_cast<LONG>(kFakeHorzRes),
             s.config.device_surface ? static_cast<LONG>(kFakeVertRes) : s.config.band_rows};
  HSURF h =
      s.config.device_surface
          ? EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, BMF_24BPP)
          : reinterpret_cast<HSURF>(EngCreateBitmap(size, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
  if (h == nullptr) return nullptr;
  // With associate off the surface is returned without being tied to the device, which lets a test
  // see the engine reject it.
  if (s.config.associate && !EngAssociateSurface(h, pdev->hdev, s.config.hooks)) {
    // The engine never learns of this surface, so it has to be deleted here or it would be left
    // behind.
    EngDeleteSurface(h);
    return nullptr;
  }
  if (!s.config.device_surface) EngMarkBandingSurface(h);
  pdev->surface = h;
  s.surface = h;
  return h;
}

void DisableSurface(DHPDEV dhpdev) {
  g_state.calls.push_back("DrvDisableSurface");
  g_state.disable_surface_dhpdev = dhpdev;
  FakePdev* pdev = PdevOf(dhpdev);
  // The check and the reset below make a second call harmless.
  if (pdev->surface != nullptr) EngDeleteSurface(pdev->surface);
  pdev->surface = nullptr;
}

void DisablePDEV(DHPDEV dhpdev) {
  g_state.calls.push_back("DrvDisablePDEV");
  g_state.disable_pdev_dhpdev = dhpdev;
  FakePdev* pdev = PdevOf(dhpdev);
  EngDeletePalette(pdev->palette);
  // From here on dhpdev is dangling; the state keeps its value for comparison only.
  delete pdev;
}

// The surfaces' handles are copied out during the call, so a test can compare them later without
// following the SURFOBJ pointers. The answer comes from the config and does not depend on whether
// a block was allocated.
BOOL RealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                  XLATEOBJ* xlate, ULONG hatch) {
  FakeDriverState& s = g_state;
  s.calls.push_back("DrvRealizeBrush");
  FakeRealizeCall call;
  call.brush = brush;
  call.target = target;
  call.pattern = pattern;
  call.mask = mask;
  call.xlate = xlate;
  call.hatch = hatch;
  call.target_handle = target ? target->hsurf : nullptr;
  call.pattern_handle = pattern ? pattern->hsurf : nullptr;
  call.mask_handle = mask ? mask->hsurf : nullptr;
  if (s.config.realize_bytes != 0) {
    call.block = BRUSHOBJ_pvAllocRbrush(brush, s.config.realize_bytes);
    // Marks the block with the hatch number so a test can recognise it: hatch 3 gives four bytes
    // of 3. It needs realize_bytes to be at least 4 when it is not 0.
    if (call.block != nullptr) std::memset(call.block, static_cast<int>(hatch), 4);
  }
  s.realizations.push_back(call);
  return s.config.realize_ok;
}

void DisableDriver() { g_state.calls.push_back("DrvDisableDriver"); }

// A document's entries, recorded; an abort shows as "DrvEndDoc abort".
BOOL StartDoc(SURFOBJ*, LPWSTR name, DWORD job_id) {
  g_state.calls.push_back("DrvStartDoc");
  g_state.document_name = name != nullptr ? std::u16string(name) : u"";
  g_state.job_id = job_id;
  return g_state.config.start_doc_ok;
}
BOOL StartPage(SURFOBJ*) {
  g_state.calls.push_back("DrvStartPage");
  return TRUE;
}
BOOL SendPage(SURFOBJ*) {
  g_state.calls.push_back("DrvSendPage");
  return g_state.config.send_page_ok;
}
BOOL EndDoc(SURFOBJ*, FLONG flags) {
  g_state.calls.push_back((flags & 1) != 0 ? "DrvEndDoc abort" : "DrvEndDoc");
  return TRUE;
}
// The band loop: each finished band is copied into the state's page at its
// origin and the band starts white again.
void WhiteBand(SURFOBJ* so) { std::memset(so->pvBits, 0xFF, so->cjBits); }
BOOL StartBanding(SURFOBJ* so, POINTL* origin) {
  FakeDriverState& s = g_state;
  s.calls.push_back("DrvStartBanding");
  // Replaces whatever an earlier document left, so the page starts out as zeros at full size.
  s.band_page.assign(size_t{kFakeHorzRes} * kFakeVertRes, 0);
  *origin = POINTL{0, 0};
  s.band_origins.push_back(*origin);
  WhiteBand(so);
  return TRUE;
}
BOOL NextBand(SURFOBJ* so, POINTL* origin) {
  FakeDriverState& s = g_state;
  s.calls.push_back("DrvNextBand");
  // The last origin recorded is that of the band just finished, so StartBanding must have run
  // before.
  const POINTL at = s.band_origins.back();
  // The second condition cuts off a last band that hangs over the page. With 100 rows and bands of
  // 40, the band at 80 copies only 20 rows.
  for (LONG y = 0; y < so->sizlBitmap.cy && at.y + y < static_cast<LONG>(kFakeVertRes); ++y)
    for (LONG x = 0; x < so->sizlBitmap.cx; ++x)
      platform::gdi::ReadPixel(so, x, y, &s.band_page[(at.y + y) * size_t{kFakeHorzRes} + x]);
  WhiteBand(so);
  // In that example next is 120, past the page, so the origin becomes (-1, -1), the sign that no
  // band follows. With bands_never_end the origins go on beyond the page and nothing more is
  // copied.
  const LONG next = at.y + so->sizlBitmap.cy;
  *origin = next >= static_cast<LONG>(kFakeVertRes) && !s.config.bands_never_end ? POINTL{-1, -1}
                                                                                 : POINTL{0, next};
  s.band_origins.push_back(*origin);
  return TRUE;
}
BOOL ResetPDEV(DHPDEV, DHPDEV) {
  g_state.calls.push_back("DrvResetPDEV");
  return g_state.config.reset_pdev_ok;
}
BOOL FillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG options) {
  g_state.calls.push_back("DrvFillPath");
  g_state.fill_surface = so != nullptr ? so->hsurf : nullptr;
  g_state.fill_options = options;
  // The bounds are taken during the call, while the engine's path is at hand.
  PATHOBJ_vGetBounds(path, &g_state.fill_bounds);
  return g_state.config.fill_path_ok;
}

BOOL StrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS* line, MIX) {
  g_state.calls.push_back("DrvStrokePath");
  g_state.stroke_flags = line != nullptr ? line->fl : 0;
  return g_state.config.stroke_path_answer;
}

// An escape answers its number times 10 and fills its output with the
// number's low byte; a transform is a made-up handle.
ULONG Escape(SURFOBJ* so, ULONG escape, ULONG in_size, PVOID in, ULONG out_size, PVOID out) {
  g_state.calls.push_back("DrvEscape " + std::to_string(escape));
  g_state.escape_surface = so != nullptr ? so->hsurf : nullptr;
  // Built from a length, so zero bytes inside the input are kept.
  g_state.escape_input = in != nullptr ? std::string(static_cast<const char*>(in), in_size) : "";
  // The marker tells a missing output buffer apart from one of size 0.
  g_state.escape_out_size = out != nullptr ? out_size : 0xFFFFFFFF;
  if (out != nullptr) std::memset(out, static_cast<int>(escape & 0xFF), out_size);
  return escape * 10;
}
HANDLE IcmCreateColorTransform(DHPDEV, LOGCOLORSPACEW* space, PVOID, ULONG, PVOID profile,
                               ULONG size, PVOID, ULONG, DWORD) {
  g_state.calls.push_back("DrvIcmCreateColorTransform");
  g_state.profile = std::string(static_cast<const char*>(profile), size);
  g_state.color_space_size = space != nullptr ? space->lcsSize : 0;
  // The handle carries the profile's length: 16 bytes give 0x5110. An empty profile still gives a
  // handle that is not null.
  return reinterpret_cast<HANDLE>(0x5100 + g_state.profile.size());
}
BOOL IcmDeleteColorTransform(DHPDEV, HANDLE transform) {
  g_state.calls.push_back("DrvIcmDeleteColorTransform");
  g_state.deleted_transforms.push_back(transform);
  return TRUE;
}

// The table, rows in no particular order, as a driver may give them.
DRVFN g_table[32];

// Copies between a bitmap and the device surface's pixels held in the
// state; the device surface has no bits of its own.
BOOL CopyBits(SURFOBJ* dest, SURFOBJ* src, CLIPOBJ*, XLATEOBJ*, RECTL* dest_rect,
              POINTL* src_point) {
  FakeDriverState& s = g_state;
  s.calls.push_back("DrvCopyBits");
  bool to_device = dest->iType == STYPE_DEVICE;
  // Recorded before the config can refuse, so refused copies are seen too.
  s.copies.push_back(FakeCopyCall{to_device, *dest_rect, *src_point});
  if (!s.config.copy_bits_ok) return FALSE;
  for (LONG y = dest_rect->top; y < dest_rect->bottom; ++y) {
    for (LONG x = dest_rect->left; x < dest_rect->right; ++x) {
      // Keeps the offset from the rectangle's corner: with left 10 and a source x of 3, column 12
      // reads source column 5.
      LONG sx = src_point->x + x - dest_rect->left, sy = src_point->y + y - dest_rect->top;
      // The device side is the destination in one direction and the source in the other, so the
      // index follows whichever it is.
      size_t device_index = to_device ? static_cast<size_t>(y) * kFakeHorzRes + x
                                      : static_cast<size_t>(sy) * kFakeHorzRes + sx;
      // A test must size device_pixels for the area it copies. Running past the end stops with
      // FALSE, and pixels already copied stay.
      if (device_index >= s.device_pixels.size()) return FALSE;
      if (to_device) {
        platform::gdi::ReadPixel(src, sx, sy, &s.device_pixels[device_index]);
      } else {
        platform::gdi::WritePixel(dest, x, y, s.device_pixels[device_index]);
      }
    }
  }
  return TRUE;
}

// Fills the table from the config and returns the number of rows. At most 11 print rows, 12 others
// and one duplicate are written, 24 in all, which fits the 32 slots.
ULONG BuildTable() {
  const DRVFN rows[] = {
      {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(EnablePDEV)},
      {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(DisablePDEV)},
      {INDEX_DrvCompletePDEV, reinterpret_cast<PFN>(CompletePDEV)},
      {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(EnableSurface)},
      {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(DisableSurface)},
      {INDEX_DrvBitBlt, NotReached},
      {INDEX_DrvStretchBlt, NotReached},
      {INDEX_DrvStrokePath, reinterpret_cast<PFN>(StrokePath)},
      {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(RealizeBrush)},
      {INDEX_DrvCopyBits, reinterpret_cast<PFN>(CopyBits)},
      {INDEX_DrvTextOut, NotReached},
      {INDEX_DrvDisableDriver, reinterpret_cast<PFN>(DisableDriver)},
  };
  // A printing driver's document entries and its fills.
  const DRVFN print_rows[] = {
      {INDEX_DrvStartDoc, reinterpret_cast<PFN>(StartDoc)},
      {INDEX_DrvStartPage, reinterpret_cast<PFN>(StartPage)},
      {INDEX_DrvSendPage, reinterpret_cast<PFN>(SendPage)},
      {INDEX_DrvEndDoc, reinterpret_cast<PFN>(EndDoc)},
      {INDEX_DrvFillPath, reinterpret_cast<PFN>(FillPath)},
      {INDEX_DrvEscape, reinterpret_cast<PFN>(Escape)},
      {INDEX_DrvIcmCreateColorTransform, reinterpret_cast<PFN>(IcmCreateColorTransform)},
      {INDEX_DrvIcmDeleteColorTransform, reinterpret_cast<PFN>(IcmDeleteColorTransform)},
      {INDEX_DrvStartBanding, reinterpret_cast<PFN>(StartBanding)},
      {INDEX_DrvNextBand, reinterpret_cast<PFN>(NextBand)},
      {INDEX_DrvResetPDEV, reinterpret_cast<PFN>(ResetPDEV)},
  };
  ULONG n = 0;
  // These rows go in front and pass by the omit and duplicate settings, which act on the other
  // list only.
  if (g_state.config.print_entries)
    for (const DRVFN& row : print_rows) g_table[n++] = row;
  for (const DRVFN& row : rows) {
    // Omitting is tested first, so an index that is both omitted and duplicated does not appear at
    // all.
    if (row.iFunc == g_state.config.omit_index) continue;
    g_table[n++] = row;
    if (row.iFunc == g_state.config.duplicate_index) g_table[n++] = row;
  }
  return n;
}

}  // namespace

// The pointer leads into this library's own data and holds only while the library stays loaded.
TAVO_EXPORT FakeDriverState* FakeDriverStateOf() { return &g_state; }

// The size needed is written before the buffer is checked, so a call with a null or short buffer
// returns FALSE but still learns the size. Another mode is refused without touching needed.
TAVO_EXPORT BOOL DrvQueryDriverInfo(DWORD mode, PVOID buffer, DWORD cb, DWORD* needed) {
  g_state.calls.push_back("DrvQueryDriverInfo");
  if (mode != DRVQUERY_USERMODE) return FALSE;
  *needed = sizeof(DWORD);
  if (buffer == nullptr || cb < sizeof(DWORD)) return FALSE;
  *static_cast<DWORD*>(buffer) = g_state.config.query_kind;
  return TRUE;
}

// A refusal leaves ded as it was. On success the table is built afresh from the current config,
// and ded points at static storage that outlives the call.
TAVO_EXPORT BOOL DrvEnableDriver(ULONG engine_version, ULONG cj, DRVENABLEDATA* ded) {
  g_state.calls.push_back("DrvEnableDriver");
  g_state.engine_version = engine_version;
  g_state.enable_data_size = cj;
  if (!g_state.config.enable_driver_ok) return FALSE;
  ded->iDriverVersion = g_state.config.driver_version;
  ded->c = BuildTable();
  ded->pdrvfn = g_table;
  return TRUE;
}
