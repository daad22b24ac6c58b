#include "tools/api_status_layouts.h"

namespace tavo_cli {
namespace {

constexpr StatusField kVersion{0, 4, FieldType::kU32, "version"};

// A 32-byte record with one 32-bit value at byte 4.
StatusLayout Single(uint32_t code, const char* member) {
  return {code, 1, 32, {kVersion, {4, 4, FieldType::kU32, member}}};
}

const std::vector<StatusLayout>& Layouts() {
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
      Single(9, "dmCopies"),
      Single(22, "tdmExtOutputDirection"),
      Single(23, "tdmExtOutputOrderly"),
      Single(24, "tdmExtOutputWhitePaper"),
      Single(25, "tdmEmulation"),
      Single(27, "tdmExtPrintArea"),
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
