// Colour translations: the engine's XLATEOBJ from one palette's pixel values
// to another's.
//
// Kinds (flXlate):
//   XO_TRIVIAL  the two palettes are the same: a value stays as it is;
//   XO_TO_MONO  the destination is an indexed palette of two colours: every
//               source colour becomes the index of the nearer of the two
//               (index 0 when both are as near);
//   XO_TABLE    the source is indexed: pulXlate holds the destination value
//               of each of its cEntries indices (with XO_TO_MONO too);
//   0           otherwise: each value is read through the source palette and
//               written through the destination one (nearest colour for an
//               indexed destination).
// XO_HOST_ICM is never set by the engine; SetXlateHostIcm lets a caller mark
// a translation whose colours the host already managed.
//
// A translation copies both palettes' definitions when it is made, so
// deleting a palette later does not affect it. XLATEOBJ_iXlate with a null
// translation returns the value unchanged; a pointer the engine did not hand
// out gives 0 with ERROR_INVALID_PARAMETER. An index past the source's
// colours translates as index 0.
//
// Thread safety: any thread; a translation is not changed while used.
#ifndef PLATFORM_GDI_XLATE_H_
#define PLATFORM_GDI_XLATE_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/surface_types.h"

extern "C" {
TAVO_GDI_API ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
}

namespace platform::gdi {

// The translation from src's values to dst's; null with ERROR_INVALID_HANDLE
// for a deleted or foreign palette, ERROR_NOT_ENOUGH_MEMORY when memory runs
// out. Free it with DeleteXlate.
TAVO_GDI_API XLATEOBJ* CreateXlate(HPALETTE src, HPALETTE dst);
TAVO_GDI_API XLATEOBJ* CreateXlateFromInfo(const PaletteInfo& src, const PaletteInfo& dst);
// False (ERROR_INVALID_PARAMETER) for a pointer the engine did not hand out.
TAVO_GDI_API bool DeleteXlate(XLATEOBJ* pxlo);
TAVO_GDI_API bool SetXlateHostIcm(XLATEOBJ* pxlo, bool on);

// Private to the engine: a translation as a blit applies it to a source
// bitmap's values, each distinct value computed once a blit (values of up
// to 16 bits in a table, wider ones in a small cache). Without a
// translation (or with XO_TRIVIAL) values pass unchanged.
class XlateRun {
 public:
  // False (ERROR_INVALID_PARAMETER) for a translation the engine did not
  // hand out; ERROR_NOT_ENOUGH_MEMORY when the table cannot be made.
  bool Init(XLATEOBJ* pxlo, ULONG src_format);
  bool identity() const { return identity_; }
  void Apply(ULONG* values, size_t n);
  // The colour (0x00RRGGBB) a source value stands for: through the source
  // palette, or without one as the source format's plain colours (1 bpp
  // black and white, 4 and 8 bpp grey ramps, 16 bpp 5-5-5, wider values
  // themselves).
  ULONG SourceColor(ULONG value) const;
  // The destination value nearest to a colour: through the destination
  // palette, or without one 1 for white and 0 for black.
  ULONG MonoPixel(bool white) const;

 private:
  ULONG Compute(ULONG value) const;

  bool identity_ = true;
  bool mono_ = false;  // wide values to a two-colour indexed palette
  XLATEOBJ* xo_ = nullptr;
  ULONG src_bpp_ = 0;
  PaletteInfo src_;
  PaletteInfo dst_;
  std::vector<ULONG> table_;  // the translation's own index table
  std::vector<ULONG> memo_;   // per source value, for values of up to 16 bits
  std::vector<uint8_t> known_;
  static constexpr size_t kCacheSize = 4096;
  std::vector<std::pair<ULONG, ULONG>> cache_;  // wide values: (value + 1, result)
};

namespace test {
TAVO_GDI_API size_t LiveXlateCount();
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_XLATE_H_
