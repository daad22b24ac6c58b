/*
 * Describes, code by code and version by version, the byte layout of the driver's status records:
 * the total size, and where each named value lies, how long it is and how it is read. A lookup
 * walks one table, which is built on the first call from small builders for the record shapes that
 * recur and from plain initializers for the rest. Where a code has several versions, the later
 * ones keep the earlier fields at their offsets and add to them. Offsets and sizes are written by
 * hand and nothing here checks them against each other, so a change to one must be carried through
 * to the rest.
 */
#include "tools/commands/api_status_layouts.h"

#include <initializer_list>

#include "exclude/driver/api_codes.h"

namespace tavo_cli {
namespace {

// Put first in each layout, so bytes 0 to 3 hold the version whatever the code, and no other field
// starts below byte 4. The initializers read as offset, length in bytes, type, name and, for
// secret texts, a closing true.
constexpr StatusField kVersion{0, 4, FieldType::kU32, "version"};

// A 32-byte record with one 32-bit value at byte 4.
StatusLayout Single(uint32_t code, const char* member) {
  // The version is fixed at 1, so a code that gains a second version has to move to Plain or a
  // builder of its own. Bytes 8 to 31 count in the size but have no name.
  return {code, 1, 32, {kVersion, {4, 4, FieldType::kU32, member}}};
}

// A 32-byte record with no field of its own: codes that have no handler
// (the driver answers them from its tables alone).
StatusLayout Bare(uint32_t code) { return {code, 1, 32, {kVersion}}; }

// A 32-byte record with 32-bit values at bytes 4, 8, 12 and 16 (null: not
// in this version) and, when given, the switch at byte 28.
StatusLayout Plain(uint32_t code, uint32_t version, std::initializer_list<const char*> values,
                   const char* switch_member = nullptr) {
  // The size stays 32 however many values are given; only the list of fields grows.
  StatusLayout layout{code, version, 32, {kVersion}};
  // Values start right behind the version field.
  uint32_t offset = 4;
  // A name's place in the list alone decides its offset: the first goes to byte 4, the second to
  // 8, the third to 12. Reordering the names in a table entry therefore changes the layout.
  for (const char* member : values) {
    if (member != nullptr) layout.fields.push_back({offset, 4, FieldType::kU32, member});
    // Advances for a null name too, so the names behind a gap keep their places: with a null in
    // second place, the third name still lands at byte 12.
    offset += 4;
  }
  // The switch has a fixed place in the last four bytes, so it does not move when a version adds
  // values. Scale shows it: version 1 fills bytes 4, 8 and 12, version 2 adds tdmScaleCentering at
  // 16, and tdmFuncSelectScale is at 28 in both. With a switch there is room for at most six
  // values, since 4 + 6 * 4 = 28.
  if (switch_member != nullptr) layout.fields.push_back({28, 4, FieldType::kU32, switch_member});
  return layout;
}

// The print-method record: method, flags and the texts of each version.
// Passwords are secret fields.
StatusLayout PrintMethod(uint32_t version) {
  // Indexed by the version itself, so the version must be 1, 2 or 3; entry 0 only fills the slot
  // that no version uses. A fourth version needs an entry here besides its fields.
  constexpr uint32_t kSizes[] = {0, 392, 408, 484};
  // The fields common to all three versions. The texts are packed byte against byte without
  // alignment: the user ID takes 12 to 20, so the next text starts at 21. The last one ends at 130
  // + 260 = 390, and version 1 is two bytes longer, at 392.
  StatusLayout layout{kApiStatusPrintMethod,
                      version,
                      kSizes[version],
                      {kVersion,
                       {4, 4, FieldType::kU32, "tdmPrnMethod"},
                       {8, 4, FieldType::kU32, "flags"},
                       {12, 9, FieldType::kText, "tdmUserID"},
                       {21, 5, FieldType::kText, "tdmJOBPassword", true},
                       {26, 5, FieldType::kText, "tdmStoredPassword", true},
                       {31, 17, FieldType::kText, "tdmOwnerName"},
                       {48, 17, FieldType::kText, "tdmDocumentName"},
                       {65, 65, FieldType::kText, "tdmMergeFileName"},
                       {130, 260, FieldType::kText, "wdmOvlPath"}}};
  // Cumulative tests, not a switch: version 3 passes through this block and the next one, and so
  // carries the version 2 fields as well.
  if (version >= 2) {
    // Starts at 390, directly behind wdmOvlPath, and so takes in the two bytes that version 1
    // leaves unnamed at its end. The two texts of nine bytes end at 408, the size of version 2.
    layout.fields.push_back({390, 9, FieldType::kText, "tdmJOBPassword8", true});
    layout.fields.push_back({399, 9, FieldType::kText, "tdmStoredPassword8", true});
  }
  if (version >= 3) {
    // Version 3 goes on at 408, where version 2 ends. Its five texts run without gaps up to 468 +
    // 9 = 477.
    layout.fields.push_back({408, 17, FieldType::kText, "tdmDocumentName-m8"});
    layout.fields.push_back({425, 17, FieldType::kText, "tdmDocumentName-m9"});
    layout.fields.push_back({442, 9, FieldType::kText, "tdmStoredPassword-m9", true});
    layout.fields.push_back({451, 17, FieldType::kText, "tdmDocumentName-m10"});
    layout.fields.push_back({468, 9, FieldType::kText, "tdmStoredPassword-m10", true});
    // The number sits at 480 rather than 477, on the next multiple of four, and ends the record at
    // 484.
    layout.fields.push_back({480, 4, FieldType::kU32, "tdmSharedPrnData"});
  }
  return layout;
}

// A colour record of signed 16-bit values: the main setting at byte 8 and
// its text, line and image copies at 10, 12 and 14 (the copies on get).
StatusLayout PerObject(uint32_t code, const char* main, const char* text, const char* line,
                       const char* image) {
  // Bytes 4 to 7 and 16 to 31 belong to the record but have no name here. The type has to be the
  // signed one: read as unsigned, a stored -1 would come out as 65535.
  return {code,
          1,
          32,
          {kVersion,
           {8, 2, FieldType::kI16, main},
           {10, 2, FieldType::kI16, text},
           {12, 2, FieldType::kI16, line},
           {14, 2, FieldType::kI16, image}}};
}

// The colour balance: red, green and blue at 8, 10 and 12, then their
// text, line and image copies.
StatusLayout ColourBalance() {
  StatusLayout layout{kApiStatusColourBalance, 1, 32, {kVersion}};
  // Four groups of three in the order main, text, line, image. The loop below gives offsets by
  // position alone, so this order is the layout, and a name moved or left out shifts those behind
  // it. wdmColorBalanceRText is entry 3 and lands at 8 + 3 * 2 = 14.
  const char* names[] = {"tdmColorBalanceR",      "tdmColorBalanceG",      "tdmColorBalanceB",
                         "wdmColorBalanceRText",  "wdmColorBalanceGText",  "wdmColorBalanceBText",
                         "wdmColorBalanceRLine",  "wdmColorBalanceGLine",  "wdmColorBalanceBLine",
                         "wdmColorBalanceRImage", "wdmColorBalanceGImage", "wdmColorBalanceBImage"};
  // Twelve values of two bytes from byte 8 end at 8 + 24 = 32, exactly the record's size, so there
  // is no room for another name.
  uint32_t offset = 8;
  for (const char* name : names) {
    layout.fields.push_back({offset, 2, FieldType::kI16, name});
    offset += 2;
  }
  return layout;
}

// The watermark definition of code 16: 372 bytes, 412 from version 2 and
// 420 at version 3. "size" is the font point size of a text or the scale
// of an image.
StatusLayout Watermark(uint32_t version) {
  // The size is stated, not summed from the fields, so a new version needs its own arm here as
  // well as its own block of fields below.
  StatusLayout layout{kApiStatusWatermark,
                      version,
                      version == 1   ? 372u
                      : version == 2 ? 412u
                                     : 420u,
                      {kVersion}};
  // Ten values of four bytes from byte 4 end at 44, where the first text begins. An eleventh name
  // in this list would overlap that text.
  uint32_t offset = 4;
  for (const char* member : {"tdmWmKind", "wdmWmPosi", "wdmWmOpaque", "wdmWmPage", "wdmWmFontStyle",
                             "wdmWmEffect", "wdmWmColor", "wdmWmDensity", "size", "wdmWmAngle"}) {
    layout.fields.push_back({offset, 4, FieldType::kU32, member});
    offset += 4;
  }
  // The three texts follow each other without padding: 44 + 33 = 77, 77 + 32 = 109, and 109 + 263
  // = 372, the size of version 1.
  layout.fields.push_back({44, 33, FieldType::kText, "wdmWmChar"});
  layout.fields.push_back({77, 32, FieldType::kText, "wdmWmFontName"});
  layout.fields.push_back({109, 263, FieldType::kText, "wdmWmImage"});
  if (version < 2) return layout;
  // Set anew because the loop above left it at 44 and the texts do not move it. The eight values
  // of version 2 take bytes 372 to 403; bytes 404 to 411 count in its size of 412 but have no
  // name.
  offset = 372;
  for (const char* member :
       {"wdmWmLinePitch", "wdmWmTextPattern", "wdmWmTilePattern", "wdmWmTileColor",
        "wdmWmTileDensity", "wdmWmTileMask", "wdmWmTileRotate", "wdmWmSecretPattern"}) {
    layout.fields.push_back({offset, 4, FieldType::kU32, member});
    offset += 4;
  }
  if (version < 3) return layout;
  // Version 3 starts at 412, the full size of version 2, not at 404 where the last named value
  // ends.
  layout.fields.push_back({412, 4, FieldType::kU32, "wdmWMPrinterStamp2PlanePrint"});
  layout.fields.push_back({416, 4, FieldType::kU32, "wdmWMFuncSelectOrder"});
  return layout;
}

// Header and footer, 104 bytes in version 1 and 108 in version 2.
StatusLayout HeaderFooter(uint32_t version) {
  // The text at byte 68 is 36 bytes long and ends at 104, the size of version 1. Bytes 4 to 7 hold
  // one number for all the parts, whose bits are given at this builder's calls in the table.
  StatusLayout layout{kApiStatusHeaderFooter,
                      version,
                      version == 1 ? 104u : 108u,
                      {kVersion,
                       {4, 4, FieldType::kU32, "parts"},
                       {8, 32, FieldType::kText, "tdmHFFontName"},
                       {40, 4, FieldType::kU32, "tdmHFFontPoint"},
                       {44, 4, FieldType::kU32, "tdmHFDatePosi"},
                       {48, 4, FieldType::kU32, "tdmHFDateForm"},
                       {52, 4, FieldType::kU32, "tdmHFPagePosi"},
                       {56, 4, FieldType::kU32, "tdmHFPageForm"},
                       {60, 4, FieldType::kU32, "tdmHFStrPosi"},
                       {64, 4, FieldType::kU32, "tdmHFStrForm"},
                       {68, 36, FieldType::kText, "tdmHFString"}}};
  // Lies directly behind the version 1 record, at 104, and accounts for the four bytes by which
  // version 2 is longer.
  if (version == 2) layout.fields.push_back({104, 4, FieldType::kU32, "tdmHFFuncSelectOrder"});
  return layout;
}

// Copy protection, 172 bytes; mode 0 off, 1 copy guard, 2 pattern with
// text, 3 copy guard with text.
StatusLayout CopyProtect() {
  // The two texts are packed, 24 + 65 = 89 and 89 + 35 = 124, which brings the numbers back to a
  // multiple of four. The last named value ends at 152; the other 20 bytes of the 172 have no
  // name.
  return {kApiStatusCopyProtect,
          1,
          172,
          {kVersion,
           {4, 4, FieldType::kU32, "mode"},
           {8, 4, FieldType::kU32, "tdmCopyProtectColor"},
           {12, 4, FieldType::kU32, "tdmCopyProtectDensity"},
           {16, 4, FieldType::kU32, "tdmCopyProtectTileMask"},
           {20, 4, FieldType::kU32, "tdmCopyProtectFuncSelectSwitchPattern"},
           {24, 65, FieldType::kText, "tdmCopyProtectChar"},
           {89, 35, FieldType::kText, "tdmCopyProtectFontName"},
           {124, 4, FieldType::kU32, "tdmCopyProtectFontPoint"},
           {128, 4, FieldType::kU32, "tdmCopyProtectFontStyle"},
           {132, 4, FieldType::kU32, "tdmCopyProtectAngle"},
           {136, 4, FieldType::kU32, "tdmCopyProtectPosi"},
           {140, 4, FieldType::kU32, "tdmCopyProtectLinePitch"},
           {144, 4, FieldType::kU32, "tdmCopyProtectFuncSelectReverse"},
           {148, 4, FieldType::kU32, "outline"}}};
}

// Chapters, 36 bytes in version 1 and 40 in version 2; action 1 add, 2
// delete chapter n, 3 delete all.
StatusLayout Chapters(uint32_t version) {
  // Eight numbers from byte 4 fill version 1 completely: 4 + 8 * 4 = 36.
  StatusLayout layout{kApiStatusChapters,
                      version,
                      version == 1 ? 36u : 40u,
                      {kVersion,
                       {4, 4, FieldType::kU32, "tdmFuncSelectChapter"},
                       {8, 4, FieldType::kU32, "action"},
                       {12, 4, FieldType::kU32, "wdmChapterNum"},
                       {16, 4, FieldType::kU32, "n"},
                       {20, 4, FieldType::kU32, "wdmChapterPage"},
                       {24, 4, FieldType::kU32, "wdmChapterKind"},
                       {28, 4, FieldType::kU32, "wdmChapterTray"},
                       {32, 4, FieldType::kU32, "wdmChapterPrint"}}};
  // Takes bytes 36 to 39, which exist only in version 2; listed for version 1 it would lie outside
  // the record.
  if (version == 2) layout.fields.push_back({36, 4, FieldType::kU32, "end"});
  return layout;
}

// The table is built once, on the first call, and lives until the program ends. It is const and
// never grows, so pointers to its entries stay valid; FindStatusLayout relies on this.
const std::vector<StatusLayout>& Layouts() {
  // A pair of code and version should appear once, as the search stops at the first match;
  // otherwise the order of entries does not matter. Records that fit no builder are spelled out,
  // and their unnamed bytes are simply not listed: the identity record has none named between 32
  // and 40. The preset record has the size of the settings file record and its name and comment at
  // the same offsets, 264 and 301, but lists no path and adds a number at 816.
  static const std::vector<StatusLayout> layouts = {
      {kApiStatusSettingsFile,
       1,
       824,
       {kVersion,
        {4, 260, FieldType::kText, "path"},
        {264, 37, FieldType::kText, "wdmPresetName"},
        {301, 513, FieldType::kText, "wdmPresetComment"}}},
      Single(kApiStatusSource, "dmDefaultSource"),
      Single(kApiStatusMediaType, "tdmMediaType"),
      Single(kApiStatusOutputTray, "tdmOutputTrayID"),
      Single(kApiStatusColour, "dmColor"),
      Single(kApiStatusOrientation, "dmOrientation"),
      // The paper's custom size in 0.1 mm, as the devmode holds it; the
      // custom output size in display units (0.1 mm or 0.01 inch).
      Plain(kApiStatusPaper, 1, {"dmPaperSize", "dmPaperWidth", "dmPaperLength"}),
      Plain(kApiStatusPaper, 2,
            {"dmPaperSize", "dmPaperWidth", "dmPaperLength", "tdmPaperFreeSizeOrient"}),
      Plain(kApiStatusOutputSize, 1, {"tdmOutPaperSize"}),
      Plain(kApiStatusOutputSize, 2,
            {"tdmOutPaperSize", "tdmPrintFreeSizeWidth", "tdmPrintFreeSizeLength"}),
      Plain(kApiStatusOutputSize, 3,
            {"tdmOutPaperSize", "tdmPrintFreeSizeWidth", "tdmPrintFreeSizeLength",
             "tdmPrintFreeSizeOrient"}),
      Single(kApiStatusCopies, "dmCopies"),
      Plain(kApiStatusScale, 1, {"tdmScaleType", "tdmScaleH", "tdmScaleV"}, "tdmFuncSelectScale"),
      Plain(kApiStatusScale, 2, {"tdmScaleType", "tdmScaleH", "tdmScaleV", "tdmScaleCentering"},
            "tdmFuncSelectScale"),
      Plain(kApiStatusCover, 1, {"tdmCoverType", "tdmCoverInputTray"}, "tdmFuncSelectCover"),
      Plain(kApiStatusMark, 1, {"tdmMarkPaperType", "tdmMPInputTray"}, "tdmFuncSelectMark"),
      Plain(kApiStatusNup, 1, {"tdmNUPType"}, "tdmFuncSelectNup"),
      Plain(kApiStatusNup, 2, {"tdmNUPType", "tdmNUPLine"}, "tdmFuncSelectNup"),
      // Margins and shifts in 0.1 mm.
      Plain(kApiStatusDuplex, 1, {"tdmDuplexType", "tdmMarginOdd", "tdmMarginEven"},
            "tdmFuncSelectDuplex"),
      Watermark(1),
      Watermark(2),
      Watermark(3),
      // The watermark number: a stored stamp's 1-based number, or 256.
      Plain(kApiStatusWatermarkSelect, 1, {"watermark"}, "tdmFuncSelectWaterMark"),
      Plain(kApiStatusMargin, 1, {"tdmShiftDir", "tdmShiftMarginX", "tdmShiftMarginY"},
            "tdmFuncSelectMargin"),
      Plain(kApiStatusSort, 1, {"tdmSortType"}, "tdmFuncSelectSort"),
      Plain(kApiStatusSort, 2,
            {"tdmSortType", "tdmExtOutput2SeparationSheet", "tdmSeparationSheetCycle"},
            "tdmFuncSelectSort"),
      Plain(kApiStatusStaple, 1, {"tdmStapleType"}, "tdmFuncSelectStaple"),
      Plain(kApiStatusPunch, 1, {"tdmPunchType"}, "tdmFuncSelectPunch"),
      Single(kApiStatusOutputDirection, "tdmExtOutputDirection"),
      Single(kApiStatusOutputOrderly, "tdmExtOutputOrderly"),
      Single(kApiStatusWhitePaper, "tdmExtOutputWhitePaper"),
      Single(kApiStatusEmulation, "tdmEmulation"),
      Single(kApiStatusPrintArea, "tdmExtPrintArea"),
      Plain(kApiStatusPaperRotation, 1, {"tdmExtOutputPaperRotation"}),
      Plain(kApiStatusPaperRotation, 2, {"tdmExtOutputPaperRotation", "tdmRotationMode"}),
      Plain(kApiStatusPaperRotation, 3,
            {"tdmExtOutputPaperRotation", "tdmRotationMode", "tdmNupLayout", "tdmBookLayout"}),
      Single(kApiStatusJobBinding, "tdmActionMarge"),
      Single(kApiStatusActionProof, "tdmActionProof"),
      Single(kApiStatusActionSecurity, "tdmActionSecurity"),
      Single(kApiStatusActionStored, "tdmActionStored"),
      Single(kApiStatusActionOverlay, "tdmActionOverlay"),
      // A resolution code (list form) or a tdmDstResolutionBoth value.
      Single(kApiStatusResolution, "resolution"),
      {kApiStatusCmykPlanes,
       1,
       32,
       {kVersion,
        {4, 4, FieldType::kU32, "tdmPlaneUseCMYKCyan"},
        {8, 4, FieldType::kU32, "tdmPlaneUseCMYKMagenta"},
        {12, 4, FieldType::kU32, "tdmPlaneUseCMYKYellow"},
        {16, 4, FieldType::kU32, "tdmPlaneUseCMYKBlack"}}},
      // No handler, or never offered: the record is the version alone.
      Bare(kApiStatusReserved36),
      Bare(kApiStatusReserved37),
      Bare(kApiStatusReserved44),
      Bare(kApiStatusUseUserMacro),
      Bare(kApiStatusPrintMacro),
      Bare(kApiStatusBalanceMacro),
      Bare(kApiStatusUserPrintMacro),
      Single(kApiStatusAdjustMode, "tdmAdjustMode"),
      // Print method and user ID.
      PrintMethod(1),
      PrintMethod(2),
      PrintMethod(3),
      {kApiStatusUserId,
       1,
       392,
       {kVersion, {8, 4, FieldType::kU32, "flags"}, {12, 9, FieldType::kText, "tdmUserID"}}},
      // Output and finishing options.
      Single(kApiStatusFit2A4, "tdmExtOutput2A4Fit"),
      Single(kApiStatusEmfSpool, "tdmExtOutputEMFSpool"),
      Single(kApiStatusImagePrint, "tdmImagePrint"),
      Plain(kApiStatusFold, 1, {"tdmFoldType"}, "tdmFuncSelectFold"),
      Single(kApiStatusJobComplete, "tdmFunc2SelectJobComplete"),
      Single(kApiStatusJobError, "tdmFunc2SelectJobErr"),
      Single(kApiStatusPreview, "tdmPreviewPrint"),
      Plain(kApiStatusManualTrayOrientation, 1,
            {"tdmExtOutput2OrientationManualTray", "tdmOrientationManualTray"}),
      // Load share: the mode value, not the option kind the driver keeps.
      Single(kApiStatusLoadShare, "mode"),
      // Index rotation: 0 off, 1 on, 2 on with the shift.
      Single(kApiStatusIndexRotation, "state"),
      Single(kApiStatusCoverMedia, "tdmCoverMediaType"),
      Plain(kApiStatusEdgeCorner, 1, {"tdmCornerPosi"}, "tdmFunc2SelectEdgeCorner"),
      Single(kApiStatusMarginOverlap, "tdmFuncSelectMarginOverlap"),
      Plain(kApiStatusCrops, 1, {"tdmFuncSelectCrops", "tdmFuncSelectCropsFirst"}),
      // Creep margins in 0.1 mm.
      Plain(kApiStatusCreepMargins, 1, {"tdmCreepMarginInside", "tdmCreepMarginOutside"}),
      Single(kApiStatusPaperFace, "tdmExtOutput2PaperFace"),
      Single(kApiStatusPageSeparation, "tdmFunc2SelectPageSeparation"),
      Single(kApiStatusNearStandard, "tdmExtOutput2NearStandard"),
      Single(kApiStatusReduceFont, "tdmPrnFuncReduceFont"),
      Single(kApiStatusActionPause, "tdmActionPause"),
      Single(kApiStatusActionSave, "tdmActionSave"),
      Single(kApiStatusActionPrintAndSave, "tdmActionPrintAndSave"),
      Single(kApiStatusAdjustObject, "tdmAdjustObject"),
      Single(kApiStatusEcoColour, "tdmQualityFuncEcoColor"),
      Plain(kApiStatusTonerSave, 1, {"tdmTonerSave"}, "tdmFuncSelectTonerSave"),
      Single(kApiStatusColourMatching, "tdmColorMatching"),
      Single(kApiStatusIcmType, "tdmICMType"),
      Single(kApiStatusPrinterSide, "tdmExtOutputprinterSide"),
      // Colour settings per object.
      PerObject(kApiStatusColourMode, "tdmColorMode", "wdmColorModeText", "wdmColorModeLine",
                "wdmColorModeImage"),
      PerObject(kApiStatusBrightness, "tdmBrightness", "wdmBrightnessText", "wdmBrightnessLine",
                "wdmBrightnessImage"),
      PerObject(kApiStatusContrast, "tdmContrast", "wdmContrastText", "wdmContrastLine",
                "wdmContrastImage"),
      PerObject(kApiStatusSaturation, "tdmSaturation", "wdmSaturationText", "wdmSaturationLine",
                "wdmSaturationImage"),
      ColourBalance(),
      PerObject(kApiStatusColourRevision, "tdmQualityFuncColorRevision",
                "wdmQualityFuncTextColorRevision", "wdmQualityFuncLineColorRevision",
                "wdmQualityFuncImageColorRevision"),
      PerObject(kApiStatusIcmIntent, "tdmICMIntent", "wdmICMIntentText", "wdmICMIntentLine",
                "wdmICMIntentImage"),
      PerObject(kApiStatusColourMatchingMode, "tdmColorMatchingMode", "wdmColorMatchingText",
                "wdmColorMatchingLine", "wdmColorMatchingImage"),
      // Header and footer: parts bit 0 date, 1 page number, 2 text.
      HeaderFooter(1),
      HeaderFooter(2),
      {kApiStatusIdentity,
       1,
       300,
       {kVersion,
        {4, 4, FieldType::kU32, "subcode"},
        {8, 16, FieldType::kText, "text1"},
        {24, 4, FieldType::kU32, "value1"},
        {28, 4, FieldType::kU32, "value2"},
        {40, 260, FieldType::kText, "text2"}}},
      // Authentication state: 0 off, 1 on, 2 on with the secure mode.
      Single(kApiStatusAuthenticationState, "state"),
      CopyProtect(),
      {kApiStatusPreset,
       2,
       824,
       {kVersion,
        {264, 37, FieldType::kText, "wdmPresetName"},
        {301, 513, FieldType::kText, "wdmPresetComment"},
        {816, 4, FieldType::kU32, "number"}}},
      {kApiStatusAuthenticationUser,
       1,
       524,
       {kVersion,
        {4, 4, FieldType::kU32, "state"},
        {8, 257, FieldType::kText, "wdmAuthenticationUserName", true},
        {265, 259, FieldType::kText, "wdmAuthenticationPassword", true}}},
      {kApiStatusAuthenticationKey,
       1,
       44,
       {kVersion,
        {4, 4, FieldType::kU32, "state"},
        {8, 33, FieldType::kText, "wdmAuthenticationNetworkKey", true}}},
      {kApiStatusTrayInfo,
       1,
       56,
       {kVersion,
        {4, 4, FieldType::kU32, "tray"},
        {8, 4, FieldType::kU32, "paper"},
        {12, 4, FieldType::kU32, "orientation"},
        {16, 4, FieldType::kU32, "media"},
        {20, 4, FieldType::kU32, "lock"},
        {24, 4, FieldType::kU32, "kind1-0"},
        {28, 4, FieldType::kU32, "kind1-1"},
        {32, 4, FieldType::kU32, "kind1-2"},
        {36, 4, FieldType::kU32, "kind1-3"},
        {40, 4, FieldType::kU32, "kind2-0"},
        {44, 4, FieldType::kU32, "kind2-1"},
        {48, 4, FieldType::kU32, "kind2-2"},
        {52, 4, FieldType::kU32, "kind2-3"}}},
      // Cover type (0 off), input tray, outside cover.
      Plain(kApiStatusBackCover, 1,
            {"cover", "tdmBackCoverInputTray", "tdmExtOutput2ReverseCoverOutside"}),
      Plain(kApiStatusReverseCover, 1,
            {"cover", "tdmReverseCoverInputTray", "tdmExtOutput2ReverseCoverOutside"}),
      Chapters(1),
      Chapters(2),
      // Folding type (255 off); flags bit 0 punch, bit 1 corner.
      Plain(kApiStatusFolding, 1, {"tdmFoldingType", "variant", "flags"}),
      Plain(kApiStatusMacros, 1, {"tdmPrintMacro", "tdmBalanceMacro", "tdmUserPrintMacro"},
            "tdmUseUserMacro"),
  };
  // Has to go out by reference: with a copy, the lookup would return a pointer into a vector that
  // is gone when it returns.
  return layouts;
}

}  // namespace

// Finds the layout of a code. Version 0 asks for the newest one listed; another version must match
// exactly, with no fallback to a neighbour. For the paper code, 0 and 2 both give version 2, 1
// gives version 1, and 5 gives null. The result points into the shared table and must not be
// freed.
const StatusLayout* FindStatusLayout(uint32_t code, uint32_t version) {
  const StatusLayout* newest = nullptr;
  for (const StatusLayout& l : Layouts()) {
    if (l.code != code) continue;
    // No entry has version 0, so a request for the newest never ends here and always sees the
    // whole table.
    if (l.version == version) return &l;
    // Compares versions instead of taking the last entry seen, so the result does not depend on
    // the order in which a code's versions are listed.
    if (version == 0 && (newest == nullptr || l.version > newest->version)) newest = &l;
  }
  // Null when the code is not listed, or when it is but not in the version asked for; callers have
  // to check before using it.
  return newest;
}

// Returns string literals, so the result stays valid and needs no freeing.
const char* FieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::kU32:
      return "u32";
    case FieldType::kI16:
      return "i16";
    // Covers the text type and also any type without a case of its own: a type added later would
    // be reported as "text" until it gets one.
    default:
      return "text";
  }
}

}  // namespace tavo_cli
