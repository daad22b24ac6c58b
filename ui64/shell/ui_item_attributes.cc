/*
 * Gives the item and control records of one settings context their attribute words, then rewires
 * some of them so that several controls share a key, a stored member or a block of extra data. The
 * id tables at the top hold what to change, and UiInitItemAttributes runs SetAttributes and then
 * ten numbered steps over them. Converted extra data and the preset number list live in one
 * process-wide SharedExtra, built on first use by Shared() from the template tables, and contexts
 * receive pointers into it. The order of the steps matters, because items are looked up through a
 * control's key and some steps replace keys.
 */
#include "ui64/shell/ui_item_attributes.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <mutex>

#include "common/stg/context.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"

namespace {

// --- Item attributes ---------------------------------------------------------

struct IdRange {
  // Both ends are included, so a single id is written as an equal pair, such as {13, 13}.
  uint16_t first = 0;
  uint16_t last = 0;
};
struct ItemBits {
  // Added with OR to the item's mask, so an id may stand in several rows: 10062 is in the first
  // and the last and ends with 0x1030000 | 0x100000 = 0x1130000.
  uint64_t bits = 0;
  std::initializer_list<IdRange> ranges;
};

const ItemBits kItemBits[] = {
    {kUiItemDerivedKinds,
     {{7, 8},         {13, 13},       {46, 46},       {54, 56},       {58, 58},
      {78, 78},       {91, 91},       {94, 94},       {209, 209},     {511, 511},
      {10013, 10014}, {10018, 10018}, {10020, 10021}, {10023, 10023}, {10047, 10049},
      {10056, 10059}, {10062, 10062}, {10066, 10070}, {10143, 10206}, {10290, 10290}}},
    {kUiItemDisplayUnits, {{96, 99}, {691, 692}}},
    {kUiItemDerivedExtra, {{10062, 10062}, {10070, 10070}}},
};

// --- Control attributes -------------------------------------------------------

enum class Op { kSet, kAdd };
// One rule for the controls listed in `ids`. kSet replaces the whole attribute word and kAdd keeps
// the bits already there, so a kSet row must come before any kAdd row for the same control.
struct ControlBits {
  Op op = Op::kAdd;
  uint32_t bits = 0;
  uint16_t page = 0;  // 0: every page
  std::initializer_list<uint16_t> ids;
};

const ControlBits kControlBits[] = {
    {Op::kSet, 0x100000, 0, {2032, 2041}},
    {Op::kSet, 0x10000, 0, {2100}},
    {Op::kSet, 0x20000, 0, {2102}},
    {Op::kSet, 0x1000000, 0, {2895}},
    {Op::kAdd, kUiControlPresetSave, 0, {2038, 2080, 2097, 2115, 2715, 2923, 3115}},
    {Op::kAdd, kUiControlNoStepKeys, 0, {2263, 2266, 2269, 2272, 2274, 2276, 2322, 2325,
                                         2328, 2344, 2419, 2421, 2470, 2602, 2649, 2935,
                                         2953, 2956, 2965, 3031, 3034, 3037}},
    {Op::kAdd, kUiControlLimit260, 0, {2341, 2586}},
    {Op::kAdd,
     kUiControlKeepBlanks,
     0,
     {2243, 2423, 2532, 2988, 2996, 2999, 3003, 3006, 3058, 3059, 3107}},
    {Op::kAdd, kUiControlKeepBlanks, 1039, {2667}},
};

// Controls that become hidden-function controls while tdmPropertyType
// (718) is 0.
struct PageControl {
  uint16_t page = 0;
  uint16_t control = 0;
};
constexpr PageControl kHiddenFunctionControls[] = {{1025, 2361}, {4027, 3085}};
constexpr uint32_t kSettingPropertyType = kStgIdPropertyType;

// A rule that also needs the control's type to lie in first_type..last_type, both included. Type
// 0x2F falls in both rows of the table below, so there the id list decides.
struct TypedBits {
  uint16_t first_type = 0;
  uint16_t last_type = 0;
  uint32_t bits = 0;
  std::initializer_list<uint16_t> ids;
};
// Applied after kControlBits. Control 2100 is set to 0x10000 there and, if its type is 0x2F, gains
// 0x8000000 here, giving 0x8010000; the other order would lose the second bit.
const TypedBits kTypedBits[] = {
    {0x2F, 0x2F, kUiControlOptionPictures, {2085, 2087, 2100, 2102, 2895, 2941, 2457}},
    {0x2A,
     0x31,
     kUiControlNoReinitOnState,
     {2164, 2036, 2078, 2095, 2921, 3112, 2109, 2713, 2134, 2384}},
};

// Controls of the lock page that have a lock message edit a lock.
constexpr uint16_t kLockPage = 4031;

// --- Rewiring steps -------------------------------------------------------------

// Step 1: preset numbers -1..15 as option codes 118..134.
constexpr uint32_t kSettingPresetNo = kStgIdPresetNo;
// Fills 17 of the 18 entries and leaves the last as the empty braces made it. Index 0 pairs the
// value -1, stored as 0xFFFFFFFF, with code 118; index 16 pairs 15 with 134. The signed step
// before the cast makes the -1 explicit.
constexpr std::array<StgValuePair, 18> MakePresetList() {
  std::array<StgValuePair, 18> pairs{};
  for (uint16_t i = 0; i < 17; ++i)
    pairs[i] = {static_cast<uint32_t>(static_cast<int32_t>(i) - 1), static_cast<uint16_t>(118 + i),
                0};
  return pairs;
}
constexpr std::array<StgValuePair, 18> kPresetList = MakePresetList();
constexpr PageControl kPresetListControl = {1007, 2139};

// Steps 2, 5 and 8: a control takes the key of a source control.
struct KeyShare {
  PageControl source;
  std::initializer_list<PageControl> targets;
};
// Applied before any storage is shared. From then on an item lookup through one of these targets
// finds the item of control 2036 on page 1002.
const KeyShare kKeysBeforeStorage[] = {
    {{1002, 2036},
     {{1003, 2078}, {1004, 2095}, {4016, 2921}, {4030, 3112}, {1005, 2109}, {1042, 2713}}},
};
const KeyShare kKeysAfterStorage[] = {
    {{1007, 2145}, {{1001, 2408}, {1032, 2452}}},
    {{1007, 2146}, {{1032, 2453}}},
    {{1021, 2281}, {{1033, 2455}}},
};
const KeyShare kKeysOfFontPages[] = {
    {{4004, 2289}, {{4004, 2385}}},
    {{4004, 2290}, {{4004, 2384}}},
    {{1009, 2380}, {{1009, 2385}}},
    {{1009, 2382}, {{1009, 2384}}},
};

// Step 3: preset mark 1 on the items of these controls.
constexpr PageControl kPresetMarked[] = {{1007, 2145}, {1007, 2146}};

// Steps 4 and 9: the items of the targets share the source item's storage.
struct StorageShare {
  PageControl source;
  std::initializer_list<PageControl> targets;
};
// The first row is picked by its index for step 4 and the loop of step 9 starts at the second, so
// a new row must not be put in front.
const StorageShare kControlStorage[] = {
    {{1007, 2145},
     {{1002, 2388},
      {1003, 2389},
      {1004, 2390},
      {4016, 2924},
      {4030, 3113},
      {1005, 2391},
      {1042, 2733}}},
    {{1017, 2220}, {{1017, 2392}}},
    {{1017, 2221}, {{1017, 2393}}},
    {{1017, 2224}, {{1017, 2394}}},
    {{1017, 2225}, {{1017, 2395}}},
};

// Step 10: settings that share the first one's storage.
struct SettingShare {
  uint16_t source = 0;
  std::initializer_list<uint16_t> targets;
};
const SettingShare kSettingStorage[] = {
    {92, {954}},   {94, {955}},         {120, {956}},        {121, {957}},        {511, {1097}},
    {522, {1110}}, {343, {1163, 1164}}, {347, {1165, 1166}}, {919, {1167, 1168}},
};

// Steps 6 and 7: the shared extra data.
constexpr PageControl kColorBalanceControl = {1038, 2249};
constexpr uint16_t kColorBalanceTag = 1;
// Chosen by position: entry 0 stands in for word 3 of the extra data and entry 5 for word 8.
constexpr uint16_t kColorBalanceDefaults[6] = {138, 139, 140, 141, 142, 143};
constexpr PageControl kWatermarkControl = {1002, 2039};
constexpr uint16_t kWatermarkTag = 8;
constexpr uint16_t kSettingStampFontName = kStgIdWmFontName;
constexpr uint16_t kWatermarkControlId = 2039;
constexpr PageControl kWatermarkUsers[] = {{1001, 2001}, {1007, 2139}};

// Contexts keep pointers to these arrays and sides, so the object must outlive them and stay in
// place; Shared() holds it in a static for that reason.
struct SharedExtra {
  std::array<uint16_t, kUiColorBalanceWords> color{};
  std::array<uint16_t, kUiWatermarkWords> watermark{};
  bool color_made = false;
  bool watermark_made = false;
  // The preset number list with the member names of 37 and of the setting
  // of the maintenance page's list.
  StgItemSide preset_side{};
  uint32_t list_setting = 0;
  StgItemSide list_side{};
};

// Null when either the page or the control on it is missing, which lets the steps below skip
// absent records without a test of their own.
const StgControlDef* FindControl(const StgTableSet* tables, PageControl where) {
  const StgDialogDef* page = StgFindDialog(tables, where.page);
  return page != nullptr ? StgFindControlById(tables, page, where.control) : nullptr;
}

// The setting a template control is bound to, 0 when none.
uint16_t SettingOfControl(const StgTableSet* tables, const StgControlDef* control) {
  if (control == nullptr) return 0;
  const StgItemRow* row = StgFindEntryByNodeKey(tables, control->key);
  return row != nullptr && control->bound_item != nullptr ? static_cast<uint16_t>(row->id) : 0;
}

// The setting binding gives a control by its key, also one without a key
// of its own that the control's identifier names; 0 when none.
uint16_t SettingOfKey(const StgTableSet* tables, const StgControlDef* control) {
  if (control == nullptr) return 0;
  const StgItemRow* row = StgFindEntryByNodeKey(tables, control->key);
  return row != nullptr ? static_cast<uint16_t>(row->id) : 0;
}

// The two buffers, converted from the template tables once: the words are
// the same for every context, and no context may change what another reads.
const SharedExtra& Shared() {
  static SharedExtra shared;
  static std::once_flag once;
  std::call_once(once, [] {
    const StgTableSet* tables = StgGetStaticContext();
    shared.preset_side = {kPresetList.data(), StgGetMemberName(tables, kSettingPresetNo)};
    shared.list_setting = SettingOfKey(tables, FindControl(tables, kPresetListControl));
    // Needs list_setting from the line before. When that is 0 the side is still filled, but
    // UiInitItemAttributes tests the setting before using it.
    shared.list_side = {kPresetList.data(), StgGetMemberName(tables, shared.list_setting)};
    const StgControlDef* color = FindControl(tables, kColorBalanceControl);
    shared.color_made = UiConvertColorBalanceExtra(
        tables, color != nullptr ? color->extra : nullptr, shared.color.data());
    const StgControlDef* mark = FindControl(tables, kWatermarkControl);
    shared.watermark_made = UiConvertWatermarkExtra(tables, mark != nullptr ? mark->extra : nullptr,
                                                    shared.watermark.data());
  });
  return shared;
}

// The context's own, writable records (it owns its copies of both tables).
StgControlDef* Control(StgContext* ctx, PageControl where) {
  return const_cast<StgControlDef*>(FindControl(&ctx->tables, where));
}
// The lookup goes through the key the control has at this moment. After ShareKeys has changed a
// control, the same call returns the source's item, so calls must not be moved across the key
// steps without checking the tables.
StgItemRow* ItemOf(StgContext* ctx, const StgControlDef* control) {
  if (control == nullptr) return nullptr;
  return const_cast<StgItemRow*>(StgFindEntryByNodeKey(&ctx->tables, control->key));
}
StgItemRow* Item(StgContext* ctx, uint32_t id) {
  return const_cast<StgItemRow*>(StgFindEntry(&ctx->tables, id));
}

// Visits the controls page by page and hands each over as writable, which relies on the context
// owning its control records. A control id found on several pages is visited once for each.
template <typename Fn>
void ForEachControl(StgContext* ctx, Fn fn) {
  for (size_t d = 0; d < ctx->tables.dialogs.count; ++d) {
    const StgDialogDef& page = ctx->tables.dialogs.rows[d];
    for (size_t i = 0; i < page.control_count; ++i)
      fn(page, const_cast<StgControlDef&>(page.controls[i]));
  }
}

bool Listed(std::initializer_list<uint16_t> ids, uint16_t id) {
  for (uint16_t x : ids)
    if (x == id) return true;
  return false;
}

// Clears and sets the item masks, then adds up the control words. Control attributes are not
// cleared first: kAdd, hidden-function and typed bits join whatever the record already holds.
void SetAttributes(StgContext* ctx) {
  for (size_t i = 0; i < ctx->tables.items.count; ++i)
    const_cast<StgItemRow&>(ctx->tables.items.rows[i]).derived_mask = 0;
  for (const ItemBits& set : kItemBits) {
    for (const IdRange& range : set.ranges) {
      // The counter is wider than the 16-bit range end, so a range ending at 65535 would still
      // finish instead of wrapping to 0. Ids the context has no row for are passed over.
      for (uint32_t id = range.first; id <= range.last; ++id)
        if (StgItemRow* row = Item(ctx, id)) row->derived_mask |= set.bits;
    }
  }
  // Read once before the walk, so all controls are judged by the same value.
  const bool hidden_functions = StgGetValue(ctx, kSettingPropertyType) == 0;
  ForEachControl(ctx, [&](const StgDialogDef& page, StgControlDef& c) {
    for (const ControlBits& set : kControlBits) {
      // Page 0 in a rule matches any page. Control 2667 gets its bit on page 1039 and nowhere
      // else, as its row names that page.
      if ((set.page != 0 && set.page != page.id) || !Listed(set.ids, c.control_id)) continue;
      c.attributes = set.op == Op::kSet ? set.bits : c.attributes | set.bits;
    }
    for (const PageControl& h : kHiddenFunctionControls)
      if (hidden_functions && h.page == page.id && h.control == c.control_id)
        c.attributes |= kUiControlHiddenFunction;
    for (const TypedBits& set : kTypedBits)
      if (c.type >= set.first_type && c.type <= set.last_type && Listed(set.ids, c.control_id))
        c.attributes |= set.bits;
    // Sets the lowest bit and leaves the other flag bits; a control without a lock message keeps
    // its flag word as it is.
    if (page.id == kLockPage && c.lock_message_id != 0) c.flag_word |= 1;
  });
}

// Copies the key the source has now. A missing source ends the whole row, while a missing target
// is skipped alone.
void ShareKeys(StgContext* ctx, const KeyShare& share) {
  const StgControlDef* source = FindControl(&ctx->tables, share.source);
  if (source == nullptr) return;
  for (const PageControl& t : share.targets)
    if (StgControlDef* target = Control(ctx, t)) target->key = source->key;
}

// The target reads and writes the source's member, with its type: the
// offset alone would read another area, or another width, as the value.
StgItemRow* ShareStorage(const StgItemRow* source, StgItemRow* target) {
  if (source == nullptr || target == nullptr) return nullptr;
  target->type = source->type;
  target->offset = source->offset;
  return target;
}

}  // namespace

// All checks come before the copy, which is why a refused call leaves `out` alone. The caller must
// supply nine readable words in `extra`, since just the tag in word 0 is checked and not the
// length.
bool UiConvertColorBalanceExtra(const StgTableSet* tables, const uint16_t* extra, uint16_t* out) {
  if (tables == nullptr || extra == nullptr || out == nullptr || extra[0] != kColorBalanceTag)
    return false;
  std::copy(extra, extra + kUiColorBalanceWords, out);
  for (size_t i = 0; i < 6; ++i) {
    // Converted in place: the word is read as a control id and overwritten with a setting id. A 0
    // in word 5 (i = 2) becomes 140.
    uint16_t& word = out[3 + i];
    const uint16_t setting =
        word != 0 ? SettingOfControl(tables, StgFindControlById(tables, nullptr, word)) : 0;
    word = setting != 0 ? setting : kColorBalanceDefaults[i];
  }
  return true;
}

// Works in place like the colour conversion, but a word without an item becomes 0 instead of a
// default. Word 0 keeps the tag, as the loop starts at 1.
bool UiConvertWatermarkExtra(const StgTableSet* tables, const uint16_t* extra, uint16_t* out) {
  if (tables == nullptr || extra == nullptr || out == nullptr || extra[0] != kWatermarkTag)
    return false;
  std::copy(extra, extra + kUiWatermarkWords, out);
  for (size_t i = 1; i < kUiWatermarkWords; ++i) {
    const StgItemRow* row = out[i] != 0 ? StgFindEntryByNodeKey(tables, out[i]) : nullptr;
    out[i] = row != nullptr ? static_cast<uint16_t>(row->id) : 0;
  }
  // Written after the loop, which would otherwise take this setting id for a description key and
  // look it up.
  out[2] = kSettingStampFontName;
  return true;
}

const uint16_t* UiGetColorBalanceExtra() {
  return Shared().color_made ? Shared().color.data() : nullptr;
}

const uint16_t* UiGetWatermarkExtra() {
  return Shared().watermark_made ? Shared().watermark.data() : nullptr;
}

const StgItemRow* UiInitItemAttributes(StgContext* ctx) {
  if (ctx == nullptr || ctx->tables.items.rows == nullptr) return nullptr;
  // Moved on by the item steps 1, 3, 4, 9 and 10. Attributes, shared keys and extra data do not
  // count as touching an item.
  const StgItemRow* last = nullptr;
  SetAttributes(ctx);

  // 1. The preset number list, for 37 and the setting of the maintenance
  // page's list (each keeps its member name).
  const SharedExtra& shared = Shared();
  if (StgItemRow* row = Item(ctx, kSettingPresetNo)) {
    // Points into the static object, so the row of every context initialised here uses the same
    // list.
    row->side = &shared.preset_side;
    last = row;
  }
  if (StgItemRow* row = shared.list_setting != 0 ? Item(ctx, shared.list_setting) : nullptr) {
    row->side = &shared.list_side;
    last = row;
  }

  // 2. Shared keys of the preset choices.
  for (const KeyShare& share : kKeysBeforeStorage) ShareKeys(ctx, share);

  // 3. Preset marks.
  for (const PageControl& where : kPresetMarked) {
    if (StgItemRow* row = ItemOf(ctx, FindControl(&ctx->tables, where))) {
      // Called while the state word still has its old value; keep it ahead of the assignment.
      StgNoteRowState(row);
      // Clears bits 2 and 3 before the new category goes in, so an old category cannot mix with
      // it. A state of 0xD is reduced to 0x1 before the OR.
      row->state = (row->state & ~uint64_t{0xc}) | kStgCategoryPreset;
      last = row;
    }
  }

  // 4. The preset name fields share the maintenance page's storage.
  const StorageShare& names = kControlStorage[0];
  if (const StgItemRow* source = ItemOf(ctx, FindControl(&ctx->tables, names.source))) {
    for (const PageControl& t : names.targets)
      if (const StgItemRow* r = ShareStorage(source, ItemOf(ctx, FindControl(&ctx->tables, t))))
        last = r;
  }

  // 5. Shared keys of the preset save dialogs.
  for (const KeyShare& share : kKeysAfterStorage) ShareKeys(ctx, share);

  // 6, 7. The shared extra data.
  if (StgControlDef* c = Control(ctx, kColorBalanceControl);
      c != nullptr && shared.color_made && c->extra != nullptr && c->extra[0] == kColorBalanceTag)
    c->extra = shared.color.data();
  // The tag is tested on the context's own control before its pointer is replaced. The converted
  // copy keeps tag 8 in word 0, so the test also holds for a control that already points to it.
  if (StgControlDef* c = Control(ctx, kWatermarkControl); c != nullptr && shared.watermark_made &&
                                                          c->extra != nullptr &&
                                                          c->extra[0] == kWatermarkTag) {
    for (const PageControl& where : kWatermarkUsers)
      if (StgControlDef* user = Control(ctx, where)) user->extra = shared.watermark.data();
    // Reaches the control with this id on all pages, the one tested above included, whatever extra
    // data each had.
    ForEachControl(ctx, [&](const StgDialogDef&, StgControlDef& user) {
      if (user.control_id == kWatermarkControlId) user.extra = shared.watermark.data();
    });
  }

  // 8. The font pages' device-font lists.
  for (const KeyShare& share : kKeysOfFontPages) ShareKeys(ctx, share);

  // 9. The custom-size input page's fields.
  for (size_t i = 1; i < std::size(kControlStorage); ++i) {
    // Row 0 was already applied in step 4. A missing source makes ShareStorage return null for
    // each target, so no separate test is needed.
    const StorageShare& share = kControlStorage[i];
    const StgItemRow* source = ItemOf(ctx, FindControl(&ctx->tables, share.source));
    for (const PageControl& t : share.targets)
      if (const StgItemRow* r = ShareStorage(source, ItemOf(ctx, FindControl(&ctx->tables, t))))
        last = r;
  }

  // 10. Settings kept twice under two names.
  for (const SettingShare& share : kSettingStorage)
    for (uint16_t t : share.targets)
      if (const StgItemRow* r = ShareStorage(Item(ctx, share.source), Item(ctx, t))) last = r;
  return last;
}
