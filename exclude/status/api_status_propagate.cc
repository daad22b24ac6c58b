/*
 * Brings a context in line with a status value just set in it, then works out which status codes
 * that value has touched. ApiPropagateStatusChange copies the chapter list, runs the description's
 * actions, refreshes the public devmode, re-imports, broadcasts the event and compares last. The
 * comparison sets the live block against the baseline held in the workspace, so every step that
 * can still move a setting has to come before it. The code being set is judged by its own rules
 * against the record, while other codes are judged through their related settings and the
 * constraint state.
 */
#include "exclude/status/api_status_propagate.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "common/devmode/devmode_merge.h"
#include "common/devmode/list_request.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/queries.h"
#include "common/stg/api_command_table.h"
#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_availability.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_devmode.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_reimport_keep.h"
#include "exclude/driver/api_resolution.h"
#include "exclude/driver/api_support.h"
#include "exclude/driver/api_tables.h"
#include "exclude/status/api_status.h"
#include "exclude/status/api_status_method.h"
#include "exclude/status/api_status_stores.h"
#include "exclude/status/api_status_tables.h"

namespace {

constexpr int kRefreshMode = 3;
constexpr uint16_t kUserPaperSize = 256;
// The record fields the bitmap's own-code cases read.
constexpr size_t kValueOffset = 4;
constexpr size_t kCycleOffset = 12;
constexpr size_t kPaperWidthOffset = 8;
// Shares offset 12 with kCycleOffset because the record layout depends on the code: read it as a
// length for the paper code only, and as a cycle for the sort code only.
constexpr size_t kPaperLengthOffset = 12;

// The live block starts with the public devmode, so writes through this pointer change the context
// itself and not a copy.
DEVMODEW* Live(StgContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->block->bytes); }

// Copies the bytes, so the record needs no alignment; it must reach at least offset + 2 bytes.
uint16_t ReadU16(const void* record, size_t offset) {
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
  return v;
}

bool In(uint32_t v, std::initializer_list<uint32_t> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

// The description's actions of every node bound to the setting.
void ApplyActionsOf(StgContext* ctx, uint32_t setting_id) {
  if (ctx->image == nullptr) return;
  // The walk goes on after a match, since several nodes may be bound to one setting. The actions
  // get the node's address in the image, not the local copy.
  for (auto* n = static_cast<const DscNode*>(DscRefAddress(ctx->image->header.node_list));
       n != nullptr;) {
    const auto node = DscLoad<DscNode>(n);
    if (node.setting_id == setting_id) DscApplyNodeActions(n, ctx);
    n = static_cast<const DscNode*>(DscRefAddress(node.next));
  }
}

// `id` set to 1 around the actions of the settings, then back.
void ApplyWithFlag(StgContext* ctx, uint32_t flag_id, std::initializer_list<uint32_t> settings) {
  StgSetValue(ctx, flag_id, 1);
  for (uint32_t id : settings) ApplyActionsOf(ctx, id);
  StgSetValue(ctx, flag_id, 0);
}

// The code's own re-application after the main setting's actions.
void ReapplyForCode(StgContext* ctx, uint32_t code, const void* record) {
  // Runs after the main setting's actions, so a code without a case here needs nothing more than
  // those.
  switch (code) {
    case kApiStatusMediaType:
      ApplyWithFlag(ctx, kStgIdUIStart, {kStgIdTdmMediaType});
      break;
    case kApiStatusPrintMethod:
      for (uint32_t id : ApiMethodReapplied(record)) ApplyActionsOf(ctx, id);
      break;
    case kApiStatusScale: {
      ApplyActionsOf(ctx, kStgIdScaleType);
      // Read only after the scale type's own actions, which may have changed it. Type 3 applies V
      // and then H, type 1 applies H alone, and other types apply neither.
      const uint64_t type = StgGetValue(ctx, kStgIdScaleType);
      if (type == 1 || type == 3) {
        if (type == 3) ApplyActionsOf(ctx, kStgIdScaleV);
        ApplyActionsOf(ctx, kStgIdScaleH);
      }
      break;
    }
    case kApiStatusNup:
      ApplyActionsOf(ctx, kStgIdNUPPOSTKind);
      ApplyActionsOf(ctx, kStgIdTdmNUPType);
      break;
    case kApiStatusDuplex:
      ApplyActionsOf(ctx, kStgIdTdmDuplexType);
      break;
    case kApiStatusSort:
      ApplyActionsOf(ctx, kStgIdSortType);
      break;
    case kApiStatusStaple:
      ApplyActionsOf(ctx, kStgIdTdmStapleType);
      break;
    case kApiStatusPunch:
      ApplyActionsOf(ctx, kStgIdTdmPunchType);
      break;
    case kApiStatusCmykPlanes:
      for (uint32_t id :
           {kStgIdPlaneUseCMYKMagenta, kStgIdPlaneUseCMYKYellow, kStgIdPlaneUseCMYKBlack})
        ApplyActionsOf(ctx, id);
      break;
    case kApiStatusFold:
      ApplyActionsOf(ctx, kStgIdTdmFoldType);
      break;
    case kApiStatusFolding:
      for (uint32_t id :
           {kStgIdFunc2SelectFoldingPunch, kStgIdFunc2SelectFoldingCorner, kStgIdFoldingType,
            kStgIdFoldingLongFanType, kStgIdFoldingCustomType, kStgIdFoldingProgramType})
        ApplyActionsOf(ctx, id);
      break;
    case kApiStatusMacros:
      ApplyWithFlag(
          ctx, kStgIdCtrlWorkPrompt,
          {kStgIdUseUserMacro, kStgIdPrintMacro, kStgIdBalanceMacro, kStgIdUserPrintMacro});
      break;
    default:
      break;
  }
}

// The custom paper of the public devmode: code 7's record size, or the size
// the devmode held before the refresh.
void KeepUserPaper(StgContext* ctx, uint32_t code, const void* record, bool had_user_size,
                   int16_t width, int16_t length) {
  // Runs after the public fields were refreshed. The size comes from the record when code 7 asks
  // for paper 256, or from the values saved before the refresh when 256 was selected then and
  // still is. Otherwise the refreshed fields stand.
  DEVMODEW* dm = Live(ctx);
  if (code == kApiStatusPaper && ApiRecordU32(record, kValueOffset) == kUserPaperSize) {
    // A size beyond the devmode's 16 bits lives in the dot settings only;
    // its record fields would come back truncated (40000 as -25536).
    if (StgGetValue(ctx, kStgIdFuncSelectFreeShortOver) != 0) return;
    width = static_cast<int16_t>(ReadU16(record, kPaperWidthOffset));
    length = static_cast<int16_t>(ReadU16(record, kPaperLengthOffset));
  } else if (!(had_user_size && dm->dmPaperSize == static_cast<int16_t>(kUserPaperSize))) {
    return;
  }
  dm->dmPaperSize = static_cast<int16_t>(kUserPaperSize);
  dm->dmPaperWidth = width;
  dm->dmPaperLength = length;
  // The paper is now described by its dimensions, so the size bit goes while dmPaperSize stays
  // 256. For example, dmFields 0x3 (orientation and paper size) becomes 0xD (orientation, length
  // and width). HowToCompare tests these two dimension bits for code 7.
  dm->dmFields = (dm->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~DM_PAPERSIZE;
}

// Takes a type code from the item table, not a status code; 7 and 11 also occur as status codes in
// HowToCompare, with no connection. Type code 12 is not in the set.
bool IsComparedAsText(uint32_t code) {
  return code == 7 || code == 10 || code == 11 || (code >= 13 && code <= 15);
}

// Text members compare up to their terminator, inside the member.
bool TextDiffers(const BYTE* a, const BYTE* b, size_t size, bool wide) {
  const size_t unit = wide ? 2 : 1;
  // A trailing byte too short for a whole unit is not compared, so a wide member of 7 bytes is
  // read as three units.
  for (size_t i = 0; i + unit <= size; i += unit) {
    if (std::memcmp(a + i, b + i, unit) != 0) return true;
    bool end = true;
    for (size_t k = 0; k < unit; ++k) end = end && a[i + k] == 0;
    // The units were equal, so both texts end here and leftovers behind the terminator do not
    // count: "AB", 0, "x" equals "AB", 0, "y".
    if (end) return false;
  }
  return false;
}

// Texts whose change sets the code's bit whatever the constraint state.
bool IsAlwaysReportedText(uint32_t id) {
  return In(id, {kStgIdUserID, kStgIdJOBPassword, kStgIdStoredPassword, kStgIdOwnerName,
                 kStgIdDocumentName, kStgIdMergeFileName, kStgIdOvlPath});
}

// For these codes RelatedChanged also looks at the per-object copies of a setting.
bool IsPerObjectCode(uint32_t code) {
  return (code >= 39 && code <= 43) || In(code, {46, 267, 269});
}

// Whether the code's bit is set for its own set (the record against what
// is stored now).
bool OwnCodeChanged(StgContext* ctx, uint32_t code, const void* record) {
  const uint32_t requested = ApiRecordU32(record, kValueOffset);
  switch (code) {
    case kApiStatusNup: {
      const auto stored = static_cast<uint32_t>(StgGetValue(ctx, kStgIdTdmNUPType));
      // Each pair is the stored value, then the requested one, and the direction matters: stored 3
      // with requested 2 sets the bit, stored 2 with requested 3 does not. A request stored as
      // asked matches no pair.
      constexpr uint32_t kPairs[][2] = {{1, 3},     {3, 1},     {3, 2},     {129, 130},
                                        {130, 129}, {161, 163}, {163, 161}, {163, 162}};
      for (const auto& p : kPairs)
        if (p[0] == stored && p[1] == requested) return true;
      return false;
    }
    case kApiStatusDuplex: {
      const auto stored = static_cast<uint32_t>(StgGetValue(ctx, kStgIdTdmDuplexType));
      // Same order as above: stored 17 with requested 19 sets the bit, the reverse does not.
      constexpr uint32_t kPairs[][2] = {{18, 17}, {17, 18}, {17, 19}, {21, 20}, {20, 21}, {20, 22}};
      for (const auto& p : kPairs)
        if (p[0] == stored && p[1] == requested) return true;
      return false;
    }
    case kApiStatusSort: {
      const int32_t separation = ApiStatusAskCapability(ctx, kApiCapSeparationCycleMax);
      // A capability answer of -1 or 0 leaves the bit clear, whatever the stored cycle is.
      return separation != -1 && separation != 0 &&
             StgGetValue(ctx, kStgIdExtOutput2SeparationSheet) != 0 &&
             ApiRecordU32(record, kCycleOffset) != StgGetValue(ctx, kStgIdSeparationSheetCycle);
    }
    case kApiStatusChapters:
      return requested != StgGetValue(ctx, kStgIdFuncSelectChapter);
    case kApiStatusPaperRotation:
      // Compared with the baseline and not with the record: the rotation must have changed
      // together with at least one of the two layouts.
      return ApiGetActiveLevel() >= 14 && ApiSettingChanged(ctx, kStgIdRotationMode) &&
             (ApiSettingChanged(ctx, kStgIdNupLayout) || ApiSettingChanged(ctx, kStgIdBookLayout));
    default:
      return false;
  }
}

// Whether the chapter list differs from its copy taken before the set.
bool ChapterListDiffers(StgContext* ctx, const StgChapterEntry* chapters_before,
                        size_t chapter_count) {
  uint32_t capacity = 0;
  // The array has one entry more than the reported capacity, so capacity 9 means 10 entries.
  // ApiPropagateStatusChange sizes its copy the same way, and the two must stay in step.
  const StgChapterEntry* now = StgGetChapterArray(ctx, &capacity);
  StgListRequestRecord compare{};
  compare.list_a = chapters_before;
  compare.list_a_count = chapter_count;
  compare.list_b = now;
  compare.list_b_count = now != nullptr ? static_cast<size_t>(capacity) + 1 : 0;
  // A request that does not answer 1 counts as no difference.
  return StgListRequest(ctx, kStgListChapterCompare, &compare) == 1 && compare.r[2] == 1;
}

// The bits of the code just set: its own case, the reverse-cover cases of
// code 66, then the chapter list.
void MarkOwnCode(StgContext* ctx, uint32_t code, const void* record, uint8_t* changes, size_t bytes,
                 const StgChapterEntry* chapters_before, size_t chapter_count) {
  if (OwnCodeChanged(ctx, code, record)) ApiMarkChanged(changes, bytes, code);
  if (code == 66 && ApiSettingChanged(ctx, kStgIdExtOutput2ReverseCoverOutside)) {
    constexpr uint32_t kWhole = kApiTestDisabled | kApiTestGrayed;
    // At most one of the two bits is set: code 65 is tried only when the item behind code 64 is
    // not selectable.
    if (ApiIsItemSelectable(ctx, kStgIdFuncSelectBack, 0, kWhole) == 1) {
      ApiMarkChanged(changes, bytes, 64);
    } else if (ApiIsItemSelectable(ctx, kStgIdFuncSelectReverseCover, 0, kWhole) == 1) {
      ApiMarkChanged(changes, bytes, 65);
    }
  }
  // Checked whatever code was set, because the follow-ups of another code can change the chapters
  // too. Setting code 67 itself stores the list even when it is equal.
  const bool differ = ChapterListDiffers(ctx, chapters_before, chapter_count);
  if (differ) ApiMarkChanged(changes, bytes, 67);
  if (differ || code == 67) ApiStorePrinterWide(ctx);
}

// Whether related setting `id` of another code counts as changed, and
// whether the constraint state may still exclude it.
enum class Compare { kSkip, kNormal, kDirect };

// kDirect only bypasses ExcludedByState; the setting must still have changed to mark the code.
Compare HowToCompare(StgContext* ctx, uint32_t code, uint32_t id, int resolution_form) {
  if (ApiGetActiveLevel() <= 9 &&
      (id == kStgIdExtOutput2SeparationSheet || id == kStgIdSeparationSheetCycle))
    return Compare::kSkip;
  if (code == 7 && (id == kStgIdPaperWidth || id == kStgIdPaperLength)) {
    const DEVMODEW* dm = Live(ctx);
    // Width and length count only as a full custom size: both non-zero and both field bits set.
    const bool custom = dm->dmPaperWidth != 0 && dm->dmPaperLength != 0 &&
                        (dm->dmFields & DM_PAPERWIDTH) != 0 && (dm->dmFields & DM_PAPERLENGTH) != 0;
    return custom ? Compare::kNormal : Compare::kSkip;
  }
  if (code == 11) {
    const uint64_t type = StgGetValue(ctx, kStgIdScaleType);
    // Type 3 compares V and H normally and type 1 only H. Type 2 skips V and reports a changed H
    // even if its node is disabled or grayed.
    if (id == kStgIdScaleV && type <= 2) return Compare::kSkip;
    if (id == kStgIdScaleH && type == 2) return Compare::kDirect;
  }
  if (code == 34) {
    if (resolution_form == -1) return Compare::kSkip;
    // Form 0 leaves out the combined resolution setting and any other form leaves out the W
    // setting, so the two are not both counted. Form -1 has already ruled out every related
    // setting.
    const uint32_t skipped = resolution_form == 0 ? kStgIdDstResolutionBoth : kStgIdDstResolutionW;
    if (id == skipped) return Compare::kSkip;
  }
  if (code == 18) {
    // A changed margin does not mark code 18 by itself; it only lets a changed shift direction
    // count.
    if (id == kStgIdFuncSelectMargin) return Compare::kSkip;
    if (id == kStgIdShiftDir && !ApiSettingChanged(ctx, kStgIdFuncSelectMargin))
      return Compare::kSkip;
  }
  if (code == 265 || code == 268) return Compare::kDirect;
  return Compare::kNormal;
}

bool RelatedChanged(StgContext* ctx, uint32_t code, uint32_t id) {
  if (ApiSettingChanged(ctx, id)) return true;
  if (!IsPerObjectCode(code)) return false;
  for (int32_t object = 0; object < 3; ++object) {
    const uint32_t copy = ApiMapPerObjectSetting(ctx, id, object);
    // The mapping may give back the same ID, which was already compared above.
    if (copy != id && ApiSettingChanged(ctx, copy)) return true;
  }
  return false;
}

// A changed related setting that the constraint state keeps out of the
// bitmap: the code's switch, a disabled node, or a node grayed before and
// after the set.
bool ExcludedByState(StgContext* ctx, uint32_t code, size_t index, uint32_t id) {
  const ApiStatusSwitch* sw = nullptr;
  const uint32_t switch_id = ApiFindStatusSwitch(code, &sw);
  if (sw != nullptr) {
    // The switch's own setting is exempt here, so turning the switch off can still be reported;
    // its own node is judged further down.
    if ((sw->flags & kApiSwitchGatesRelated) != 0 && id != switch_id) {
      const DscNode* node = ApiFindItemNode(switch_id, ctx);
      if (node != nullptr &&
          (DscIsOptionDisabled(node, 0, ctx) == 1 || DscIsOptionGrayed(node, 0, ctx) == 1))
        return true;
    }
    if ((sw->flags & kApiSwitchGatesPaperTypes) != 0 &&
        (id == kStgIdMarkPaperType || id == kStgIdCoverType) && StgGetValue(ctx, switch_id) == 0)
      return true;
  }
  const DscNode* node = ApiFindItemNode(id, ctx);
  if (node == nullptr) return false;
  if (DscIsOptionDisabled(node, 0, ctx) == 1) return true;
  // The index is the position in the row's related list, which ties the setting to its state from
  // before the set. A node that is grayed now but was not before is not excluded, so its change is
  // reported.
  const ApiAvailability* before = ApiAvailabilityOf(ctx, code, index);
  return DscIsOptionGrayed(node, 0, ctx) == 1 && before != nullptr && before->grayed != 0;
}

void MarkOtherCode(StgContext* ctx, const ApiStatusEntry& row, uint8_t* changes, size_t bytes,
                   int resolution_form) {
  // The list ends at the first 0 or at kApiRelatedCount. The first setting that qualifies settles
  // the code, and the rest are not looked at.
  for (size_t i = 0; i < kApiRelatedCount && row.related[i] != 0; ++i) {
    const uint32_t id = row.related[i];
    const Compare how = HowToCompare(ctx, row.code, id, resolution_form);
    if (how == Compare::kSkip || !RelatedChanged(ctx, row.code, id)) continue;
    const StgItemRow* entry = StgFindEntry(&ctx->tables, id);
    const bool text = entry != nullptr && IsComparedAsText(StgTypeCode(entry->type));
    if (how == Compare::kDirect || (text && IsAlwaysReportedText(id)) ||
        !ExcludedByState(ctx, row.code, i, id)) {
      ApiMarkChanged(changes, bytes, row.code);
      return;
    }
  }
}

void FillChangeBitmap(StgContext* ctx, const ApiStatusEntry& set_row, const void* record,
                      uint8_t* changes, const StgChapterEntry* chapters_before,
                      size_t chapter_count) {
  const size_t bytes = ApiChangeBitmapBytes();
  // The caller's buffer must hold the byte count of the active level. Bits of missing or disabled
  // rows stay 0.
  std::memset(changes, 0, bytes);
  const int resolution_form = ApiGetResolutionForm(ctx);
  const ApiLevelCounts& counts = ApiCountsOfLevel(ApiGetActiveLevel());
  auto visit = [&](uint32_t code) {
    // Rows past the real tables do not exist, whatever the level's counts.
    const ApiStatusEntry* row = ApiFindStatusEntry(code);
    if (row == nullptr || row->enabled == 0) return;
    if (code == set_row.code) {
      MarkOwnCode(ctx, code, record, changes, bytes, chapters_before, chapter_count);
    } else {
      MarkOtherCode(ctx, *row, changes, bytes, resolution_form);
    }
  };
  // Both upper bounds are inclusive: status_low 3 visits codes 1, 2 and 3.
  for (int32_t c = 1; c <= counts.status_low; ++c) visit(static_cast<uint32_t>(c));
  for (int32_t c = kApiHighBase; c <= counts.status_high; ++c) visit(static_cast<uint32_t>(c));
}

}  // namespace

bool ApiSettingChanged(const StgContext* ctx, uint32_t id) {
  // Without a baseline, or for an unknown setting, the answer is "not changed", so callers need no
  // check of their own.
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->baseline == nullptr) return false;
  const StgItemRow* entry = StgFindEntry(&ctx->tables, id);
  if (entry == nullptr) return false;
  const uint32_t code = StgTypeCode(entry->type);
  if (IsComparedAsText(code)) {
    const BYTE* live = StgMemberAddress(ctx, entry);
    const BYTE* base = StgMemberAddressBaseline(ctx, entry);
    if (live == nullptr || base == nullptr) return false;
    return TextDiffers(live, base, StgTypeSize(entry->type), StgIsWideTextCode(code));
  }
  return StgGetValue(ctx, id) != StgGetBaselineValue(ctx, id);
}

void ApiPropagateStatusChange(StgContext* ctx, const ApiStatusEntry* row, const void* record,
                              uint8_t* changes) {
  if (ctx == nullptr || row == nullptr || ctx->ws == nullptr || ctx->ws->baseline == nullptr)
    return;
  const bool ui_mode = StgGetValue(ctx, kStgIdUIModeChange) == 1;
  // Held at 0 while the follow-ups run. Each way out after this point must set it back to 1 if it
  // was 1 on entry.
  if (ui_mode) StgSetValue(ctx, kStgIdUIModeChange, 0);
  // The chapter list before the set's follow-ups, all of the array.
  uint32_t capacity = 0;
  const StgChapterEntry* array = StgGetChapterArray(ctx, &capacity);
  const size_t count = array != nullptr ? static_cast<size_t>(capacity) + 1 : 0;
  auto* before = static_cast<StgChapterEntry*>(StgAllocZero(count * sizeof(StgChapterEntry)));
  if (before == nullptr) {
    if (ui_mode) StgSetValue(ctx, kStgIdUIModeChange, 1);
    return;
  }
  std::memcpy(before, array, count * sizeof(StgChapterEntry));

  // Comes before ReapplyForCode, whose cases build on the state these actions leave. A row with
  // main setting 0 has only its code's own cases.
  if (row->main_setting != 0) ApplyActionsOf(ctx, row->main_setting);
  ReapplyForCode(ctx, row->code, record);
  // With a set's queue open this is only queued, so the value is among those carried over the
  // re-import below.
  ApiStoreSetting(ctx, kStgIdPrnMethod);
  DEVMODEW* dm = Live(ctx);
  // Saved before the refresh, which may overwrite these fields; KeepUserPaper needs the earlier
  // values.
  const bool had_user_size = dm->dmPaperSize == static_cast<int16_t>(kUserPaperSize);
  const int16_t width = dm->dmPaperWidth;
  const int16_t length = dm->dmPaperLength;
  StgRefreshPublicFields(dm, ctx, kRefreshMode);
  KeepUserPaper(ctx, row->code, record, had_user_size, width, length);
  if (ApiGetActiveLevel() < 6 && row->code == 35) StgSetValue(ctx, kStgIdUseUserMacro, 1);
  // The re-import reads the private INI, which the set's held-back store
  // writes have not reached yet: the queued settings keep the set's values.
  ApiQueuedSettingValues queued(ctx);
  ApiReimportForSet(ctx);
  // Must come before the broadcast and the comparison, so that both see the values the set chose
  // and not those read from the INI.
  queued.Restore();
  StgBroadcastEvent11(ctx);
  if (changes != nullptr) {
    FillChangeBitmap(ctx, *row, record, changes, before, count);
  } else if (row->code == 67 || ChapterListDiffers(ctx, before, count)) {
    // Without a bitmap the chapter list is stored all the same: the next
    // call reloads it from the store.
    ApiStorePrinterWide(ctx);
  }

  if (ui_mode) StgSetValue(ctx, kStgIdUIModeChange, 1);
  // The copy has to live until here, since both branches above compare the current chapter list
  // with it.
  StgFreeMem(before);
}

void ApiApplySettingActions(StgContext* ctx, uint32_t setting_id) {
  // Unlike ApiPropagateStatusChange, this needs no baseline and touches neither the devmode
  // refresh nor the bitmap.
  if (ctx != nullptr) ApplyActionsOf(ctx, setting_id);
}
