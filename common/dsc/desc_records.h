// Record shapes of the printer description, shared by the parser (which
// fills them, with pointers) and the image writer and readers (which lay the
// same bytes out in one block, with offsets or pointers).
//
// Every record below has the exact size and field offsets of its image form
// on a 64-bit little-endian machine: references are 8 bytes wide and the
// static_asserts pin the layout. Inside the parse tree:
// - list links (`next`), option lists, value blocks, texts and arrays are
//   pointers into the tree's arena;
// - rule references (programs, rows of other statements) are held as
//   numbers in the 64-bit `*_ref` fields until the image writer resolves
//   them; a command tree's condition holds a Judge number;
// - a StringType command entry holds its CommandString number in `length`.
// The image writer turns them into offsets; its fix-up turns those into
// pointers again, which the readers use through the same fields.
#ifndef COMMON_DSC_DESC_RECORDS_H_
#define COMMON_DSC_DESC_RECORDS_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct DscProgramOp;  // common/dsc/rule_compiler.h
struct DscRule;

// --- Options and value blocks ---------------------------------------------

// Common head of every option record (24 bytes). `value` is the value code
// of the option's symbolic name; `text` the display text (null = none).
struct DscOption {
  DscOption* next;
  uint64_t value;
  char* text;
};
static_assert(sizeof(DscOption) == 24);

// One printable-area row of a paper option (a PageValue statement).
struct DscPrintableArea {
  DscPrintableArea* next;
  uint16_t resolution;     // option code of the resolution, or the number
  uint16_t orientation;    // option code of the orientation
  uint16_t condition_key;  // description key of a condition member, 0 = none
  uint16_t condition_value;
  int32_t numbers[6];  // x, y, width, height, then a further pair
};
static_assert(sizeof(DscPrintableArea) == 40);

// Option of a PickPage node (40 bytes).
struct DscPaperOption {
  DscOption head;
  int32_t width;  // PageMMValue
  int32_t length;
  DscPrintableArea* areas;
};
static_assert(sizeof(DscPaperOption) == 40);

// Option of a PickSlot node (40 bytes): the papers the tray holds.
struct DscTrayOption {
  DscOption head;
  int32_t count;
  uint32_t zero;
  uint16_t* papers;  // `count` paper option codes
};
static_assert(sizeof(DscTrayOption) == 40);

// Option of a FontTbl node (48 bytes): `count` name pairs.
struct DscFontTableOption {
  DscOption head;
  int32_t count;
  uint32_t zero;
  char** names;
  char** pairs;
};
static_assert(sizeof(DscFontTableOption) == 48);

struct DscBooleanValue {
  uint64_t value;  // 0 or 1, from the Default statement
  char* true_text;
  char* false_text;
};
static_assert(sizeof(DscBooleanValue) == 24);

// The numbers of a NumericValue statement: one before the quotes, up to
// eight inside them (first to eighth). The PJL-command interface reads the
// fifth as the number its value listing reports after the minimum and
// maximum, and the sixth over the seventh as the ratio of a PJL number to
// the setting's value (a 0 in either: no ratio, the value prints as 0).
struct DscNumericValue {
  int16_t before;
  int16_t first;
  int16_t fifth;    // the PJL value listing's third number
  int16_t sixth;    // PJL ratio numerator
  int16_t seventh;  // PJL ratio denominator
  int16_t eighth;
  int32_t current;  // second
  int32_t minimum;  // third
  int32_t maximum;  // fourth
};
static_assert(sizeof(DscNumericValue) == 24);

struct DscStringValue {
  int16_t value;  // value code of the Default statement's name
  int16_t max_length;
  int16_t char_type;     // DscCharType words
  int16_t display_type;  // DscDisplayType words
};
static_assert(sizeof(DscStringValue) == 8);

struct DscOptionCommand {
  char* first;
  char* second;
};
static_assert(sizeof(DscOptionCommand) == 16);

// --- Nodes ------------------------------------------------------------------

// Node kinds. The kind proper is kind & kDscKindMask; the two flags may be
// ORed in.
inline constexpr uint16_t kDscKindPickOne = 0x1;
inline constexpr uint16_t kDscKindPickMany = 0x2;
inline constexpr uint16_t kDscKindBoolean = 0x4;
inline constexpr uint16_t kDscKindNumeric = 0x8;
inline constexpr uint16_t kDscKindString = 0x10;
inline constexpr uint16_t kDscKindPickPage = 0x101;
inline constexpr uint16_t kDscKindPickSlot = 0x201;
inline constexpr uint16_t kDscKindFontTbl = 0x401;
inline constexpr uint16_t kDscKindIdentity = 0x1000;
inline constexpr uint16_t kDscKindTypeUnknown = 0x2000;
inline constexpr uint16_t kDscKindMask = 0xCFFF;

// One node per OpenUI statement (48 bytes).
struct DscNode {
  DscNode* next;
  DscOptionCommand* command;
  DscRule* rule;
  // Option list (list kinds: DscOption and its longer forms) or value block
  // (DscBooleanValue, DscNumericValue, DscStringValue). Alternative and
  // Identity nodes share the one of the node they copy.
  void* options;
  uint16_t key;          // description key of the member
  uint16_t alternative;  // 0 base node; alternative number; Identity: key shared
  uint16_t setting_id;
  uint16_t kind;
  // Current option index in list order; during the parse, until CloseUI, the
  // default's value code.
  uint16_t current;
  uint8_t zero[6];
};
static_assert(sizeof(DscNode) == 48);

// What a base node keeps at +24, by kind (kind & kDscKindMask): an option
// list of `bytes`-long records, a value block of `bytes`, or nothing (a kind
// without a record of its own). The parser, the image writer and the fix-up
// all take it from here.
enum class DscRecordKind : uint8_t {
  kNone,
  kList,       // DscOption
  kPaper,      // DscPaperOption
  kTray,       // DscTrayOption
  kFontTable,  // DscFontTableOption
  kBoolean,    // DscBooleanValue
  kNumeric,    // DscNumericValue
  kString,     // DscStringValue
};
struct DscRecordShape {
  DscRecordKind kind;
  bool list;     // a linked list of option records
  size_t bytes;  // one option record, or the value block
};
constexpr DscRecordShape DscRecordOf(uint16_t kind) {
  switch (kind & kDscKindMask) {
    case kDscKindPickOne:
    case kDscKindPickMany:
      return {DscRecordKind::kList, true, sizeof(DscOption)};
    case kDscKindPickPage:
      return {DscRecordKind::kPaper, true, sizeof(DscPaperOption)};
    case kDscKindPickSlot:
      return {DscRecordKind::kTray, true, sizeof(DscTrayOption)};
    case kDscKindFontTbl:
      return {DscRecordKind::kFontTable, true, sizeof(DscFontTableOption)};
    case kDscKindBoolean:
      return {DscRecordKind::kBoolean, false, sizeof(DscBooleanValue)};
    case kDscKindNumeric:
      return {DscRecordKind::kNumeric, false, sizeof(DscNumericValue)};
    case kDscKindString:
      return {DscRecordKind::kString, false, sizeof(DscStringValue)};
    default:
      return {DscRecordKind::kNone, false, 0};
  }
}

// --- Rule records -----------------------------------------------------------
// Reference fields hold rule references in the parse tree (see the file
// comment) and become program or row references in the image.

struct DscActionEntry {
  DscActionEntry* next;
  uint16_t target;       // setting ID or dialog ID
  uint16_t target_kind;  // 0 setting, 1 dialog
  uint32_t zero;
  int32_t value;
  uint32_t zero2;
};
static_assert(sizeof(DscActionEntry) == 24);

struct DscTransactEntry {
  DscTransactEntry* next;
  uint64_t condition_ref;  // Judge; 0 = always
  uint64_t actions_ref;    // Action statement
};
static_assert(sizeof(DscTransactEntry) == 24);

struct DscAlertActionEntry {
  DscAlertActionEntry* next;
  uint16_t member_key;
  uint8_t zero[6];
  uint64_t transact_ref;
  uint16_t dialog_id;
  uint16_t control_id;
  uint32_t zero2;
};
static_assert(sizeof(DscAlertActionEntry) == 32);

struct DscAlertEntry {
  DscAlertEntry* next;
  uint64_t judge_ref;
  uint16_t message_key;
  uint16_t icon;
  uint16_t buttons;
  uint16_t mode;
  uint64_t alert_action_ref;
};
static_assert(sizeof(DscAlertEntry) == 32);

struct DscItemEntry {
  DscItemEntry* next;
  uint64_t disable_ref;
  uint64_t gray_ref;
  uint64_t third_ref;
  uint16_t option_value;
  uint8_t zero[6];
};
static_assert(sizeof(DscItemEntry) == 40);

// One Exclusive row (72 bytes).
struct DscRule {
  DscRule* next;
  uint64_t disable_ref;
  uint64_t gray_ref;
  uint64_t item_ref;
  uint64_t alert_ref;
  uint64_t transact_ref;
  uint64_t second_transact_ref;
  uint64_t third_ref;
  uint16_t number;  // description key of the member, 0 when unknown
  uint8_t zero[6];
};
static_assert(sizeof(DscRule) == 72);

// --- Command groups -----------------------------------------------------------

struct DscCommandEntry;

struct DscCommandTree {
  uint64_t condition_ref;      // Judge number in the tree; 0 = none
  DscCommandEntry* taken;      // entries when the condition holds (or always)
  DscCommandEntry* otherwise;  // Else block, or one conditional entry (ElseIf)
};
static_assert(sizeof(DscCommandTree) == 24);

inline constexpr uint64_t kDscEntryGroupType = 1;
inline constexpr uint64_t kDscEntryStringType = 2;
inline constexpr uint64_t kDscEntryConditional = 3;
inline constexpr uint64_t kDscEntryFontType = 4;

// Head of every command entry; a FontType entry is the head alone (16 bytes).
struct DscCommandEntry {
  DscCommandEntry* next;
  uint64_t kind;
};
static_assert(sizeof(DscCommandEntry) == 16);

struct DscGroupTypeEntry {
  DscCommandEntry head;
  uint16_t member_key;
  int16_t number;
  uint32_t zero;
};
static_assert(sizeof(DscGroupTypeEntry) == 24);

struct DscStringTypeEntry {
  DscCommandEntry head;
  uint64_t length;  // parse tree: the CommandString number
  char* text;       // parse tree: null
};
static_assert(sizeof(DscStringTypeEntry) == 32);

struct DscConditionalEntry {
  DscCommandEntry head;
  DscCommandTree* tree;
};
static_assert(sizeof(DscConditionalEntry) == 24);

// Bytes of a command entry of `kind`; 0 for a kind without a layout.
constexpr size_t DscCommandEntryBytes(uint64_t kind) {
  switch (kind) {
    case kDscEntryGroupType:
      return sizeof(DscGroupTypeEntry);
    case kDscEntryStringType:
      return sizeof(DscStringTypeEntry);
    case kDscEntryConditional:
      return sizeof(DscConditionalEntry);
    case kDscEntryFontType:
      return sizeof(DscCommandEntry);
    default:
      return 0;
  }
}

struct DscFontEntry {
  int32_t font_id;
  uint32_t zero;
  char* name;
};
static_assert(sizeof(DscFontEntry) == 16);

// --- Header block -------------------------------------------------------------

inline constexpr size_t kDscHeaderSize = 15952;
inline constexpr size_t kDscFileVersionChars = 14;  // without the terminator

// Slot ranges: setting IDs 1-696, 10001-10434 and 697-1543.
inline constexpr uint32_t kDscSlotsLow = 696;
inline constexpr uint32_t kDscSlotsExtended = 434;
inline constexpr uint32_t kDscSlotsHigh = 847;

struct DscImageHeader {
  WCHAR file_version[16];
  uint32_t total_size;
  uint32_t zero;
  DscNode* node_list;
  DscNode* slots_low[kDscSlotsLow];            // ID n at index n - 1
  DscNode* slots_extended[kDscSlotsExtended];  // ID n at index n - 10001
  DscNode* slots_high[kDscSlotsHigh];          // ID n at index n - 697
  WCHAR* ui_res_dll_name;
  WCHAR* exc_dep_dll_name;
  DscCommandTree* job_start;
  DscCommandTree* job_end;
  DscCommandTree* doc_reset;
  DscCommandTree* page_start;
  DscCommandTree* page_end;
  DscFontEntry** device_fonts;
  DscFontEntry** font_cartridge;
  DscRule* rules;
  uint32_t device_font_count;
  uint32_t font_cartridge_count;
};
static_assert(sizeof(DscImageHeader) == kDscHeaderSize);
static_assert(offsetof(DscImageHeader, total_size) == 32);
static_assert(offsetof(DscImageHeader, node_list) == 40);
static_assert(offsetof(DscImageHeader, slots_low) == 48);
static_assert(offsetof(DscImageHeader, slots_extended) == 5616);
static_assert(offsetof(DscImageHeader, slots_high) == 9088);
static_assert(offsetof(DscImageHeader, ui_res_dll_name) == 15864);
static_assert(offsetof(DscImageHeader, job_start) == 15880);
static_assert(offsetof(DscImageHeader, page_end) == 15912);
static_assert(offsetof(DscImageHeader, device_fonts) == 15920);
static_assert(offsetof(DscImageHeader, rules) == 15936);
static_assert(offsetof(DscImageHeader, device_font_count) == 15944);

// The slot of a setting ID, or null for an ID outside the three ranges.
inline DscNode** DscHeaderSlot(DscImageHeader* header, uint32_t setting_id) {
  if (setting_id >= 1 && setting_id <= kDscSlotsLow) return &header->slots_low[setting_id - 1];
  if (setting_id >= 10001 && setting_id < 10001 + kDscSlotsExtended)
    return &header->slots_extended[setting_id - 10001];
  if (setting_id > kDscSlotsLow && setting_id <= kDscSlotsLow + kDscSlotsHigh)
    return &header->slots_high[setting_id - 697];
  return nullptr;
}

#endif  // COMMON_DSC_DESC_RECORDS_H_
