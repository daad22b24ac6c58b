// Transforms: the engine's XFORMOBJ, a world-to-device matrix handed to a
// driver with strokes and fonts.
//
// A point (x, y) maps to (x eM11 + y eM21 + eDx, x eM12 + y eM22 + eDy).
// XFORMOBJ_iGetXform copies the matrix to pxform (when given) and answers
// its kind: GX_IDENTITY (unit matrix, no offset), GX_OFFSET (unit matrix
// with an offset), GX_SCALE (no rotation or shear: eM12 and eM21 are 0),
// else GX_GENERAL. A null transform is the identity; a pointer the engine
// did not hand out answers DDI_ERROR with ERROR_INVALID_PARAMETER.
//
// Thread safety: any thread; a transform is not changed after creation.
#ifndef PLATFORM_GDI_XFORM_H_
#define PLATFORM_GDI_XFORM_H_

#include <cstddef>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/path_types.h"

extern "C" {
TAVO_GDI_API ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
}

namespace platform::gdi {

inline constexpr XFORML kIdentityXform{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// Null with ERROR_NOT_ENOUGH_MEMORY. Free with DeleteXform.
TAVO_GDI_API XFORMOBJ* CreateXform(const XFORML& matrix);
// False (ERROR_INVALID_PARAMETER) for a pointer the engine did not hand out.
TAVO_GDI_API bool DeleteXform(XFORMOBJ* pxo);
// The kind of a matrix (GX_).
TAVO_GDI_API ULONG XformKind(const XFORML& m);
// A turn by `degrees` counterclockwise on a page whose y runs down; quarter
// turns are exact, so upright and sideways text stays on whole pixels.
TAVO_GDI_API XFORML RotationXform(double degrees);

namespace test {
TAVO_GDI_API size_t LiveXformCount();
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_XFORM_H_
