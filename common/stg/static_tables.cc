/*
 * Holds the fixed tables of the settings core as compile-time constants and answers lookups over
 * them by linear search. The ID groups are built in two steps: plain lists, or runs expanded by
 * IdRuns, are laid out as arrays, then kIdGroups points at them, and a group's number is its
 * position there. The row lookups give null for a miss, which the yes/no checks turn into 0. Known
 * values come from the generated table kStgKnownValues.
 */
#include "common/stg/static_tables.h"

#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"

namespace {

// A density does not identify a code: 3, 17, 18, 19, 36 and 20 all stand for 600 by 600. The rows
// are not sorted by code either, as 20 comes last.
constexpr StgResolution kResolutions[kStgResolutionCount + 1] = {
    {6, 200, 200},   {1, 300, 300},    {2, 400, 400},  {3, 600, 600},
    {4, 1200, 1200}, {5, 2400, 2400},  {17, 600, 600}, {18, 600, 600},
    {19, 600, 600},  {33, 150, 150},   {34, 300, 300}, {35, 300, 300},
    {36, 600, 600},  {37, 1200, 1200}, {20, 600, 600}, {0, 0, 0}};

// Devmode merge: the size fields, the resolution fields and the name fields.
constexpr uint32_t kGroup0[] = {1, 17, 20};
constexpr uint32_t kGroup1[] = {kStgIdSpecVersion, kStgIdDmDriverVersion, kStgIdTTOption,
                                kStgIdCollate,     kStgIdLogPixels,       kStgIdBitsPerPel};
// The font tables and their counts: never taken from built-in defaults and
// never written by the printer-wide store.
constexpr uint32_t kGroup2[] = {kStgIdFontTableNum, kStgIdFontTable,     kStgIdDeviceFontNum,
                                kStgIdDeviceFont,   kStgIdOptionFontNum, kStgIdOptionFont};
// Settings files.
constexpr uint32_t kGroup3[] = {kStgIdDeviceName, kStgIdSpecVersion, kStgIdDmDriverVersion,
                                kStgIdSize, kStgIdDriverExtra};
constexpr uint32_t kGroup4[] = {kStgIdDeviceName, kStgIdSpecVersion, kStgIdDmDriverVersion,
                                kStgIdSize, kStgIdDriverExtra};
// Repeats the six font IDs of kGroup2: an ID may belong to several groups, and nothing ties the
// lists together when one is edited.
constexpr uint32_t kGroup5[] = {kStgIdServerLogCode,
                                kStgIdLogCodeUse,
                                kStgIdLogCode,
                                kStgIdFontTableNum,
                                kStgIdFontTable,
                                kStgIdDeviceFontNum,
                                kStgIdDeviceFont,
                                kStgIdOptionFontNum,
                                kStgIdOptionFont,
                                kStgIdInstOptionFontNum,
                                kStgIdInstOptionFont,
                                kStgIdPrnFuncAuthenticationMode,
                                kStgIdPrnFuncAuthenticationSecureMode};

// Installed-configuration items of the bidirectional channel: the 32 source
// options, the 128 output options and the 64 tray fields and orientations.
template <uint32_t... Ranges>
struct IdRuns {
  // Ranges is read as pairs of first and last ID, both included: <10, 12, 20, 21> gives 3 + 2 = 5.
  // A first ID must not exceed its last, or the unsigned difference wraps.
  static constexpr size_t Count() {
    constexpr uint32_t r[] = {Ranges...};
    size_t n = 0;
    for (size_t i = 0; i < sizeof...(Ranges); i += 2) n += r[i + 1] - r[i] + 1;
    return n;
  }
  struct Array {
    uint32_t ids[Count()];
  };
  static constexpr Array Make() {
    constexpr uint32_t r[] = {Ranges...};
    Array a{};
    size_t n = 0;
    for (size_t i = 0; i < sizeof...(Ranges); i += 2)
      for (uint32_t id = r[i]; id <= r[i + 1]; ++id) a.ids[n++] = id;
    return a;
  }
};
constexpr auto kGroup6 = IdRuns<kStgIdSourceOptionTypeDuplex, kStgIdSourceOptionType31>::Make();
constexpr auto kGroup7 =
    IdRuns<kStgIdOutputOptionTypeSimple, kStgIdOutputOption2TypeLCOT,
           kStgIdOutputOption3TypeFoldingUnit, kStgIdOutputOption4Type31>::Make();
constexpr auto kGroup8 = IdRuns<kStgIdTrayField0, kStgIdTrayOrient31>::Make();
// Each run is given by its end IDs alone, so an ID added or removed in between would change a
// group silently; the counts catch that.
static_assert(sizeof(kGroup6.ids) / 4 == 32 && sizeof(kGroup7.ids) / 4 == 128 &&
              sizeof(kGroup8.ids) / 4 == 64);

constexpr uint32_t kGroup9[] = {kStgIdTTOption, kStgIdCollate};
constexpr uint32_t kGroup10[] = {kStgIdLogPixels, kStgIdBitsPerPel};
constexpr uint32_t kGroup11[] = {kStgIdYResolution};
constexpr uint32_t kGroup12[] = {kStgIdFormName};

// Takes an array, not a pointer: the count comes from sizeof, which is why the run groups pass
// their ids member.
#define STG_GROUP(a) \
  { 0xffff, 0, static_cast<uint32_t>(sizeof(a) / sizeof(uint32_t)), a }
// The row order is the group number that StgIsIdInGroup takes, so a new group goes just before the
// end row, with kStgIdGroupCount raised.
constexpr StgIdGroup kIdGroups[kStgIdGroupCount + 1] = {
    STG_GROUP(kGroup0),     STG_GROUP(kGroup1), STG_GROUP(kGroup2),     STG_GROUP(kGroup3),
    STG_GROUP(kGroup4),     STG_GROUP(kGroup5), STG_GROUP(kGroup6.ids), STG_GROUP(kGroup7.ids),
    STG_GROUP(kGroup8.ids), STG_GROUP(kGroup9), STG_GROUP(kGroup10),    STG_GROUP(kGroup11),
    STG_GROUP(kGroup12),    {0, 0, 0, nullptr}};
#undef STG_GROUP

// Kind 3 custom sizes of trays 4 and 11, landscape (2) and portrait (1), in
// 1200-dpi dots.
constexpr StgFreeSizeRange kFreeSizeRanges[kStgFreeSizeRangeCount + 1] = {
    {3, 4, 2, 0, {{14032, 6992}, {14032, 6992}, {14028, 6996}, {14028, 6996}}},
    {3, 4, 1, 0, {{20410, 6992}, {14032, 3306}, {20400, 6996}, {14028, 3312}}},
    {3, 11, 2, 0, {{14032, 8598}, {14032, 8598}, {14028, 8598}, {14028, 8598}}},
    {3, 11, 1, 0, {{20410, 8598}, {14032, 6046}, {20410, 8598}, {14028, 6046}}},
    {0, 0, 0, 0, {}}};
// C++ has no empty arrays, so an empty table is its end row alone, and a walk stops at once.
constexpr StgFreeSizeRange kModelFreeSizeRanges[1] = {{0, 0, 0, 0, {}}};

constexpr StgValueAlias kValueAliases[1] = {{0, 0, 0}};

// What the printer-wide store keeps as "Other": the driver family and its
// type.
constexpr char kModelText0[kStgModelTextChars + 1] = "TAVO-DRV-TYPE0";
constexpr char kModelText1[kStgModelTextChars + 1] = "TAVO-DRV-TYPE1";
static_assert(sizeof(kModelText0) == kStgModelTextChars + 1 &&
              sizeof(kModelText1) == kStgModelTextChars + 1);

}  // namespace

const StgResolution* StgGetResolutionTable() { return kResolutions; }

const StgKnownValues* StgGetKnownValuesTable() { return kStgKnownValues; }

const StgKnownValues* StgFindKnownValues(uint32_t id) {
  // The end row has ID 0, so 0 cannot name a setting. IDs above 65535 match no row, since the
  // 16-bit row ID is widened for the comparison.
  if (id == 0) return nullptr;
  for (const StgKnownValues* row = kStgKnownValues; row->id != 0; ++row)
    if (row->id == id) return row;
  return nullptr;
}

int StgIsValidSettingValue(uint32_t id, uint64_t value) {
  const StgKnownValues* row = StgFindKnownValues(id);
  // A value beyond 32 bits is refused rather than cut down: 0x100000001 must not pass as 1.
  if (row == nullptr || value > UINT32_MAX) return 0;
  for (uint32_t i = 0; i < row->count; ++i)
    if (row->values[i] == value) return 1;
  return 0;
}

const StgIdGroup* StgGetIdGroupTable(size_t* count) {
  if (count != nullptr) *count = kStgIdGroupCount + 1;
  return kIdGroups;
}

const StgIdGroup* StgGetIdGroupByIndex(size_t n) {
  return n < kStgIdGroupCount ? &kIdGroups[n] : nullptr;
}

int StgIsIdInGroup(size_t n, uint32_t id) {
  const StgIdGroup* group = StgGetIdGroupByIndex(n);
  if (group == nullptr) return 0;
  // In group 0, ID 17 matches at the second entry and gives 1, while ID 2 runs through all three
  // and gives 0.
  for (uint32_t i = 0; i < group->count; ++i)
    if (group->ids[i] == id) return 1;
  return 0;
}

const StgFreeSizeRange* StgGetFreeSizeRangeTable() { return kFreeSizeRanges; }
const StgFreeSizeRange* StgGetModelFreeSizeRangeTable() { return kModelFreeSizeRanges; }

const char* StgGetModelText(uint32_t driver_type) {
  return driver_type == 0 ? kModelText0 : kModelText1;
}

const StgValueAlias* StgGetValueAliasTable() { return kValueAliases; }

BOOL StgTestFeatureBit15() { return StgTestFeatureBit(15); }
