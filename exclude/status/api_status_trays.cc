/*
 * Moves values between fixed-layout status records and the settings stored in the context, with
 * get, set and check handlers per status code (tray information has only a get). A set handler
 * validates the record's fields, then writes settings or sends a chapter list request. The check
 * handler compares the stored settings with the same record, and the get handler fills a record
 * from them. Some values can be judged only after others have been written, so the order of writes
 * is part of the logic. The handlers share no state besides the context.
 */
#include "exclude/status/api_status_trays.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/devmode/devmode_merge.h"
#include "common/devmode/list_request.h"
#include "common/devmode/validation.h"
#include "common/dsc/queries.h"
#include "common/env/preset_list.h"
#include "common/env/quality_sets.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "exclude/driver/api_availability.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_lists.h"
#include "exclude/driver/api_support.h"
#include "exclude/driver/api_tables.h"
#include "exclude/status/api_status.h"
#include "exclude/status/api_status_layout.h"
#include "exclude/status/api_status_stores.h"
#include "exclude/status/api_status_tables.h"

namespace {

constexpr uint32_t kPlainBytes = 32;
constexpr size_t kField1 = 4;
constexpr size_t kField2 = 8;
constexpr size_t kField3 = 12;
constexpr size_t kSwitchField = 28;

void Write(StgContext* ctx, uint32_t id, uint32_t value) { StgSetValue(ctx, id, value); }
uint32_t Field(const void* record, size_t offset) { return ApiRecordU32(record, offset); }
void Put(void* record, size_t offset, uint32_t v) { ApiPutRecordU32(record, offset, v); }

bool Selectable(StgContext* ctx, uint32_t id) { return ApiIsItemSelectable(ctx, id, 0, 3) == 1; }
// Lets a handler record its own reason and leave in one statement. A bare return of -1 elsewhere
// in these handlers sets no error of its own, so use this only where the caller should see a
// specific one.
int Fail(StgContext* ctx, int32_t error) {
  ApiSetContextLastError(ctx, error);
  return -1;
}

// --- Tray information (63) ----------------------------------------------------------

// The multi-purpose tray is listed at two positions; the second counts only
// while the Judge program of its source option allows it.
constexpr uint32_t kMultiPurposeSource = 4;
// Zero-based index into kApiTrayPositions, not a tray number or a byte offset.
constexpr size_t kMultiPurposeJudgedPosition = 28;
constexpr uint32_t kMultiPurposeOption = 8;
constexpr size_t kRangeKind1Field = 24;
constexpr size_t kRangeKind2Field = 40;
// Range rows of platform kind 2 (this system) or 3 (every system) count.
bool RangeRowInForce(const StgFreeSizeRange& row) { return row.kind == 2 || row.kind == 3; }

// A capability list that cannot be fetched counts as not listed, so the caller refuses the tray
// instead of reporting zeros for it.
bool SourceListed(StgContext* ctx, uint32_t tray) {
  std::vector<uint32_t> sources;
  if (!ApiStatusCapabilityList(ctx, kApiCapSources, &sources)) return false;
  return std::find(sources.begin(), sources.end(), tray) != sources.end();
}

// The index of a position in kApiTrayPositions is also its distance from the first id of four
// parallel runs of settings. Position 5, for example, reads kStgIdTray1Paper + 5,
// kStgIdTrayOrient0 + 5 and so on, so the table and the four id runs must keep the same order.
void PutTrayPositions(StgContext* ctx, uint32_t tray, void* record) {
  for (size_t pos = 0; pos < std::size(kApiTrayPositions); ++pos) {
    // Tray 0 is never matched, so its fields keep the zeros that ApiGetTrayInfo put there.
    if (static_cast<uint32_t>(kApiTrayPositions[pos]) != tray || tray == 0) continue;
    // A nonzero Judge result means the option is refused, and the position is skipped. When it is
    // allowed, its four values overwrite those of the earlier position, because both write to the
    // same bytes 8-20.
    if (tray == kMultiPurposeSource && pos == kMultiPurposeJudgedPosition &&
        DscEvalOptionJudge(kStgIdDefaultSource, kMultiPurposeOption, ctx) != 0)
      continue;
    const auto at = static_cast<uint32_t>(pos);
    Put(record, 8, ApiStatusStoredValue(ctx, kStgIdTray1Paper + at));
    Put(record, 12, ApiStatusStoredValue(ctx, kStgIdTrayOrient0 + at));
    Put(record, 16, ApiStatusStoredValue(ctx, kStgIdTray1Media + at));
    Put(record, 20, ApiStatusStoredValue(ctx, kStgIdTrayLock0 + at));
  }
}

// The first four lengths of the tray's first row of each range kind.
void PutTrayRanges(StgContext* ctx, uint32_t tray, void* record) {
  // The model's own table takes precedence. It is passed over when it is null or when its first
  // row already has kind 0, the end mark, which means it is empty.
  const StgFreeSizeRange* table = StgGetModelFreeSizeRangeTable();
  if (table == nullptr || table->kind == 0) table = StgGetFreeSizeRangeTable();
  bool kind1 = false, kind2 = false;
  // Kind 0 ends the table. The walk also stops once both range groups are filled, since later rows
  // could no longer change anything.
  for (const StgFreeSizeRange* row = table; row->kind != 0 && !(kind1 && kind2); ++row) {
    if (!RangeRowInForce(*row) || static_cast<uint32_t>(row->tray) != tray) continue;
    // The orientation selects the group: 1 fills bytes 24-36 and 2 fills bytes 40-52. Rows with
    // another orientation are skipped, and so are further rows of a group that is already filled,
    // so table order decides which range is reported.
    bool* filled = row->orientation == 1 ? &kind1 : row->orientation == 2 ? &kind2 : nullptr;
    if (filled == nullptr || *filled) continue;
    const size_t base = row->orientation == 1 ? kRangeKind1Field : kRangeKind2Field;
    const uint32_t lengths[4] = {row->limits[0][0], row->limits[0][1], row->limits[1][0],
                                 row->limits[1][1]};
    // Each length is converted to display units on its way into the record. For orientation 2 the
    // third length (i = 2) lands at byte 40 + 8 = 48.
    for (size_t i = 0; i < 4; ++i)
      Put(record, base + 4 * i,
          static_cast<uint32_t>(
              StgGetLengthInDisplayUnits(ctx, 0, static_cast<int32_t>(lengths[i]))));
    *filled = true;
  }
}

// --- Covers (64, 65) ------------------------------------------------------------------

// Back-cover types by record value 1-3.
constexpr uint32_t kBackCoverTypes[] = {0, 2, 3};
// This is the record value, not the cover type. The two happen to be equal here, but record value
// 1 maps to type 0.
constexpr uint32_t kBothSidesBackCover = 3;

// The three setting ids that differ between the two cover codes, so that one set of handlers can
// serve both. The outside-cover setting is common to both and is therefore not included.
struct CoverSettings {
  uint32_t switch_id, type_id, tray_id;
};
// Every code other than the back cover is treated as the reverse cover, so the cover handlers must
// be registered for codes 64 and 65 only.
CoverSettings CoverOf(uint32_t code) {
  if (code == kApiStatusBackCover)
    return {kStgIdFuncSelectBack, kStgIdBackCoverType, kStgIdBackCoverInputTray};
  return {kStgIdFuncSelectReverseCover, kStgIdReverseCoverType, kStgIdReverseCoverInputTray};
}
// The cover type a record value 1-3 (64) or 1-2 (65) stands for; false for
// any other value.
bool CoverTypeOf(uint32_t code, uint32_t value, uint32_t* type) {
  // Back cover value 1 gives type 0, 2 gives 2 and 3 gives 3, so type 1 cannot be requested. The
  // range test must come before the array access, because value - 1 is the index.
  if (code == kApiStatusBackCover) {
    if (value < 1 || value > 3) return false;
    *type = kBackCoverTypes[value - 1];
    return true;
  }
  // For the reverse cover the record value and the stored type are the same number.
  if (value < 1 || value > 2) return false;
  *type = value;
  return true;
}

// The trial of a cover set on the live settings; false when the rules
// refuse it. The devmode part is put back in every case.
bool CoverTrialPasses(StgContext* ctx, uint32_t code, uint32_t value, uint32_t type, uint32_t tray,
                      uint32_t outside, bool outside_selectable) {
  const CoverSettings s = CoverOf(code);
  // The copy is taken before the first write. Without it the trial could not be undone, so a
  // failed copy ends the trial with nothing changed.
  BYTE* copy = ApiCopyDevmodePart(ctx);
  if (copy == nullptr) {
    ApiSetContextLastError(ctx, kApiErrorInternal);
    return false;
  }
  // The switch and tray are written before the type is validated, so that the rules judge the type
  // with the requested cover already in place.
  Write(ctx, s.switch_id, 1);
  Write(ctx, s.tray_id, tray);
  bool passes = true;
  // Only the both-sides back cover has its type validated here, and only a grayed answer refuses
  // it; other validation results let the trial go on.
  if (code == kApiStatusBackCover && value == kBothSidesBackCover) {
    const StgItemRow* entry = StgFindEntry(&ctx->tables, s.type_id);
    if (StgValidateValue(entry, s.type_id, type, ctx) == kStgValueGrayed) {
      ApiSetContextLastError(ctx, kApiErrorCustomSize);
      passes = false;
    }
  }
  if (passes) {
    // The type goes in before the outside cover is judged, because the outside value has to be
    // allowed together with the new type. When the outside setting is not selectable, its record
    // field is ignored.
    Write(ctx, s.type_id, type);
    if (outside_selectable &&
        !ApiStatusValueAllowed(ctx, kStgIdExtOutput2ReverseCoverOutside, outside))
      passes = false;
  }
  // The restore runs after a pass as well, so success leaves nothing behind and ApiSetCovers has
  // to write the values again.
  ApiRestoreDevmodePart(ctx, copy, 1);
  return passes;
}

// --- Chapters (67) --------------------------------------------------------------------

constexpr uint32_t kLastPage = 30000;
constexpr uint32_t kChapterKindSheet = 0;
// Kind 1 is accepted too but has no name here: it uses the start page alone, while kind 0 adds a
// tray and a print value, and kind 3 adds a tray and, from record version 2, an end page.
constexpr uint32_t kChapterKindRange = 3;
constexpr int32_t kChapterRangeLevel = 15;
constexpr uint32_t kPrintBothSides = 2;
enum ChapterAction : uint32_t { kNone = 0, kAdd = 1, kDelete = 2, kDeleteAll = 3 };
constexpr size_t kChapterCount = 12, kChapterN = 16, kChapterStart = 20, kChapterKind = 24,
                 kChapterTray = 28, kChapterPrint = 32, kChapterEnd = 36;

// The loaded flag is cleared before the load-once call, and the count is read only after that
// call, so these three steps must stay in this order. Set and get both go through here before they
// compare a chapter number with the count.
uint32_t LoadChapterCount(StgContext* ctx) {
  ctx->ws->chapter_limits_loaded = FALSE;
  StgLoadGroupDataOnce(ctx);
  return ApiStatusStoredValue(ctx, kStgIdChapterNum);
}
bool PageInRange(uint32_t page) { return page >= 1 && page <= kLastPage; }

// The values of an added chapter; false (last error 15 where the rules
// refuse) when they cannot be added. Writes the sheet's tray for kind 0,
// as the print-value rule reads it.
bool AddableChapter(StgContext* ctx, const void* record, uint32_t version) {
  const uint32_t start = Field(record, kChapterStart), kind = Field(record, kChapterKind);
  if (!PageInRange(start)) return false;
  if (kind != kChapterKindSheet && kind != 1 && kind != kChapterKindRange) return false;
  // A range chapter also needs an active level of at least 15; at level 14 it is refused even when
  // its fields are valid.
  if (kind == kChapterKindRange && ApiGetActiveLevel() < kChapterRangeLevel) return false;
  const uint32_t tray = Field(record, kChapterTray);
  if (kind == kChapterKindSheet) {
    const uint32_t print = Field(record, kChapterPrint);
    if (!ApiStatusValueAllowed(ctx, kStgIdChapterTray, tray) || print > kPrintBothSides)
      return false;
    // Printing on both sides requires duplex to be on. That test comes first, so when it refuses,
    // the tray setting has not been written yet.
    const StgItemRow* entry = StgFindEntry(&ctx->tables, kStgIdChapterPrint);
    bool refused =
        print == kPrintBothSides && ApiStatusStoredValue(ctx, kStgIdFuncSelectDuplex) == 0;
    // Only a disabled answer refuses the print value here, unlike the cover trial, which looks for
    // a grayed one.
    if (!refused) {
      Write(ctx, kStgIdChapterTray, tray);
      refused = StgValidateValue(entry, kStgIdChapterPrint, print, ctx) == kStgValueDisabled;
    }
    if (refused) {
      ApiSetContextLastError(ctx, kApiErrorCustomSize);
      return false;
    }
  } else if (kind == kChapterKindRange) {
    // A range chapter does not use the print field, so its content is not examined.
    if (!ApiStatusValueAllowed(ctx, kStgIdChapterTray, tray)) return false;
    // A record below version 2 is 36 bytes long, so the end page at byte 36 would lie outside it
    // and must not be read. In version 2 a start of 10 accepts an end of 10 but refuses 9.
    if (version >= 2) {
      const uint32_t end = Field(record, kChapterEnd);
      if (!PageInRange(end) || end < start) return false;
    }
  }
  return true;
}

// The insert request itself carries only the start and end pages. Kind, tray and print value reach
// the list through the settings, so these must be written before the request is sent.
// AddableChapter must have accepted the record beforehand, because nothing is validated again
// here.
int AddChapter(StgContext* ctx, const void* record, uint32_t version) {
  const uint32_t kind = Field(record, kChapterKind);
  Write(ctx, kStgIdChapterKind, kind);
  // The start page's member is a number in this item table.
  Write(ctx, kStgIdChapterPage, Field(record, kChapterStart));
  // Kind 1 has no tray or print value, so both settings keep what they held.
  if (kind == kChapterKindSheet || kind == kChapterKindRange)
    Write(ctx, kStgIdChapterTray, Field(record, kChapterTray));
  if (kind == kChapterKindSheet) Write(ctx, kStgIdChapterPrint, Field(record, kChapterPrint));
  // The zeroed record matters: for a chapter without an end page r[2] has to stay 0, and r[3] is
  // read as the result afterwards.
  StgListRequestRecord request{};
  request.r[0] = static_cast<int32_t>(Field(record, kChapterStart));
  // Only a range chapter carries an end page; it was checked above.
  if (version >= 2 && kind == kChapterKindRange)
    request.r[2] = static_cast<int32_t>(Field(record, kChapterEnd));
  // Two answers must agree: the request has to return 1, and the result slot r[3] has to be 0. The
  // slot differs by request: delete answers in r[1] and clear in r[0].
  if (StgListRequest(ctx, kStgListChapterInsert, &request) != 1 || request.r[3] != 0)
    return Fail(ctx, kApiErrorCustomSize);
  return 1;
}

// --- Folding (79) ---------------------------------------------------------------------

constexpr uint32_t kFoldingOff = 255;
// The variant setting of folding types 5, 6 and 7; 0 for the other types.
uint32_t FoldingVariantOf(uint32_t type) {
  // Returning 0 lets the callers use the id itself as the test for whether the variant field means
  // anything.
  switch (type) {
    case 5:
      return kStgIdFoldingLongFanType;
    case 6:
      return kStgIdFoldingCustomType;
    case 7:
      return kStgIdFoldingProgramType;
    default:
      return 0;
  }
}

// --- Print macros (262) ---------------------------------------------------------------

// The user print macro that stands for the interface's own quality set.
constexpr uint32_t kInterfaceQualityMacro = 160;
constexpr uint32_t kInterfaceQualitySet = 128;
// User print macros from 32 on name the quality sets from 0 on.
constexpr uint32_t kFirstQualityMacro = 32;

// Whether each macro kind is offered as a capability. The set, check and get handlers each ask
// again, and together the two flags decide which settings are touched, compared or reported.
struct MacroOffers {
  bool print, balance;
};
MacroOffers MacrosOffered(StgContext* ctx) {
  return {ApiStatusCapabilityOffered(ctx, kApiCapPrintMacros),
          ApiStatusCapabilityOffered(ctx, kApiCapBalanceMacros)};
}

// Applies quality set n ("QualityList<n>"); nothing for a negative n.
void ApplyQualitySet(StgContext* ctx, int64_t n) {
  // A macro below 32 arrives here as a negative number and is ignored; the signed 64-bit parameter
  // keeps 31 - 32 as -1 instead of a huge unsigned value. Macro 40 becomes set 8 and the key
  // "QualityList8". A key that cannot be formatted is ignored as well, without telling the caller.
  WCHAR key[kEnvListKeyChars];
  if (n >= 0 && n <= INT32_MAX && EnvFormatQualityKey(key, kEnvListKeyChars, static_cast<int>(n)))
    EnvApplyQualityByKey(ctx, key);
}

int SetUserMacro(StgContext* ctx, const void* record, MacroOffers offered) {
  const uint32_t value = Field(record, kField3);
  if (!ApiStatusValueAllowed(ctx, kStgIdUserPrintMacro, value)) return -1;
  // Macro 160 stores the current quality under set 128 and does not go through the key lookup,
  // which would otherwise have taken it as set 160 - 32 = 128. It also skips the test whether the
  // setting is offered.
  if (value == kInterfaceQualityMacro) {
    ApiStoreQualitySet(ctx, kInterfaceQualitySet);
  } else {
    if (ApiIsSettingOffered(ctx, kStgIdUserPrintMacro) != 1) return -1;
    ApplyQualitySet(ctx, static_cast<int64_t>(value) - kFirstQualityMacro);
  }
  // The switch is stored exactly as given, so a record value of 2 is stored as 2, and
  // ApiCheckPrintMacro compares it with that same value.
  Write(ctx, kStgIdUseUserMacro, Field(record, kSwitchField));
  Write(ctx, kStgIdUserPrintMacro, value);
  // When balance macros are the only kind offered, the balance macro is set to 32, the value for
  // which SetMacros takes the quality from the user print macro.
  if (!offered.print && offered.balance) Write(ctx, kStgIdBalanceMacro, kFirstQualityMacro);
  return 1;
}

int SetMacros(StgContext* ctx, const void* record, MacroOffers offered) {
  const uint32_t print = Field(record, kField1), balance = Field(record, kField2);
  // Both values are checked before the first write, so a refused balance macro does not leave a
  // new print macro behind. A macro kind that is not offered is neither checked nor written.
  if (offered.print && !ApiStatusValueAllowed(ctx, kStgIdPrintMacro, print)) return -1;
  if (offered.balance && !ApiStatusValueAllowed(ctx, kStgIdBalanceMacro, balance)) return -1;
  Write(ctx, kStgIdUseUserMacro, 0);
  if (offered.print) Write(ctx, kStgIdPrintMacro, print);
  if (!offered.balance) return 1;
  // The media type's actions run as the dialog's start would run them.
  Write(ctx, kStgIdUIStart, 1);
  // The user macro is preset to 32, which stands for quality set 0, before the media type's
  // actions run. It is read again below, so a value the actions put there is the one that counts.
  Write(ctx, kStgIdUserPrintMacro, kFirstQualityMacro);
  StgApplyNodeAction(ctx, kStgIdTdmMediaType);
  Write(ctx, kStgIdUIStart, 0);
  // Written after the actions, so that the requested balance macro stands whatever they changed.
  Write(ctx, kStgIdBalanceMacro, balance);
  // With balance macro 32 the quality follows the user macro as it is now: 35 applies set 3, and
  // an unchanged 32 applies set 0.
  if (balance == kFirstQualityMacro)
    ApplyQualitySet(ctx, static_cast<int64_t>(ApiStatusStoredValue(ctx, kStgIdUserPrintMacro)) -
                             kFirstQualityMacro);
  return 1;
}

}  // namespace

// --- Tray information (63) ------------------------------------------------------------

int ApiGetTrayInfo(StgContext* ctx, uint32_t, void* record, uint32_t version) {
  const uint32_t bytes = ApiDocumentedRecordSize(kApiStatusTrayInfo, 0);
  if (record == nullptr) return static_cast<int>(bytes);
  Put(record, 0, version);
  // The tray is the caller's input and must be read from the record. The clearing below starts at
  // byte 8, so it survives, and a refused tray leaves everything after the version word untouched.
  const uint32_t tray = Field(record, kField1);
  if (!SourceListed(ctx, tray)) return Fail(ctx, kApiErrorRefused);
  // Fields for which no position or range row is found must read as 0, not as whatever the
  // caller's buffer held.
  std::memset(static_cast<uint8_t*>(record) + 8, 0, bytes - 8);
  PutTrayPositions(ctx, tray, record);
  PutTrayRanges(ctx, tray, record);
  return static_cast<int>(bytes);
}

// --- Covers (64, 65) ------------------------------------------------------------------

int ApiSetCovers(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const CoverSettings s = CoverOf(code);
  const uint32_t value = Field(record, kField1);
  // Turning a cover off changes the switch alone; type and tray keep their stored values, and the
  // other record fields are not looked at.
  if (value == 0) {
    Write(ctx, s.switch_id, 0);
    return 1;
  }
  uint32_t type = 0;
  if (!CoverTypeOf(code, value, &type)) return -1;
  // The both-sides back cover needs duplex on. This is tested before the trial, so no setting has
  // been written when it fails.
  if (code == kApiStatusBackCover && value == kBothSidesBackCover &&
      ApiStatusStoredValue(ctx, kStgIdFuncSelectDuplex) == 0)
    return Fail(ctx, kApiErrorCustomSize);
  const uint32_t tray = Field(record, kField2), outside = Field(record, kField3);
  if (!ApiStatusValueAllowed(ctx, s.tray_id, tray)) return -1;
  // Asked once, before the trial changes any settings, so that the trial and the final writes
  // agree on whether the outside cover takes part.
  const bool outside_selectable = Selectable(ctx, kStgIdExtOutput2ReverseCoverOutside);
  if (!CoverTrialPasses(ctx, code, value, type, tray, outside, outside_selectable)) return -1;
  // The same values in their final form: the trial has put the settings back, so all of them are
  // written again.
  Write(ctx, s.switch_id, 1);
  Write(ctx, s.type_id, type);
  Write(ctx, s.tray_id, tray);
  if (outside_selectable) Write(ctx, kStgIdExtOutput2ReverseCoverOutside, outside);
  return 1;
}

int ApiCheckCovers(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const CoverSettings s = CoverOf(code);
  const uint32_t value = Field(record, kField1);
  const bool on = ApiStatusStoredValue(ctx, s.switch_id) != 0;
  if (value == 0) return on ? -1 : 1;
  // A cover the record asks for is there only with its switch on: the
  // repair after the set may have turned the switch off again, and then
  // the set did not take.
  if (!on) return -1;
  uint32_t type = 0;
  if (!CoverTypeOf(code, value, &type) || ApiStatusStoredValue(ctx, s.type_id) != type) return -1;
  if (ApiStatusStoredValue(ctx, s.tray_id) != Field(record, kField2)) return -1;
  // The outside cover is compared only while it is selectable, matching the set, which does not
  // write it otherwise.
  if (Selectable(ctx, kStgIdExtOutput2ReverseCoverOutside) &&
      ApiStatusStoredValue(ctx, kStgIdExtOutput2ReverseCoverOutside) != Field(record, kField3))
    return -1;
  return 1;
}

int ApiGetCovers(StgContext* ctx, uint32_t code, void* record, uint32_t) {
  if (record == nullptr) return static_cast<int>(kPlainBytes);
  const CoverSettings s = CoverOf(code);
  if (ApiStatusStoredValue(ctx, s.switch_id) == 0) {
    Put(record, kField1, 0);
  } else {
    const uint32_t type = ApiStatusStoredValue(ctx, s.type_id);
    // Another type leaves the field as the caller gave it.
    if (code == kApiStatusBackCover) {
      // Reverse lookup of the record value: stored type 0 is reported as 1, 2 as 2 and 3 as 3. A
      // stored type 1 matches no entry.
      for (uint32_t i = 0; i < std::size(kBackCoverTypes); ++i)
        if (kBackCoverTypes[i] == type) Put(record, kField1, i + 1);
    } else if (type == 1 || type == 2) {
      Put(record, kField1, type);
    }
  }
  // Tray and outside cover are reported even when the cover is off.
  Put(record, kField2, ApiStatusStoredValue(ctx, s.tray_id));
  Put(record, kField3, ApiStatusStoredValue(ctx, kStgIdExtOutput2ReverseCoverOutside));
  return static_cast<int>(kPlainBytes);
}

// --- Chapters (67) --------------------------------------------------------------------

int ApiSetChapters(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  // The version is settled first, because it decides whether the record has an end page at all.
  if (!ApiStatusVersionUsable(code, Field(record, 0))) return -1;
  const uint32_t version = ApiStatusVersionOf(code, Field(record, 0));
  const uint32_t on = Field(record, kField1), action = Field(record, kField2);
  if (on > 1) return -1;
  const uint32_t count = LoadChapterCount(ctx);
  if (action == kNone) {
    // Chapters cannot be on with an empty list: a request for on = 1 with count 0 stores 0, and
    // ApiCheckChapters expects exactly that.
    Write(ctx, kStgIdFuncSelectChapter, on == 1 && count == 0 ? 0 : on);
    return 1;
  }
  // The switch is on while the new chapter's values are judged and gets the record's own value
  // only after they pass. A failure in between leaves it at 1 for the dispatcher's rollback to
  // undo.
  Write(ctx, kStgIdFuncSelectChapter, 1);
  const uint32_t n = Field(record, kChapterN);
  switch (action) {
    case kDelete:
      // Chapter numbers in the record start at 1, while the list requests count from 0, so
      // deleting chapter 3 sends index 2.
      if (n < 1 || n > count) return -1;
      break;
    case kAdd:
      if (!AddableChapter(ctx, record, version)) return -1;
      break;
    case kDeleteAll:
      break;
    default:
      return -1;
  }
  Write(ctx, kStgIdFuncSelectChapter, on);
  StgListRequestRecord request{};
  switch (action) {
    case kAdd:
      return AddChapter(ctx, record, version);
    case kDelete:
      request.r[0] = static_cast<int32_t>(n - 1);
      if (StgListRequest(ctx, kStgListChapterDelete, &request) != 1 || request.r[1] != 0)
        return Fail(ctx, kApiErrorInternal);
      // The count was taken before the deletion, so 1 means that the list is now empty and the
      // switch must go off with it.
      if (count == 1) Write(ctx, kStgIdFuncSelectChapter, 0);
      return 1;
    // Only delete-all gets here, since the first switch has already turned away unknown actions.
    default:
      if (StgListRequest(ctx, kStgListChapterClear, &request) != 1 || request.r[0] != 0)
        return Fail(ctx, kApiErrorInternal);
      Write(ctx, kStgIdFuncSelectChapter, 0);
      return 1;
  }
}

int ApiCheckChapters(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const uint32_t count = ApiStatusStoredValue(ctx, kStgIdChapterNum);
  const uint32_t on = ApiStatusStoredValue(ctx, kStgIdFuncSelectChapter);
  switch (Field(record, kField2)) {
    case kNone:
      // An empty list requires the switch to be off, whatever the record asked for.
      return on == (count != 0 ? Field(record, kField1) : 0) ? 1 : -1;
    case kAdd: {
      const uint32_t kind = Field(record, kChapterKind);
      // After an add, the chapter settings are expected to still hold the new chapter's values.
      // Fields that its kind does not use are not compared.
      if (count == 0 || on != Field(record, kField1) ||
          ApiStatusStoredValue(ctx, kStgIdChapterKind) != kind ||
          ApiStatusStoredValue(ctx, kStgIdChapterPage) != Field(record, kChapterStart))
        return -1;
      if ((kind == kChapterKindSheet || kind == kChapterKindRange) &&
          ApiStatusStoredValue(ctx, kStgIdChapterTray) != Field(record, kChapterTray))
        return -1;
      if (kind == kChapterKindSheet &&
          ApiStatusStoredValue(ctx, kStgIdChapterPrint) != Field(record, kChapterPrint))
        return -1;
      return 1;
    }
    case kDelete:
      // With chapters left over, either switch state passes; with none left, the switch must be
      // off.
      return count != 0 || on == 0 ? 1 : -1;
    case kDeleteAll:
      return count == 0 && on == 0 ? 1 : -1;
    default:
      return 1;
  }
}

int ApiGetChapters(StgContext* ctx, uint32_t code, void* record, uint32_t version) {
  if (!ApiStatusGetVersionUsable(ctx, code, version)) return -1;
  const auto size = static_cast<int>(ApiDocumentedRecordSize(code, version));
  if (record == nullptr) return size;
  const uint32_t count = LoadChapterCount(ctx);
  const uint32_t n = Field(record, kChapterN);
  // Number 0 is valid and asks only for the switch and the count; a number past the list is
  // refused before any field is written.
  if (n > count) return Fail(ctx, kApiErrorRefused);
  StgBroadcastEvent11(ctx);
  ApiStorePrinterWide(ctx);
  Put(record, kField1, ApiStatusStoredValue(ctx, kStgIdFuncSelectChapter));
  Put(record, kChapterCount, ApiStatusStoredValue(ctx, kStgIdChapterNum));
  if (n == 0) return size;
  StgListRequestRecord request{};
  request.r[0] = static_cast<int32_t>(n - 1);
  // A failed read still answers the record size, with switch and count filled in and the chapter
  // fields as the caller gave them.
  if (StgListRequest(ctx, kStgListChapterRead, &request) != 1) return size;
  Put(record, kChapterStart, static_cast<uint32_t>(request.r[1]));
  Put(record, kChapterKind, static_cast<uint32_t>(request.r[2]));
  Put(record, kChapterTray, static_cast<uint32_t>(request.r[3]));
  Put(record, kChapterPrint, static_cast<uint32_t>(request.r[4]));
  // A version 1 record ends at byte 36, so writing the end page there would run past the caller's
  // buffer.
  if (ApiStatusVersionOf(code, version) >= 2)
    Put(record, kChapterEnd, static_cast<uint32_t>(request.r[5]));
  return size;
}

// --- Folding (79) ---------------------------------------------------------------------

int ApiSetFolding(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t switch_id = ApiFindStatusSwitch(code);
  const uint32_t type = Field(record, kField1), variant = Field(record, kField2);
  // Folding off clears the switch alone and leaves type, variant and flags stored, so they are
  // still there when folding is turned on again.
  if (switch_id != 0 && type == kFoldingOff) {
    Write(ctx, switch_id, 0);
    return 1;
  }
  // Bit 0 is the punch and bit 1 the corner: flags 2 give punch 0 and corner 1. Higher bits are
  // ignored.
  const uint32_t punch = Field(record, kField3) & 1, corner = (Field(record, kField3) >> 1) & 1;
  const uint32_t variant_id = FoldingVariantOf(type);
  // Each value is checked against the settings as they stand, before any is written, so a refusal
  // changes nothing. The variant counts only for types 5, 6 and 7.
  if (!ApiStatusValueAllowed(ctx, kStgIdFunc2SelectFolding, 1) ||
      !ApiStatusValueAllowed(ctx, kStgIdFunc2SelectFoldingPunch, punch) ||
      !ApiStatusValueAllowed(ctx, kStgIdFunc2SelectFoldingCorner, corner) ||
      !ApiStatusValueAllowed(ctx, kStgIdFoldingType, type) ||
      (variant_id != 0 && !ApiStatusValueAllowed(ctx, variant_id, variant)))
    return -1;
  Write(ctx, kStgIdFunc2SelectFolding, type != kFoldingOff ? 1 : 0);
  Write(ctx, kStgIdFunc2SelectFoldingPunch, punch);
  Write(ctx, kStgIdFunc2SelectFoldingCorner, corner);
  Write(ctx, kStgIdFoldingType, type);
  if (variant_id != 0) Write(ctx, variant_id, variant);
  return 1;
}

int ApiCheckFolding(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t switch_id = ApiFindStatusSwitch(code);
  if (switch_id == 0) return -1;
  // Only the switch is compared, and only when the record asks for folding.
  return Field(record, kField1) == kFoldingOff || ApiStatusStoredValue(ctx, switch_id) != 0 ? 1
                                                                                            : -1;
}

int ApiGetFolding(StgContext* ctx, uint32_t, void* record, uint32_t) {
  if (record == nullptr) return static_cast<int>(kPlainBytes);
  const uint32_t type = ApiStatusStoredValue(ctx, kStgIdFoldingType);
  Put(record, kField1,
      ApiStatusStoredValue(ctx, kStgIdFunc2SelectFolding) != 0 ? type : kFoldingOff);
  // The variant follows the stored type even when folding is off and the type field reads 255.
  const uint32_t variant_id = FoldingVariantOf(type);
  Put(record, kField2, variant_id != 0 ? ApiStatusStoredValue(ctx, variant_id) : 0);
  // Inverse of the unpacking in the set: punch and corner both at 1 give 3. A stored value other
  // than 1 leaves its bit clear.
  Put(record, kField3,
      (ApiStatusStoredValue(ctx, kStgIdFunc2SelectFoldingPunch) == 1 ? 1u : 0u) |
          (ApiStatusStoredValue(ctx, kStgIdFunc2SelectFoldingCorner) == 1 ? 2u : 0u));
  return static_cast<int>(kPlainBytes);
}

// --- Print macros (262) ---------------------------------------------------------------

int ApiSetPrintMacro(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  if (ApiFindStatusSwitch(code) == 0) return -1;
  const MacroOffers offered = MacrosOffered(ctx);
  // A nonzero switch field selects the user macro path, which reads the macro at byte 12; zero
  // selects the print and balance macros at bytes 4 and 8.
  if (Field(record, kSwitchField) != 0) return SetUserMacro(ctx, record, offered);
  return SetMacros(ctx, record, offered);
}

int ApiCheckPrintMacro(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const uint32_t user = Field(record, kSwitchField);
  if (user != 0)
    return ApiStatusStoredValue(ctx, kStgIdUserPrintMacro) == Field(record, kField3) &&
                   ApiStatusStoredValue(ctx, kStgIdUseUserMacro) == user
               ? 1
               : -1;
  const MacroOffers offered = MacrosOffered(ctx);
  if (offered.print && ApiStatusStoredValue(ctx, kStgIdPrintMacro) != Field(record, kField1))
    return -1;
  if (offered.balance && ApiStatusStoredValue(ctx, kStgIdBalanceMacro) != Field(record, kField2))
    return -1;
  // A balance field of 32 passes without a look at the user-macro switch. For other values the
  // switch must be 0, because user is 0 on this path.
  if (Field(record, kField2) == kFirstQualityMacro) return 1;
  return ApiStatusStoredValue(ctx, kStgIdUseUserMacro) == user ? 1 : -1;
}

int ApiGetPrintMacro(StgContext* ctx, uint32_t, void* record, uint32_t) {
  if (record == nullptr) return static_cast<int>(kPlainBytes);
  const MacroOffers offered = MacrosOffered(ctx);
  Put(record, kField1, ApiStatusStoredValue(ctx, kStgIdPrintMacro));
  Put(record, kField2, ApiStatusStoredValue(ctx, kStgIdBalanceMacro));
  Put(record, kField3, ApiStatusStoredValue(ctx, kStgIdUserPrintMacro));
  Put(record, kSwitchField, ApiStatusStoredValue(ctx, kStgIdUseUserMacro));
  // With only balance macros offered, a user macro is reported through balance macro 32 instead of
  // the switch. Setting user macro 40 stores switch 1 and balance 32, and those stored values are
  // reported as switch 0 and balance 32. Macro 160 keeps its switch.
  if (!offered.print && offered.balance &&
      ApiStatusStoredValue(ctx, kStgIdUserPrintMacro) != kInterfaceQualityMacro)
    Put(record, kSwitchField, 0);
  return static_cast<int>(kPlainBytes);
}
