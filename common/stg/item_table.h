// The setting item table and the vocabulary tables that hang off the
// template context: identifiers, value and resource names, dialogs with
// their control records, and rule messages.
//
// All tables are static, read-only and safe to share between threads. The
// lookups return a pointer into the table they search (or null) and never
// allocate. A live context owns copies of the item rows and the dialog rows;
// everything else it shares with the template.
#ifndef COMMON_STG_ITEM_TABLE_H_
#define COMMON_STG_ITEM_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/win_types.h"

// Value list element. A list is a run of pairs ended by option code 0; a
// two-section list has its second run (landscape) directly behind.
struct StgValuePair {
  uint32_t value;        // stored value
  uint16_t option_code;  // description option code; 0xffff never offered
  uint16_t reserved;
};
inline constexpr uint16_t kStgOptionNotOffered = 0xffff;

// `StgItemType` word: size bits 0-15, type code bits 24-29, area 30-31.
inline constexpr uint32_t StgTypeSize(uint64_t type) { return type & 0xffff; }
inline constexpr uint32_t StgTypeCode(uint64_t type) { return (type >> 24) & 0x3f; }
inline constexpr uint32_t StgTypeArea(uint64_t type) { return (type >> 30) & 0x3; }
inline constexpr uint64_t StgMakeType(uint32_t code, uint32_t size, uint32_t area) {
  return (uint64_t{area} << 30) | (uint64_t{code} << 24) | size;
}
inline constexpr bool StgIsBitCode(uint32_t code) { return code >= 16 && code <= 47; }
// Text settings: codes 7 and 10 hold 8-bit text in the ANSI code page, 8 and
// 11 UTF-16, and 13-15 count as text too (the table itself uses only 10 and
// 11). Codes 9 and 12, like 0 and 48-63, are neither number, bit nor text.
inline constexpr bool StgIsTextCode(uint32_t code) {
  return code == 7 || code == 8 || code == 10 || code == 11 || (code >= 13 && code <= 15);
}
inline constexpr bool StgIsWideTextCode(uint32_t code) { return code == 8 || code == 11; }

// Category word: five 2-bit fields, plus the secret mark.
inline constexpr uint64_t kStgChangeStateMask = 0x3;
inline constexpr uint64_t kStgCategoryPreset = 0x4;
inline constexpr uint64_t kStgCategoryQuality = 0x10;
inline constexpr uint64_t kStgCategoryStamp = 0x40;
// Rows holding a password or key: stores and settings files skip them.
inline constexpr uint64_t kStgCategorySecret = 0x400;
// Only these bits of a row's derived-update mask count.
inline constexpr uint64_t kStgDerivedMaskBits = 0x11f0000;

// Static row, 11 x 64 bits.
struct StgItemDef {
  uint64_t id;
  uint64_t key;  // description key, 0 when the description does not name it
  uint64_t type;
  uint64_t offset;  // inside the row's area
  uint64_t store;   // 0 none, 1 printer data, 2 INI
  const WCHAR* ini_section;
  const WCHAR* ini_key;
  const StgValuePair* values;
  uint64_t value_kind;
  uint64_t flags;
  const WCHAR* member;
};
static_assert(sizeof(StgItemDef) == 88);

struct StgItemSide {
  const StgValuePair* values;
  const WCHAR* member;
};

// Run-time row, the context's copy. Only ini_key, state and derived_mask
// change during a context's life.
struct StgItemRow {
  uint64_t id;
  uint64_t key;
  uint64_t type;
  uint64_t offset;
  uint64_t store;
  const WCHAR* ini_section;
  const WCHAR* ini_key;
  uint64_t value_kind;
  uint64_t state;  // category word; bits 0-1 change state
  const StgItemSide* side;
  uint64_t derived_mask;
};
static_assert(sizeof(StgItemRow) == 88);

struct StgIdentName {
  uint16_t setting_id;  // 0 when the identifier names no setting
  uint16_t key;
  uint32_t zero;
  const char* name;
};

struct StgSymbol {
  uint16_t setting_id;
  uint16_t key;
  uint16_t value;
  uint16_t reserved;
  uint32_t flag;  // 1 when the name stands for a value of the setting
  uint32_t zero;
  const char* name;
  uint32_t option_index;
  uint32_t zero2;
};

struct DscNode;

// A control record of a page. The template carries key through
// post_change, bound_item, extra and bit 31 of attributes; the rest is run
// time, zero in the template and in a fresh context's copy, filled by the
// page engine.
struct StgControlDef {
  uint16_t key = 0;          // identifier key; the members of a radio group share it
  uint16_t control_id = 0;   // id inside the page's template
  uint16_t type = 0;         // control-type code
  uint16_t alias_id = 0;     // set to control_id at binding while still 0
  uint16_t help_id = 0;      // context-help topic, 0 none
  uint16_t tip_id = 0;       // string of the hover tip, 0 none
  uint16_t info_id = 0;      // string of the note shown while disabled, 0 none
  uint16_t linked_id = 0;    // related control (a spin button's edit, ...), 0 none
  uint16_t post_change = 0;  // 1, 3, 4 paper changes, 2 derived update, else a command
  const DscNode* bound_node = nullptr;
  // The template points into kStgItemTemplateRows; binding repoints it to
  // the context's row. Its description key equals `key`.
  const StgItemRow* bound_item = nullptr;
  void* saved_proc = nullptr;       // the control's window procedure before subclassing
  const uint16_t* extra = nullptr;  // per-type extra data, word 0 its tag; null none
  uint32_t attributes = 0;          // kStgControlDisplayUnits from the template
  uint16_t state = 0;               // bits 0-1 shown state, 2-3 availability
  HWND window = nullptr;
  int32_t flag_word = 0;  // bit 0 edits a lock, bit 1 initialise again
  uint16_t lock_message_id = 0;
  uint16_t lock_setting_id = 0;
};
static_assert(sizeof(StgControlDef) == 80);
// State bits 0-1: shown state (1 hidden); bits 2-3: availability (1 greyed).
inline constexpr uint16_t kStgControlShownMask = 0x3;
inline constexpr uint16_t kStgControlHidden = 0x1;
inline constexpr uint16_t kStgControlAvailabilityMask = 0xc;
inline constexpr uint16_t kStgControlGreyed = 0x4;
// The one attribute bit the template sets: a value shown in display units.
inline constexpr uint32_t kStgControlDisplayUnits = 0x80000000u;

struct StgDialogDef {
  uint16_t id = 0;
  uint16_t key = 0;
  uint32_t flags = 0;  // 0x1 document sheet, 0x2 printer sheet, 0x20 nested...
  const char* name = nullptr;
  uint64_t help_id = 0;
  const StgControlDef* controls = nullptr;
  uint16_t control_count = 0;
  // Run time: the page's dialog window while it exists, and its flag word
  // (kStgPageModal while a sub-dialog runs it modally).
  HWND window = nullptr;
  uint32_t run_flags = 0;
};
static_assert(sizeof(StgDialogDef) == 56);
inline constexpr uint32_t kStgPageModal = 0x1;

// Item size of an owner-drawn list or combo box (0 or less: not applied).
struct StgOwnerDrawSize {
  uint16_t control_id;
  int16_t width;
  int16_t height;
};

struct StgMessageDef {
  uint16_t key;
  uint16_t string_id;
  uint32_t zero;
  const char* name;
  uint64_t zero2;
};

template <typename Row>
struct StgTableHeader {
  uint16_t count;
  const Row* rows;
};

// The table headers a context holds. The template's item and dialog rows are
// static; a live context points these two at its own copies.
struct StgTableSet {
  StgTableHeader<StgItemRow> items;
  StgTableHeader<StgIdentName> idents;
  StgTableHeader<StgSymbol> value_names;
  StgTableHeader<StgSymbol> resource_names;
  StgTableHeader<StgDialogDef> dialogs;
  StgTableHeader<StgMessageDef> messages;
};

inline constexpr size_t kStgItemCount = 1989;
inline constexpr size_t kStgIdentCount = 1723;
inline constexpr size_t kStgValueNameCount = 3424;
inline constexpr size_t kStgResourceNameCount = 753;
inline constexpr size_t kStgDialogCount = 79;
inline constexpr size_t kStgMessageCount = 32;
inline constexpr size_t kStgOwnerDrawSizeCount = 131;
// Index of the first row of the second ID range (ID 10001).
inline constexpr size_t kStgSecondRangeIndex = 1555;

// Hash of a name for the name indexes (32-bit FNV-1a over its bytes). The
// table generator builds the indexes with it at build time.
constexpr uint32_t StgNameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

// A generated open-addressing index over the names of a table: `mask + 1`
// slots (a power of two, at most half used), each 0 (empty) or the high 16
// bits of the name's hash over 1 + a row number in the low 16; a lookup
// probes linearly from StgNameHash(name) & mask to the first empty slot and
// compares names only where the hash bits agree. Each name is entered once,
// for its first row in table order.
struct StgNameIndex {
  const uint32_t* slots;
  uint32_t mask;
};
inline constexpr uint32_t StgNameSlot(uint32_t hash, size_t row) {
  return (hash & 0xffff0000u) | static_cast<uint32_t>(row + 1);
}

// The generated static tables.
extern const StgItemDef kStgItemDefs[kStgItemCount];
extern const StgItemRow kStgItemTemplateRows[kStgItemCount];
extern const StgIdentName kStgIdents[kStgIdentCount];
extern const StgSymbol kStgValueNames[kStgValueNameCount];
extern const StgSymbol kStgResourceNames[kStgResourceNameCount];
extern const StgDialogDef kStgDialogs[kStgDialogCount];
extern const StgMessageDef kStgMessages[kStgMessageCount];
extern const size_t kStgControlRecordCount;
// Ended by a row with control id 0; an id may occur twice, the first row
// counts.
extern const StgOwnerDrawSize kStgOwnerDrawSizes[kStgOwnerDrawSizeCount + 1];
// Identifier names (rows of kStgIdents), and the symbol names: rows below
// kStgValueNameCount are value names, the rest resource names after them.
extern const StgNameIndex kStgIdentIndex;
extern const StgNameIndex kStgSymbolIndex;

// Row index of a setting ID: 1-1555 and 10001-10434; -1 for any other ID.
constexpr int StgItemIndex(uint32_t id) {
  if (id >= 1 && id <= kStgSecondRangeIndex) return static_cast<int>(id - 1);
  if (id >= 10001 && id <= 10000 + (kStgItemCount - kStgSecondRangeIndex))
    return static_cast<int>(kStgSecondRangeIndex + id - 10001);
  return -1;
}

// The template context's table headers.
const StgTableSet* StgGetStaticContext();

// Fills `rows` (kStgItemCount entries) with the template rows, as a new
// context does. Returns false when `rows` is null or `count` is too small.
bool StgCloneItemRows(StgItemRow* rows, size_t count);

// The lookups. `ctx` is a context's table headers; null gives none, except
// where the template is named as fallback.
const StgItemRow* StgFindEntry(const StgTableSet* ctx, uint32_t id);
const StgItemRow* StgFindEntryByNodeKey(const StgTableSet* ctx, uint32_t key);
const StgIdentName* StgFindIdentByKey(uint32_t key);
// The name lookups find what a scan of the table in order would find first
// (value names before resource names), through the generated indexes.
const StgIdentName* StgFindIdentByName(const char* name);
const WCHAR* StgGetMemberName(const StgTableSet* ctx, uint32_t id);
const StgSymbol* StgFindSymbolByValue(uint32_t setting_id, uint32_t value);
const StgSymbol* StgFindSymbolByName(const char* name);
const StgDialogDef* StgFindDialog(const StgTableSet* ctx, uint32_t dialog_id);
const StgDialogDef* StgFindDialogByName(const StgTableSet* ctx, const char* name);
const StgControlDef* StgGetDialogControl(const StgDialogDef* dialog, size_t i);
const StgControlDef* StgFindControlById(const StgTableSet* ctx, const StgDialogDef* dialog,
                                        uint32_t control_id);
const StgControlDef* StgFindControlByKey(const StgTableSet* ctx, const StgDialogDef* dialog,
                                         uint32_t key);
// The page or control whose run-time window is `window` (null finds none);
// a null `dialog` searches every page in table order.
const StgDialogDef* StgFindDialogByWindow(const StgTableSet* ctx, HWND window);
const StgControlDef* StgFindControlByWindow(const StgTableSet* ctx, const StgDialogDef* dialog,
                                            HWND window);
// The first owner-draw size row of a control id, or null.
const StgOwnerDrawSize* StgFindOwnerDrawSize(uint32_t control_id);
const StgControlDef* StgFindControlByIdentName(const StgTableSet* ctx, const StgDialogDef* dialog,
                                               const char* name);
size_t StgGetMessageCount(const StgTableSet* ctx);
const StgMessageDef* StgGetMessageRow(const StgTableSet* ctx, size_t i);
const StgMessageDef* StgFindMessageByKey(const StgTableSet* ctx, uint32_t key);
const StgMessageDef* StgFindMessageByName(const StgTableSet* ctx, const char* name);

#endif  // COMMON_STG_ITEM_TABLE_H_
