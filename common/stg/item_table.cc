/*
 * Defines the template table set and the lookups over items, identifiers, symbols, dialogs,
 * controls and messages. Setting IDs turn into row numbers by arithmetic, names of identifiers and
 * symbols go through generated hash indexes, symbols by value use a sorted list built on first
 * use, and the remaining lookups scan in table order, where the first match wins. Lookups that
 * take a context read the rows its headers point to, so a live context yields its own item and
 * dialog copies. A null context finds nothing in some lookups and means the template in others, so
 * check each before relying on it.
 */
#include "common/stg/item_table.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

// Pins both ends of the two ID ranges: they lie back to back in the rows, so ID 10001 follows ID
// 1555 directly.
static_assert(StgItemIndex(1) == 0 && StgItemIndex(1555) == 1554);
static_assert(StgItemIndex(10001) == 1555 && StgItemIndex(10434) == 1988);
// The literal rebase walk would alias 1556-1989 onto the second range.
static_assert(StgItemIndex(0) < 0 && StgItemIndex(1556) < 0 && StgItemIndex(10000) < 0 &&
              StgItemIndex(10435) < 0);

namespace {

// Initialised by position, so the order must follow the members of StgTableSet. The casts are
// needed because the headers hold 16-bit counts; the largest here is 3424.
const StgTableSet kTemplate = {
    {static_cast<uint16_t>(kStgItemCount), kStgItemTemplateRows},
    {static_cast<uint16_t>(kStgIdentCount), kStgIdents},
    {static_cast<uint16_t>(kStgValueNameCount), kStgValueNames},
    {static_cast<uint16_t>(kStgResourceNameCount), kStgResourceNames},
    {static_cast<uint16_t>(kStgDialogCount), kStgDialogs},
    {static_cast<uint16_t>(kStgMessageCount), kStgMessages},
};

// The symbols of both tables in (setting, value) order, for a binary search:
// the names of values are looked up for every value a listing shows. Value
// names stay before resource names of the same pair, as in a scan.
const StgSymbol* FindSymbolOf(uint32_t setting_id, uint32_t value) {
  // Built once, on the first call; C++ makes that initialisation safe between threads. It holds
  // pointers into the static tables, so results stay valid for the whole run.
  static const std::vector<const StgSymbol*> kByValue = [] {
    std::vector<const StgSymbol*> rows;
    rows.reserve(kStgValueNameCount + kStgResourceNameCount);
    // Value names go in first and the sort is stable; together these keep them ahead of resource
    // names with an equal pair.
    for (const StgSymbol& row : kStgValueNames) rows.push_back(&row);
    for (const StgSymbol& row : kStgResourceNames) rows.push_back(&row);
    std::stable_sort(rows.begin(), rows.end(), [](const StgSymbol* a, const StgSymbol* b) {
      return std::pair(a->setting_id, a->value) < std::pair(b->setting_id, b->value);
    });
    return rows;
  }();
  const auto at = std::lower_bound(
      kByValue.begin(), kByValue.end(), std::pair(setting_id, value),
      [](const StgSymbol* row, const std::pair<uint32_t, uint32_t>& key) {
        // The row's 16-bit fields are widened to the key's 32 bits, so a value such as 0x10001 is
        // not cut down and taken for 1.
        return std::pair<uint32_t, uint32_t>(row->setting_id, row->value) < key;
      });
  // The search gives the first row not below the pair, which may be another pair: with values 1
  // and 4 present, asking for 2 lands on 4. Hence the equality test.
  if (at == kByValue.end() || (*at)->setting_id != setting_id || (*at)->value != value)
    return nullptr;
  return *at;
}

// Row number + 1 of `name` in an index, 0 when absent; `name_of(row)` gives
// a row's name.
template <typename NameOf>
size_t FindInIndex(const StgNameIndex& index, std::string_view name, NameOf name_of) {
  const uint32_t hash = StgNameHash(name);
  // Ends only because the index keeps empty slots; a completely full one would loop forever on an
  // absent name.
  for (uint32_t at = hash & index.mask;; at = (at + 1) & index.mask) {
    const uint32_t slot = index.slots[at];
    if (slot == 0) return 0;
    // For hash 0xabcd1234 and row 4 the slot is 0xabcd0005: the high halves agree, and the low
    // half less 1 gives row 4. A mismatch moves on to the next slot without touching the name.
    if ((slot ^ hash) >> 16 != 0) continue;
    // The row's name is compared over the name's length, then must end.
    const size_t row = (slot & 0xffff) - 1;
    const char* text = name_of(row);
    // The terminator test stops "Cover" from matching "CoverPage". Reading text[name.size()] stays
    // in bounds because an equal prefix without a null byte means the text is at least that long.
    if (std::strncmp(text, name.data(), name.size()) == 0 && text[name.size()] == '\0')
      return row + 1;
  }
}

// A given dialog limits the search to that page: a miss there returns null without trying other
// pages, and `ctx` is not used. Without a dialog all pages of `ctx` are searched in order, so an
// id used on two pages yields the earlier one.
template <typename Match>
const StgControlDef* FindControl(const StgTableSet* ctx, const StgDialogDef* dialog, Match match) {
  if (dialog != nullptr) {
    for (size_t i = 0; i < dialog->control_count; ++i)
      if (match(dialog->controls[i])) return &dialog->controls[i];
    return nullptr;
  }
  if (ctx == nullptr) return nullptr;
  for (size_t d = 0; d < ctx->dialogs.count; ++d) {
    const StgDialogDef& row = ctx->dialogs.rows[d];
    for (size_t i = 0; i < row.control_count; ++i)
      if (match(row.controls[i])) return &row.controls[i];
  }
  return nullptr;
}

}  // namespace

const StgTableSet* StgGetStaticContext() { return &kTemplate; }

bool StgCloneItemRows(StgItemRow* rows, size_t count) {
  if (rows == nullptr || count < kStgItemCount) return false;
  // Copies exactly the template's 1989 rows; entries of a longer array beyond them are left as
  // they were.
  std::memcpy(rows, kStgItemTemplateRows, sizeof(kStgItemTemplateRows));
  return true;
}

const StgItemRow* StgFindEntry(const StgTableSet* ctx, uint32_t id) {
  if (ctx == nullptr) return nullptr;
  int index = StgItemIndex(id);
  // A context whose item header is shorter than the table has fewer rows.
  if (index < 0 || static_cast<size_t>(index) >= ctx->items.count) return nullptr;
  return &ctx->items.rows[index];
}

// Tries the keys stored in the item rows first. Failing that, it goes through the identifier table
// to a setting ID and looks up that row; an identifier with setting 0 leads nowhere.
const StgItemRow* StgFindEntryByNodeKey(const StgTableSet* ctx, uint32_t key) {
  if (ctx == nullptr) return nullptr;
  for (size_t i = 0; i < ctx->items.count; ++i)
    if (ctx->items.rows[i].key == key) return &ctx->items.rows[i];
  const StgIdentName* ident = StgFindIdentByKey(key);
  if (ident == nullptr || ident->setting_id == 0) return nullptr;
  return StgFindEntry(ctx, ident->setting_id);
}

const StgIdentName* StgFindIdentByKey(uint32_t key) {
  // Only the low 16 bits of `key` take part in the comparison.
  for (const StgIdentName& row : kStgIdents)
    if (row.key == static_cast<uint16_t>(key)) return &row;
  return nullptr;
}

const StgIdentName* StgFindIdentByName(const char* name) {
  // Must come before the call below, which turns the pointer into a string_view; building one from
  // null is undefined.
  if (name == nullptr) return nullptr;
  const size_t slot =
      FindInIndex(kStgIdentIndex, name, [](size_t row) { return kStgIdents[row].name; });
  return slot != 0 ? &kStgIdents[slot - 1] : nullptr;
}

const WCHAR* StgGetMemberName(const StgTableSet* ctx, uint32_t id) {
  const StgItemRow* row = StgFindEntry(ctx, id);
  if (row == nullptr || row->side == nullptr) return nullptr;
  return row->side->member;
}

const StgSymbol* StgFindSymbolByValue(uint32_t setting_id, uint32_t value) {
  return FindSymbolOf(setting_id, value);
}

const StgSymbol* StgFindSymbolByName(const char* name) {
  if (name == nullptr) return nullptr;
  // Maps the index's joint numbering to the two tables: row 3423 is the last value name, row 3424
  // the first resource name.
  const auto row = [](size_t i) {
    return i < kStgValueNameCount ? &kStgValueNames[i] : &kStgResourceNames[i - kStgValueNameCount];
  };
  const size_t slot = FindInIndex(kStgSymbolIndex, name, [&](size_t i) { return row(i)->name; });
  return slot != 0 ? row(slot - 1) : nullptr;
}

const StgDialogDef* StgFindDialog(const StgTableSet* ctx, uint32_t dialog_id) {
  if (ctx == nullptr) return nullptr;
  for (size_t i = 0; i < ctx->dialogs.count; ++i)
    if (ctx->dialogs.rows[i].id == dialog_id) return &ctx->dialogs.rows[i];
  return nullptr;
}

const StgDialogDef* StgFindDialogByName(const StgTableSet* ctx, const char* name) {
  if (name == nullptr) return nullptr;
  // Falls back to the template, unlike the lookup by id. Rows found that way are shared and
  // read-only.
  if (ctx == nullptr) ctx = &kTemplate;
  for (size_t i = 0; i < ctx->dialogs.count; ++i)
    if (std::strcmp(ctx->dialogs.rows[i].name, name) == 0) return &ctx->dialogs.rows[i];
  return nullptr;
}

const StgControlDef* StgGetDialogControl(const StgDialogDef* dialog, size_t i) {
  if (dialog == nullptr || i >= dialog->control_count) return nullptr;
  return &dialog->controls[i];
}

const StgControlDef* StgFindControlById(const StgTableSet* ctx, const StgDialogDef* dialog,
                                        uint32_t control_id) {
  return FindControl(ctx, dialog,
                     [&](const StgControlDef& c) { return c.control_id == control_id; });
}

const StgDialogDef* StgFindDialogByWindow(const StgTableSet* ctx, HWND window) {
  // Closed pages hold a null window: a null handle names none of them.
  if (ctx == nullptr || window == nullptr) return nullptr;
  for (size_t i = 0; i < ctx->dialogs.count; ++i)
    if (ctx->dialogs.rows[i].window == window) return &ctx->dialogs.rows[i];
  return nullptr;
}

const StgControlDef* StgFindControlByWindow(const StgTableSet* ctx, const StgDialogDef* dialog,
                                            HWND window) {
  // Controls without a window hold null, so a null handle would otherwise match the first of them.
  if (window == nullptr) return nullptr;
  return FindControl(ctx, dialog, [&](const StgControlDef& c) { return c.window == window; });
}

const StgOwnerDrawSize* StgFindOwnerDrawSize(uint32_t control_id) {
  if (control_id == 0) return nullptr;
  // The walk has no count and relies on the closing row with control id 0.
  for (const StgOwnerDrawSize* row = kStgOwnerDrawSizes; row->control_id != 0; ++row)
    if (row->control_id == control_id) return row;
  return nullptr;
}

// Members of a radio group share one key, so this returns the group's first control in table
// order.
const StgControlDef* StgFindControlByKey(const StgTableSet* ctx, const StgDialogDef* dialog,
                                         uint32_t key) {
  return FindControl(ctx, dialog, [&](const StgControlDef& c) { return c.key == key; });
}

// Resolves the name to an identifier, then searches by its key; null when either step fails.
const StgControlDef* StgFindControlByIdentName(const StgTableSet* ctx, const StgDialogDef* dialog,
                                               const char* name) {
  const StgIdentName* ident = StgFindIdentByName(name);
  if (ident == nullptr) return nullptr;
  return StgFindControlByKey(ctx, dialog, ident->key);
}

size_t StgGetMessageCount(const StgTableSet* ctx) {
  return (ctx != nullptr ? ctx : &kTemplate)->messages.count;
}

const StgMessageDef* StgGetMessageRow(const StgTableSet* ctx, size_t i) {
  // The fallback precedes the bounds test, so `i` is checked against the table actually read,
  // matching the count StgGetMessageCount gives for the same `ctx`.
  if (ctx == nullptr) ctx = &kTemplate;
  if (i >= ctx->messages.count) return nullptr;
  return &ctx->messages.rows[i];
}

const StgMessageDef* StgFindMessageByKey(const StgTableSet* ctx, uint32_t key) {
  if (ctx == nullptr) ctx = &kTemplate;
  for (size_t i = 0; i < ctx->messages.count; ++i)
    if (ctx->messages.rows[i].key == key) return &ctx->messages.rows[i];
  return nullptr;
}

const StgMessageDef* StgFindMessageByName(const StgTableSet* ctx, const char* name) {
  if (name == nullptr) return nullptr;
  if (ctx == nullptr) ctx = &kTemplate;
  // A linear strcmp scan: message names have no hash index here, and case matters.
  for (size_t i = 0; i < ctx->messages.count; ++i)
    if (std::strcmp(ctx->messages.rows[i].name, name) == 0) return &ctx->messages.rows[i];
  return nullptr;
}
