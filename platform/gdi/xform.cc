/*
 * Hands out transforms as pointers to the public part of a private record and registers each
 * address in the object table, so that a pointer can be looked up there before its matrix is read.
 * DeleteXform takes the address out of the table before freeing the record, so a later lookup
 * cannot reach freed memory.
 */
#include "platform/gdi/xform.h"

#include <atomic>
#include <cmath>
#include <new>

#include "platform/base/last_error.h"
#include "platform/gdi/object_table.h"

namespace platform::gdi {
namespace {

struct XformRecord {
  XFORMOBJ xo{};
  XFORML matrix{};
};

std::atomic<size_t> g_live_xforms{0};

XformRecord* FindXform(const XFORMOBJ* pxo) {
  auto* record = static_cast<XformRecord*>(FindAddress(ObjectKind::kXform, pxo));
  if (record == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
  return record;
}

}  // namespace

XFORMOBJ* CreateXform(const XFORML& matrix) {
  auto* record = new (std::nothrow) XformRecord;
  if (record == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  record->matrix = matrix;
  AddAddress(ObjectKind::kXform, &record->xo, record);
  ++g_live_xforms;
  return &record->xo;
}

bool DeleteXform(XFORMOBJ* pxo) {
  XformRecord* record = FindXform(pxo);
  if (record == nullptr) return false;
  RemoveAddress(ObjectKind::kXform, pxo);
  delete record;
  --g_live_xforms;
  return true;
}

// The comparisons are exact, so a matrix that is off by a rounding error counts as GX_GENERAL. An
// offset matters only with a unit matrix.
ULONG XformKind(const XFORML& m) {
  bool unit = m.eM11 == 1.0f && m.eM22 == 1.0f && m.eM12 == 0.0f && m.eM21 == 0.0f;
  bool offset = m.eDx != 0.0f || m.eDy != 0.0f;
  if (unit) return offset ? GX_OFFSET : GX_IDENTITY;
  if (m.eM12 == 0.0f && m.eM21 == 0.0f) return GX_SCALE;
  return GX_GENERAL;
}

namespace test {
size_t LiveXformCount() { return g_live_xforms.load(); }
}  // namespace test

XFORML RotationXform(double degrees) {
  constexpr double kPi = 3.14159265358979323846;
  double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
  // cos of 90 degrees comes out near 6e-17, not 0. Rounding makes 180 degrees exactly (-1, 0, 0,
  // -1), which XformKind calls GX_SCALE.
  if (std::fmod(degrees, 90) == 0) {
    c = std::round(c);
    s = std::round(s);
  }
  return XFORML{static_cast<FLOATL>(c),
                static_cast<FLOATL>(-s),
                static_cast<FLOATL>(s),
                static_cast<FLOATL>(c),
                0,
                0};
}

}  // namespace platform::gdi

ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
  // Stays the identity when pxo is null.
  XFORML m = platform::gdi::kIdentityXform;
  if (pxo != nullptr) {
    platform::gdi::XformRecord* record = platform::gdi::FindXform(pxo);
    if (record == nullptr) return DDI_ERROR;
    m = record->matrix;
  }
  if (pxform != nullptr) *pxform = m;
  return platform::gdi::XformKind(m);
}
