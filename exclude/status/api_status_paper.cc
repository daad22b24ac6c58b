/*
 * Moves the paper size and the output size between callers' records and the stored settings, part
 * of which live in the devmode inside the context's block. A set handler tests its input before
 * its first write. A fixed size then only stores its code, while a custom size runs under a guard
 * that takes a snapshot, lets the handler write, recomputes the geometry and puts the old values
 * back on a problem. The check handlers compare a record with what a set leaves behind, and the
 * get handlers choose where width and length come from by the kind of size. The only state here
 * shared between contexts is a flag that forces a geometry problem.
 */
#include "exclude/status/api_status_paper.h"

#include <atomic>
#include <initializer_list>
#include <utility>

#include "common/devmode/derived_settings.h"
#include "common/devmode/validation.h"
#include "common/dsc/capabilities.h"
#include "common/dsc/finish_rules.h"
#include "common/dsc/paper_geometry.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_support.h"
#include "exclude/status/api_status.h"
#include "exclude/status/api_status_layout.h"

namespace {

constexpr uint32_t kRecordBytes = 32;
constexpr size_t kField1 = 4;
constexpr size_t kField2 = 8;
constexpr size_t kField3 = 12;
constexpr size_t kField4 = 16;

// Paper codes: the user size, the stored free-size slots, the custom output
// size and "the same as the paper".
constexpr uint32_t kUserSize = 256;
constexpr uint32_t kFirstFreeSlot = 384;
constexpr uint32_t kLastFreeSlot = 393;
constexpr uint32_t kCustomOutputSize = 448;
constexpr uint32_t kSameAsPaper = 1024;
// dmPaperWidth and dmPaperLength are 16-bit: a larger custom size is kept
// in the dot settings only.
constexpr uint32_t kLargestDevmodeSize = 32760;
// The message the rules show for a paper an administrator's lock refuses.
constexpr uint32_t kLockedPaperMessage = 10205;
// The description's paper-geometry condition.
constexpr uint16_t kGeometryCondition = 863;
// From this active level on, custom sizes are compared with the 32-bit extents; below it, with the
// 16-bit ones.
constexpr int kLevel32BitExtents = 16;
constexpr DWORD kSizeFieldBits = DM_PAPERLENGTH | DM_PAPERWIDTH;

// Process-wide, not per context: once set, every recompute that gets as far as reading it reports
// a problem until it is cleared.
std::atomic<bool> g_geometry_problem{false};

// Only an answer of exactly 1 counts as valid.
bool Validates(StgContext* ctx, uint32_t id, uint32_t value) {
  return StgValidateValue(StgFindEntry(&ctx->tables, id), id, value, ctx) == 1;
}
// Reports nothing back, so a value has to be checked before it is written.
void Write(StgContext* ctx, uint32_t id, uint32_t value) { StgSetValue(ctx, id, value); }
// Points into the context's own block, not at a copy: changes take effect at once, and the block
// must exist.
DEVMODEW* Live(StgContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->block->bytes); }

bool IsFreeSlot(uint32_t code) { return code >= kFirstFreeSlot && code <= kLastFreeSlot; }

// Display units as 1200-dpi dots, without a setting.
uint32_t DotsOf(StgContext* ctx, uint32_t length) {
  return static_cast<uint32_t>(StgSetLengthFromDisplayUnits(ctx, 0, static_cast<int32_t>(length)));
}
// The user size of code 7 is in the devmode's 0.1 mm, as dmPaperWidth,
// dmPaperLength, the custom-size capabilities and the geometry recompute
// read it; taking it in inch hundredths under an inch display left the dot
// settings and the devmode fields disagreeing, so every size was refused.
uint32_t DotsOfTenths(uint32_t tenths) { return StgUnitsToDots(kStgUnitMm10, tenths, kStgBaseDpi); }
uint32_t TenthsOfDots(uint32_t dots) { return StgDotsToUnits(kStgUnitMm10, dots, kStgBaseDpi); }
// A setting's option code in display units.
uint32_t DisplayOfSetting(StgContext* ctx, uint32_t id) {
  return static_cast<uint32_t>(StgGetLengthInDisplayUnits(ctx, id, 0));
}

// Recomputes the geometry; on a problem puts the settings back as `copy`
// (the devmode part) and the listed settings held them, last error 15.
class GeometryGuard {
 public:
  // Has to be constructed before the first write, or the snapshot would already hold new values.
  // The list may name at most four settings, the size of saved_, and nothing checks this;
  // ApiSetPaper uses all four places.
  GeometryGuard(StgContext* ctx, std::initializer_list<uint32_t> ids) : ctx_(ctx) {
    copy_ = ApiCopyDevmodePart(ctx);
    for (uint32_t id : ids) saved_[count_++] = {id, ApiStatusStoredValue(ctx, id)};
  }
  // Runs on every way out, with 0 where Recompute passes 1 to put the old bytes back. The pointer
  // is null here after a failed copy or a failed Recompute.
  ~GeometryGuard() { ApiRestoreDevmodePart(ctx_, copy_, 0); }
  // Two guards sharing one copy_ would each hand it over on destruction.
  GeometryGuard(const GeometryGuard&) = delete;
  GeometryGuard& operator=(const GeometryGuard&) = delete;

  // To be tested before anything is written: without the copy, Recompute could not put the devmode
  // part back.
  bool copied() const { return copy_ != nullptr; }
  // true when the geometry holds; otherwise everything is put back.
  bool Recompute() {
    if (ApiRecomputePaperGeometry(ctx_) == 0) return true;
    // The listed settings go back first and the devmode part last, so the restored bytes prevail
    // over anything these writes changed in that part.
    for (size_t i = 0; i < count_; ++i) Write(ctx_, saved_[i].first, saved_[i].second);
    // Clearing copy_ in the same step keeps the destructor from handing the same copy over a
    // second time.
    ApiRestoreDevmodePart(ctx_, std::exchange(copy_, nullptr), 1);
    // Set after the restoring calls, so that none of them can replace it.
    ApiSetContextLastError(ctx_, kApiErrorCustomSize);
    return false;
  }

 private:
  StgContext* ctx_;
  BYTE* copy_ = nullptr;
  std::pair<uint32_t, uint32_t> saved_[4] = {};
  size_t count_ = 0;
};

// The custom size of code 7 into the devmode and the dot settings; the
// record's fields exchanged first when the length is below the width.
void WriteUserSize(StgContext* ctx, void* record) {
  uint32_t width = ApiRecordU32(record, kField2);
  uint32_t length = ApiRecordU32(record, kField3);
  // A record of 2970 by 2100 becomes 2100 by 2970, both in what is stored and in the caller's
  // record. Equal sides stay as they are.
  if (length < width) {
    std::swap(width, length);
    ApiPutRecordU32(record, kField2, width);
    ApiPutRecordU32(record, kField3, length);
  }
  DEVMODEW* dm = Live(ctx);
  // One side over the limit is enough to take both out of the 16-bit fields: 3000 by 40000 stores
  // 0 and 0 there and sets the flag that tells readers to use the dot settings. 32760 itself still
  // fits.
  if (width > kLargestDevmodeSize || length > kLargestDevmodeSize) {
    Write(ctx, kStgIdFuncSelectFreeShortOver, 1);
    Write(ctx, kStgIdPaperWidth, 0);
    Write(ctx, kStgIdPaperLength, 0);
    // With the size bits off, ApiRecomputePaperGeometry goes by dmPaperSize, so the paper code
    // must have been written before this function is called.
    dm->dmFields = (dm->dmFields & ~kSizeFieldBits) | DM_PAPERSIZE;
  } else {
    Write(ctx, kStgIdFuncSelectFreeShortOver, 0);
    Write(ctx, kStgIdPaperWidth, static_cast<uint16_t>(width));
    Write(ctx, kStgIdPaperLength, static_cast<uint16_t>(length));
    // Both size bits together make ApiRecomputePaperGeometry work from the custom width and length
    // instead of the paper code.
    dm->dmFields = (dm->dmFields | kSizeFieldBits) & ~DM_PAPERSIZE;
  }
  // Written in both cases. For an oversized paper these two settings are the only place that still
  // holds the size, and ApiGetPaper converts them back.
  Write(ctx, kStgIdPaperFreeSizeWidth, DotsOfTenths(width));
  Write(ctx, kStgIdPaperFreeSizeLength, DotsOfTenths(length));
}

}  // namespace

int ApiIsCustomSizeInRange(StgContext* ctx, uint32_t width, uint32_t length) {
  // Returns 0 without setting a last error itself.
  if (width == 0 || length == 0) return 0;
  if (ApiGetActiveLevel() < kLevel32BitExtents) {
    DscExtent16 lo = {}, hi = {};
    DscGetCustomExtent(ctx, &lo, kDscMinExtent);
    DscGetCustomExtent(ctx, &hi, kDscMaxExtent);
    // Compared as the signed 16-bit values these levels know.
    const auto w = static_cast<int16_t>(width), l = static_cast<int16_t>(length);
    // Both limits are inclusive, and width and length are each held to their own pair.
    return w >= lo.width && w <= hi.width && l >= lo.length && l <= hi.length ? 1 : 0;
  }
  // The extents start at zero, so if a call fills nothing in, the upper limit stays 0 and every
  // positive size is refused.
  DscExtent32 lo = {}, hi = {};
  DscGetCustomExtent32(ctx, &lo, 0);
  DscGetCustomExtent32(ctx, &hi, kDscMaxExtent);
  // Compared as signed: a value from 0x80000000 up turns negative and falls below any minimum of 0
  // or more.
  const auto w = static_cast<int32_t>(width), l = static_cast<int32_t>(length);
  return w >= lo.width && w <= hi.width && l >= lo.length && l <= hi.length ? 1 : 0;
}

int ApiRecomputePaperGeometry(StgContext* ctx) {
  // Without a context or block there is nothing to recompute, which counts as no problem.
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  DEVMODEW* dm = Live(ctx);
  StgSyncResolutionFromDst(dm, ctx);
  // Both bits are required. With only one of them set, the paper code decides.
  if ((dm->dmFields & kSizeFieldBits) == kSizeFieldBits) {
    StgComputeSourcePaperDots(dm, ctx);
  } else {
    // dmPaperSize is a signed short. The cast keeps a code with its top bit set, such as 0x8000,
    // at 32768 instead of sign-extending it to 0xFFFF8000.
    StgSetSourcePaperUnrotated(static_cast<uint16_t>(dm->dmPaperSize), kStgIdPaperSize, ctx, dm);
  }
  // Done after the source paper, because the output code can be 1024, the same as the paper.
  StgSetOutputPaperUnrotated(ApiStatusStoredValue(ctx, kStgIdOutPaperSize), kStgIdOutPaperSize, ctx,
                             dm);
  // Read only after the settings above have been updated, so a forced problem leaves the caller
  // the same changes to undo as a real one.
  if (g_geometry_problem.load()) return 1;
  return DscEvalVirtualSetting(ctx, kGeometryCondition) != 0 ? 1 : 0;
}

// --- Paper size (7) -------------------------------------------------------------

int ApiSetPaper(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  if (!ApiStatusVersionUsable(code, ApiRecordU32(record, 0))) return -1;
  const uint32_t version = ApiStatusVersionOf(code, ApiRecordU32(record, 0));
  const uint32_t paper = ApiRecordU32(record, kField1);
  if (!ApiStatusValueAllowed(ctx, kStgIdPaperSize, paper)) return -1;
  // The message question is asked only while some administrator lock exists; an answer of 1
  // refuses the paper before anything is written.
  if (StgAnyAdminLock(ctx) != 0 &&
      ApiWouldShowMessage(ctx, kStgIdPaperSize, kLockedPaperMessage, paper, 1) == 1)
    return -1;
  if (paper != kUserSize) {
    Write(ctx, kStgIdPaperSize, paper);
    DEVMODEW* dm = Live(ctx);
    // Clearing the size bits keeps the width and length of an earlier custom size from overruling
    // the new code at the next recompute.
    dm->dmFields = (dm->dmFields & ~kSizeFieldBits) | DM_PAPERSIZE;
    ApiAnnounceChange(ctx, 1);
    return 1;
  }
  const uint32_t orientation = ApiRecordU32(record, kField4);
  // Range and orientation are tested before the guard exists, so a refusal here has nothing to
  // undo. A version 1 record has no orientation, and its field is ignored.
  if (ApiIsCustomSizeInRange(ctx, ApiRecordU32(record, kField2), ApiRecordU32(record, kField3)) !=
          1 ||
      (version >= 2 && !ApiStatusValueAllowed(ctx, kStgIdPaperFreeSizeOrient, orientation)))
    return -1;
  // The orientation is not listed because it is written only once the recompute has succeeded. The
  // 16-bit width and length are not listed either; they belong to the devmode, which the guard
  // copies.
  GeometryGuard guard(ctx, {kStgIdPaperSize, kStgIdFuncSelectFreeShortOver,
                            kStgIdPaperFreeSizeWidth, kStgIdPaperFreeSizeLength});
  if (!guard.copied()) {
    ApiSetContextLastError(ctx, kApiErrorInternal);
    return -1;
  }
  // Comes before WriteUserSize, whose oversized case leaves the paper code as what the recompute
  // goes by.
  Write(ctx, kStgIdPaperSize, paper);
  WriteUserSize(ctx, record);
  if (!guard.Recompute()) return -1;
  if (version >= 2) Write(ctx, kStgIdPaperFreeSizeOrient, orientation);
  ApiAnnounceChange(ctx, 1);
  return 1;
}

int ApiCheckPaper(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t version = ApiStatusVersionOf(code, ApiRecordU32(record, 0));
  const uint32_t paper = ApiRecordU32(record, kField1);
  // The stored code is cut to 16 bits but the record's is not, so 65792 (65536 + 256) does not
  // match a stored 256.
  if (static_cast<uint16_t>(ApiStatusStoredValue(ctx, kStgIdPaperSize)) != paper) return -1;
  if (paper != kUserSize) return 1;
  const uint32_t width = ApiRecordU32(record, kField2);
  const uint32_t length = ApiRecordU32(record, kField3);
  // With the flag set, the 16-bit fields hold 0 and would never match, so only the dot settings
  // are compared. The record must have its sides in stored order, as ApiSetPaper leaves them.
  if (ApiStatusStoredValue(ctx, kStgIdFuncSelectFreeShortOver) == 0 &&
      (ApiStatusStoredValue(ctx, kStgIdPaperWidth) != width ||
       ApiStatusStoredValue(ctx, kStgIdPaperLength) != length))
    return -1;
  // Converts the record with the function the set used, so rounding to dots cannot cause a
  // mismatch.
  if (ApiStatusStoredValue(ctx, kStgIdPaperFreeSizeWidth) != DotsOfTenths(width) ||
      ApiStatusStoredValue(ctx, kStgIdPaperFreeSizeLength) != DotsOfTenths(length))
    return -1;
  if (version >= 2 &&
      ApiStatusStoredValue(ctx, kStgIdPaperFreeSizeOrient) != ApiRecordU32(record, kField4))
    return -1;
  return 1;
}

int ApiGetPaper(StgContext* ctx, uint32_t code, void* record, uint32_t version) {
  if (!ApiStatusGetVersionUsable(ctx, code, version)) return -1;
  // A null record asks for the size only, but the version must already have passed.
  if (record == nullptr) return static_cast<int>(kRecordBytes);
  const uint32_t paper = static_cast<uint16_t>(ApiStatusStoredValue(ctx, kStgIdPaperSize));
  uint32_t width = static_cast<uint16_t>(ApiStatusStoredValue(ctx, kStgIdPaperWidth));
  uint32_t length = static_cast<uint16_t>(ApiStatusStoredValue(ctx, kStgIdPaperLength));
  // The 16-bit fields read above stand unless the flag is set. Then the user size comes from its
  // dot settings in 0.1 mm, and a free-size slot from its own settings in display units.
  if (ApiStatusStoredValue(ctx, kStgIdFuncSelectFreeShortOver) != 0) {
    if (paper == kUserSize) {
      width = TenthsOfDots(ApiStatusStoredValue(ctx, kStgIdPaperFreeSizeWidth));
      length = TenthsOfDots(ApiStatusStoredValue(ctx, kStgIdPaperFreeSizeLength));
    } else if (IsFreeSlot(paper)) {
      width = DisplayOfSetting(ctx, kStgIdFreeSizeWidth);
      length = DisplayOfSetting(ctx, kStgIdFreeSizeLength);
    }
  }
  uint32_t orientation = 0;
  // Papers other than the user size and the free slots report orientation 0, and so does every
  // version 1 record.
  if (ApiStatusVersionOf(code, version) >= 2) {
    if (paper == kUserSize) orientation = ApiStatusStoredValue(ctx, kStgIdPaperFreeSizeOrient);
    if (IsFreeSlot(paper)) orientation = ApiStatusStoredValue(ctx, kStgIdSrcFreeSizeOrient);
  }
  ApiPutRecordU32(record, kField1, paper);
  ApiPutRecordU32(record, kField2, width);
  ApiPutRecordU32(record, kField3, length);
  ApiPutRecordU32(record, kField4, orientation);
  return static_cast<int>(kRecordBytes);
}

// --- Output size (8) ---------------------------------------------------------------

int ApiSetOutputSize(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  if (!ApiStatusVersionUsable(code, ApiRecordU32(record, 0))) return -1;
  const uint32_t version = ApiStatusVersionOf(code, ApiRecordU32(record, 0));
  const uint32_t size = ApiRecordU32(record, kField1);
  if (!ApiStatusValueAllowed(ctx, kStgIdOutPaperSize, size)) return -1;
  // 1024 refers to the paper instead of naming a size of its own, so it skips this second
  // validation.
  if (size != kSameAsPaper && !Validates(ctx, kStgIdOutPaperSize, size)) return -1;
  const uint32_t width = ApiRecordU32(record, kField2);
  const uint32_t length = ApiRecordU32(record, kField3);
  const uint32_t orientation = ApiRecordU32(record, kField4);
  const bool custom = size == kCustomOutputSize;
  if (custom) {
    // Version 1 cannot carry the custom size. The lengths are turned into dots without being
    // stored, so both can be validated before any setting changes.
    if (version < 2 || !Validates(ctx, kStgIdPrintFreeSizeWidth, DotsOf(ctx, width)) ||
        !Validates(ctx, kStgIdPrintFreeSizeLength, DotsOf(ctx, length)))
      return -1;
    if (version >= 3 && !ApiStatusValueAllowed(ctx, kStgIdPrintFreeSizeOrient, orientation))
      return -1;
  }
  if (!custom) {
    Write(ctx, kStgIdOutPaperSize, size);
    ApiAnnounceChange(ctx, 1);
    return 1;
  }
  GeometryGuard guard(ctx,
                      {kStgIdOutPaperSize, kStgIdPrintFreeSizeWidth, kStgIdPrintFreeSizeLength});
  if (!guard.copied()) {
    ApiSetContextLastError(ctx, kApiErrorInternal);
    return -1;
  }
  Write(ctx, kStgIdOutPaperSize, size);
  // Converts and stores in one call, unlike DotsOf, which passes id 0.
  StgSetLengthFromDisplayUnits(ctx, kStgIdPrintFreeSizeWidth, static_cast<int32_t>(width));
  StgSetLengthFromDisplayUnits(ctx, kStgIdPrintFreeSizeLength, static_cast<int32_t>(length));
  if (!guard.Recompute()) return -1;
  // The orientation is only checked, and so only written, for the custom size.
  if (version >= 3) Write(ctx, kStgIdPrintFreeSizeOrient, orientation);
  ApiAnnounceChange(ctx, 1);
  return 1;
}

int ApiCheckOutputSize(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t version = ApiStatusVersionOf(code, ApiRecordU32(record, 0));
  const uint32_t size = ApiRecordU32(record, kField1);
  if (ApiStatusStoredValue(ctx, kStgIdOutPaperSize) != size) return -1;
  // Compared in display units, the form in which ApiGetOutputSize returns them. A version 1 record
  // is compared by its code alone.
  if (size == kCustomOutputSize && version >= 2 &&
      (DisplayOfSetting(ctx, kStgIdPrintFreeSizeWidth) != ApiRecordU32(record, kField2) ||
       DisplayOfSetting(ctx, kStgIdPrintFreeSizeLength) != ApiRecordU32(record, kField3)))
    return -1;
  if (size == kCustomOutputSize && version >= 3 &&
      ApiStatusStoredValue(ctx, kStgIdPrintFreeSizeOrient) != ApiRecordU32(record, kField4))
    return -1;
  return 1;
}

int ApiGetOutputSize(StgContext* ctx, uint32_t code, void* record, uint32_t version) {
  if (!ApiStatusGetVersionUsable(ctx, code, version)) return -1;
  const uint32_t size = ApiStatusStoredValue(ctx, kStgIdOutPaperSize);
  const uint32_t read_as = ApiStatusVersionOf(code, version);
  // Tested before the null record, so a mere size query also fails when version 1 cannot express
  // the stored size.
  if (read_as == 1 && size == kCustomOutputSize) {
    ApiSetContextLastError(ctx, kApiErrorVersion);
    return -1;
  }
  if (record == nullptr) return static_cast<int>(kRecordBytes);
  ApiPutRecordU32(record, kField1, size);
  // Version 1 returns just below with the code and a zero here; its width and length fields stay
  // as the caller left them.
  ApiPutRecordU32(record, kField4, 0);
  if (read_as == 1) return static_cast<int>(kRecordBytes);
  uint32_t width = 0, length = 0, orientation = 0;
  // Reports the source paper's width and length, chosen as in ApiGetPaper, while the orientation
  // stays 0.
  if (size == kSameAsPaper) {
    const uint32_t paper = static_cast<uint16_t>(ApiStatusStoredValue(ctx, kStgIdPaperSize));
    width = static_cast<uint16_t>(ApiStatusStoredValue(ctx, kStgIdPaperWidth));
    length = static_cast<uint16_t>(ApiStatusStoredValue(ctx, kStgIdPaperLength));
    if (ApiStatusStoredValue(ctx, kStgIdFuncSelectFreeShortOver) != 0 && paper == kUserSize) {
      width = TenthsOfDots(ApiStatusStoredValue(ctx, kStgIdPaperFreeSizeWidth));
      length = TenthsOfDots(ApiStatusStoredValue(ctx, kStgIdPaperFreeSizeLength));
    } else if (ApiStatusStoredValue(ctx, kStgIdFuncSelectFreeShortOver) != 0 && IsFreeSlot(paper)) {
      width = DisplayOfSetting(ctx, kStgIdFreeSizeWidth);
      length = DisplayOfSetting(ctx, kStgIdFreeSizeLength);
    }
  } else if (size == kCustomOutputSize || StgIsListedFreeSize(size, ctx) != 0) {
    // The custom size has its own three settings; listed free sizes share another three.
    const bool own = size == kCustomOutputSize;
    width = DisplayOfSetting(ctx, own ? kStgIdPrintFreeSizeWidth : kStgIdFreeSizeWidth);
    length = DisplayOfSetting(ctx, own ? kStgIdPrintFreeSizeLength : kStgIdFreeSizeLength);
    if (read_as >= 3)
      orientation =
          ApiStatusStoredValue(ctx, own ? kStgIdPrintFreeSizeOrient : kStgIdFreeSizeOrient);
  } else {
    SIZEL dimensions = {};
    // If the lookup does not answer 1, width and length are reported as 0 and the call still
    // succeeds.
    if (DscGetPaperDimensions(ctx, &dimensions, kStgIdOutPaperSize) == 1) {
      width = static_cast<uint32_t>(dimensions.cx);
      length = static_cast<uint32_t>(dimensions.cy);
    }
  }
  ApiPutRecordU32(record, kField2, width);
  ApiPutRecordU32(record, kField3, length);
  ApiPutRecordU32(record, kField4, orientation);
  return static_cast<int>(kRecordBytes);
}

namespace api_test {
// Stays in force for all contexts until called again with false.
void SetPaperGeometryProblem(bool problem) { g_geometry_problem.store(problem); }
}  // namespace api_test
