// Clip regions and paths: the pixels a filled path covers as a region, and
// a clip's region handed back as a path (CLIPOBJ_ppoGetPath).
//
// RegionFromPath fills the path as EngFillPath does (Béziers flattened,
// the alternate or winding rule, a pixel in when its centre is inside),
// within a limit rectangle that bounds the work.
//
// CLIPOBJ_ppoGetPath: a new path of the clip's region, one closed
// rectangle figure per banded rectangle (filled under either rule it
// covers exactly the region's pixels; a DC_TRIVIAL clip gives its bounds,
// an empty region an empty path). The caller frees it with EngDeletePath.
// Null with ERROR_INVALID_PARAMETER for a clip the engine did not hand out,
// ERROR_NOT_ENOUGH_MEMORY when memory runs out.
//
// Thread safety: as for the path and the clip.
#ifndef PLATFORM_GDI_PATH_CLIP_H_
#define PLATFORM_GDI_PATH_CLIP_H_

#include "platform/base/win_types.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/path_types.h"

extern "C" {
TAVO_GDI_API PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco);
}

namespace platform::gdi {

// False (ERROR_INVALID_PARAMETER) for a path the engine did not hand out.
TAVO_GDI_API bool RegionFromPath(PATHOBJ* ppo, bool winding, const RECTL& limit, Region* out);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_PATH_CLIP_H_
