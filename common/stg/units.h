// Units, paper and model helpers shared by the settings core.
//
// Lengths inside the settings are 1200-dpi dot counts. The user sees them in
// display units: 0.1 mm when tdmDspUnit (171) reads 0 (metric), 0.01 inch
// otherwise. The conversions round so that a length converted to dots and
// back stays where it was: a dot count made from a length is even and never
// converts back to more than that length.
//
// Also here: the custom-size limits, the inch region and regional standard
// paper, the effective output paper, the character-set code of the ANSI
// code page, the model INI "DriverID", the administrator lock bits, the
// text-character test of the edit controls, the setting-to-control map and
// the display-language table.
//
// Thread safety: the tables are read-only; the context functions follow the
// context (one thread at a time).
#ifndef COMMON_STG_UNITS_H_
#define COMMON_STG_UNITS_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// --- Units -------------------------------------------------------------------

// Conversion kinds: bit 0 selects 0.1 mm, bit 1 0.01 inch.
inline constexpr uint32_t kStgUnitMm10 = 1;
inline constexpr uint32_t kStgUnitInch100 = 2;
inline constexpr uint32_t kStgBaseDpi = 1200;

// 1 when tdmDspUnit (171) reads 0.
int StgIsMetricDisplay(const StgContext* ctx);
// The conversion kind of the display unit.
uint32_t StgDisplayUnitKind(const StgContext* ctx);

// a * c / b, rounded down, 0 when b or c is 0. Computed with 64-bit
// intermediates; a result beyond 32 bits gives 0xffffffff.
uint32_t StgMulDiv(uint32_t a, uint32_t b, uint32_t c);
// a * b / c in signed arithmetic, -1 when c is 0; a result beyond 32 bits is
// clamped to the int32_t range.
int32_t StgScaleRatio(int32_t a, int32_t b, int32_t c);

// A length of the given kind as dots at `resolution` dpi: the 1200-dpi count
// is made even and never converts back to more than `length`. 0 for any
// other kind or a resolution of 0.
uint32_t StgUnitsToDots(uint32_t kind, uint32_t length, uint32_t resolution);
// Dots at `resolution` dpi as a length of the given kind: the smallest
// length whose 1200-dpi count reaches the dots'. 0 for any other kind or a
// resolution of 0.
uint32_t StgDotsToUnits(uint32_t kind, uint32_t dots, uint32_t resolution);

// A 1200-dpi length (or, with a setting ID, that setting's option-code
// value) in display units; 0 for a negative length.
int32_t StgGetLengthInDisplayUnits(StgContext* ctx, uint32_t setting_id, int32_t length);
// A display-unit length as 1200-dpi dots; with a setting ID the dots are
// also written as that setting's option code. 0 for a negative length.
int32_t StgSetLengthFromDisplayUnits(StgContext* ctx, uint32_t setting_id, int32_t length);

// A 1200-dpi range brought inwards to whole units of the conversion kind:
// the minimum up to the smallest whole unit not below it, the maximum down
// to the largest not above it.
void StgRoundInwards(uint32_t kind, uint32_t min_dots, uint32_t max_dots, int32_t* minimum,
                     int32_t* maximum);

// wdmFreeSizeWidth and wdmFreeSizeLength: the model's custom-size range in
// display units, the minimum rounded up and the maximum rounded down so
// both lie inside it. Returns 1; 0 (outputs untouched) for any other ID or
// a context without model information.
int StgGetFreeSizeLimits(const StgContext* ctx, uint32_t setting_id, int32_t* minimum,
                         int32_t* maximum);

// A custom-size control as the settings core sees it: its control ID and the
// range record of its description node (1200-dpi dots), when it has one.
struct StgSizeControl {
  uint32_t control_id;
  BOOL has_node_range;
  uint32_t node_minimum;
  uint32_t node_maximum;
};
// The range of a custom-size control in display units: the control's
// free-size range (StgGetControlFreeSizeRange) converted without further rounding, else
// its node's range rounded inwards. 1, or 0 (outputs untouched) when the
// control has neither.
int StgGetNodeSizeLimits(StgContext* ctx, const StgSizeControl* control, int32_t* minimum,
                         int32_t* maximum);

// --- Paper -------------------------------------------------------------------

// Paper codes used here.
inline constexpr uint32_t kStgPaperLetter = 1;
inline constexpr uint32_t kStgPaperTabloid = 3;
inline constexpr uint32_t kStgPaperA3 = 8;
inline constexpr uint32_t kStgPaperA4 = 9;
inline constexpr uint32_t kStgPaperSameAsSource = 1024;
inline constexpr uint32_t kStgPaperRegionalFirst = 1025;
inline constexpr uint32_t kStgPaperRegionalLast = 1028;
inline constexpr uint32_t kStgPaperCustomFirst = 384;
inline constexpr uint32_t kStgPaperCustomLast = 393;
// Group event asking for the regional paper: its argument is a DWORD answer
// word, 1 for the small standard size.
inline constexpr uint32_t kStgEventRegionalPaper = 54;

// tdmDriverType (242) and tdmLocaleID (172) both non-zero, inverted when
// tdmHiddenFunc16 (365) reads 1.
int StgIsInchRegion(const StgContext* ctx);
// Letter or Tabloid in an inch region, else A4 or A3; the small size unless
// a group handler answers otherwise.
uint32_t StgGetRegionalPaperSize(StgContext* ctx);
// The fit-to-regional-paper rule for output paper 1024-1028.
int StgIsA4FitOutputNeeded(StgContext* ctx);
// The paper code the output paper setting (46) stands for.
uint32_t StgGetEffectiveOutputSize(StgContext* ctx);
// 1 when the code stands in the regional paper list of the regional size;
// both lists are empty, so 0.
int StgIsRegionalPaperListed(StgContext* ctx, uint32_t paper_code);
// The papers the graphics module's regional substitution covers: the same
// list (first run for Letter and A4 regions, else the run after 1027), so
// 0 in this driver.
int StgIsRegionalFitPaper(StgContext* ctx, uint32_t paper_code);
// Kind 1: apply the paper sizes and the fit scale; kind 3: load the custom
// slot of dmPaperSize; kind 4: of tdmOutPaperSize. Other kinds do nothing.
void StgApplyPaperChange(StgContext* ctx, int kind);

// --- Character sets, locks --------------------------------------------

// The code (1-13) of the ANSI code page's character set; 0 when it cannot be
// translated or is not in the table.
uint32_t StgGetAnsiCharsetCode();
// Writes StgGetAnsiCharsetCode() into the setting.
BOOL StgSetCharsetSetting(StgContext* ctx, uint32_t setting_id);
// Bit 0: tdmAuthUserNameCharSet (613); bit 1: tdmAuthPasswordCharSet (614).
void StgSetAuthCharsets(StgContext* ctx, uint32_t bits);
int StgAnyAdminLock(const StgContext* ctx);        // 10418-10433
int StgIsDefaultLocked(const StgContext* ctx);     // 10418
int StgIsTrayLocked(const StgContext* ctx);        // 10419
int StgIsMediaLocked(const StgContext* ctx);       // 10420
int StgIsNupKindLocked(const StgContext* ctx);     // 10421
int StgIsNupKindAllLocked(const StgContext* ctx);  // 10422
int StgIsDuplexLocked(const StgContext* ctx);      // 10423
int StgIsPrintTypeLocked(const StgContext* ctx);   // 10424
int StgIsResolutionLocked(const StgContext* ctx);  // 10425
int StgIsColorLocked(const StgContext* ctx);       // 10426

// --- Edit controls ---------------------------------------------------------------

// Kind 1 (names): printable ASCII or backspace but '"' and ':'; kind 2:
// printable ASCII or backspace; other kinds 0.
int StgIsAllowedTextChar(uint32_t character, int kind);

struct StgSettingControl {
  uint16_t setting_id;
  uint16_t dialog_id;
  uint16_t control_id;
};
// The row of a setting, null when absent.
const StgSettingControl* StgFindSettingControl(uint32_t setting_id);
const StgSettingControl* StgGetSettingControlMap();
size_t StgGetSettingControlMapCount();

// Writes the value (StgSetValue); the mode is accepted for callers.
BOOL StgSetValueUnlessFixed(int mode, uint32_t setting_id, uint64_t value, StgContext* ctx);

// --- Languages -------------------------------------------------------------------

// One row per display language; the table ends with key 0xffff.
struct StgLanguageRow {
  uint16_t key;  // tdmLanguageID (169)
  uint16_t primary_language;
  uint16_t sublanguage;
  uint16_t group;
  WCHAR code[3];
};
inline constexpr size_t kStgLanguageCount = 19;
inline constexpr uint16_t kStgDefaultLanguageKey = 1;
inline constexpr uint16_t kStgLanguageEnd = 0xffff;

const StgLanguageRow* StgGetLanguageTable();
// Key of a two-letter code (case-insensitive); 1 when unknown or null.
uint32_t StgLanguageIdFromCode(LPCWSTR code);
// Code of a key, "us" when unknown.
LPCWSTR StgLanguageCodeFromId(uint32_t key);
// The two letters before the extension of a file name; "us" when the name
// is null or the letters are unknown.
LPCWSTR StgLanguageCodeFromFileName(LPCWSTR file_name);
uint32_t StgLanguageIdFromFileName(LPCWSTR file_name);
// The code of tdmLanguageID (169).
LPCWSTR StgGetLanguageCode(const StgContext* ctx);
// The primary language ID of a key in the low byte, 0 when unknown;
// sublanguage (may be null) receives the row's sublanguage.
uint32_t StgFindLanguageRow(uint32_t key, uint16_t* sublanguage);
int StgIsKnownLanguage(uint32_t key);
// tdmLanguageID is one of the keys 2-15 (languages writing a decimal comma).
int StgIsLanguageInList(const StgContext* ctx);

#endif  // COMMON_STG_UNITS_H_
