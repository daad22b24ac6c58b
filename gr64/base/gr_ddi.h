// The graphics module's device entry points, in the engine's shapes. The
// engine reaches them through the module's function table (gr_entry.h);
// none of them is exported by name.
#ifndef GR64_BASE_GR_DDI_H_
#define GR64_BASE_GR_DDI_H_

#include "platform/base/win_types.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/device_info.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/font_types.h"
#include "platform/gdi/path.h"
#include "platform/gdi/path_types.h"
#include "platform/gdi/rop.h"
#include "platform/gdi/surface_types.h"
#include "platform/gdi/xform.h"

// Device state and surface.
DHPDEV DrvEnablePDEV(DEVMODEW* devmode, LPWSTR logical_address, ULONG patterns,
                     HSURF* pattern_handles, ULONG gdiinfo_size, ULONG* gdiinfo, ULONG devinfo_size,
                     DEVINFO* devinfo, HDEV hdev, LPWSTR device_name, HANDLE printer);
// The hdev given here is the engine's own handle for the device; engine services that take an HDEV
// need it, so it has to be kept in the state before a surface is set up.
void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
void DrvDisablePDEV(DHPDEV dhpdev);
// Both states are alive during this call: the new one is already enabled and the old one not yet
// disabled, so what must survive a mode change in mid-document is carried over here.
BOOL DrvResetPDEV(DHPDEV old_pdev, DHPDEV new_pdev);
// A zero handle reports failure. The surface is taken down by DrvDisableSurface before
// DrvDisablePDEV ends the state it belongs to.
HSURF DrvEnableSurface(DHPDEV dhpdev);
void DrvDisableSurface(DHPDEV dhpdev);

// Documents, pages and bands.
BOOL DrvStartPage(SURFOBJ* so);
BOOL DrvSendPage(SURFOBJ* so);
BOOL DrvStartDoc(SURFOBJ* so, LPWSTR document_name, DWORD job_id);
BOOL DrvEndDoc(SURFOBJ* so, FLONG flags);
// Used with DrvNextBand in place of DrvSendPage when the surface is marked for banding; origin is
// an output that places the first band on the page.
BOOL DrvStartBanding(SURFOBJ* so, POINTL* origin);
// The engine replays the page's journal once per band. An origin of (-1, -1) written here tells it
// that the page has no further band.
BOOL DrvNextBand(SURFOBJ* so, POINTL* origin);

// Drawing.
BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
               RECTL* target_rect, POINTL* source_point, POINTL* mask_point, BRUSHOBJ* brush,
               POINTL* brush_origin, ROP4 rop4);
BOOL DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                   COLORADJUSTMENT* ca, POINTL* halftone_origin, RECTL* target_rect,
                   RECTL* source_rect, POINTL* mask_point, ULONG mode);
BOOL DrvStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* xlate, COLORADJUSTMENT* ca, POINTL* halftone_origin,
                      RECTL* target_rect, RECTL* source_rect, POINTL* mask_point, ULONG mode,
                      BRUSHOBJ* brush, DWORD rop4);
BOOL DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                 RECTL* target_rect, POINTL* source_point);
BOOL DrvStrokePath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                   POINTL* brush_origin, LINEATTRS* line, MIX mix);
BOOL DrvFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brush_origin,
                 MIX mix, FLONG options);
BOOL DrvStrokeAndFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                          BRUSHOBJ* stroke_brush, LINEATTRS* line, BRUSHOBJ* fill_brush,
                          POINTL* brush_origin, MIX mix, FLONG options);
BOOL DrvTextOut(SURFOBJ* so, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra_rects,
                RECTL* opaque_rect, BRUSHOBJ* fore_brush, BRUSHOBJ* opaque_brush, POINTL* origin,
                MIX mix);
BOOL DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                     XLATEOBJ* xlate, ULONG hatch);
// When a dither is produced, it fills a cell of cxDither by cyDither pixels, the size that
// GrFillDevInfo reports in DEVINFO.
ULONG DrvDitherColor(DHPDEV dhpdev, ULONG mode, ULONG rgb, ULONG* dither);
ULONG DrvEscape(SURFOBJ* so, ULONG escape, ULONG in_size, PVOID in, ULONG out_size, PVOID out);

// Fonts.
ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* font);
// Returns null for every face, 0 included, because the device has no fonts; with a valid state a
// non-null id is still set to 0.
IFIMETRICS* DrvQueryFont(DHPDEV dhpdev, ULONG_PTR font_file, ULONG face, ULONG_PTR* id);
// The ligature answer points at a static block of the module, so nobody may free or write it. The
// glyph-set answer is null, and other modes also set ERROR_INVALID_PARAMETER.
PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR font_file, ULONG face, ULONG mode, ULONG_PTR* id);
// Answers FD_ERROR whatever the arguments are, without looking at the state.
LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data,
                      PVOID buffer, ULONG size);
// A count of 0 succeeds before the font is looked at, provided the state and the mode are valid; a
// larger count fails, since no face has an entry.
BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths,
                           ULONG count);

// Colour management.
HANDLE DrvIcmCreateColorTransform(DHPDEV dhpdev, LOGCOLORSPACEW* color_space, PVOID source_profile,
                                  ULONG source_size, PVOID dest_profile, ULONG dest_size,
                                  PVOID target_profile, ULONG target_size, DWORD reserved);
BOOL DrvIcmDeleteColorTransform(DHPDEV dhpdev, HANDLE transform);

// The state behind an engine device handle (no check made).
inline struct GrPdev* GrPdevOf(DHPDEV dhpdev) { return reinterpret_cast<struct GrPdev*>(dhpdev); }

#endif  // GR64_BASE_GR_DDI_H_
