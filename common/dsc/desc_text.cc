/*
 * Turns bytes and words of description text into numbers the parser can act on. A 256-entry class
 * table tells what role a byte may play, small word tables map spelled names to codes, and a hash
 * index maps statement keywords to their row numbers. The tables and the index are constant data,
 * so lookups share no changing state and need no set-up call. Matching is exact and case-sensitive
 * throughout. DscFindWord reports a miss, while DscLookupWord folds it into the table's fallback.
 */
#include "common/dsc/desc_text.h"

#include <array>

#include "common/stg/item_table.h"

namespace {

// Classes are bits that add up, so one byte can have several: "/" is both a keyword character and
// a delimiter, and "A" is a hex letter, keyword character and name character. Digits do not carry
// kDscHexLetter, so a hex test has to accept kDscDigit too. Bytes from 0x80 up keep class 0.
constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] |= kDscDigit | kDscKeywordChar;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= kDscHexLetter;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= kDscHexLetter;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kDscKeywordChar;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kDscKeywordChar;
  for (char c : std::string_view("/@[]^_\\`")) t[static_cast<unsigned char>(c)] |= kDscKeywordChar;
  t['\t'] |= kDscBlank | kDscDelimiter;
  t[' '] |= kDscBlank | kDscDelimiter;
  t['\n'] |= kDscLineEnd | kDscDelimiter;
  t['\r'] |= kDscLineEnd | kDscDelimiter;
  for (char c : std::string_view(":/\"#$%&'()*,.;<=>?{|}"))
    t[static_cast<unsigned char>(c)] |= kDscDelimiter;
  // Name characters include most delimiters, such as "(" and ",", so a scan by this class runs on
  // where a scan for delimiters stops.
  for (int c = 0x21; c <= 0x7e; ++c)
    if (c != ':' && c != '/') t[c] |= kDscNameChar;
  return t;
}

// These codes must stay equal to the kDscKind constants, by which DscRecordOf picks the record
// layout.
constexpr DscWord kNodeKinds[] = {
    {"PickOne", 0x1},     {"PickMany", 0x2},       {"Boolean", 0x4},    {"Numeric", 0x8},
    {"String", 0x10},     {"PickPage", 0x101},     {"PickSlot", 0x201}, {"FontTbl", 0x401},
    {"Identity", 0x1000}, {"TypeUnknown", 0x2000},
};
// Each word has its own bit, here and in the display types, so codes can be combined: MultiByte
// with Numeric gives 5.
constexpr DscWord kCharTypes[] = {
    {"MultiByte", 1}, {"ASCII", 2}, {"Numeric", 4}, {"Capital", 8}, {"Small", 16},
};
constexpr DscWord kDisplayTypes[] = {
    {"Password", 0x100},
    {"ShowCapital", 0x200},
    {"ShowSmall", 0x400},
};
constexpr DscWord kTruth[] = {{"True", 1}, {"False", 0}};
constexpr DscWord kGroups[] = {
    {"JobStart", kDscGroupJobStart},   {"JobEnd", kDscGroupJobEnd},
    {"PageStart", kDscGroupPageStart}, {"PageEnd", kDscGroupPageEnd},
    {"DocReset", kDscGroupDocReset},
};
constexpr DscWord kEntryHeads[] = {{"Command", 1}, {"Type", 2}};
// The codes match the kDscEntry constants; 3 is absent because it marks a conditional entry.
constexpr DscWord kTypeEntries[] = {{"GroupType", 1}, {"StringType", 2}, {"FontType", 4}};
constexpr DscWord kOperators[] = {
    {"==", 1}, {"!=", 2}, {"&&", 3}, {"||", 4}, {"!", 5}, {">", 6}, {"<", 7}, {">=", 8}, {"<=", 9},
};
// The platform's message-box flags.
constexpr DscWord kIcons[] = {
    {"MB_ICONEXCLAMATION", 48},
    {"MB_ICONINFORMATION", 64},
    {"MB_ICONQUESTION", 32},
    {"MB_ICONSTOP", 16},
};
constexpr DscWord kButtons[] = {
    {"MB_OK", 0},          {"MB_OKCANCEL", 1}, {"MB_ABORTRETRYIGNORE", 2},
    {"MB_YESNOCANCEL", 3}, {"MB_YESNO", 4},    {"MB_RETRYCANCEL", 5},
};
constexpr DscWord kAlertModes[] = {
    {"AlertAtOnce", 0},
    {"AlertProperty", 1},
    {"AlertOkApply", 2},
    {"AlertDialog", 3},
};

template <size_t N>
constexpr DscWordTable Table(const DscWord (&rows)[N], bool has_default, int32_t fallback) {
  return DscWordTable{rows, N, has_default, fallback};
}

}  // namespace

const std::array<uint8_t, 256> kDscByteClass = MakeClasses();

// An unknown kind falls back to 1, which is PickOne.
const DscWordTable kDscNodeKindWords = Table(kNodeKinds, true, 1);
const DscWordTable kDscCharTypeWords = Table(kCharTypes, true, 1);
const DscWordTable kDscDisplayTypeWords = Table(kDisplayTypes, true, 0);
const DscWordTable kDscTruthWords = Table(kTruth, true, 0);
const DscWordTable kDscCommandGroupWords = Table(kGroups, false, 0);
// Codes in this table and the next two start at 1, so the 0 that DscLookupWord gives for a miss is
// unambiguous.
const DscWordTable kDscEntryHeadWords = Table(kEntryHeads, false, 0);
const DscWordTable kDscTypeEntryWords = Table(kTypeEntries, false, 0);
const DscWordTable kDscOperatorWords = Table(kOperators, false, 0);
const DscWordTable kDscIconWords = Table(kIcons, true, -1);
// The fallback is -1 because 0 is a real code here (MB_OK).
const DscWordTable kDscButtonWords = Table(kButtons, true, -1);
const DscWordTable kDscAlertModeWords = Table(kAlertModes, true, -1);

// The position is the keyword's number as DscFindKeyword returns it, from 0 for FileVersion to 22
// for ExcDepDLLName, so reordering rows renumbers statements.
constexpr const char* kDscKeywords[kDscKeywordCount] = {
    "FileVersion", "OpenUI",        "CloseUI",       "NumericValue",  "StringValue",
    "PageValue",   "PageMMValue",   "SlotPaper",     "OptionCommand", "CommandGroup",
    "DeviceFonts", "FontCartridge", "TTFS",          "CommandString", "Judge",
    "Item",        "Action",        "Transact",      "AlertAction",   "Alert",
    "Exclusive",   "UIResDLLName",  "ExcDepDLLName",
};

namespace {

// The keywords' open-addressing index, built by the compiler: slots of
// row + 1, 0 empty, probed linearly from the name hash.
constexpr size_t kKeywordSlots = 64;
// Keeps at least half of the slots empty, which guarantees that a probe for an unknown word meets
// an empty slot and ends.
static_assert(2 * kDscKeywordCount <= kKeywordSlots);

constexpr std::array<uint8_t, kKeywordSlots> MakeKeywordIndex() {
  std::array<uint8_t, kKeywordSlots> slots{};
  for (size_t i = 0; i < kDscKeywordCount; ++i) {
    const std::string_view keyword = kDscKeywords[i];
    for (size_t at = StgNameHash(keyword) % kKeywordSlots;; at = (at + 1) % kKeywordSlots) {
      if (slots[at] == 0) {
        slots[at] = static_cast<uint8_t>(i + 1);
        break;
      }
      if (keyword == kDscKeywords[slots[at] - 1]) break;  // the first row keeps it
    }
  }
  return slots;
}
constexpr std::array<uint8_t, kKeywordSlots> kKeywordIndex = MakeKeywordIndex();

}  // namespace

// Must probe with the same hash and step as MakeKeywordIndex. The first empty slot proves absence,
// since a stored keyword has no gap between its hash slot and its place. Compare the result with
// -1, as 0 is a valid row.
int DscFindKeyword(std::string_view word) {
  for (size_t at = StgNameHash(word) % kKeywordSlots;; at = (at + 1) % kKeywordSlots) {
    const uint8_t slot = kKeywordIndex[at];
    if (slot == 0) return -1;
    if (word == kDscKeywords[slot - 1]) return slot - 1;
  }
}

// Null and empty text also give 1, so a 1 does not prove that there is a number; a sign or blank
// gives 0.
int DscIsAllDigits(const char* text) {
  if (text == nullptr) return 1;
  for (const char* p = text; *p != '\0'; ++p)
    if (!DscIsDigit(static_cast<unsigned char>(*p))) return 0;
  return 1;
}

// On a miss `*value` is left as it was; `value` may be null when only presence matters.
bool DscFindWord(const DscWordTable& table, std::string_view word, int32_t* value) {
  for (size_t i = 0; i < table.count; ++i) {
    if (word == table.rows[i].word) {
      if (value != nullptr) *value = table.rows[i].value;
      return true;
    }
  }
  return false;
}

int32_t DscLookupWord(const DscWordTable& table, std::string_view word) {
  int32_t value = 0;
  if (DscFindWord(table, word, &value)) return value;
  return table.has_default ? table.fallback : 0;
}
