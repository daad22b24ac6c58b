/*
 * Builds a table describing fixed binary records by code and version: each entry gives the
 * record's size in bytes and its fields as offset, length, type and name. Small builders make the
 * entries, since most records are 32 bytes long and differ only in the names of their values.
 * FindStatusLayout searches the table, which is built on first use and then shared by later calls.
 * The layouts hold no record data; they only say where a value lies.
 */
#include "tools/api_status_layouts.h"

#include <initializer_list>

namespace tavo_cli {
namespace {

// Every layout starts with this field, so bytes 0 to 3 hold the version whatever the code, and the
// other fields start at byte 4 or later.
constexpr StatusField kVersion{0, 4, FieldType::kU32, "version"};

// A 32-byte record with one 32-bit value at byte 4.
StatusLayout Single(uint32_t code, const char* member) {
  // Single entries are version 1; a code with further versions goes through Plain or Watermark,
  // which take the version as an argument.
  return {code, 1, 32, {kVersion, {4, 4, FieldType::kU32, member}}};
}

// A 32-byte record with 32-bit values at bytes 4, 8, 12 and 16 (null: not
// in this version) and, when given, the switch at byte 28.
StatusLayout Plain(uint32_t code, uint32_t version, std::initializer_list<const char*> values,
                   const char* switch_member = nullptr) {
  // The size stays 32 however few values are named. Bytes without a field are left undescribed, so
  // a reader of the layout cannot take them for values.
  StatusLayout layout{code, version, 32, {kVersion}};
  uint32_t offset = 4;
  for (const char* member : values) {
    // The offset advances for a null name too, so later values keep their places: {"a", nullptr,
    // "b"} gives a at byte 4 and b at byte 12.
    if (member != nullptr) layout.fields.push_back({offset, 4, FieldType::kU32, member});
    offset += 4;
  }
  // The switch does not follow the last value: with one value or four it is at byte 28. A seventh
  // value would land on the same bytes.
  if (switch_member != nullptr) layout.fields.push_back({28, 4, FieldType::kU32, switch_member});
  return layout;
}

// The watermark definition of code 16: 372 bytes, 412 from version 2 and
// 420 at version 3. "size" is the font point size of a text or the scale
// of an image.
StatusLayout Watermark(uint32_t version) {
  // Each version extends the one before it, so the fields are added in stages and the function
  // returns once the requested version is complete.
  StatusLayout layout{16, version, version == 1 ? 372u : version == 2 ? 412u : 420u, {kVersion}};
  uint32_t offset = 4;
  // Ten 32-bit values fill bytes 4 to 43. The order of the names sets their offsets, so inserting
  // or moving one shifts those after it.
  for (const char* member : {"tdmWmKind", "wdmWmPosi", "wdmWmOpaque", "wdmWmPage", "wdmWmFontStyle",
                             "wdmWmEffect", "wdmWmColor", "wdmWmDensity", "size", "wdmWmAngle"}) {
    layout.fields.push_back({offset, 4, FieldType::kU32, member});
    offset += 4;
  }
  // The texts lie back to back without alignment: 44 + 33 = 77, 77 + 32 = 109, and 109 + 263 =
  // 372, the whole size of version 1.
  layout.fields.push_back({44, 33, FieldType::kText, "wdmWmChar"});
  layout.fields.push_back({77, 32, FieldType::kText, "wdmWmFontName"});
  layout.fields.push_back({109, 263, FieldType::kText, "wdmWmImage"});
  if (version < 2) return layout;
  // Eight values from byte 372 end at byte 404. The remaining 8 bytes of the 412 have no field,
  // and the version 3 values start after them.
  offset = 372;
  for (const char* member :
       {"wdmWmLinePitch", "wdmWmTextPattern", "wdmWmTilePattern", "wdmWmTileColor",
        "wdmWmTileDensity", "wdmWmTileMask", "wdmWmTileRotate", "wdmWmSecretPattern"}) {
    layout.fields.push_back({offset, 4, FieldType::kU32, member});
    offset += 4;
  }
  if (version < 3) return layout;
  layout.fields.push_back({412, 4, FieldType::kU32, "wdmWMPrinterStamp2PlanePrint"});
  layout.fields.push_back({416, 4, FieldType::kU32, "wdmWMFuncSelectOrder"});
  return layout;
}

const std::vector<StatusLayout>& Layouts() {
  // Built once and not changed afterwards, so pointers to its entries stay good for later callers.
  // Versions of one code may stand in any order, but a repeated code and version pair would hide
  // the later entry from an exact search.
  static const std::vector<StatusLayout> layouts = {
      {1,
       1,
       824,
       {kVersion,
        {4, 260, FieldType::kText, "path"},
        {264, 37, FieldType::kText, "wdmPresetName"},
        {301, 513, FieldType::kText, "wdmPresetComment"}}},
      Single(2, "dmDefaultSource"),
      Single(3, "tdmMediaType"),
      Single(4, "tdmOutputTrayID"),
      Single(5, "dmColor"),
      Single(6, "dmOrientation"),
      // Custom sizes in display units (0.1 mm or 0.01 inch).
      Plain(7, 1, {"dmPaperSize", "dmPaperWidth", "dmPaperLength"}),
      Plain(7, 2, {"dmPaperSize", "dmPaperWidth", "dmPaperLength", "tdmPaperFreeSizeOrient"}),
      Plain(8, 1, {"tdmOutPaperSize"}),
      Plain(8, 2, {"tdmOutPaperSize", "tdmPrintFreeSizeWidth", "tdmPrintFreeSizeLength"}),
      Plain(8, 3,
            {"tdmOutPaperSize", "tdmPrintFreeSizeWidth", "tdmPrintFreeSizeLength",
             "tdmPrintFreeSizeOrient"}),
      Single(9, "dmCopies"),
      Plain(11, 1, {"tdmScaleType", "tdmScaleH", "tdmScaleV"}, "tdmFuncSelectScale"),
      Plain(11, 2, {"tdmScaleType", "tdmScaleH", "tdmScaleV", "tdmScaleCentering"},
            "tdmFuncSelectScale"),
      Plain(12, 1, {"tdmCoverType", "tdmCoverInputTray"}, "tdmFuncSelectCover"),
      Plain(13, 1, {"tdmMarkPaperType", "tdmMPInputTray"}, "tdmFuncSelectMark"),
      Plain(14, 1, {"tdmNUPType"}, "tdmFuncSelectNup"),
      Plain(14, 2, {"tdmNUPType", "tdmNUPLine"}, "tdmFuncSelectNup"),
      // Margins and shifts in 0.1 mm.
      Plain(15, 1, {"tdmDuplexType", "tdmMarginOdd", "tdmMarginEven"}, "tdmFuncSelectDuplex"),
      Watermark(1),
      Watermark(2),
      Watermark(3),
      // The watermark number: a stored stamp's 1-based number, or 256.
      Plain(17, 1, {"watermark"}, "tdmFuncSelectWaterMark"),
      Plain(18, 1, {"tdmShiftDir", "tdmShiftMarginX", "tdmShiftMarginY"}, "tdmFuncSelectMargin"),
      Plain(19, 1, {"tdmSortType"}, "tdmFuncSelectSort"),
      Plain(19, 2, {"tdmSortType", "tdmExtOutput2SeparationSheet", "tdmSeparationSheetCycle"},
            "tdmFuncSelectSort"),
      Plain(20, 1, {"tdmStapleType"}, "tdmFuncSelectStaple"),
      Plain(21, 1, {"tdmPunchType"}, "tdmFuncSelectPunch"),
      Single(22, "tdmExtOutputDirection"),
      Single(23, "tdmExtOutputOrderly"),
      Single(24, "tdmExtOutputWhitePaper"),
      Single(25, "tdmEmulation"),
      Single(27, "tdmExtPrintArea"),
      Plain(28, 1, {"tdmExtOutputPaperRotation"}),
      Plain(28, 2, {"tdmExtOutputPaperRotation", "tdmRotationMode"}),
      Plain(28, 3,
            {"tdmExtOutputPaperRotation", "tdmRotationMode", "tdmNupLayout", "tdmBookLayout"}),
      Single(29, "tdmActionMarge"),
      Single(30, "tdmActionProof"),
      Single(31, "tdmActionSecurity"),
      Single(32, "tdmActionStored"),
      Single(33, "tdmActionOverlay"),
      // A resolution code (list form) or a tdmDstResolutionBoth value.
      Single(34, "resolution"),
      {35,
       1,
       32,
       {kVersion,
        {4, 4, FieldType::kU32, "tdmPlaneUseCMYKCyan"},
        {8, 4, FieldType::kU32, "tdmPlaneUseCMYKMagenta"},
        {12, 4, FieldType::kU32, "tdmPlaneUseCMYKYellow"},
        {16, 4, FieldType::kU32, "tdmPlaneUseCMYKBlack"}}},
      Single(38, "tdmAdjustMode"),
  };
  return layouts;
}

}  // namespace

// Version 0 asks for the newest layout of the code: for code 7 it gives version 2. Any other
// version must match exactly, so code 7 with version 3 gives null, as does a code not in the
// table. The result points into the shared table and must not be freed.
const StatusLayout* FindStatusLayout(uint32_t code, uint32_t version) {
  const StatusLayout* newest = nullptr;
  for (const StatusLayout& l : Layouts()) {
    if (l.code != code) continue;
    if (l.version == version) return &l;
    if (version == 0 && (newest == nullptr || l.version > newest->version)) newest = &l;
  }
  return newest;
}

const char* FieldTypeName(FieldType type) { return type == FieldType::kU32 ? "u32" : "text"; }

}  // namespace tavo_cli
