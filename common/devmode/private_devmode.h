// The private devmode: the 1016 bytes this driver keeps behind the public
// DEVMODEW, its header, signing, how far an incoming devmode is trusted,
// the version upgrade, a context's default settings, the devmode import, the
// printer's stored defaults and the regional defaults.
//
// Private header (devmode offsets, little-endian, unaligned):
//   220  4   signature "TAVO"
//   224  4   u32 tdmFolvane (0 when signed)
//   228  16  tdmIniFileName, ANSI, terminated
//   244  16  tdmiCDCVerStr, ANSI, terminated
//   260  16  tdmiKPJLVerStr, ANSI, terminated
//   276  8   tdmKcomMark: "KCOMMON" when the common block is in use, else ""
//   284  1   tdmKcomVersion (5 when in use)
//   285  32  tdmKcomMember
//   317  32  tdmKcomCaps
//   349  4   u32 model ID
//   353  4   u32 private size, 1016
//   357  4   u32 driver version, major * 100 + minor
//   361  2   u16 area offsets 0, 1236, 6500 (363, 365)
//   368  1   tdmMachineID; 811 tdmDriverType; 1218-1235 the state bytes
//
// Devmodes come from applications, the spooler and stored printer data:
// they are outside input. Every check here takes the real buffer length and
// reads nothing beyond it; members are always found at the constant area
// bases, never where a header says.
//
// Thread safety: the checks touch only the bytes given; the context
// operations follow the context (one thread at a time).
#ifndef COMMON_DEVMODE_PRIVATE_DEVMODE_H_
#define COMMON_DEVMODE_PRIVATE_DEVMODE_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/context.h"
#include "platform/base/win_types.h"

// --- Header layout ------------------------------------------------------------

inline constexpr char kStgDevmodeSignature[] = "TAVO";
inline constexpr char kStgKcomMark[] = "KCOMMON";
inline constexpr BYTE kStgKcomVersion = 5;

// The offsets are kStgDm*Offset of common/stg/context.h.

// Import flags.
inline constexpr uint32_t kStgImportPrompt = 0x4;
inline constexpr uint32_t kStgImportMerge = 0x8;
inline constexpr uint32_t kStgImportKeepLockPrnMethodOff = 0x10000;
inline constexpr uint32_t kStgImportImageFormReset = 0x20000;
inline constexpr uint32_t kStgImportKeepNotify = 0x400000;
inline constexpr uint32_t kStgImportNoUi = 0x2000000;
inline constexpr uint32_t kStgImportNoStore = 0x10000000;
inline constexpr uint32_t kStgImportRefresh = 0x40000000;
inline constexpr uint32_t kStgImportVisibleMask = 0xc220004;
inline constexpr uint32_t kStgImportNodeActionsMask = 0x1d220004;

// --- Signing --------------------------------------------------------------

// Writes "TAVO", 0 at 224, the model ID, 1016, the driver version (from the
// context's model information, else the built-in one) and the constant area
// offsets into a devmode buffer of at least 1236 bytes (this driver's own
// block or scratch copy). Null devmode: nothing.
void StgSignPrivateDevmode(DEVMODEW* dm, const StgContext* ctx);
// Writes only the three area offsets.
void StgResignPrivateSizes(DEVMODEW* dm);
// Fills the header texts from the model information: the private-INI name
// and the two version texts, each bounded to 15 bytes and zero-filled; the
// common block cleared, or marked "KCOMMON" version 5 in the
// user-interface module.
void StgWritePrivateHeaderTexts(StgContext* ctx);

// --- Validation -------------------------------------------------------------

// How far an incoming devmode is trusted.
enum StgDevmodeLevel : int {
  kStgDevmodeRefused = 0,    // another driver, model or a damaged private part
  kStgDevmodeSameModel = 1,  // this driver and model; maybe another size or version
  kStgDevmodeSameSize = 2,   // and the private part has this driver's layout
  kStgDevmodeCurrent = 3,    // and the same driver version
};

struct StgDevmodeVerdict {
  int level;           // StgDevmodeLevel
  const char* reason;  // why the next level was not reached; null at level 3
};

// Checks `size` bytes at `dm` against the built-in model information. A
// devmode reaches level 1 only when the buffer holds its public part (dmSize
// 220) and its declared private part (dmDriverExtra 1016), and the model ID,
// tdmMachineID and the driver-type rule agree (model driver type 0 wants
// tdmDriverType 0, type 1 wants 1). Level 2 adds the private size 1016,
// level 3 the driver version. The signature, the header texts and the area
// offsets are not judged: a private part that passes these checks is taken
// as this driver's whatever its mark, its texts are bounded and its offsets
// rewritten wherever it is taken.
StgDevmodeVerdict StgCheckDevmode(const void* dm, size_t size);

// The three levels as TRUE/FALSE, from StgCheckDevmode.
BOOL StgIsDevmodeSameModel(const DEVMODEW* dm, size_t size);
BOOL StgIsDevmodeSameSize(const DEVMODEW* dm, size_t size);
BOOL StgIsDevmodeCurrent(const DEVMODEW* dm, size_t size);
// Forms for a devmode whose buffer the caller guarantees to hold dmSize +
// dmDriverExtra bytes (as the spooler and the devmode copies hand them out).
BOOL StgIsDevmodeSameModel(const DEVMODEW* dm);
BOOL StgIsDevmodeSameSize(const DEVMODEW* dm);
BOOL StgIsDevmodeCurrent(const DEVMODEW* dm);

// 2 when both majors (version / 100) are below 3; same major: 1 when a's
// minor is below b's, else 0; different majors: 0 when a's is the greater,
// else 2.
int StgCompareVersions(uint32_t a, uint32_t b);
// -1 when the devmode is not even of the same model; else
// StgCompareVersions(its version, the driver's).
int StgCompareDevmodeVersion(const DEVMODEW* dm, size_t size);

// --- Upgrade -------------------------------------------------------------------

// The identifier whose description rule converts an older devmode one
// version step at a time.
inline constexpr char kStgConvertRuleName[] = "TVX_ConvertDevmode";

// For v = from + 1 while v <= to: wdmConvertVersion = v, then the actions of
// the convert rule; stops once wdmConvertVersion reads to or more (a step
// may jump ahead). No step without the identifier or with key 0. Returns
// the number of steps run.
int StgRunConvertDevmodeSteps(uint32_t from, uint32_t to, StgContext* ctx);
// When the live block's version compares as 1 (older minor of the same
// major): runs the steps and writes the driver's version into the live
// header; returns 1. 0 otherwise (nothing changes).
int StgUpgradeDevmodeVersion(StgContext* ctx);

// Steps of a merge, for the modules' own merges. The incoming devmode into
// a copy of the live one, bounded by `size`: its public part as far as the
// buffer holds it, its private part only when it is this driver's; true
// when the private part came along. The upgrade of such a copy through the
// live block (false: no memory, nothing changed). The live header made this
// driver's again, every text ending inside its field.
bool StgCopyIncomingDevmode(DEVMODEW* scratch, const DEVMODEW* incoming, size_t size);
bool StgUpgradeDevmodeCopy(StgContext* ctx, DEVMODEW* scratch);
void StgSealLiveDevmode(StgContext* ctx);

// --- Default settings -----------------------------------------------------------

// A new zeroed block holding the context's defaults; the caller owns it
// (StgFreeMem). The context's own block pointer is the same afterwards.
// `kind` 3 never takes the printer's stored devmode. Null when memory is
// short. Defaults come from the printer's default devmode when it is a
// devmode of this model and size (re-signed, area 3 from the description),
// else from the description's defaults per setting, the model, the
// regional and system facts, then a current printer devmode over area 1.
StgSettingsBlock* StgCreateDefaultSettings(StgContext* ctx, uint32_t kind);
// The context hook: builds the defaults for ctx->ws->kind into the
// context's block. FALSE when memory is short.
BOOL StgCreateDefaultSettingsHook(StgContext* ctx);

// The steps of the creation, on the context's block.
// The printer's stored default devmode over area 1 when it is one of this
// model and size (re-signed); FALSE, nothing changed, otherwise.
BOOL EnvLoadPrinterDefaultDevmode(StgContext* ctx);
// The derived public fields of the live devmode (StgRefreshDerivedFields).
void StgRefreshDerivedSettings(StgContext* ctx, int mode);
void StgFillBuiltinDefaults(StgContext* ctx);
void StgFillArea3Defaults(StgContext* ctx);
void StgSetDriverVersionText(StgContext* ctx);  // 1250 = the model's FileVersion
void StgInitStateBytes(StgContext* ctx);
// Copies the printer's default devmode over area 1 when it is current;
// TRUE when taken.
BOOL StgTakePrinterDevmode(StgContext* ctx);
// Writes the description's current value of the row's setting as option code;
// a listed setting whose list in force has no value for that code, and whose
// member is too small for the code itself, is left as it is.
void StgResetToNodeDefault(StgContext* ctx, const StgItemRow* row);

// --- Import -------------------------------------------------------------------

// Takes an incoming devmode (`size` real bytes; null for none) into the
// context as the import flags say. Without flag 0x8 or 0x2000000 nothing
// happens. The incoming private part is taken whole when current, upgraded
// when of an older minor version, otherwise only its public part is merged.
// Text members of the result are always terminated inside their fields.
// A visible import (any of 0xc220004) applies the administrator locks before
// the merge and again after it, so values under lock win over the incoming
// devmode's.
// Returns 1, or 0 when memory is short (live block untouched) or there is
// no context to take it into.
int StgImportDevmode(StgContext* ctx, const DEVMODEW* incoming, size_t size, uint32_t flags);

// What an import took of the incoming devmode. The answer above stays 1
// when nothing could be taken (callers rely on it); a caller that must not
// go on with defaults asks here.
enum StgImportTaken : int {
  kStgTakenNothing = 0,   // no devmode, an unreadable one, or no import flag
  kStgTakenPublic = 1,    // its public fields (another driver, model or version)
  kStgTakenUpgraded = 2,  // public and private part, brought to this version
  kStgTakenWhole = 3,     // public and private part as they were
};
// StgImportDevmode, telling in *taken what it took (kStgTakenNothing when
// it answers 0).
int StgImportDevmode(StgContext* ctx, const DEVMODEW* incoming, size_t size, uint32_t flags,
                     StgImportTaken* taken);

// --- Stored defaults ---------------------------------------------------------

// Refreshes the printer's stored defaults ("<printer>.DefaultSection" of the
// private INI, printer data "LockDefaultData") from the stored defaults or
// the live block; the live block is left as it was. 1, or 0 when memory is
// short or a store could not be written.
int StgSyncDefaultSettings(StgContext* ctx);
// StgCheckAndRepairValue of every ID first..last on its current value
// (through the repair hook; the pointer settings are never touched).
void StgRevalidateRange(StgContext* ctx, uint32_t first, uint32_t last);
// The repair pass: j = 35.. while j <= 696 and fewer than 600 steps
// (35-634); a setting without a description key, or whose key has no node
// in the loaded description, gets its repair handler.
void StgRepairAllSettings(StgContext* ctx, int mode);

// --- Regional defaults --------------------------------------------------------

// First character of LOCALE_ICOUNTRY of the user's locale when "1", "2" or
// "5" (as the number), else 0.
uint32_t StgGetUserCountryCode(StgContext* ctx);
// Country 1, 2 or 5: locale ID = country, unit 1, paper 1 (Letter); else 0,
// 0 and 9 (A4); kept in the work record, and 172 tdmLocaleID = locale ID.
void StgApplyLocaleCountry(StgContext* ctx);
// "ＭＳ Ｐゴシック" with the Japanese resource library, else "Arial", into
// `buffer` (`capacity` characters, terminated).
void StgGetDefaultFontFace(StgContext* ctx, LPWSTR buffer, size_t capacity);

#endif  // COMMON_DEVMODE_PRIVATE_DEVMODE_H_
