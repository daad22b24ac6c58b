// Lexical pieces of the printer description text: the byte classes, the
// word tables that give statement words their values, and the statement
// keywords. All tables are constant and safe to share between threads.
#ifndef COMMON_DSC_DESC_TEXT_H_
#define COMMON_DSC_DESC_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Byte classes; a byte may be in several. Bytes 0x80-0xFF and control bytes
// other than TAB, LF and CR are in none.
inline constexpr uint8_t kDscDigit = 0x01;      // 0-9
inline constexpr uint8_t kDscHexLetter = 0x02;  // A-F a-f
inline constexpr uint8_t kDscBlank = 0x04;      // TAB, space
inline constexpr uint8_t kDscLineEnd = 0x08;    // LF, CR
inline constexpr uint8_t kDscDelimiter = 0x10;  // ends a word
inline constexpr uint8_t kDscKeywordChar = 0x20;
inline constexpr uint8_t kDscNameChar = 0x40;  // printable but blank, ':' and '/'

extern const std::array<uint8_t, 256> kDscByteClass;

inline bool DscIsClass(unsigned char c, uint8_t cls) { return (kDscByteClass[c] & cls) != 0; }
inline bool DscIsDigit(unsigned char c) { return DscIsClass(c, kDscDigit); }
inline bool DscIsHexDigit(unsigned char c) { return DscIsClass(c, kDscDigit | kDscHexLetter); }
inline bool DscIsBlank(unsigned char c) { return DscIsClass(c, kDscBlank); }
inline bool DscIsLineEnd(unsigned char c) { return DscIsClass(c, kDscLineEnd); }
inline bool DscIsDelimiter(unsigned char c) { return DscIsClass(c, kDscDelimiter); }
inline bool DscIsKeywordChar(unsigned char c) { return DscIsClass(c, kDscKeywordChar); }
inline bool DscIsNameChar(unsigned char c) { return DscIsClass(c, kDscNameChar); }

// 1 when every byte of the NUL-terminated text is a digit (also for an empty
// text), 0 at the first byte that is not. Null counts as empty.
int DscIsAllDigits(const char* text);

// A word table: exact, case-sensitive, whole-word matches. A word that is
// not in the table gives `fallback` when the table has a default.
struct DscWord {
  const char* word;
  int32_t value;
};
struct DscWordTable {
  const DscWord* rows;
  size_t count;
  bool has_default;
  int32_t fallback;
};

extern const DscWordTable kDscNodeKindWords;      // OpenUI kinds, default 1
extern const DscWordTable kDscCharTypeWords;      // StringValue, default 1
extern const DscWordTable kDscDisplayTypeWords;   // StringValue, default 0
extern const DscWordTable kDscTruthWords;         // True/False, default 0
extern const DscWordTable kDscCommandGroupWords;  // no default
extern const DscWordTable kDscEntryHeadWords;     // Command/Type, no default
extern const DscWordTable kDscTypeEntryWords;     // no default
extern const DscWordTable kDscOperatorWords;      // no default
extern const DscWordTable kDscIconWords;          // default -1
extern const DscWordTable kDscButtonWords;        // default -1
extern const DscWordTable kDscAlertModeWords;     // default -1

// The word's value, else the table's default (0 for a table without one).
int32_t DscLookupWord(const DscWordTable& table, std::string_view word);
// True and the value when the word is in the table.
bool DscFindWord(const DscWordTable& table, std::string_view word, int32_t* value);

// Kind words longer than this are in no table.
inline constexpr size_t kDscMaxKindWord = 15;

// Command groups (CommandGroup values).
inline constexpr int32_t kDscGroupJobStart = 1;
inline constexpr int32_t kDscGroupJobEnd = 2;
inline constexpr int32_t kDscGroupPageStart = 3;
inline constexpr int32_t kDscGroupPageEnd = 4;
inline constexpr int32_t kDscGroupDocReset = 5;

// The statement keywords in table order; the dispatch tries its one-row
// cache, then DscFindKeyword.
inline constexpr size_t kDscKeywordCount = 23;
extern const char* const kDscKeywords[kDscKeywordCount];
// The row of a keyword (exact, case-sensitive), -1 for none; through an
// index built at compile time, the same row a scan in table order finds.
int DscFindKeyword(std::string_view word);

#endif  // COMMON_DSC_DESC_TEXT_H_
