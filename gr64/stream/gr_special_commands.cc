/*
 * Turns stored settings, the clock, driver and printer names, paths, and chapter and font tables
 * into text appended to a GrTextWriter. The text is either a whole "@PJL SET" line or a value
 * placed in the command that a description node supplies. GrRunSpecialCommand picks the emitter by
 * the row's value kind; the two font table emitters are entry points of their own, which it does
 * not call. The emitters here keep no state between calls, so the order of calls is the order of
 * the text. They report how a kind was handled, not whether text was written: a missing name,
 * option or ratio still returns 1.
 */
#include "gr64/stream/gr_special_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "gr64/stream/gr_color_data.h"
#include "gr64/stream/gr_job_commands.h"
#include "gr64/stream/gr_option_resources.h"
#include "platform/gdi/services.h"

namespace {

// Paths and names go into the job text as at most this many ANSI bytes.
constexpr size_t kPathBytes = 260;
// Font names: 32 UTF-16 characters, at most 32 ANSI bytes.
constexpr size_t kFontNameChars = 32;
constexpr size_t kFontNameBytes = 32;
// A device-font row: u16 font number, 16 bits unused, the name.
constexpr size_t kDeviceFontRowBytes = 68;
// 4 bytes of head and 32 UTF-16 characters of 2 bytes make up the 68 bytes of a row, so the three
// constants must change together.
constexpr size_t kDeviceFontNameOffset = 4;
// A row with this number is left out of the DEVFONTID line.
constexpr uint16_t kNoDeviceFont = 0xFFFF;
// A substitution row: the TrueType name, then the device font's name.
constexpr size_t kSubstRowBytes = 128;
// Lengths are kept in 1200-dpi dots.
constexpr int64_t kLengthDpi = 1200;

// Resolves a text reference held in a description record. The result is an address, not a copy,
// and callers treat null as "no text".
const char* TextAt(const char* ref) { return static_cast<const char*>(DscRefAddress(ref)); }

// The limit is tested before the character is read, so a field filled to its last character, with
// no terminator, is not read past its end.
size_t WideLength(const WCHAR* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

// A UTF-16 name read from outside data: at most `chars` characters, then the
// ANSI form made safe, at most `bytes` bytes.
std::string AnsiName(const WCHAR* name, size_t chars, size_t bytes) {
  // A 32-character name may fill its field without a terminator; the copy supplies the one that
  // c_str() needs.
  std::u16string copy(name, WideLength(name, chars));
  return GrToAnsiText(copy.c_str(), bytes + 1);
}

// The ANSI form of a whole UTF-16 text (up to a terminator).
std::string AnsiOf(const WCHAR* text, size_t limit) {
  // A path that could not be had becomes an empty text, which the path emitters still hand to
  // GrAppendValue.
  if (text == nullptr) return {};
  return GrToAnsiText(text, limit + 1);
}

// The node's numeric ratio {multiplier, divisor}; false without one.
bool RatioOf(const DscNode* node, uint64_t* multiplier, uint64_t* divisor) {
  const auto record = DscLoad<DscNode>(node);
  if ((record.kind & kDscKindMask) != kDscKindNumeric) return false;
  const void* at = DscRefAddress(record.options);
  if (at == nullptr) return false;
  // The ratio is the sixth and seventh number of the node's numeric record, each cut to its low 16
  // bits and so 0 to 65535. A divisor of 0 is passed on as it is; GrEmitScaledLength tests for it.
  const auto numbers = DscLoad<DscNumericValue>(at);
  *multiplier = static_cast<uint16_t>(numbers.sixth);
  *divisor = static_cast<uint16_t>(numbers.seventh);
  return true;
}

// The first option of a list node whose value code is the low 16 bits of
// `value`; null when none.
const void* OptionOf(const DscNode* node, uint64_t value) {
  for (const void* at = DscRefAddress(DscLoad<DscNode>(node).options); at != nullptr;) {
    const auto option = DscLoad<DscOption>(at);
    // Only the low 16 bits count on both sides: a value of 0x10002 finds the option with code 2.
    // With duplicate codes the first in the list wins.
    if ((option.value & 0xffff) == (value & 0xffff)) return at;
    at = DscRefAddress(option.next);
  }
  return nullptr;
}

// "@PJL SET NAME = \"" + fields joined by '/' + "\" \r\n", the closing quote
// taking the place of the last '/' (or of nothing when there are no
// fields, which leaves two quote characters).
std::string FieldLine(const char* name, const std::vector<std::string>& fields) {
  std::string line = std::string("@PJL SET ") + name + " = \"";
  // Each field brings its own '/': "1+A" and "2+B" give 1+A/2+B/ behind the opening quote, and the
  // last '/' is then overwritten, leaving "1+A/2+B".
  for (const std::string& field : fields) line += field + '/';
  if (fields.empty()) {
    line += '"';
  } else {
    line.back() = '"';
  }
  return line + " \r\n";
}

std::string QuotedTime(const char* format, int a, int b, int c) {
  char text[32];
  const int n = std::snprintf(text, sizeof(text), format, a, b, c);
  // snprintf returns the length the full text would have had, which can exceed the buffer, so it
  // is held to the 31 characters that can be there. An error (negative) gives an empty text.
  return n > 0 ? std::string(text, static_cast<size_t>(std::min<int>(n, sizeof(text) - 1)))
               : std::string();
}

// A range text "3-7" gives 3 and 7; "5" gives 5 twice. Each number is the
// run of digits that starts its part.
void ChapterRange(const WCHAR* range, int32_t* start, int32_t* end) {
  // One element more than the range's characters, for the terminator that the scans below stop at.
  WCHAR text[kStgChapterRangeChars + 1];
  StgCopyChapterRange(range, text, kStgChapterRangeChars + 1);
  const auto leading = [](const WCHAR* at) {
    int32_t n = 0;
    // The bound on n stops the run before it can overflow: below 100000000, one more digit gives
    // at most 999999999, which fits 32 bits. "12345678901" therefore yields 123456789. A part that
    // does not start with a digit yields 0.
    for (; *at >= u'0' && *at <= u'9' && n < 100000000; ++at) n = n * 10 + (*at - u'0');
    return n;
  };
  *start = leading(text);
  // The first '-' divides the text. "-7" gives 0 and 7, "3-" gives 3 and 0; only a text without
  // any '-' repeats its start as its end.
  const WCHAR* dash = text;
  while (*dash != 0 && *dash != u'-') ++dash;
  *end = *dash == u'-' ? leading(dash + 1) : *start;
}

std::string LogFileName(StgContext* ctx) {
  // One character more than the value may hold keeps it terminated.
  WCHAR name[kPathBytes / sizeof(WCHAR) + 1] = {};
  // The size passed is in bytes: 260 bytes are 130 characters, and the array has 131. A failed
  // read gives an empty name.
  if (GrReadLogFileName(name, kPathBytes, ctx) == 0) return {};
  return AnsiOf(name, kPathBytes);
}

}  // namespace

// Kinds 1 and 3 call their emitter twice, first for a fixed line of its own, then for the node's
// command, and return the second result. The result is 0 for a null context, row or node;
// otherwise it is the emitter's.
int GrRunSpecialCommand(StgContext* ctx, const StgItemRow* row, uint64_t value, const DscNode* node,
                        GrTextWriter& out) {
  if (ctx == nullptr || row == nullptr || node == nullptr) return 0;
  // Directions that turn the sign of a shift: 2 negates only the length of kind 9, 3 only that of
  // kind 10, and 4 is in both lists and negates both.
  static constexpr uint64_t kShiftX[] = {2, 4};
  static constexpr uint64_t kShiftY[] = {3, 4};
  switch (row->value_kind) {
    case 1:
      GrEmitDateTime(ctx, true, node, out);
      return GrEmitDateTime(ctx, false, node, out);
    case 2:
      return GrEmitScaledLength(ctx, value, false, node, out);
    case 3:
      GrEmitDriverName(ctx, true, node, out);
      return GrEmitDriverName(ctx, false, node, out);
    case 5:
      return GrEmitPrivateIniPath(ctx, node, out);
    case 6:
      return GrEmitLogFileName(ctx, node, out);
    case 7:
      return GrEmitDriverFileName(ctx, node, out);
    case 8:
      return GrEmitFilteredText(ctx, value, node, out);
    case 9:
      return GrEmitScaledLength(ctx, value, GrIsSettingInList(ctx, kStgIdShiftDir, 2, kShiftX) != 0,
                                node, out);
    case 10:
      return GrEmitScaledLength(ctx, value, GrIsSettingInList(ctx, kStgIdShiftDir, 2, kShiftY) != 0,
                                node, out);
    case 11:
      return GrEmitChapterCommands(ctx, value, node, out);
    case 12:
      return GrEmitDriverDirectory(ctx, node, out);
    case 13:
      return GrEmitOptionResourceText(ctx, value, node, out);
    // Every kind without a case ends here, 0 and 4 included, so a new kind needs its own case
    // above.
    default:
      return GrEmitColorDataFileName(ctx, row, value, node, out);
  }
}

// With `line` set, the date goes out as a complete SET DATE line and the node is not used;
// otherwise the time, in quotes, becomes the value of the node's command.
int GrEmitDateTime(StgContext*, bool line, const DscNode* node, GrTextWriter& out) {
  ENG_TIME_FIELDS now = {};
  EngQueryLocalTime(&now);
  if (line) {
    const std::string date = QuotedTime("\"%04d/%02d/%02d\"", now.usYear, now.usMonth, now.usDay);
    out.Append("@PJL SET DATE = " + date + " \r\n");
    return 1;
  }
  const std::string time = QuotedTime("\"%02d:%02d:%02d\"", now.usHour, now.usMinute, now.usSecond);
  // GrNodeCommand is given this storage to work with, so it has to stay in scope until the command
  // has been appended. The other emitters follow the same pattern.
  DscOptionCommand storage;
  GrAppendCommand(GrNodeCommand(node, &storage), time.c_str(), out);
  return 1;
}

// `line` chooses both the name and its form: the driver's name in a fixed line, or the printer's
// name in the node's command. A null or empty name writes nothing. The length limit of SIZE_MAX /
// 4 keeps the doubled size from wrapping; a name of 5 characters asks for 2 * 5 + 3 = 13 bytes.
int GrEmitDriverName(StgContext* ctx, bool line, const DscNode* node, GrTextWriter& out) {
  const WCHAR* name = line ? EnvGetDriverName(ctx) : EnvGetPrinterName(ctx);
  if (name == nullptr || *name == 0) return 1;
  // Each UTF-16 character takes at most two ANSI bytes; two quotes and the
  // terminator follow.
  const std::string quoted = GrToQuotedAnsiText(name, 2 * WideLength(name, SIZE_MAX / 4) + 3);
  if (quoted.empty()) return 1;
  if (line) {
    out.Append("@PJL SET TAVODRIVERNAME = " + quoted + " \r\n");
  } else {
    DscOptionCommand storage;
    GrAppendCommand(GrNodeCommand(node, &storage), quoted.c_str(), out);
  }
  return 1;
}

// Converts a length from 1200-dpi dots to dots of the job's resolution, scaled by the node's
// ratio. Without a numeric ratio, or with a divisor of 0, nothing is written.
int GrEmitScaledLength(StgContext* ctx, uint64_t value, bool negate, const DscNode* node,
                       GrTextWriter& out) {
  uint64_t multiplier = 0;
  uint64_t divisor = 0;
  // The divisor comes from the description file.
  if (!RatioOf(node, &multiplier, &divisor) || divisor == 0) return 1;
  // Margins may be negative (their settings are signed), so the length is
  // scaled as a signed number; every factor fits, the product stays below
  // 2^62.
  const int64_t length = static_cast<int32_t>(static_cast<uint32_t>(value));
  const int64_t dpi =
      static_cast<int32_t>(static_cast<uint32_t>(StgGetValue(ctx, kStgIdDstResolutionW)));
  // All multiplications come before the one division, so no precision is lost early. A length of
  // 600 at ratio 1/1 and 600 dpi gives 600 * 1 * 600 / (1 * 1200) = 300. The division truncates
  // toward zero: a length of -1 there gives 0.
  int64_t n = length * static_cast<int64_t>(multiplier) * dpi /
              (static_cast<int64_t>(divisor) * kLengthDpi);
  // The sign turns after the division; as that truncates toward zero, a length and its negated
  // form have the same size.
  if (negate) n = -n;
  const std::string digits = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(n)));
  DscOptionCommand storage;
  GrAppendCommand(GrNodeCommand(node, &storage), digits.c_str(), out);
  return 1;
}

int GrEmitPrivateIniPath(StgContext* ctx, const DscNode* node, GrTextWriter& out) {
  GrAppendValue(node, AnsiOf(EnvGetPrivateIniPath(ctx), kPathBytes), out);
  return 1;
}

int GrEmitLogFileName(StgContext* ctx, const DscNode* node, GrTextWriter& out) {
  GrAppendValue(node, LogFileName(ctx), out);
  return 1;
}

int GrEmitDriverFileName(StgContext* ctx, const DscNode* node, GrTextWriter& out) {
  std::string name = LogFileName(ctx);
  // The last three bytes are replaced whatever they are, with no look for a dot: "DRIVER.LOG"
  // becomes "DRIVER.DLL". A name of three bytes or fewer stays as it is.
  if (name.size() > 3) name.replace(name.size() - 3, 3, "DLL");
  GrAppendValue(node, name, out);
  return 1;
}

// Here `value` is not a number but the address of the setting's text, so the caller must pass one
// that is readable up to its terminator or the size of the setting's type. Hyphens and parentheses
// are dropped: "12-(34)" goes out as "1234".
int GrEmitFilteredText(StgContext* ctx, uint64_t value, const DscNode* node, GrTextWriter& out) {
  const auto* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(value));
  if (text == nullptr || ctx == nullptr) return 1;
  const StgItemRow* row = StgFindEntry(&ctx->tables, DscLoad<DscNode>(node).setting_id);
  if (row == nullptr) return 1;
  // The size of the setting's type bounds the scan, for a text that fills its field without a
  // terminator.
  const size_t size = StgTypeSize(row->type);
  std::string kept;
  for (size_t i = 0; i < size && text[i] != '\0'; ++i)
    if (text[i] != '-' && text[i] != '(' && text[i] != ')') kept += text[i];
  GrAppendValue(node, kept, out);
  return 1;
}

int GrEmitDriverDirectory(StgContext* ctx, const DscNode* node, GrTextWriter& out) {
  GrAppendValue(node, AnsiOf(EnvGetDriverDirectory(ctx), kPathBytes), out);
  return 1;
}

int GrEmitOptionResourceText(StgContext* ctx, uint64_t value, const DscNode* node,
                             GrTextWriter& out) {
  const void* at = OptionOf(node, value);
  if (at == nullptr) return 1;
  const auto option = DscLoad<DscOption>(at);
  const char* own = TextAt(option.text);
  // The option's own text is required even when a resource could be loaded: without it nothing is
  // written.
  if (own == nullptr) return 1;
  DscOptionCommand storage;
  const DscOptionCommand* command = GrNodeCommand(node, &storage);
  std::u16string loaded;
  // The own text is the fallback when the resource cannot be loaded.
  if (!GrReloadOptionResource(ctx, static_cast<uint16_t>(option.value), &loaded)) {
    GrAppendCommand(command, own, out);
    return 1;
  }
  // Written also when empty: the prefix and suffix stand alone then.
  const std::string text = AnsiOf(loaded.c_str(), kPathBytes);
  // The test is on what GrSafeValueText returns, not on the raw text, so a text from which it
  // leaves nothing also takes the branch for empty values.
  if (GrSafeValueText(text.c_str(), false).empty()) {
    GrAppendCommand(command, "", out);
  } else {
    GrAppendValue(node, text, out);
  }
  return 1;
}

// Writes the on/off text first, then one pair of lines for each distinct tray, then the lines of
// each chapter entry. The entries name their trays by position in the tray list, so that list must
// be complete before any entry is written.
int GrEmitChapterCommands(StgContext* ctx, uint64_t value, const DscNode* node, GrTextWriter& out) {
  const auto record = DscLoad<DscNode>(node);
  const void* texts = DscRefAddress(record.options);
  if ((record.kind & kDscKindMask) == kDscKindBoolean && texts != nullptr) {
    const auto pair = DscLoad<DscBooleanValue>(texts);
    const char* text = TextAt(value != 0 ? pair.true_text : pair.false_text);
    DscOptionCommand storage;
    if (text != nullptr) GrAppendCommand(GrNodeCommand(node, &storage), text, out);
  }
  const uint64_t count = StgGetValue(ctx, kStgIdChapterNum);
  const uint64_t tray_max = StgGetValue(ctx, kStgIdChapterTrayMax);
  // The on/off text above goes out even when the feature is off; the lists below need the feature
  // on, at least one entry and a tray limit above 0.
  if (value == 0 || count == 0 || tray_max == 0) return 1;

  std::vector<const StgChapterEntry*> entries;
  for (uint64_t i = 0; i < count; ++i) {
    const StgChapterEntry* entry = StgGetChapterEntry(ctx, static_cast<int32_t>(i));
    // The first missing entry ends the list, so a stored count larger than the list does no harm.
    // Entries are kept as pointers, not copies.
    if (entry == nullptr) break;
    entries.push_back(entry);
  }
  // The distinct trays of the copy and range entries, in order of first
  // use, never more than the tray limit.
  struct Tray {
    int16_t tray;
    uint8_t print;
  };
  std::vector<Tray> trays;
  for (const StgChapterEntry* e : entries) {
    // Entries of other kinds are page breaks, which name no tray and must not use up a place in
    // the list.
    if (e->kind != 0 && e->kind != kStgChapterKindRange) continue;
    auto at =
        std::find_if(trays.begin(), trays.end(), [&](const Tray& t) { return t.tray == e->tray; });
    if (at != trays.end()) {
      // A later non-zero print value replaces the earlier one, while 0 leaves it. Tray 5 with
      // print 2, tray 7 with 0, then tray 5 with 1 give the list 5/1, 7/0.
      if (e->print != 0) at->print = e->print;
    } else if (trays.size() < tray_max) {
      trays.push_back({e->tray, e->print});
    }
  }

  const bool duplex = StgGetValue(ctx, kStgIdFuncSelectDuplex) != 0;
  for (size_t k = 1; k <= trays.size(); ++k) {
    const Tray& t = trays[k - 1];
    const int n = static_cast<int>(k);
    // The tray is widened as a signed number and then passed as 32 unsigned bits, so -1 is looked
    // up as 0xFFFFFFFF. If no option matches, the text is null and GrAppendPjlSet leaves out this
    // line, but the duplex line still follows.
    GrAppendPjlSet(GrFormatIndexedName("CHAPTERPRINTTRAY", n).c_str(),
                   GrGetOptionText(ctx, kStgIdChapterTray,
                                   static_cast<uint32_t>(static_cast<int32_t>(t.tray))),
                   out);
    // ON needs both the duplex function and a print value of exactly 1; 0 and 2 give OFF.
    GrAppendPjlSet(GrFormatIndexedName("CHAPTERPRINTDUPLEX", n).c_str(),
                   duplex && t.print == 1 ? "ON" : "OFF", out);
  }

  // Numbers follow the place in the entry list, breaks included, so all lines of one entry share
  // the same number.
  for (size_t i = 1; i <= entries.size(); ++i) {
    const StgChapterEntry& e = *entries[i - 1];
    const int n = static_cast<int>(i);
    // The value is the name of another variable, not a tray text: entry 3 on the second tray of
    // the list gives CHAPTERPAGETRAY3 = CHAPTERPRINTTRAY2.
    const auto tray_line = [&] {
      const auto at =
          std::find_if(trays.begin(), trays.end(), [&](const Tray& t) { return t.tray == e.tray; });
      const int position = static_cast<int>(at - trays.begin()) + 1;
      GrAppendPjlSet(GrFormatIndexedName("CHAPTERPAGETRAY", n).c_str(),
                     GrFormatIndexedName("CHAPTERPRINTTRAY", position).c_str(), out);
    };
    // A range has start and end lines in place of the page number and COPY/BLANK lines, hence the
    // `continue`.
    if (e.kind == kStgChapterKindRange) {
      int32_t start = 0;
      int32_t end = 0;
      ChapterRange(e.range, &start, &end);
      GrAppendPjlSet(GrFormatIndexedName("CHAPTERPAGESTART", n).c_str(),
                     std::to_string(start).c_str(), out);
      GrAppendPjlSet(GrFormatIndexedName("CHAPTERPAGEEND", n).c_str(), std::to_string(end).c_str(),
                     out);
      tray_line();
      continue;
    }
    GrAppendPjlSet(GrFormatIndexedName("CHAPTERPAGENUMBER", n).c_str(),
                   std::to_string(e.page).c_str(), out);
    // Kind 0 is a single page, COPY for print 1 or 2 and BLANK for any other value; it also gets a
    // tray line. What remains is a BREAK, which has none.
    if (e.kind == 0) {
      GrAppendPjlSet(GrFormatIndexedName("CHAPTERPAGE", n).c_str(),
                     e.print == 1 || e.print == 2 ? "COPY" : "BLANK", out);
      tray_line();
    } else {
      GrAppendPjlSet(GrFormatIndexedName("CHAPTERPAGE", n).c_str(), "BREAK", out);
    }
  }
  return 1;
}

// The setting holds the table's address, which must have `count` rows of 68 bytes behind it. The
// result is 0 whether or not a line was written.
int GrEmitDeviceFontIds(StgContext* ctx, GrTextWriter& out) {
  const auto count = static_cast<int32_t>(StgGetValue(ctx, kStgIdDeviceFontNum));
  const auto* table =
      reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(StgGetValue(ctx, kStgIdDeviceFont)));
  if (count <= 0 || table == nullptr) return 0;
  std::vector<std::string> fields;
  for (int32_t i = 0; i < count; ++i) {
    const BYTE* row = table + static_cast<size_t>(i) * kDeviceFontRowBytes;
    uint16_t number = 0;
    // Copied out of the bytes, so a row needs no particular alignment.
    std::memcpy(&number, row, sizeof(number));
    if (number == kNoDeviceFont) continue;
    WCHAR name[kFontNameChars];
    std::memcpy(name, row + kDeviceFontNameOffset, sizeof(name));
    // Inside the quotes of the line: a '"' of a name is replaced.
    const std::string ansi = AnsiName(name, kFontNameChars, kFontNameBytes);
    fields.push_back(std::to_string(number) + '+' + GrSafeValueText(ansi.c_str(), true));
  }
  // Written even when every row was skipped; the line then holds an empty pair of quotes. Rows 12
  // and 15 would give "12+name/15+name".
  out.Append(FieldLine("DEVFONTID", fields));
  return 0;
}

// Writes the substitution table only if the chosen option of a font table node has a count of at
// least 1. As in GrEmitDeviceFontIds, the result is 0 in every case.
int GrEmitFontSubstitutions(StgContext* ctx, uint64_t value, const DscNode* node,
                            GrTextWriter& out) {
  if (node == nullptr || (DscLoad<DscNode>(node).kind & kDscKindMask) != kDscKindFontTbl) return 0;
  const void* at = OptionOf(node, value);
  // The matching option is read again, now as the font table form of an option record, to get at
  // its count.
  if (at == nullptr || DscLoad<DscFontTableOption>(at).count < 1) return 0;
  const auto count = static_cast<int32_t>(StgGetValue(ctx, kStgIdFontTableNum));
  const auto* table =
      reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(StgGetValue(ctx, kStgIdFontTable)));
  if (count <= 0 || table == nullptr) return 0;
  std::vector<std::string> fields;
  for (int32_t i = 0; i < count; ++i) {
    const BYTE* row = table + static_cast<size_t>(i) * kSubstRowBytes;
    WCHAR first[kFontNameChars];
    WCHAR second[kFontNameChars];
    std::memcpy(first, row, sizeof(first));
    // The second name starts 64 bytes in, right behind the first; 64 + 64 fill the 128-byte row.
    std::memcpy(second, row + sizeof(first), sizeof(second));
    const std::string a = AnsiName(first, kFontNameChars, kFontNameBytes);
    const std::string b = AnsiName(second, kFontNameChars, kFontNameBytes);
    // No row is skipped, so the line has one field for each row of the table.
    fields.push_back(GrSafeValueText(a.c_str(), true) + '+' + GrSafeValueText(b.c_str(), true));
  }
  out.Append(FieldLine("SUBFONTTABLE", fields));
  return 0;
}

// A null value drops the whole line, which lets GrEmitChapterCommands pass on GrGetOptionText's
// result untested. No quotes are added; a value that needs them must bring them.
int GrAppendPjlSet(const char* name, const char* value, GrTextWriter& out) {
  if (name == nullptr || value == nullptr) return 0;
  out.Append(std::string("@PJL SET ") + name + " = " + value + " \r\n");
  return 0;
}

std::string GrFormatIndexedName(const char* name, int n) {
  return std::string(name != nullptr ? name : "") + std::to_string(n);
}

// Gives 1 when the stored value equals one of the `count` values, and 0 otherwise or for a null
// list.
int GrIsSettingInList(const StgContext* ctx, uint32_t setting_id, size_t count,
                      const uint64_t* values) {
  if (values == nullptr) return 0;
  const uint64_t stored = StgGetValue(ctx, setting_id);
  return std::find(values, values + count, stored) != values + count ? 1 : 0;
}

// Finds the text of the option that stands for a stored value. Null means no node, no matching
// option, a missing text or a node kind other than pick-one and boolean.
const char* GrGetOptionText(const StgContext* ctx, uint32_t setting_id, uint64_t stored) {
  if (ctx == nullptr) return nullptr;
  const DscNode* node = DscFindNodeSlot(setting_id, ctx);
  if (node == nullptr) return nullptr;
  const auto record = DscLoad<DscNode>(node);
  switch (GrGetNodeKindByte(setting_id, ctx)) {
    case kDscKindPickOne: {
      const StgItemRow* row = StgFindEntry(&ctx->tables, setting_id);
      for (const void* at = DscRefAddress(record.options); at != nullptr;) {
        const auto option = DscLoad<DscOption>(at);
        // Option codes and stored values are different numberings, so each code is mapped to its
        // stored form before comparing. The first match ends the walk, even if its text is null.
        if (StgMapFromOptionCode(ctx, row, option.value) == stored) return TextAt(option.text);
        at = DscRefAddress(option.next);
      }
      return nullptr;
    }
    case kDscKindBoolean: {
      const void* at = DscRefAddress(record.options);
      if (at == nullptr) return nullptr;
      const auto texts = DscLoad<DscBooleanValue>(at);
      return TextAt(stored != 0 ? texts.true_text : texts.false_text);
    }
    default:
      return nullptr;
  }
}

// 0 stands for a missing context or node, but a node whose low kind byte is 0 gives the same
// result.
uint8_t GrGetNodeKindByte(uint32_t setting_id, const StgContext* ctx) {
  const DscNode* node = ctx != nullptr ? DscFindNodeSlot(setting_id, ctx) : nullptr;
  return node != nullptr ? static_cast<uint8_t>(DscLoad<DscNode>(node).kind & 0xff) : 0;
}

// `bytes` is the buffer's size in bytes, not characters. No terminator is added here, so the
// caller provides for it, as LogFileName does with its zeroed array.
int GrReadLogFileName(WCHAR* buffer, DWORD bytes, StgContext* ctx) {
  if (buffer == nullptr || bytes == 0 || ctx == nullptr) return 0;
  return EnvGetPrinterData(ctx->printer, buffer, bytes, u"LogFileName") ? 1 : 0;
}
