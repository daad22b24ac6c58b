#include "common/env/resource_strings.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string_view>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "common/stg/free_size_ranges.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_stamp.h"
#include "platform/system/module.h"

namespace {

using View = std::u16string_view;

constexpr uint32_t kFirstSlotString = 109;
constexpr uint32_t kLastSlotString = 118;
// Custom paper-type names are read up to this many characters.
constexpr size_t kMediaNameChars = 256;
// A slot's user name is shown with at most this many characters.
constexpr size_t kSlotNameChars = 64;
// Custom-media mode needs this build feature and workspace flag.
constexpr int kCustomMediaFeatureBit = 12;
constexpr uint32_t kCustomMediaWorkspaceFlag = 1;

// The text table: 79 rows, one per string ID, and the end row.
struct TextRun {
  uint32_t first_string;
  uint32_t count;
  uint32_t first_setting;
  uint32_t setting_step;
  uint32_t kind;
};
constexpr TextRun kTextRuns[] = {
    {29, 9, kStgIdPrintPostTray1Name, 1, kEnvTextTrayName},
    {109, 10, 0, 1, kEnvTextPaperSize},  // custom-size slots 0-9
    {153, 2, 0, 0, kEnvTextUnitName},
    {565, 16, 0, 0, kEnvTextGroupEvent},
    {752, 1, kStgIdPaperFreeSizeWidth, 0, kEnvTextPaperSize},
    {753, 1, kStgIdPrintFreeSizeWidth, 0, kEnvTextPaperSize},
    {813, 9, kStgIdPrintPostTray1Name, 1, kEnvTextTrayName},
    {13273, 4, kStgIdFreeSizeTray, 0, kEnvTextRangeHint},
    {13379, 1, kStgIdPaperFreeSizeWidth, 0, kEnvTextPaperSize},
    {13383, 1, kStgIdPrintFreeSizeWidth, 0, kEnvTextPaperSize},
    {13708, 16, kStgIdCustomMedia1Name, 1, kEnvTextCustomMedia},
    {50017, 9, kStgIdPrintPostTray1Name, 1, kEnvTextTrayName},
};

struct TextTable {
  EnvTextRow rows[kEnvTextRowCount + 1] = {};
  constexpr TextTable() {
    size_t n = 0;
    for (const TextRun& run : kTextRuns) {
      for (uint32_t i = 0; i < run.count; ++i) {
        rows[n].string_id = run.first_string + i;
        rows[n].setting = static_cast<uint16_t>(run.first_setting + i * run.setting_step);
        rows[n].kind = run.kind;
        ++n;
      }
    }
    rows[n] = {0, 0, 0};
  }
};
constexpr TextTable kTextTable;
static_assert(kTextTable.rows[kEnvTextRowCount - 1].string_id == 50025);
static_assert(kTextTable.rows[kEnvTextRowCount].string_id == 0);

// Appends to a caller's buffer, never beyond its capacity; the text stays
// terminated and a longer addition is cut.
class Appender {
 public:
  Appender(LPWSTR buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {
    length_ = capacity == 0 ? 0 : WStrNLen(buffer, capacity - 1);
    if (capacity_ > 0) buffer_[length_] = 0;
  }
  void Clear() {
    length_ = 0;
    if (capacity_ > 0) buffer_[0] = 0;
  }
  void Add(View text) {
    if (capacity_ == 0) return;
    size_t n = std::min(text.size(), capacity_ - 1 - length_);
    // Never leave half a surrogate pair at the cut.
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    std::copy_n(text.data(), n, buffer_ + length_);
    length_ += n;
    buffer_[length_] = 0;
  }
  void Add(WCHAR c) { Add(View(&c, 1)); }
  void AddNumber(uint64_t v, int min_digits) {
    WCHAR digits[24];
    size_t n = 0;
    do {
      digits[n++] = static_cast<WCHAR>(u'0' + v % 10);
      v /= 10;
    } while (v != 0 || static_cast<int>(n) < min_digits);
    std::reverse(digits, digits + n);
    Add(View(digits, n));
  }

 private:
  LPWSTR buffer_;
  size_t capacity_;
  size_t length_ = 0;
};

const StgItemRow* FindRow(const StgContext* ctx, uint32_t id) {
  return ctx != nullptr ? StgFindEntry(&ctx->tables, id) : nullptr;
}

// "d.ddd": whole part, separator, `decimals` digits of the remainder.
void AddFixed(Appender& out, uint64_t value, int decimals) {
  uint64_t div = 1;
  for (int i = 0; i < decimals; ++i) div *= 10;
  out.AddNumber(value / div, 1);
  if (decimals > 0) {
    out.Add(u'.');
    out.AddNumber(value % div, decimals);
  }
}

// The unit name of the display unit, at most kEnvUnitNameChars characters.
void LoadUnitName(StgContext* ctx, WCHAR (&name)[kEnvUnitNameChars + 1]) {
  EnvLoadString(ctx, StgIsMetricDisplay(ctx) ? kEnvStringUnitMm : kEnvStringUnitInch, name,
                std::size(name), FALSE);
}

int32_t ClampToRange(StgContext* ctx, int32_t v, int16_t tray, int16_t orientation, int length) {
  int32_t hi = 0, lo = 0;
  if (!StgGetFreeSizeRange(ctx, tray, orientation, &hi, &lo, length)) return v;
  if (v > hi) return hi;
  if (v < lo) return lo;
  return v;
}

// Kind 2: a custom size with its dimensions in the display unit.
void CompletePaperSize(StgContext* ctx, uint32_t id, const EnvTextRow& row, LPWSTR buffer,
                       size_t capacity) {
  Appender out(buffer, capacity);
  int32_t width = 0, length = 0;
  if (id >= kFirstSlotString && id <= kLastSlotString) {
    if (ctx->ws == nullptr) return;
    const EnvFreeSizeSlot& slot = ctx->ws->free_sizes[row.setting];
    width = ClampToRange(ctx, slot.width, slot.tray, slot.orientation, 0);
    length = ClampToRange(ctx, slot.length, slot.tray, slot.orientation, 1);
    // The slot's name is 8-bit text of a fixed field: take it up to its
    // terminator or the field's end, whichever comes first.
    char name[kSlotNameChars] = {};
    std::memcpy(name, slot.user_name, std::min(sizeof(name), sizeof(slot.user_name)) - 1);
    WCHAR wide[kSlotNameChars];
    if (EnvAnsiToWide(wide, name, static_cast<int>(std::size(wide))) == nullptr) return;
    out.Clear();
    out.Add(View(wide, WStrLen(wide)));
  } else {
    const bool paper = row.setting == kStgIdPaperFreeSizeWidth;
    width = static_cast<int32_t>(
        StgGetOptionCode(ctx, paper ? kStgIdPaperFreeSizeWidth : kStgIdPrintFreeSizeWidth));
    length = static_cast<int32_t>(
        StgGetOptionCode(ctx, paper ? kStgIdPaperFreeSizeLength : kStgIdPrintFreeSizeLength));
  }
  const bool metric = StgIsMetricDisplay(ctx) != 0;
  const uint64_t w = static_cast<uint32_t>(StgGetLengthInDisplayUnits(ctx, 0, width));
  const uint64_t l = static_cast<uint32_t>(StgGetLengthInDisplayUnits(ctx, 0, length));
  const int decimals = metric ? 1 : 2;
  // The comma pass covers only what is appended here: without room for the
  // "(" it would run into the user's own name.
  const size_t before = WStrNLen(buffer, capacity);
  out.Add(u'(');
  const bool opened = WStrNLen(buffer, capacity) > before;
  AddFixed(out, w, decimals);
  out.Add(u" x ");
  AddFixed(out, l, decimals);
  WCHAR unit[kEnvUnitNameChars + 1];
  LoadUnitName(ctx, unit);
  // The unit name follows the number directly: a blank between them is
  // the library's, as part of the name.
  out.Add(View(unit, WStrLen(unit)));
  out.Add(u')');
  if (opened && EnvIsDecimalCommaLanguage(ctx)) EnvUseDecimalComma(buffer);
}

// Puts `values` into the placeholders of a loaded text. The text is data:
// only "%s" (taken in order) and "%%" mean anything; every other character,
// "%" included, is copied as it is, and a third "%s" stays as it is.
void SubstitutePlaceholders(LPWSTR buffer, size_t capacity, const View (&values)[2]) {
  if (capacity == 0) return;
  WCHAR pattern[kStgScratchChars];
  WStrCopy(pattern, std::size(pattern), buffer);
  Appender out(buffer, capacity);
  out.Clear();
  size_t next = 0;
  for (size_t i = 0; pattern[i] != 0; ++i) {
    if (pattern[i] == u'%' && pattern[i + 1] == u'%') {
      out.Add(u'%');
      ++i;
    } else if (pattern[i] == u'%' && pattern[i + 1] == u's' && next < std::size(values)) {
      out.Add(values[next++]);
      ++i;
    } else {
      out.Add(pattern[i]);
    }
  }
}

// Kind 5: the free-size range of the dialog's tray and orientation.
void CompleteRangeHint(StgContext* ctx, uint32_t id, LPWSTR buffer, size_t capacity) {
  const bool metric = StgIsMetricDisplay(ctx) != 0;
  const uint32_t scale = metric ? 10 : 100;
  WCHAR low[32], high[32];
  uint32_t tray_id = 0, orient_id = 0;
  if (ctx->dialog_id == kEnvDialogFreeSize) {
    tray_id = kStgIdFreeSizeTray;
    orient_id = kStgIdFreeSizeOrient;
  } else if (ctx->dialog_id == kEnvDialogFreeSizeInput) {
    const bool paper = StgGetValue(ctx, kStgIdInputFreeSizeType) == 1;
    tray_id = paper ? kStgIdPaperFreeSizeTray : kStgIdPrintFreeSizeTray;
    orient_id = paper ? kStgIdPaperFreeSizeOrient : kStgIdPrintFreeSizeOrient;
  }
  if (tray_id == 0) {
    WStrCopy(low, std::size(low), metric ? u"0" : u"0.00");
    WStrCopy(high, std::size(high), low);
  } else {
    const int length = id == 13273 || id == 13274 ? 1 : 0;
    int32_t hi = 0, lo = 0;
    StgGetFreeSizeRange(ctx, static_cast<int32_t>(StgGetValue(ctx, tray_id)),
                        static_cast<int32_t>(StgGetValue(ctx, orient_id)), &hi, &lo, length);
    EnvFormatFixedPoint(low, std::size(low), scale, StgGetLengthInDisplayUnits(ctx, 0, lo), ctx);
    EnvFormatFixedPoint(high, std::size(high), scale, StgGetLengthInDisplayUnits(ctx, 0, hi), ctx);
    if (metric) {
      // Whole millimetres drop their ".0".
      for (WCHAR* t : {low, high}) {
        size_t n = WStrLen(t);
        if (n >= 2 && t[n - 1] == u'0') t[n - 2] = 0;
      }
    }
  }
  const View values[2] = {View(low, WStrLen(low)), View(high, WStrLen(high))};
  SubstitutePlaceholders(buffer, capacity, values);
}

// Kind 6: a custom paper type's name, cut to the buffer in 8-bit bytes.
void CompleteCustomMedia(StgContext* ctx, const EnvTextRow& row, LPWSTR buffer, size_t capacity) {
  if (!StgTestFeatureBit(kCustomMediaFeatureBit) ||
      !StgTestWorkspaceFlags(ctx, kCustomMediaWorkspaceFlag))
    return;
  WCHAR name[kMediaNameChars + 1];
  if (StgGetStringValue(ctx, FindRow(ctx, row.setting), name, std::size(name)) == nullptr ||
      name[0] == 0)
    return;
  char ansi[2 * kMediaNameChars + 1];
  if (EnvWideToAnsi(ansi, name, static_cast<int>(sizeof(ansi))) == nullptr) return;
  size_t n = std::strlen(ansi);
  if (n >= capacity) {
    // Keep whole double-byte characters within capacity - 1 bytes.
    size_t keep = 0;
    while (keep < n) {
      const auto b = static_cast<unsigned char>(ansi[keep]);
      const size_t w = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
      if (keep + w > capacity - 1) break;
      keep += w;
    }
    ansi[keep] = 0;
  }
  EnvAnsiToWide(buffer, ansi, static_cast<int>(std::min<size_t>(capacity, INT_MAX)));
}

}  // namespace

const EnvTextRow* EnvGetTextTable() { return kTextTable.rows; }

const EnvTextRow* EnvFindTextRow(uint32_t string_id) {
  if (string_id == 0) return nullptr;
  for (const EnvTextRow* row = kTextTable.rows; row->string_id != 0; ++row)
    if (row->string_id == string_id) return row;
  return nullptr;
}

namespace {

// Whether a language library's path carries `code` (two characters) just
// before its extension, as EnvGetLanguageResourcePath puts it there.
bool IsPathOfLanguage(LPCWSTR path, LPCWSTR code) {
  const std::u16string_view view(path, WStrNLen(path, kStgPathChars));
  const size_t dot = view.find_last_of(u'.');
  if (dot == std::u16string_view::npos || dot < 2 || code == nullptr) return false;
  return code[0] != 0 && code[1] != 0 && code[2] == 0 && view[dot - 2] == code[0] &&
         view[dot - 1] == code[1];
}

}  // namespace

HMODULE EnvLoadResourceModule(StgContext* ctx) {
  if (ctx == nullptr) return nullptr;
  if (ctx->resource_library != nullptr || ctx->ws == nullptr) return ctx->resource_library;
  StgWorkspace* ws = ctx->ws;
  // A library not found is not looked for again in the same scope: the
  // defaults ask for a text of it dozens of times. Nor is its path worked
  // out again while nothing it is made of can have changed: the driver
  // directory kept for this scope and printer, the description's library
  // name (the context's) and the language code, two characters before the
  // extension.
  const uint64_t scope = platform::ScopeGeneration();
  if (scope != 0 && ws->missing_library_scope == scope && ws->supplied_driver == nullptr &&
      ws->kept_directory_scope == scope && ws->kept_directory_printer == ctx->printer &&
      IsPathOfLanguage(ws->missing_library, EnvLookupLanguageCode(ctx))) {
    SetLastError(ws->missing_library_error);
    return nullptr;
  }
  LPCWSTR path = EnvGetLanguageResourcePath(ctx);
  if (path == nullptr || path[0] == 0) return nullptr;
  if (scope != 0 && ws->missing_library_scope == scope && WStrCmp(ws->missing_library, path) == 0) {
    SetLastError(ws->missing_library_error);
    return nullptr;
  }
  ctx->resource_library = LoadLibraryW(path);
  if (ctx->resource_library == nullptr && scope != 0 &&
      WStrCopy(ws->missing_library, kStgPathChars, path)) {
    ws->missing_library_scope = scope;
    ws->missing_library_error = GetLastError();
  }
  return ctx->resource_library;
}

StgContext* EnvFreeResourceModules(StgContext* ctx) {
  if (ctx == nullptr) return ctx;
  if (ctx->resource_library != nullptr) FreeLibrary(ctx->resource_library);
  if (ctx->second_module != nullptr) FreeLibrary(ctx->second_module);
  ctx->resource_library = nullptr;
  ctx->second_module = nullptr;
  return ctx;
}

void EnvLoadString(StgContext* ctx, uint32_t id, LPWSTR buffer, size_t capacity, BOOL complete) {
  if (buffer == nullptr || capacity == 0) return;
  buffer[0] = 0;
  HMODULE library = EnvLoadResourceModule(ctx);
  if (library != nullptr)
    LoadStringW(library, id, buffer, static_cast<int>(std::min<size_t>(capacity, INT_MAX)));
  if (complete) EnvFormatSettingText(ctx, id, buffer, capacity);
}

void EnvFormatSettingText(StgContext* ctx, uint32_t id, LPWSTR buffer, size_t capacity) {
  if (ctx == nullptr || buffer == nullptr || capacity == 0) return;
  const EnvTextRow* row = EnvFindTextRow(id);
  if (row == nullptr) return;
  switch (row->kind) {
    case kEnvTextTrayName: {
      WCHAR name[kStgNameChars];
      if (StgGetStringValue(ctx, FindRow(ctx, row->setting), name, std::size(name)) == nullptr)
        name[0] = 0;
      Appender out(buffer, capacity);
      out.Add(u':');
      out.Add(View(name, WStrLen(name)));
      break;
    }
    case kEnvTextPaperSize:
      CompletePaperSize(ctx, id, *row, buffer, capacity);
      break;
    case kEnvTextUnitName: {
      WCHAR unit[kEnvUnitNameChars + 1];
      LoadUnitName(ctx, unit);
      WStrCopy(buffer, capacity, unit);
      break;
    }
    case kEnvTextGroupEvent: {
      EnvSettingTextEvent event = {id, buffer, capacity};
      if (ctx->ws != nullptr) StgBroadcastGroupEvent(ctx, kEnvEventSettingText, &event);
      buffer[capacity - 1] = 0;  // a handler's text stays terminated
      break;
    }
    case kEnvTextRangeHint:
      CompleteRangeHint(ctx, id, buffer, capacity);
      break;
    case kEnvTextCustomMedia:
      CompleteCustomMedia(ctx, *row, buffer, capacity);
      break;
    default:
      break;
  }
}

void EnvFormatFixedPoint(LPWSTR buffer, size_t capacity, uint32_t scale, int32_t value,
                         const StgContext* ctx) {
  if (buffer == nullptr || capacity == 0) return;
  int decimals = 0;
  for (uint32_t s = scale; s > 1; s /= 10) ++decimals;
  if (decimals > 4) decimals = 0;
  Appender out(buffer, capacity);
  out.Clear();
  // A plain integer keeps its sign (brightness and the colour balance run
  // below zero); fixed-point lengths are never negative.
  if (decimals == 0 && value < 0) {
    out.Add(u'-');
    AddFixed(out, static_cast<uint64_t>(-static_cast<int64_t>(value)), 0);
  } else {
    AddFixed(out, value < 0 ? 0 : static_cast<uint64_t>(value), decimals);
  }
  if (EnvIsDecimalCommaLanguage(ctx)) EnvUseDecimalComma(buffer);
}

void EnvUseDecimalComma(LPWSTR text) {
  if (text == nullptr) return;
  for (size_t i = WStrLen(text); i > 0; --i) {
    if (text[i - 1] == u'(') break;
    if (text[i - 1] == u'.') text[i - 1] = u',';
  }
}

int EnvIsDecimalCommaLanguage(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr ? StgIsLanguageInList(ctx) : 0;
}

BOOL EnvOpenBitmapFile(LPCWSTR path, HANDLE* file) {
  if (file == nullptr) return FALSE;
  *file = INVALID_HANDLE_VALUE;
  if (path == nullptr || path[0] == 0) return FALSE;
  // Opened by its wide name, so a name outside the ANSI code page opens the
  // file it names.
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  BYTE size[4] = {};
  DWORD read = 0;
  if (SetFilePointer(h, 14, nullptr, FILE_BEGIN) == 14 &&
      ReadFile(h, size, sizeof(size), &read, nullptr) && read == sizeof(size) &&
      (size[0] | size[1] << 8 | size[2] << 16 | static_cast<DWORD>(size[3]) << 24) == 40) {
    *file = h;
    return TRUE;
  }
  CloseHandle(h);
  return FALSE;
}

BOOL StgSetSettingFromStringId(StgContext* ctx, uint32_t id, uint64_t value) {
  const StgItemRow* row = ctx != nullptr ? StgFindEntry(&ctx->tables, id) : nullptr;
  if (row == nullptr) return FALSE;
  if (!StgIsTextCode(StgTypeCode(row->type))) return StgWriteOptionCode(ctx, row, value);
  if (ctx->ws == nullptr || value > 0xffff) return FALSE;
  WCHAR* buffer = ctx->ws->scratch_text;
  // Through the resource-string loader, which loads the library on first use.
  EnvLoadString(ctx, static_cast<uint32_t>(value), buffer, kStgScratchChars, FALSE);
  buffer[kStgScratchChars - 1] = 0;
  if (buffer[0] == 0) return FALSE;
  return StgSetStringValue(ctx, row, buffer) != nullptr ? TRUE : FALSE;
}
