// Devmode retrieval of the companion interface: the printer's devmode (its
// defaults with the stored printer-wide settings), fresh defaults, or the
// handle's current settings brought up to date; the merge of a tool's own
// devmode; and the re-import that the status calls share.
//
// A request changes the context's live settings: after mode 2 it holds fresh
// defaults, after mode 1 the printer's settings, after a merge the merged
// ones. The devmode handed out is the first kApiDevmodeBytes bytes of the
// live block (the public DEVMODEW and the private part).
//
// A devmode a tool hands in is outside input. It carries no length: the
// tool must give a buffer of dmSize + dmDriverExtra bytes, as the spooler
// does, and nothing beyond that is read.
//
// Every copy of settings these steps make and free has its passwords and
// keys zeroed first.
//
// Thread safety: per context, one thread at a time; the level state is read
// under its own lock (api_levels.h).
#ifndef EXCLUDE_DRIVER_API_DEVMODE_H_
#define EXCLUDE_DRIVER_API_DEVMODE_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// The devmode a request copies out: public part 220 + private part 1016.
inline constexpr size_t kApiDevmodeBytes = 1236;

// Request flags. One mode bit is acted on, the lowest set of 1, 2 and 4;
// merge (8) only through the Ex form and only as the sole bit.
inline constexpr int32_t kApiDevmodePrinter = 0x1;
inline constexpr int32_t kApiDevmodeDefaults = 0x2;
inline constexpr int32_t kApiDevmodeCurrent = 0x4;
inline constexpr int32_t kApiDevmodeMerge = 0x8;
// Modifiers: the bidirectional results (modes 1 and 2), the print
// notification settings (from level 10), the default presets (from level 11).
inline constexpr int32_t kApiDevmodeBidi = 0x10;
inline constexpr int32_t kApiDevmodeNotification = 0x20;
inline constexpr int32_t kApiDevmodePresets = 0x40;
inline constexpr int32_t kApiNotificationLevel = 10;
inline constexpr int32_t kApiPresetsLevel = 11;

// Import flags of the re-import: the context's own devmode, and a tool's.
inline constexpr uint32_t kApiImportOwnDevmode = 0x2260000A;
inline constexpr uint32_t kApiImportToolDevmode = 0x2220000A;
// The job-control fields every devmode handed out carries (user, job and
// account fields).
inline constexpr uint32_t kApiDevmodeJobFields = 0x389F;

// --- The exports' bodies ---------------------------------------------------------

// Handle 0 or not live: -1 (no last error). The printer cannot be reopened:
// last error 100, -1. Otherwise ApiFillDevmode on the handle's context; the
// printer is closed again in every case. `buffer`, when given, must hold
// kApiDevmodeBytes bytes (the interface passes no length).
int32_t ApiGetDevmode(uint32_t handle, int32_t flags, void* buffer);
// Flags with bit 1, 2 or 4: ApiGetDevmode, `input` ignored. Otherwise only
// exactly 8 merges `input` (last error 1 for other flags, 5 without input).
int32_t ApiGetDevmodeEx(uint32_t handle, int32_t flags, void* buffer, const DEVMODEW* input);

// --- On a context ---------------------------------------------------------------

// One request on a context whose printer is open in ctx->printer (the PJL
// interface asks for its devmode this way with kApiDevmodePrinter): the
// mode the flags pick with its modifiers, tdmUIModeChange kept, then the
// devmode copied into `buffer` (kApiDevmodeBytes bytes) when given.
// Returns kApiDevmodeBytes, or -1: no mode bit (last error 1), no memory
// (last error 100), or no context. Modes 1 and 2 set the last error to 0
// first; a failed device query may then record 200-202. The last error is
// the context's driver-handle state, where it has one.
int32_t ApiFillDevmode(StgContext* ctx, int32_t flags, void* buffer);
// The merge on a context: `input` re-imported, the request prepared, the
// shift settings and job-control fields refreshed, and the result imported
// again; then copied out as above. kApiDevmodeBytes, or -1 when the input
// could not be taken for lack of memory (last error 100).
int32_t ApiMergeDevmode(StgContext* ctx, const DEVMODEW* input, void* buffer);
// A new handle's settings brought to where a set's refresh and re-import
// leave them (the public fields from the settings, then the context's own
// devmode imported again; a user size keeps its sides). Built-in defaults
// need not meet the derived settings' rules (the public media field, the
// balance macro): without this the first set would change them and report
// them as its own change.
void ApiSettleHandleSettings(StgContext* ctx);

// tdmUIModeChange and its state byte cleared, pending flag 0x4000000
// cleared; unless the flags hold 4: with 1 the user quality choice off
// (176, 179), else with 2 below level 6 ApiApplyQualityPlanes; then the
// paper change of kind 1.
void ApiPrepareDevmodeRequest(StgContext* ctx, int32_t flags);
// With a user quality set 32-39 chosen: only its four CMYK plane settings
// (144-147) are taken from it; everything else stays.
void ApiApplyQualityPlanes(StgContext* ctx);
// ApiImportKeepingCustomSize with tdmAdjustMode off during the import; the
// duplex, staple, punch and fold choices kept while their switch is grayed
// before and after; dmCollate from tdmFuncSelectSort. 1, or 0 when the
// import could not run (no memory; the live block is as before).
int ApiReimportDevmode(StgContext* ctx, const DEVMODEW* dm);
// Imports `dm` (kApiImportToolDevmode), or a copy of the context's own
// devmode when null (kApiImportOwnDevmode); a custom size the source
// carries (both DM_PAPERLENGTH and DM_PAPERWIDTH, both sides nonzero) is
// kept with its field bits and DM_PAPERSIZE cleared; then the actions of
// the tdmMediaType node. 1, or 0 as above.
int ApiImportKeepingCustomSize(StgContext* ctx, const DEVMODEW* dm);

#endif  // EXCLUDE_DRIVER_API_DEVMODE_H_
