// A job's settings at document start: the printer's stored settings read
// again, the device's devmode merged again, the user and job texts an
// application set through escapes kept, and two output-paper substitutions
// some models ask for through bits of tdmFrontFunc (348): bit 8 fits the
// job onto the region's standard paper, bit 0x20 puts papers of the
// region's list onto it. And the settings devmode block (0xF7) of the
// first page, written with the user's own output-paper values.
//
// The substitutions keep the values they replace in the context's work
// record (StgWorkspace::fit_set, regional_set) until the devmode block is
// written or the context goes. Every function here does nothing (or
// answers 0) for a context without a work record.
//
// The devmode block carries the job's passwords and keys: the printer
// needs them. Nothing here writes them anywhere else.
//
// Not thread-safe: a context belongs to one device at a time.
#ifndef GR64_STREAM_GR_JOB_SETTINGS_H_
#define GR64_STREAM_GR_JOB_SETTINGS_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;
struct GrOutputContext;

// What the document start merges the device's devmode copy with.
inline constexpr uint32_t kGrDocumentMergeFlags = 0x20008;

// Keeps the texts (202, 203, 207, 208 below 9 bytes; 204, 206 up to 16;
// 231 up to 64) and 232, reads all stored settings classes then class 3 in
// mode 2, applies the bidi INI when its flag is set, merges `devmode`
// (`size` bytes; its result is not used), applies the substitutions, sets
// the bidirectional state, writes the kept texts back (empty ones are not)
// and 232, reads the job's job-control data and sets 561 to 1. TRUE.
BOOL GrRefreshJobSettings(StgContext* ctx, const DEVMODEW* devmode, size_t size, uint32_t flags,
                          HANDLE printer, DWORD job_id);

// Collation from the live devmode (no DM_COLLATE: 61 = 0; dmCollate 1:
// 61 = 1), then the fit (348 bit 8) and regional (bit 0x20) substitutions,
// then group event 37.
void GrApplyOutputSubstitutions(StgContext* ctx);

// With output paper 1024-1028 only. Fit: when the fit rule applies, saves
// the fit set, puts the regional standard paper in 46 (and the destination
// paper, unrotated) and, unless N-up is on or duplex is on with a type
// outside 1-3, turns scaling on with type 2; otherwise clears the fit set's
// saved flag.
void GrSubstituteFitPaper(StgContext* ctx);
// Regional: when the fit rule applies, clears the regional set's saved flag
// and stops; otherwise saves the regional set and, when the paper (8) is in
// the region's list, substitutes (GrApplyRegionalPaper).
void GrSubstituteRegionalPaper(StgContext* ctx);
// The regional substitution itself: the regional standard paper in 46 (and
// the destination paper, unrotated); then, unless N-up is on, duplex is on
// with a type outside 1-3, or scaling is on with a type other than 2,
// scaling on with type 1.
void GrApplyRegionalPaper(StgContext* ctx);

// on 1: saves 46, 55 and 87 and sets the saved flag; on 0: clears the flag.
void GrSaveFitOriginals(StgContext* ctx, int on);
void GrSaveRegionalOriginals(StgContext* ctx, int on);
// Writes a saved set's values back; nothing when it is not saved.
void GrRestoreFitOriginals(StgContext* ctx);
void GrRestoreRegionalOriginals(StgContext* ctx);
uint32_t GrIsFitSaved(const StgContext* ctx);
uint32_t GrIsRegionalSaved(const StgContext* ctx);
void GrSetFitSaved(StgContext* ctx, uint32_t value);
void GrSetRegionalSaved(StgContext* ctx, uint32_t value);

// Bytes of the devmode block: the larger of dmSize + dmDriverExtra of the
// live devmode and the devmode size, never past the settings block.
uint32_t GrDevmodeBlockSize(const StgContext* ctx);

// The 0xF7 block: its header, then the live settings block's first bytes
// with the substitutions undone; then the substitutions are made again and
// the saved flags cleared. FALSE when a write fails (the substitutions are
// made again all the same).
BOOL GrWriteDevmodeBlock(GrOutputContext* out, StgContext* ctx);

#endif  // GR64_STREAM_GR_JOB_SETTINGS_H_
