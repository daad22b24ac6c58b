// The device reset: when an application changes the device settings between
// pages, the engine enables a new device state for the new devmode, hands
// both states to DrvResetPDEV and then disables the old one. The job goes
// on as one job: the new state takes over the open document (output
// library, spool or filter handle and write function, filter interface and
// lists, page count, job id, document name), the colour transform, the
// glyph download generation and, in banding mode, the user and job texts of
// the old settings; with the take-over switch on, its devmode copy becomes
// the old devmode with the page-level members of the new one.
//
// Handles are moved, not copied: once the new state holds them the old
// state's fields are cleared, so disabling the old state releases nothing
// the new one uses.
//
// Devmode copies are those DrvEnablePDEV kept: each holds dmSize +
// dmDriverExtra bytes. A member that lies outside either devmode is not
// read or written.
//
// Not thread-safe: the engine calls one device state at a time.
#ifndef GR64_DEVICE_GR_RESET_H_
#define GR64_DEVICE_GR_RESET_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;
struct GrPool;

// How a member of the reset table is taken from the new devmode.
enum class GrResetTake : uint8_t {
  kMember,  // the whole member at its own width (a bit row: its whole word)
  kBit,     // only the row's bit; the other bits of its word stay
};
enum class GrResetWhen : uint8_t {
  kAlways,
  kSourcePaperOutput,  // only when the kept devmode's output paper is 1024
};
struct GrResetMember {
  uint32_t id;
  GrResetTake take;
  GrResetWhen when;
};

// The members the kept devmode takes from the new one, in order.
const GrResetMember* GrResetMembers(size_t* count);

// Copies the members of the table from `fresh` into `kept`, each only when
// it differs. The condition rows are decided by the kept devmode's output
// paper before anything is copied.
void GrCopyResetMembers(DEVMODEW* kept, const DEVMODEW* fresh);

// Both present and long enough to hold the compared members, with equal
// dmColor, equal dmPrintQuality and the same duplex bit (setting 58).
BOOL GrIsResetCompatible(const DEVMODEW* a, const DEVMODEW* b);

// When the two are compatible, *new_copy becomes the old devmode with the
// page-level members of the new one: the new copy is first made the old
// one's size in `pool` (its old block freed), then the old devmode copied
// over it. TRUE then; FALSE, with *new_copy unchanged, when either is
// missing, they are not compatible or memory is short.
BOOL GrMergeResetDevmode(const DEVMODEW* old_copy, GrPool* pool, DEVMODEW** new_copy);

// Copies the user and job texts (203, 204, 207, 202, 206, 231, 232, 208,
// then the authentication user, network key and password) from the old
// context into the new one.
void GrCarryJobFields(StgContext* new_ctx, const StgContext* old_ctx);

#endif  // GR64_DEVICE_GR_RESET_H_
