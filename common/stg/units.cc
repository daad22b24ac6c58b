/*
 * Converts paper lengths between 1200-dpi dots and the user's display units, and works out the
 * paper, scale, language, character set and lock state that the settings stand for. Settings are
 * read through the context, combined with small constant tables and returned as plain numbers;
 * nothing mutable is kept here. The length functions rest on StgUnitsToDots and StgDotsToUnits,
 * whose opposite rounding keeps a round trip stable. A paper change goes from the output paper
 * setting through the regional size to the upper floor's callbacks, and only then to the scale
 * settings.
 */
#include "common/stg/units.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "common/stg/context.h"
#include "common/stg/free_size_ranges.h"
#include "common/stg/group_handlers.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/upper_floor.h"
#include "platform/base/wstr.h"
#include "platform/spool/spooler.h"
#include "platform/system/sysinfo.h"

namespace {

constexpr uint32_t kScaleTypeFit = 2;
constexpr uint32_t kRegionalSplit = 1027;

// StgAnyAdminLock walks every ID from the first to the last, both included, so the lock settings
// must keep consecutive IDs. The walk also covers IDs that have no query function of their own.
constexpr uint32_t kLockFirst = kStgIdLock000InfoBitDefault;
constexpr uint32_t kLockLast = kStgIdLock001InfoBit7;

// --- Conversions ---------------------------------------------------------------

// Clamps a 64-bit count into 32 bits.
uint32_t Sat32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }
int32_t ClampInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool IsMm(uint32_t kind) { return (kind & kStgUnitMm10) != 0; }
// Bit 0 wins when both bits are set, so a kind never counts as two units at once.
bool IsInch(uint32_t kind) { return !IsMm(kind) && (kind & kStgUnitInch100) != 0; }

// A length of `kind` as 1200-dpi dots, rounded down.
uint64_t LengthToBaseDots(uint32_t kind, uint64_t length) {
  // An inch holds 254 tenths of a millimetre, so 2100 (210.0 mm) gives 2100 * 1200 / 254 = 9921
  // dots. Multiplying before dividing keeps the precision, and 64 bits hold the product for any
  // 32-bit length.
  if (IsMm(kind)) return length * kStgBaseDpi / 254;
  // A hundredth of an inch is exactly 12 dots, so nothing is lost in this direction.
  if (IsInch(kind)) return length * (kStgBaseDpi / 100);
  return 0;
}
// 1200-dpi dots as a length of `kind`, rounded down.
uint64_t BaseDotsToLength(uint32_t kind, uint64_t dots) {
  if (IsMm(kind)) return dots * 254 / kStgBaseDpi;
  if (IsInch(kind)) return dots / (kStgBaseDpi / 100);
  return 0;
}

// Rounds a dot range inwards to whole display units.
void RoundInwards(uint32_t kind, uint32_t min_dots, uint32_t max_dots, int32_t* minimum,
                  int32_t* maximum) {
  uint32_t lo = StgDotsToUnits(kind, min_dots, kStgBaseDpi);
  // StgDotsToUnits already rounds up, but making the dot count even can drop it just below the
  // minimum again. In 0.1 mm, 9921 dots give 2100, which converts to 9920, so the minimum becomes
  // 2101.
  if (StgUnitsToDots(kind, lo, kStgBaseDpi) < min_dots && lo < UINT32_MAX) ++lo;
  uint32_t hi = StgDotsToUnits(kind, max_dots, kStgBaseDpi);
  // The rounding up has to be taken back for a maximum. In 0.01 inch, 100 dots give 9, which is
  // 108 dots and too long, so the maximum becomes 8.
  if (StgUnitsToDots(kind, hi, kStgBaseDpi) > max_dots && hi > 0) --hi;
  *minimum = ClampInt32(lo);
  *maximum = ClampInt32(hi);
}

// --- Tables -----------------------------------------------------------------------

// Character sets the platform does not name.
constexpr UINT kHebrewCharset = 177;
constexpr UINT kArabicCharset = 178;
constexpr UINT kThaiCharset = 222;
constexpr UINT kJohabCharset = 130;

struct CharsetRow {
  UINT charset;
  uint32_t code;
};
// Two character sets share code 13, so the 14 rows yield 13 codes. The lookup only goes from
// character set to code, where this is not ambiguous.
constexpr CharsetRow kCharsets[] = {
    {SHIFTJIS_CHARSET, 1},    {ANSI_CHARSET, 2},    {EASTEUROPE_CHARSET, 3}, {GREEK_CHARSET, 4},
    {RUSSIAN_CHARSET, 5},     {TURKISH_CHARSET, 6}, {BALTIC_CHARSET, 7},     {GB2312_CHARSET, 8},
    {CHINESEBIG5_CHARSET, 9}, {kHebrewCharset, 10}, {kArabicCharset, 11},    {kThaiCharset, 12},
    {kJohabCharset, 13},      {HANGUL_CHARSET, 13},
};
static_assert(std::size(kCharsets) == 14);

constexpr StgSettingControl kSettingControls[] = {
    {kStgIdDefaultSource, 1002, 2007},   {kStgIdTdmMediaType, 1002, 2064},
    {kStgIdOutputTrayID, 1002, 2066},    {kStgIdPaperSize, 1002, 2017},
    {kStgIdOutPaperSize, 1002, 2053},    {kStgIdPrnMethod, 1002, 2041},
    {kStgIdFuncSelectCover, 1042, 2071}, {kStgIdFuncSelectMark, 1042, 2073},
    {kStgIdAdjustMode, 1038, 2633},      {kStgIdAdjustObject, 1038, 2635},
    {kStgIdPresetNo, 1001, 2001},
};
static_assert(std::size(kSettingControls) == 11);

// Primary and sublanguage IDs of the display languages.
constexpr uint16_t kLangChinese = 0x04, kLangCzech = 0x05, kLangDanish = 0x06, kLangGerman = 0x07,
                   kLangEnglish = 0x09, kLangSpanish = 0x0a, kLangFinnish = 0x0b,
                   kLangFrench = 0x0c, kLangHungarian = 0x0e, kLangItalian = 0x10,
                   kLangJapanese = 0x11, kLangKorean = 0x12, kLangDutch = 0x13,
                   kLangNorwegian = 0x14, kLangPolish = 0x15, kLangPortuguese = 0x16,
                   kLangRussian = 0x19, kLangSwedish = 0x1d;
constexpr uint16_t kSubLangTraditional = 0x01, kSubLangSimplified = 0x02;

// Keys 0-18; the table order is the one the language lookups walk.
constexpr StgLanguageRow kLanguages[] = {
    {0, kLangJapanese, 0, 9, u"jp"},
    {1, kLangEnglish, 0, 1, u"us"},
    {2, kLangCzech, 0, 1, u"cz"},
    {3, kLangDanish, 0, 1, u"dn"},
    {4, kLangGerman, 0, 1, u"gm"},
    {5, kLangSpanish, 0, 1, u"sp"},
    {6, kLangFrench, 0, 1, u"fr"},
    {7, kLangItalian, 0, 1, u"it"},
    {8, kLangHungarian, 0, 1, u"hn"},
    {9, kLangDutch, 0, 1, u"dt"},
    {10, kLangNorwegian, 0, 1, u"nw"},
    {11, kLangPolish, 0, 1, u"pl"},
    {12, kLangPortuguese, 0, 1, u"pr"},
    {13, kLangFinnish, 0, 1, u"fn"},
    {14, kLangSwedish, 0, 1, u"sw"},
    {16, kLangChinese, kSubLangSimplified, 9, u"cs"},
    {17, kLangChinese, kSubLangTraditional, 9, u"ct"},
    {18, kLangKorean, 0, 9, u"kr"},
    {15, kLangRussian, 0, 9, u"ru"},
    {kStgLanguageEnd, 0, 0, 0, u""},
};
// The extra row is the end marker. A key is not a row index: key 15 stands after key 18, so index
// 15 holds key 16.
static_assert(std::size(kLanguages) == kStgLanguageCount + 1);
constexpr WCHAR kDefaultLanguageCode[] = u"us";

const StgLanguageRow* FindLanguageByKey(uint32_t key) {
  for (const StgLanguageRow& row : kLanguages) {
    // Tested before the key is compared, so asking for 0xffff finds nothing instead of the end
    // marker.
    if (row.key == kStgLanguageEnd) break;
    if (row.key == key) return &row;
  }
  return nullptr;
}

// The two characters before the extension of a file name's base name, or
// null when it has no extension with two characters in front of it.
const WCHAR* LettersBeforeExtension(LPCWSTR file_name) {
  if (file_name == nullptr) return nullptr;
  size_t n = WStrNLen(file_name, 1024);
  // Start of the base name, after the last slash of either kind. It keeps the dot search below out
  // of directory names that contain a dot.
  size_t base = 0;
  for (size_t i = 0; i < n; ++i)
    if (file_name[i] == u'\\' || file_name[i] == u'/') base = i + 1;
  size_t dot = n;
  // Searches backwards so that the last dot counts: in "a.us.dll" the letters are "us".
  for (size_t i = n; i > base; --i) {
    if (file_name[i - 1] == u'.') {
      dot = i - 1;
      break;
    }
  }
  // A dot still equal to n means that none was found. The second test keeps both letters inside
  // the base name, so "x.dll" gives null.
  if (dot == n || dot < base + 2) return nullptr;
  // Points into the caller's string, with no terminator after the two letters. Read exactly two
  // characters, and only while the file name is alive.
  return file_name + dot - 2;
}

// Only the input is lowered, so the codes in the table must stay lower case. Null is accepted so
// that the result of LettersBeforeExtension can be passed straight in.
const StgLanguageRow* FindLanguageByLetters(const WCHAR* two) {
  if (two == nullptr) return nullptr;
  for (const StgLanguageRow& row : kLanguages) {
    if (row.key == kStgLanguageEnd) break;
    if (WCharLower(two[0]) == row.code[0] && WCharLower(two[1]) == row.code[1]) return &row;
  }
  return nullptr;
}

int LockBit(const StgContext* ctx, uint32_t id) { return StgGetValue(ctx, id) != 0 ? 1 : 0; }

}  // namespace

// --- Units ---------------------------------------------------------------------

int StgIsMetricDisplay(const StgContext* ctx) {
  return StgGetValue(ctx, kStgIdTdmDspUnit) == 0 ? 1 : 0;
}

uint32_t StgDisplayUnitKind(const StgContext* ctx) {
  return StgIsMetricDisplay(ctx) ? kStgUnitMm10 : kStgUnitInch100;
}

// The divisor is the middle argument: StgMulDiv(9920, 1200, 600) is 9920 * 600 / 1200 = 4960.
uint32_t StgMulDiv(uint32_t a, uint32_t b, uint32_t c) {
  if (b == 0 || c == 0) return 0;
  return Sat32(uint64_t{a} * c / b);
}

// The divisor comes last here, unlike in StgMulDiv. StgApplyPaperChange relies on the -1 for a
// missing source size: it lies below 1, so no scale is written.
int32_t StgScaleRatio(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  return ClampInt32(int64_t{a} * b / c);
}

// In 0.1 mm, 2100 first gives 9921 dots; that is odd, so the loop steps down to 9920. At 600 dpi
// the result is then 4960. Only the 1200-dpi count is sure to be even, not the count after scaling
// to another resolution.
uint32_t StgUnitsToDots(uint32_t kind, uint32_t length, uint32_t resolution) {
  if (!IsMm(kind) && !IsInch(kind)) return 0;
  uint64_t n = LengthToBaseDots(kind, length);
  // At most a few steps: the rounded-down count never lies far above.
  while (n > 0 && (BaseDotsToLength(kind, n) > length || (n & 1) != 0)) --n;
  return StgMulDiv(Sat32(n), kStgBaseDpi, resolution);
}

// Rounds up to make good what StgUnitsToDots rounded down. For 9920 dots the division gives 2099,
// whose 9916 dots fall short, so the loop moves on to 2100, the length the dots came from.
uint32_t StgDotsToUnits(uint32_t kind, uint32_t dots, uint32_t resolution) {
  if (!IsMm(kind) && !IsInch(kind)) return 0;
  const uint64_t c = StgMulDiv(dots, resolution, kStgBaseDpi);
  uint64_t i = BaseDotsToLength(kind, c);
  // One unit is more than a dot, so this ends within two steps.
  while (LengthToBaseDots(kind, i) < c) ++i;
  return Sat32(i);
}

int32_t StgGetLengthInDisplayUnits(StgContext* ctx, uint32_t setting_id, int32_t length) {
  // With a setting ID the length argument is ignored. An option code with bit 31 set turns
  // negative in the cast and so gives 0.
  const int32_t v =
      setting_id != 0 ? static_cast<int32_t>(StgGetOptionCode(ctx, setting_id)) : length;
  if (v < 0) return 0;
  return ClampInt32(StgDotsToUnits(StgDisplayUnitKind(ctx), static_cast<uint32_t>(v), kStgBaseDpi));
}

int32_t StgSetLengthFromDisplayUnits(StgContext* ctx, uint32_t setting_id, int32_t length) {
  // Returns before the write, so a negative length leaves the setting as it was.
  if (length < 0) return 0;
  const int32_t dots = ClampInt32(
      StgUnitsToDots(StgDisplayUnitKind(ctx), static_cast<uint32_t>(length), kStgBaseDpi));
  if (setting_id != 0) StgSetOptionCode(ctx, setting_id, static_cast<uint64_t>(dots));
  return dots;
}

void StgRoundInwards(uint32_t kind, uint32_t min_dots, uint32_t max_dots, int32_t* minimum,
                     int32_t* maximum) {
  RoundInwards(kind, min_dots, max_dots, minimum, maximum);
}

int StgGetFreeSizeLimits(const StgContext* ctx, uint32_t setting_id, int32_t* minimum,
                         int32_t* maximum) {
  if (ctx == nullptr || ctx->model == nullptr || minimum == nullptr || maximum == nullptr) return 0;
  uint64_t lo = 0, hi = 0;
  if (setting_id == kStgIdFreeSizeWidth) {
    lo = ctx->model->custom_min_width;
    hi = ctx->model->custom_max_width;
  } else if (setting_id == kStgIdFreeSizeLength) {
    lo = ctx->model->custom_min_length;
    hi = ctx->model->custom_max_length;
  } else {
    return 0;
  }
  // Model limits beyond 32 bits are held at 0xffffffff, since wrapping would turn a huge limit
  // into a small one.
  RoundInwards(StgDisplayUnitKind(ctx), Sat32(lo), Sat32(hi), minimum, maximum);
  return 1;
}

int StgGetNodeSizeLimits(StgContext* ctx, const StgSizeControl* control, int32_t* minimum,
                         int32_t* maximum) {
  if (control == nullptr || minimum == nullptr || maximum == nullptr) return 0;
  int32_t hi = 0, lo = 0;
  // This call takes the maximum before the minimum. The ID 0 in the conversions below makes them
  // use the dot values themselves and not a setting.
  if (StgGetControlFreeSizeRange(ctx, control->control_id, &hi, &lo)) {
    *minimum = StgGetLengthInDisplayUnits(ctx, 0, lo);
    *maximum = StgGetLengthInDisplayUnits(ctx, 0, hi);
    return 1;
  }
  if (!control->has_node_range) return 0;
  RoundInwards(StgDisplayUnitKind(ctx), control->node_minimum, control->node_maximum, minimum,
               maximum);
  return 1;
}

// --- Paper -----------------------------------------------------------------------

int StgIsInchRegion(const StgContext* ctx) {
  int r = StgGetValue(ctx, kStgIdDriverType) != 0 && StgGetValue(ctx, kStgIdLocaleID) != 0 ? 1 : 0;
  // Only the value 1 inverts the answer; other non-zero values leave it alone. With both settings
  // above non-zero, 1 becomes 0 here.
  if (StgGetValue(ctx, kStgIdHiddenFunc16) == 1) r = !r;
  return r;
}

uint32_t StgGetRegionalPaperSize(StgContext* ctx) {
  // The small size unless a handler says otherwise: with no handler
  // answering, a large default would be wrong for nearly every region.
  DWORD answer = 1;
  // Handlers answer by overwriting the word, and any value other than 1 selects the larger size.
  // The answer decides only the size; the inch region decides between Letter/Tabloid and A4/A3.
  if (ctx != nullptr && ctx->ws != nullptr)
    StgBroadcastGroupEvent(ctx, kStgEventRegionalPaper, &answer);
  if (StgIsInchRegion(ctx)) return answer == 1 ? kStgPaperLetter : kStgPaperTabloid;
  return answer == 1 ? kStgPaperA4 : kStgPaperA3;
}

int StgIsRegionalPaperListed(StgContext* ctx, uint32_t paper_code) {
  // The regional paper list: the codes for regions whose standard size is
  // A4 or Letter, 1027, the codes for the others, 0. Both runs are empty in
  // this driver.
  static constexpr uint32_t kRegionalPaperList[] = {kRegionalSplit, 0};
  const uint32_t regional = StgGetRegionalPaperSize(ctx);
  const bool small = regional == kStgPaperA4 || regional == kStgPaperLetter;
  size_t i = 0;
  // Skips the first run. The loop has no other stop, so 1027 must stay in the list.
  if (!small) {
    while (kRegionalPaperList[i] != kRegionalSplit) ++i;
    ++i;
  }
  // Either marker ends a run. As the list stands, small sizes stop at 1027 at index 0 and large
  // ones at the 0 at index 1, so no code is ever compared.
  for (; kRegionalPaperList[i] != 0 && kRegionalPaperList[i] != kRegionalSplit; ++i)
    if (kRegionalPaperList[i] == paper_code) return 1;
  return 0;
}

int StgIsRegionalFitPaper(StgContext* ctx, uint32_t paper_code) {
  return StgIsRegionalPaperListed(ctx, paper_code);
}

int StgIsA4FitOutputNeeded(StgContext* ctx) {
  if ((StgGetValue(ctx, kStgIdFrontFunc) & 0x8) == 0 ||
      StgGetValue(ctx, kStgIdExtOutput2A4Fit) == 0)
    return 0;
  const uint64_t out = StgGetValue(ctx, kStgIdOutPaperSize);
  if (out < kStgPaperSameAsSource || out > kStgPaperRegionalLast) return 0;
  const uint64_t method = StgGetValue(ctx, kStgIdPrnMethod);
  if (method == 5 || method == 7) return 0;
  // With scaling on, only the fit type lets the check go on; with scaling off, the type is
  // ignored.
  if (StgGetValue(ctx, kStgIdFuncSelectScale) != 0 &&
      StgGetValue(ctx, kStgIdScaleType) != kScaleTypeFit)
    return 0;
  // Fetched only after the plain setting tests have passed, because it can broadcast an event to
  // the group handlers.
  const uint32_t regional = StgGetRegionalPaperSize(ctx);
  const uint64_t paper = StgGetValue(ctx, kStgIdPaperSize);
  if (regional == paper) return 0;
  // With both runs of the list empty this gives 0, so the function returns 0 on every path.
  return StgIsRegionalPaperListed(ctx, static_cast<uint32_t>(paper));
}

uint32_t StgGetEffectiveOutputSize(StgContext* ctx) {
  const uint32_t out = static_cast<uint32_t>(StgGetValue(ctx, kStgIdOutPaperSize));
  // Must come before the range test below, which also includes 1024 and would turn same-as-source
  // into the regional size.
  if (out == kStgPaperSameAsSource && !StgIsA4FitOutputNeeded(ctx))
    return static_cast<uint32_t>(StgGetValue(ctx, kStgIdPaperSize));
  if (out >= kStgPaperSameAsSource && out <= kStgPaperRegionalLast)
    return StgGetRegionalPaperSize(ctx);
  return out;
}

void StgApplyPaperChange(StgContext* ctx, int kind) {
  if (ctx == nullptr) return;
  // Read once before the callbacks run, so the whole call works with the same output paper.
  const uint32_t out = static_cast<uint32_t>(StgGetValue(ctx, kStgIdOutPaperSize));
  const bool regional = out >= kStgPaperRegionalFirst && out <= kStgPaperRegionalLast;
  if (kind == 1) {
    if (const StgUpperFloor* floor = StgGetUpperFloor()) {
      // The source paper goes first with 0 as last argument, then the output paper with 1. Codes
      // 1025 to 1028 are resolved to a real size, while 1024 is passed on as it is. The ratios are
      // read after both calls, so they see any sizes these set.
      floor->apply_paper(ctx, static_cast<uint32_t>(StgGetValue(ctx, kStgIdPaperSize)), 0);
      floor->apply_paper(ctx, regional ? StgGetRegionalPaperSize(ctx) : out, 1);
    }
    const uint64_t scale_on = StgGetValue(ctx, kStgIdFuncSelectScale);
    const uint64_t scale_type = StgGetValue(ctx, kStgIdScaleType);
    if (regional || (scale_on == 1 && scale_type == kScaleTypeFit)) {
      auto code = [&](uint32_t id) { return static_cast<int32_t>(StgGetOptionCode(ctx, id)); };
      const int32_t e =
          StgScaleRatio(code(kStgIdDstPaperWidthDot), 100, code(kStgIdSrcPaperWidthDot));
      const int32_t g =
          StgScaleRatio(code(kStgIdDstPaperLengthDot), 100, code(kStgIdSrcPaperLengthDot));
      // The smaller ratio makes the page fit both ways. A source of 9920 x 14030 dots on an output
      // of 10200 x 13200 gives 102 and 94, so both scales become 94.
      const int32_t s = std::min(e, g);
      // Without a source size there is no ratio; the scale settings are
      // 16-bit, so a ratio is held to their range rather than wrapped.
      if (s >= 1) {
        const auto scale = static_cast<uint32_t>(std::min<int32_t>(s, 0xffff));
        StgSetOptionCode(ctx, kStgIdScaleH, scale);
        StgSetOptionCode(ctx, kStgIdScaleV, scale);
      }
    } else if (out == kStgPaperSameAsSource && (scale_on == 0 || scale_type == kScaleTypeFit)) {
      // Output and source are the same size here, so 100 percent is restored. With scaling on and
      // a type other than fit, output 1024 reaches neither branch and the scale settings keep
      // their values.
      StgSetOptionCode(ctx, kStgIdScaleH, 100);
      StgSetOptionCode(ctx, kStgIdScaleV, 100);
    }
    return;
  }
  uint32_t code = 0;
  if (kind == 3)
    code = static_cast<uint32_t>(StgGetValue(ctx, kStgIdPaperSize));
  else if (kind == 4)
    code = out;
  else
    return;
  const StgUpperFloor* floor = StgGetUpperFloor();
  // Custom codes 384 to 393 map to slots 0 to 9, so 386 loads slot 2. Any other paper code, or no
  // installed upper floor, means there is nothing to load.
  if (code >= kStgPaperCustomFirst && code <= kStgPaperCustomLast && floor != nullptr)
    floor->load_free_size_slot(ctx, code - kStgPaperCustomFirst);
}

// --- Character sets, DriverID, locks --------------------------------------------

uint32_t StgGetAnsiCharsetCode() {
  // With TCI_SRCCODEPAGE the pointer argument carries the code page number itself and is not an
  // address to read from. Code page 932, for example, translates to SHIFTJIS_CHARSET and so gives
  // code 1.
  DWORD* src = reinterpret_cast<DWORD*>(static_cast<ULONG_PTR>(GetACP()));
  CHARSETINFO cs = {};
  if (!TranslateCharsetInfo(src, &cs, TCI_SRCCODEPAGE)) return 0;
  for (const CharsetRow& row : kCharsets)
    if (row.charset == cs.ciCharset) return row.code;
  return 0;
}

BOOL StgSetCharsetSetting(StgContext* ctx, uint32_t setting_id) {
  // An unrecognised character set writes 0 and does not keep the old value.
  return StgSetValue(ctx, setting_id, StgGetAnsiCharsetCode());
}

void StgSetAuthCharsets(StgContext* ctx, uint32_t bits) {
  if (bits & 1) StgSetCharsetSetting(ctx, kStgIdAuthUserNameCharSet);
  if (bits & 2) StgSetCharsetSetting(ctx, kStgIdAuthPasswordCharSet);
}

int StgAnyAdminLock(const StgContext* ctx) {
  for (uint32_t id = kLockFirst; id <= kLockLast; ++id)
    if (LockBit(ctx, id)) return 1;
  return 0;
}
int StgIsDefaultLocked(const StgContext* ctx) { return LockBit(ctx, kStgIdLock000InfoBitDefault); }
int StgIsTrayLocked(const StgContext* ctx) { return LockBit(ctx, kStgIdLock000InfoBitTray); }
int StgIsMediaLocked(const StgContext* ctx) { return LockBit(ctx, kStgIdLock000InfoBitMedia); }
int StgIsNupKindLocked(const StgContext* ctx) { return LockBit(ctx, kStgIdLock000InfoBitNupKind); }
int StgIsNupKindAllLocked(const StgContext* ctx) {
  return LockBit(ctx, kStgIdLock000InfoBitNupKindAll);
}
int StgIsDuplexLocked(const StgContext* ctx) { return LockBit(ctx, kStgIdLock000InfoBitDuplex); }
int StgIsPrintTypeLocked(const StgContext* ctx) {
  return LockBit(ctx, kStgIdLock000InfoBitPrintType);
}
int StgIsResolutionLocked(const StgContext* ctx) {
  return LockBit(ctx, kStgIdLock000InfoBitResolution);
}
int StgIsColorLocked(const StgContext* ctx) { return LockBit(ctx, kStgIdLock001InfoBitColor); }

// --- Edit controls -----------------------------------------------------------------

int StgIsAllowedTextChar(uint32_t character, int kind) {
  // The range leaves out 127 and everything beyond ASCII, so accented and Japanese letters are
  // refused for both kinds.
  const bool printable = (character >= 32 && character <= 126) || character == 8;
  if (kind == 1) return printable && character != '"' && character != ':' ? 1 : 0;
  if (kind == 2) return printable ? 1 : 0;
  return 0;
}

// The first matching row wins. The pointer refers to the constant table, so the caller must not
// free it.
const StgSettingControl* StgFindSettingControl(uint32_t setting_id) {
  for (const StgSettingControl& row : kSettingControls)
    if (row.setting_id == setting_id) return &row;
  return nullptr;
}
const StgSettingControl* StgGetSettingControlMap() { return kSettingControls; }
size_t StgGetSettingControlMapCount() { return std::size(kSettingControls); }

BOOL StgSetValueUnlessFixed(int /*mode*/, uint32_t setting_id, uint64_t value, StgContext* ctx) {
  // The module-wide switch that would write 0 for mode 1 is never raised.
  return StgSetValue(ctx, setting_id, value);
}

// --- Languages -------------------------------------------------------------------

const StgLanguageRow* StgGetLanguageTable() { return kLanguages; }

uint32_t StgLanguageIdFromCode(LPCWSTR code) {
  // Looking at three characters is enough to tell a code of exactly two from a longer string.
  if (code == nullptr || WStrNLen(code, 3) != 2) return kStgDefaultLanguageKey;
  const StgLanguageRow* row = FindLanguageByLetters(code);
  return row != nullptr ? row->key : kStgDefaultLanguageKey;
}

LPCWSTR StgLanguageCodeFromId(uint32_t key) {
  const StgLanguageRow* row = FindLanguageByKey(key);
  return row != nullptr ? row->code : kDefaultLanguageCode;
}

LPCWSTR StgLanguageCodeFromFileName(LPCWSTR file_name) {
  // For "resGM.dll" the letters "GM" match the German row, and the result is the table's own
  // lower-case "gm", not a pointer into the file name.
  const StgLanguageRow* row = FindLanguageByLetters(LettersBeforeExtension(file_name));
  return row != nullptr ? row->code : kDefaultLanguageCode;
}

uint32_t StgLanguageIdFromFileName(LPCWSTR file_name) {
  const StgLanguageRow* row = FindLanguageByLetters(LettersBeforeExtension(file_name));
  return row != nullptr ? row->key : kStgDefaultLanguageKey;
}

LPCWSTR StgGetLanguageCode(const StgContext* ctx) {
  return StgLanguageCodeFromId(static_cast<uint32_t>(StgGetValue(ctx, kStgIdLanguageID)));
}

uint32_t StgFindLanguageRow(uint32_t key, uint16_t* sublanguage) {
  // Only the low byte counts, so 0x0101 finds key 1. StgIsKnownLanguage compares the whole key and
  // would reject it.
  const StgLanguageRow* row = FindLanguageByKey(key & 0xff);
  // The sublanguage output is left untouched for an unknown key.
  if (row == nullptr) return 0;
  if (sublanguage != nullptr) *sublanguage = row->sublanguage;
  return row->primary_language & 0xff;
}

int StgIsKnownLanguage(uint32_t key) { return FindLanguageByKey(key) != nullptr ? 1 : 0; }

int StgIsLanguageInList(const StgContext* ctx) {
  const uint64_t key = StgGetValue(ctx, kStgIdLanguageID);
  // Compares keys, not row positions, so Russian (15) is included although its row stands last.
  // Japanese (0), English (1) and keys 16 to 18 fall outside.
  return key >= 2 && key <= 15 ? 1 : 0;
}
