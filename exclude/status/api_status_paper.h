// Status handlers of the paper size (code 7) and the output size (code 8),
// and the paper helpers they share: the custom-size range and the paper
// geometry recompute. Each handler is a row's handler in the status table
// (api_tables.h); the dispatcher (api_status.h) runs the gates, the
// rollback and the change bitmap around them.
//
// Records are 32 bytes: the unsigned 32-bit record version at byte 0 and
// unsigned 32-bit fields at bytes 4, 8, 12 and 16; the other bytes are
// reserved and never touched.
//   7: paper size code (dmPaperSize); width and length of the custom size
//      256; its orientation (v2, tdmPaperFreeSizeOrient)
//   8: output size code (tdmOutPaperSize); width and length of the custom
//      output size 448 (v2); its orientation (v3)
// Sizes are in the user's display units (0.1 mm or 0.01 inch), except that
// dmPaperWidth and dmPaperLength take the record's 16-bit values as they
// are. A set of code 7 with a custom size whose length is below its width
// exchanges the two fields in the caller's record too: the caller reads
// its record back as the driver keeps the size.
//
// Set and check handlers answer 1 on success, -1 on failure (a geometry
// the description refuses: last error 15, every value as it was). Get
// handlers answer 32 (also without a record) or -1 with last error 6 for a
// version above the active level.
//
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_STATUS_API_STATUS_PAPER_H_
#define EXCLUDE_STATUS_API_STATUS_PAPER_H_

#include <cstdint>

struct StgContext;

// 0 when either is 0. Below active level 16 the pair must lie within the
// 16-bit custom extents (capabilities 14 and 13), at 16 within the 32-bit
// ones (capabilities 125 and 124); else 1.
int ApiIsCustomSizeInRange(StgContext* ctx, uint32_t width, uint32_t length);

// Brings the dependent resolution and paper settings up to date from the
// devmode's paper (its custom size when both size field bits are set) and
// the output paper; 1 when the description's paper-geometry condition
// (virtual setting 863) reports a problem, else 0.
int ApiRecomputePaperGeometry(StgContext* ctx);

int ApiSetPaper(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckPaper(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetPaper(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetOutputSize(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckOutputSize(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetOutputSize(StgContext* ctx, uint32_t code, void* record, uint32_t version);

namespace api_test {
// Makes the geometry condition report a problem, so that the failure path
// of a size set can be reached (the demo description never reports one).
void SetPaperGeometryProblem(bool problem);
}  // namespace api_test

#endif  // EXCLUDE_STATUS_API_STATUS_PAPER_H_
