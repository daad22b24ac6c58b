// The answer routines of the capability rows (capability_rows.txt names
// them by a word; the generated table holds them). Each has the routine
// shape (context, ID, output) and reads its arguments from its own row:
// the setting it asks about, the width of its names, its mode and its gate.
//
// Families: the values a setting offers and their names, the code and name
// lists widened or narrowed, the description's option values and their
// names, whether a setting is described or selectable, numeric ranges in
// 0.1 mm, constants and level flags, and capability 8.
//
// A gated row answers 0 unless its gate capability answers neither 0 nor
// -1 on the same context; a gated -1 becomes 0.
//
// Thread safety: the context's thread, inside the caller's hold of the
// machine-wide mutex.
#ifndef EXCLUDE_CAPS_API_CAP_ANSWERS_H_
#define EXCLUDE_CAPS_API_CAP_ANSWERS_H_

#include <cstdint>

struct StgContext;

// What capability `id` answers on the context: its row in the whole tables
// (no level), enabled, with a routine, its condition setting offered and the
// terminal-server test passed, then the routine. 0 when any test fails.
int32_t ApiAnswerOnContext(StgContext* ctx, uint32_t id, void* out);
// The condition and terminal-server tests of a row's ID: 1 when the answer
// routine may run.
int ApiCapabilityMayRun(StgContext* ctx, uint32_t id);

// The API level from which capability 118 answers.
inline constexpr int32_t kApiFlag512Level = 15;

// --- Lists ---------------------------------------------------------------------------
int32_t ApiCapSettingValues(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapSettingNames(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapWidenCodes(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapNarrowNames(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapOptionValues(StgContext* ctx, uint32_t id, void* out);
// The print methods: the two companion tools' state bytes (717 job binding,
// 705 preview) are set from what is installed first, and stay set.
int32_t ApiCapPrintMethods(StgContext* ctx, uint32_t id, void* out);
// The emulations; -1 with last error 3 on a model of driver type 1.
int32_t ApiCapEmulations(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapOptionValueNames(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapPaperExtents(StgContext* ctx, uint32_t id, void* out);

// --- Yes/no tests ------------------------------------------------------------------
int32_t ApiCapDescribed(StgContext* ctx, uint32_t id, void* out);
// Described, on a platform code (tdmOSKind) other than 0 and 1.
int32_t ApiCapDescribedOffPlatform(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapSelectable(StgContext* ctx, uint32_t id, void* out);
// Any of the cover, back-cover, insert, chapter and reverse-cover media
// types selectable.
int32_t ApiCapCoverMedia(StgContext* ctx, uint32_t id, void* out);
// Folding selectable and a folding unit (punch, fan or folder) present.
int32_t ApiCapFolding(StgContext* ctx, uint32_t id, void* out);

// --- Ranges --------------------------------------------------------------------------
int32_t ApiCapRangeMax(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapRangeMin(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapHasRange(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapScaleMax(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapScaleMin(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapLowMax(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapLowMin(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapMaxCopies(StgContext* ctx, uint32_t id, void* out);
// 0 unless the separation sheet is selectable; then the cycle's maximum.
int32_t ApiCapSeparationMax(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapCustomMax(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapCustomMin(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapCustomMax32(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapCustomMin32(StgContext* ctx, uint32_t id, void* out);

// --- Constants, levels and flags ----------------------------------------------------
int32_t ApiCapOne(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapModelCaps(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapCompanionTool(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapSettingOn(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapFuncFlag(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapFromLevel(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapFuncFlagFromLevel(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapSettingValue(StgContext* ctx, uint32_t id, void* out);
// Colour: 0 on a monochrome model; under the administrator's colour lock 1
// only when the lock allows colour (wdmLock008Info 2); else 1.
int32_t ApiCapColour(StgContext* ctx, uint32_t id, void* out);

#endif  // EXCLUDE_CAPS_API_CAP_ANSWERS_H_
