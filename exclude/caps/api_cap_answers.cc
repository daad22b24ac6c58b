/*
 * Answers capability queries on a settings context. ApiAnswerOnContext finds the row of an ID,
 * applies its tests and calls the routine stored there; the routine reads the same row again for
 * its setting, width, mode and gate, so one routine can serve several IDs. A gate is itself a
 * capability and is answered through the same entry point. The gated list routines check the gate
 * first, then count, then fill. Settings are only read here, except that the print-method query
 * first writes two state bytes.
 */
#include "exclude/caps/api_cap_answers.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/dsc/capabilities.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/env/printer_data.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "exclude/caps/api_cap_lists.h"
#include "exclude/driver/api_availability.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_support.h"
#include "exclude/driver/api_tables.h"

namespace {

// A described setting of this kind is not a choice a tool can make.
constexpr uint16_t kKindNotDescribed = 0x2000;
// Platform codes on which the colour-matching setting is not offered.
constexpr uint32_t kOldPlatforms[] = {0, 1};
// The driver type whose emulation list is refused.
constexpr uint64_t kRefusedEmulationDriverType = 1;
// The colour lock lets colour through with this value of wdmLock008Info.
constexpr uint64_t kColourLockAllowsColour = 2;
// Low 16 bits for a colour setting without option data.
constexpr int32_t kNoColourRange = 0xFFFF;

// IDs a terminal-server session does not answer.
bool NotForTerminalServer(uint32_t id) {
  // Both ranges include their ends and rely on the numeric order of the ID constants, so
  // renumbering an ID can move it into or out of the refused set.
  return (id >= kApiCapJobBindingTool && id <= kApiCapActionOverlay) ||
         (id >= kApiCapActionPause && id <= kApiCapActionPrintSave);
}

// An ID without a row gets the zeroed static row, whose setting, mode and gate are 0, so callers
// can use the reference without a null check and it outlives the call.
const ApiCapabilityEntry& Row(uint32_t id) {
  // The routines are reached only through their own rows.
  static constexpr ApiCapabilityEntry kNone = {};
  const ApiCapabilityEntry* row = ApiCapabilityRowOf(id);
  return row != nullptr ? *row : kNone;
}

// A gated row's gate: its capability answers neither 0 nor -1.
bool GateOpen(StgContext* ctx, const ApiCapabilityEntry& row) {
  if (row.gate == 0) return true;
  // The gate goes through the full entry point, so a gate that is disabled or whose condition
  // setting is not offered answers 0 and closes this row. Gates may be chained, but a chain must
  // end in a row with gate 0, or the calls would never return.
  const int32_t gate = ApiAnswerOnContext(ctx, row.gate, nullptr);
  return gate != 0 && gate != -1;
}

// A gated row turns -1 into 0.
int32_t Gated(const ApiCapabilityEntry& row, int32_t answer) {
  return row.gate != 0 && answer == -1 ? 0 : answer;
}

// Capacity of a list: what the same routine counts without a buffer, in
// this hold of the mutex.
template <typename Count>
size_t CapacityOf(void* out, Count count) {
  // Without a buffer the caller's own list call is already the count, so nothing is counted twice.
  // A count of 0 or -1 becomes capacity 0, which keeps a negative number from turning into a huge
  // size_t.
  if (out == nullptr) return 0;
  const int32_t n = count();
  return n > 0 ? static_cast<size_t>(n) : 0;
}

// Two tests must pass: the description knows the setting, and its node is of a kind that offers a
// choice. A null context is answered here with false, before any lookup.
bool Described(StgContext* ctx, uint32_t setting_id) {
  if (ctx == nullptr || DscIsSettingDescribed(ctx, 0, setting_id) == 0) return false;
  const DscNode* node = DscFindNode(setting_id, ctx);
  return node != nullptr && DscLoad<DscNode>(node).kind != kKindNotDescribed;
}

bool Selectable(StgContext* ctx, uint32_t setting_id, uint32_t flags = kApiTestDisabled) {
  return ApiIsItemSelectable(ctx, setting_id, 0, flags) != 0;
}

// The minimum and maximum of the setting's numeric node.
bool Range(StgContext* ctx, uint32_t setting_id, int32_t* minimum, int32_t* maximum) {
  return DscGetNumericRange(ctx, setting_id, minimum, maximum) != 0;
}

// 1200-dpi dots to 0.1 mm; the sign is kept (shift margins run both ways).
int32_t DotsToMm10(int32_t dots) {
  // Widening to 64 bits before negating matters for INT32_MIN, whose magnitude 2147483648 does not
  // fit in an int32_t. The conversion works on the magnitude and the sign is put back afterwards:
  // 1200 dots are one inch and give 254, and -1200 gives -254.
  const uint32_t magnitude =
      dots < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(dots)) : static_cast<uint32_t>(dots);
  const auto units = static_cast<int64_t>(StgDotsToUnits(kStgUnitMm10, magnitude, kStgBaseDpi));
  return static_cast<int32_t>(std::clamp<int64_t>(dots < 0 ? -units : units, INT32_MIN, INT32_MAX));
}

int32_t RangeEnd(StgContext* ctx, uint32_t setting_id, bool maximum) {
  int32_t lo = 0, hi = 0;
  if (!Range(ctx, setting_id, &lo, &hi)) return -1;
  return DotsToMm10(maximum ? hi : lo);
}

// Unlike RangeEnd, the value is not converted to 0.1 mm; its low 16 bits are returned
// zero-extended. A minimum of -50 comes back as 65486, so a caller has to read the word as signed
// 16-bit to get -50 again.
int32_t LowRangeEnd(StgContext* ctx, uint32_t setting_id, bool maximum) {
  int32_t lo = 0, hi = 0;
  if (!Range(ctx, setting_id, &lo, &hi)) return kNoColourRange;
  return static_cast<int32_t>(static_cast<uint16_t>(maximum ? hi : lo));
}

int32_t ScaleEnd(StgContext* ctx, void* out, bool maximum) {
  DscScalePair pair = {};
  // Only the wanted end is requested; the other pointer is null. On failure the answer is -1 and
  // the caller's buffer stays untouched.
  const int ok =
      maximum ? DscGetScaleRange(ctx, nullptr, &pair) : DscGetScaleRange(ctx, &pair, nullptr);
  if (ok == 0) return -1;
  if (out != nullptr) *static_cast<DscScalePair*>(out) = pair;
  // Vertical goes into the high word and horizontal into the low word: 400 by 400 gives 400 *
  // 65536 + 400 = 26214800. The casts to uint16_t keep a negative horizontal value from spreading
  // its sign bits over the vertical word.
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(pair.vertical)) << 16) |
                              static_cast<uint16_t>(pair.horizontal));
}

}  // namespace

// Leaves the row's enabled flag and routine pointer unchecked; ApiAnswerOnContext tests those
// itself. The condition setting is tested first, and the session is queried only for the IDs
// barred from terminal servers.
int ApiCapabilityMayRun(StgContext* ctx, uint32_t id) {
  const ApiCapabilityEntry* row = ApiCapabilityRowOf(id);
  if (row == nullptr) return 0;
  if (row->condition_setting != 0 && ApiIsSettingOffered(ctx, row->condition_setting) == 0)
    return 0;
  if (NotForTerminalServer(id) && ApiIsTerminalServerSession(ctx) != 0) return 0;
  return 1;
}

int32_t ApiAnswerOnContext(StgContext* ctx, uint32_t id, void* out) {
  const ApiCapabilityEntry* row = ApiCapabilityRowOf(id);
  // Routines reached through here can count on a non-null context and an existing row. The 0 for a
  // failed test looks the same as a routine's own 0.
  if (ctx == nullptr || row == nullptr || row->enabled == 0 || row->routine == nullptr) return 0;
  if (ApiCapabilityMayRun(ctx, id) == 0) return 0;
  return row->routine(ctx, id, out);
}

// --- Lists ---------------------------------------------------------------------------

int32_t ApiCapSettingValues(StgContext* ctx, uint32_t id, void* out) {
  const ApiCapabilityEntry& row = Row(id);
  if (!GateOpen(ctx, row)) return 0;
  // The interface carries no buffer length, so the capacity is the count taken just before the
  // fill. The caller must have sized its buffer, four bytes a value, from an earlier call with a
  // null buffer.
  const size_t capacity =
      CapacityOf(out, [&] { return ApiListSettingValues(ctx, nullptr, 0, row.setting); });
  return Gated(row, ApiListSettingValues(ctx, static_cast<uint32_t*>(out), capacity, row.setting));
}

int32_t ApiCapSettingNames(StgContext* ctx, uint32_t id, void* out) {
  const ApiCapabilityEntry& row = Row(id);
  // The code and name routines are chosen by the setting and may differ from one row to another.
  // The same pair, with the same width, serves the count and the fill, so that both passes walk
  // the same list.
  const ApiCodeListFn codes = ApiCodeListOf(row.setting);
  const ApiNameListFn names = ApiNameListOf(row.setting);
  const size_t capacity = CapacityOf(out, [&] {
    return ApiListSettingNames(ctx, nullptr, 0, row.setting, row.width, codes, names);
  });
  return ApiListSettingNames(ctx, static_cast<char*>(out), capacity, row.setting, row.width, codes,
                             names);
}

int32_t ApiCapWidenCodes(StgContext* ctx, uint32_t id, void* out) {
  const ApiCapabilityEntry& row = Row(id);
  const ApiCodeListFn codes = ApiCodeListOf(row.setting);
  const size_t capacity =
      CapacityOf(out, [&] { return ApiWidenCodeList(ctx, nullptr, 0, row.setting, codes); });
  return ApiWidenCodeList(ctx, static_cast<uint32_t*>(out), capacity, row.setting, codes);
}

int32_t ApiCapNarrowNames(StgContext* ctx, uint32_t id, void* out) {
  const ApiCapabilityEntry& row = Row(id);
  const ApiNameListFn names = ApiNameListOf(row.setting);
  const size_t capacity = CapacityOf(
      out, [&] { return ApiNarrowTextList(ctx, nullptr, 0, row.width, row.setting, names); });
  return ApiNarrowTextList(ctx, static_cast<char*>(out), capacity, row.width, row.setting, names);
}

int32_t ApiCapOptionValues(StgContext* ctx, uint32_t id, void* out) {
  const ApiCapabilityEntry& row = Row(id);
  if (!GateOpen(ctx, row)) return 0;
  const size_t capacity =
      CapacityOf(out, [&] { return ApiListOptionValues(ctx, nullptr, 0, row.setting); });
  return Gated(row, ApiListOptionValues(ctx, static_cast<uint32_t*>(out), capacity, row.setting));
}

int32_t ApiCapPrintMethods(StgContext* ctx, uint32_t id, void* out) {
  // Both bytes are written before the option list is walked, so its count and fill passes see the
  // same installed tools. The writes also happen on a count-only call with a null buffer.
  StgSetStateByte(ctx, kStgIdFolvaneInstalled,
                  EnvIsCompanionToolInstalled(kEnvCompanionJobBinding, ctx) ? 1 : 0);
  StgSetStateByte(ctx, kStgIdVistrelInstalled,
                  EnvIsCompanionToolInstalled(kEnvCompanionPreview, ctx) ? 1 : 0);
  return ApiCapOptionValues(ctx, id, out);
}

int32_t ApiCapEmulations(StgContext* ctx, uint32_t id, void* out) {
  // The refusal comes before the row's gate is looked at, so such a model gets -1 even where a
  // closed gate would have answered 0. A context without a model skips this test.
  if (ctx != nullptr && ctx->model != nullptr &&
      ctx->model->driver_type == kRefusedEmulationDriverType) {
    ApiSetContextLastError(ctx, kApiErrorEmulation);
    return -1;
  }
  return ApiCapOptionValues(ctx, id, out);
}

int32_t ApiCapOptionValueNames(StgContext* ctx, uint32_t id, void* out) {
  const ApiCapabilityEntry& row = Row(id);
  if (!GateOpen(ctx, row)) return 0;
  const size_t capacity = CapacityOf(out, [&] {
    return ApiListOptionValueNames(ctx, nullptr, 0, row.setting, row.width, row.mode);
  });
  return Gated(row, ApiListOptionValueNames(ctx, static_cast<char*>(out), capacity, row.setting,
                                            row.width, row.mode));
}

// The extents are first listed into a local vector, so a second pass that fails leaves the
// caller's buffer untouched. An empty paper list answers -1, not 0.
int32_t ApiCapPaperExtents(StgContext* ctx, uint32_t, void* out) {
  const int count = DscListPaperExtents(ctx, nullptr);
  if (count <= 0) return -1;
  if (out == nullptr) return count;
  std::vector<DscExtent32> extents(static_cast<size_t>(count));
  const int again = DscListPaperExtents(ctx, extents.data());
  if (again <= 0) return -1;
  const size_t n = std::min(static_cast<size_t>(again), extents.size());
  std::copy_n(extents.begin(), n, static_cast<DscExtent32*>(out));
  return again;
}

// --- Yes/no tests ------------------------------------------------------------------

int32_t ApiCapDescribed(StgContext* ctx, uint32_t id, void*) {
  return Described(ctx, Row(id).setting) ? 1 : 0;
}

int32_t ApiCapDescribedOffPlatform(StgContext* ctx, uint32_t id, void* out) {
  // The platform test comes first, so on codes 0 and 1 the answer is 0 whatever the description
  // says.
  const auto platform = static_cast<uint32_t>(StgGetValue(ctx, kStgIdOSKind));
  if (std::find(std::begin(kOldPlatforms), std::end(kOldPlatforms), platform) !=
      std::end(kOldPlatforms))
    return 0;
  return ApiCapDescribed(ctx, id, out);
}

int32_t ApiCapSelectable(StgContext* ctx, uint32_t id, void*) {
  const ApiCapabilityEntry& row = Row(id);
  if (!GateOpen(ctx, row)) return 0;
  // Here the row's mode holds the flags of the selectability test. Other routines read the same
  // field as a tool, a function flag or an API level, so its meaning depends on the routine the
  // row names.
  return Selectable(ctx, row.setting, static_cast<uint32_t>(row.mode)) ? 1 : 0;
}

int32_t ApiCapCoverMedia(StgContext* ctx, uint32_t, void*) {
  for (uint32_t setting : {kStgIdCoverMediaType, kStgIdBackCoverMediaType, kStgIdMPInputMediaType,
                           kStgIdChapterMediaType, kStgIdReverseCoverMediaType})
    if (Selectable(ctx, setting)) return 1;
  return 0;
}

int32_t ApiCapFolding(StgContext* ctx, uint32_t id, void*) {
  // The setting must be selectable before the units count: an installed folding unit alone answers
  // 0, and so does a selectable setting with the three unit values at 0.
  if (!Selectable(ctx, Row(id).setting)) return 0;
  for (uint32_t unit : {kStgIdOutputOption3TypeFoldingPunch, kStgIdOutputOption3TypeFoldingFan,
                        kStgIdOutputOption3TypeFoldingFolder})
    if (StgGetValue(ctx, unit) != 0) return 1;
  return 0;
}

// --- Ranges --------------------------------------------------------------------------

int32_t ApiCapRangeMax(StgContext* ctx, uint32_t id, void*) {
  return RangeEnd(ctx, Row(id).setting, true);
}

int32_t ApiCapRangeMin(StgContext* ctx, uint32_t id, void*) {
  return RangeEnd(ctx, Row(id).setting, false);
}

int32_t ApiCapHasRange(StgContext* ctx, uint32_t id, void*) {
  int32_t lo = 0, hi = 0;
  // Tells only whether a numeric range exists; the ends are thrown away, so a range from 0 to 0
  // still answers 1.
  return Range(ctx, Row(id).setting, &lo, &hi) ? 1 : 0;
}

int32_t ApiCapScaleMax(StgContext* ctx, uint32_t, void* out) { return ScaleEnd(ctx, out, true); }

int32_t ApiCapScaleMin(StgContext* ctx, uint32_t, void* out) { return ScaleEnd(ctx, out, false); }

int32_t ApiCapLowMax(StgContext* ctx, uint32_t id, void*) {
  return LowRangeEnd(ctx, Row(id).setting, true);
}

int32_t ApiCapLowMin(StgContext* ctx, uint32_t id, void*) {
  return LowRangeEnd(ctx, Row(id).setting, false);
}

int32_t ApiCapMaxCopies(StgContext* ctx, uint32_t, void*) { return DscGetMaxCopies(ctx); }

int32_t ApiCapSeparationMax(StgContext* ctx, uint32_t id, void*) {
  if (!Selectable(ctx, kStgIdExtOutput2SeparationSheet)) return 0;
  int32_t lo = 0, hi = 0;
  // The sheet that must be selectable is fixed, while the range comes from the row's own setting.
  // The maximum is returned as stored, without the 0.1 mm conversion, because it is a count and
  // not a length.
  return Range(ctx, Row(id).setting, &lo, &hi) ? hi : -1;
}

int32_t ApiCapCustomMax(StgContext* ctx, uint32_t, void* out) {
  // The buffer, null included, is handed straight to the description query, and that query's
  // result is the answer. The 32-bit forms below fill a local extent instead and return the size
  // only through the buffer.
  return static_cast<int32_t>(
      DscGetCustomExtent(ctx, static_cast<DscExtent16*>(out), kDscMaxExtent));
}

int32_t ApiCapCustomMin(StgContext* ctx, uint32_t, void* out) {
  return static_cast<int32_t>(
      DscGetCustomExtent(ctx, static_cast<DscExtent16*>(out), kDscMinExtent));
}

int32_t ApiCapCustomMax32(StgContext* ctx, uint32_t, void* out) {
  // Starts zeroed so that the caller never receives indeterminate bytes. The answer is 1 with or
  // without a buffer.
  DscExtent32 extent = {};
  DscGetCustomExtent32(ctx, &extent, kDscMaxExtent);
  if (out != nullptr) *static_cast<DscExtent32*>(out) = extent;
  return 1;
}

int32_t ApiCapCustomMin32(StgContext* ctx, uint32_t, void* out) {
  DscExtent32 extent = {};
  DscGetCustomExtent32(ctx, &extent, 0);
  if (out != nullptr) *static_cast<DscExtent32*>(out) = extent;
  return 1;
}

// --- Constants, levels and flags ----------------------------------------------------

int32_t ApiCapOne(StgContext*, uint32_t, void*) { return 1; }

int32_t ApiCapModelCaps(StgContext* ctx, uint32_t, void*) {
  return DscGetModelCapsFlag(ctx) != 0 ? 1 : 0;
}

int32_t ApiCapCompanionTool(StgContext* ctx, uint32_t id, void*) {
  return EnvIsCompanionToolInstalled(Row(id).mode, ctx) ? 1 : 0;
}

int32_t ApiCapSettingOn(StgContext* ctx, uint32_t id, void*) {
  // Folds a nonzero value of whatever size to 1; ApiCapSettingValue is the routine that passes the
  // value itself on.
  return StgGetValue(ctx, Row(id).setting) != 0 ? 1 : 0;
}

int32_t ApiCapFuncFlag(StgContext* ctx, uint32_t id, void*) {
  return ApiTestFuncFlags(ctx, Row(id).mode);
}

int32_t ApiCapFromLevel(StgContext*, uint32_t id, void*) {
  // The row's mode is the first level that answers 1: with mode 15, level 14 gives 0 and level 15
  // gives 1. The context plays no part.
  return ApiGetActiveLevel() >= Row(id).mode ? 1 : 0;
}

int32_t ApiCapFuncFlagFromLevel(StgContext* ctx, uint32_t id, void*) {
  // The level is tested before the flag, so below level 15 the answer is 0 even when the function
  // flag is set.
  if (ApiGetActiveLevel() < kApiFlag512Level) return 0;
  return ApiTestFuncFlags(ctx, Row(id).mode);
}

int32_t ApiCapSettingValue(StgContext* ctx, uint32_t id, void*) {
  // The cast keeps the low 32 bits of the stored value, so one above INT32_MAX shows up as a
  // negative answer.
  return static_cast<int32_t>(StgGetValue(ctx, Row(id).setting));
}

int32_t ApiCapColour(StgContext* ctx, uint32_t, void*) {
  // Only the exact value 1 counts as a colour machine; 0, 2 or another value ends here with 0,
  // before the lock is consulted.
  if (StgGetValue(ctx, kStgIdMachineTypeColor) != 1) return 0;
  if (StgIsColorLocked(ctx) != 0)
    return StgGetValue(ctx, kStgIdLock008Info) == kColourLockAllowsColour ? 1 : 0;
  return 1;
}
