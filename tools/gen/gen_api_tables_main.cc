// Build-time generator of the companion interface's status and capability
// tables: reads exclude/data/status_rows.txt, status_sizes.txt,
// status_switches.txt and capability_rows.txt and writes one C++ source
// with the constant arrays (handlers and answer routines empty until they
// are built).
// usage: tavo_gen_api_tables DATA_DIR OUTPUT.cc
// Every input error is reported as "file:line: message" and fails the build.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/stg/item_table.h"
#include "tools/gen/data_lines.h"

using gen::Die;
using gen::g_file;
using gen::Line;
using gen::Num;

namespace {

// The words of every line, without comments ("#" to the end of the line).
// A setting ID of the item table (0 allowed where `none` is set).
unsigned long Setting(const Line& line, size_t i, bool none) {
  unsigned long id = Num(line, i, 0xFFFF);
  if (id == 0 && none) return 0;
  if (StgItemIndex(static_cast<uint32_t>(id)) < 0)
    Die(line.number, "no setting " + std::to_string(id));
  return id;
}

// Rows of one range must run first..last without a gap.
void ExpectCode(const Line& line, unsigned long code, unsigned long expected) {
  if (code != expected)
    Die(line.number,
        "expected code " + std::to_string(expected) + ", found " + std::to_string(code));
}

// The status handlers built so far: the word in the data file and the
// function it names, per kind (set, check, get).
struct Handler {
  const char* word;
  const char* function;
};
constexpr Handler kSetHandlers[] = {
    {"single", "ApiSetSingleValue"},
    {"action", "ApiSetJobAction"},
    {"file", "ApiSetSettingsFile"},
    {"resolution", "ApiSetResolution"},
    {"planes", "ApiSetColourPlanes"},
    {"scale", "ApiSetScale"},
    {"nup", "ApiSetNup"},
    {"duplex", "ApiSetDuplex"},
    {"shift", "ApiSetShift"},
    {"sort", "ApiSetSort"},
    {"finishing", "ApiSetFinishing"},
    {"rotation", "ApiSetRotation"},
    {"wmselect", "ApiSetWatermarkSelect"},
    {"sheets", "ApiSetSheets"},
    {"method", "ApiSetPrintMethod"},
    {"userid", "ApiSetUserId"},
    {"output", "ApiSetOutputValue"},
    {"tristate", "ApiSetIndexRotation"},
    {"loadshare", "ApiSetLoadShare"},
    {"covermedia", "ApiSetCoverMedia"},
    {"fold", "ApiSetFold"},
    {"trayorient", "ApiSetTrayOrientation"},
    {"tonersave", "ApiSetTonerSave"},
    {"edgecorner", "ApiSetEdgeCorner"},
    {"overlap", "ApiSetMarginOverlap"},
    {"crops", "ApiSetCrops"},
    {"creep", "ApiSetCreepMargins"},
    {"perobject", "ApiSetPerObjectColour"},
    {"balance", "ApiSetColourBalance"},
    {"paper", "ApiSetPaper"},
    {"outsize", "ApiSetOutputSize"},
    {"watermark", "ApiSetWatermarkRecord"},
    {"covers", "ApiSetCovers"},
    {"chapters", "ApiSetChapters"},
    {"folding", "ApiSetFolding"},
    {"macro", "ApiSetPrintMacro"},
    {"authuser", "ApiSetAuthUser"},
    {"authkey", "ApiSetAuthKey"},
    {"identity", "ApiSetJobIdentity"},
    {"preset", "ApiSetPreset"},
    {"headerfooter", "ApiSetHeaderFooter"},
    {"copyprotect", "ApiSetCopyProtect"},
};
constexpr Handler kCheckHandlers[] = {
    {"single", "ApiCheckSingleValue"},
    {"open", "ApiStatusOpenCheck"},
    {"switch", "ApiStatusSwitchCheck"},
    {"planes", "ApiCheckColourPlanes"},
    {"scale", "ApiCheckScale"},
    {"nup", "ApiCheckNup"},
    {"sort", "ApiCheckSort"},
    {"rotation", "ApiCheckRotation"},
    {"sheets", "ApiCheckSheets"},
    {"method", "ApiCheckPrintMethod"},
    {"tristate", "ApiCheckIndexRotation"},
    {"loadshare", "ApiCheckLoadShare"},
    {"trayorient", "ApiCheckTrayOrientation"},
    {"tonersave", "ApiCheckTonerSave"},
    {"edgecorner", "ApiCheckEdgeCorner"},
    {"crops", "ApiCheckCrops"},
    {"creep", "ApiCheckCreepMargins"},
    {"perobject", "ApiCheckPerObjectColour"},
    {"balance", "ApiCheckColourBalance"},
    {"paper", "ApiCheckPaper"},
    {"outsize", "ApiCheckOutputSize"},
    {"covers", "ApiCheckCovers"},
    {"chapters", "ApiCheckChapters"},
    {"folding", "ApiCheckFolding"},
    {"macro", "ApiCheckPrintMacro"},
    {"authkey", "ApiCheckAuthKey"},
    {"identity", "ApiCheckJobIdentity"},
    {"preset", "ApiCheckPreset"},
    {"headerfooter", "ApiCheckHeaderFooter"},
    {"copyprotect", "ApiCheckCopyProtect"},
};
constexpr Handler kGetHandlers[] = {
    {"single", "ApiGetSingleValue"},
    {"file", "ApiGetSettingsFile"},
    {"resolution", "ApiGetResolution"},
    {"planes", "ApiGetColourPlanes"},
    {"scale", "ApiGetScale"},
    {"nup", "ApiGetNup"},
    {"duplex", "ApiGetDuplex"},
    {"shift", "ApiGetShift"},
    {"sort", "ApiGetSort"},
    {"finishing", "ApiGetFinishing"},
    {"rotation", "ApiGetRotation"},
    {"wmselect", "ApiGetWatermarkSelect"},
    {"sheets", "ApiGetSheets"},
    {"method", "ApiGetPrintMethod"},
    {"userid", "ApiGetUserId"},
    {"output", "ApiGetOutputValue"},
    {"tristate", "ApiGetIndexRotation"},
    {"loadshare", "ApiGetLoadShare"},
    {"covermedia", "ApiGetCoverMedia"},
    {"fold", "ApiGetFold"},
    {"trayorient", "ApiGetTrayOrientation"},
    {"tonersave", "ApiGetTonerSave"},
    {"edgecorner", "ApiGetEdgeCorner"},
    {"crops", "ApiGetCrops"},
    {"creep", "ApiGetCreepMargins"},
    {"perobject", "ApiGetPerObjectColour"},
    {"balance", "ApiGetColourBalance"},
    {"paper", "ApiGetPaper"},
    {"outsize", "ApiGetOutputSize"},
    {"watermark", "ApiGetWatermarkRecord"},
    {"trayinfo", "ApiGetTrayInfo"},
    {"covers", "ApiGetCovers"},
    {"chapters", "ApiGetChapters"},
    {"folding", "ApiGetFolding"},
    {"macro", "ApiGetPrintMacro"},
    {"authstate", "ApiGetAuthState"},
    {"authuser", "ApiGetAuthUser"},
    {"authkey", "ApiGetAuthKey"},
    {"identity", "ApiGetJobIdentity"},
    {"preset", "ApiGetPreset"},
    {"headerfooter", "ApiGetHeaderFooter"},
    {"copyprotect", "ApiGetCopyProtect"},
};

// The function a handler word names ("-": none); only where the handlers
// column says the code has that handler.
template <size_t N>
std::string HandlerFunction(const Line& l, size_t i, const Handler (&table)[N], bool allowed) {
  const std::string& word = l.words[i];
  if (word == "-") return "nullptr";
  if (!allowed) Die(l.number, "handler '" + word + "' where the code has none");
  for (const Handler& h : table)
    if (word == h.word) return h.function;
  Die(l.number, "unknown handler '" + word + "'");
}

std::string StatusRows(const std::string& dir, std::string* high) {
  std::vector<Line> lines = gen::ReadLines(dir, "status_rows.txt", gen::Comments::kTrailing);
  std::string low;
  unsigned long next_low = 1, next_high = 257;
  for (const Line& l : lines) {
    const unsigned long code = Num(l, 0, 0xFFFF);
    const bool in_low = code < 257;
    ExpectCode(l, code, in_low ? next_low : next_high);
    (in_low ? next_low : next_high) = code + 1;
    const unsigned long enabled = Num(l, 1, 1);
    const unsigned long version = Num(l, 2, 3);
    if (version < 1) Die(l.number, "version must be 1-3");
    const unsigned long main = Setting(l, 3, true);
    if (l.words.size() < 9) Die(l.number, "missing field 9");
    const std::string& h = l.words[4];
    int bits = 0;
    if (h != "-") {
      for (char c : h) {
        const int bit = c == 's' ? 1 : c == 'c' ? 2 : c == 'g' ? 4 : 0;
        if (bit == 0 || (bits & bit) != 0) Die(l.number, "bad handlers '" + h + "'");
        bits |= bit;
      }
    }
    const std::string set = HandlerFunction(l, 5, kSetHandlers, (bits & 1) != 0);
    const std::string check = HandlerFunction(l, 6, kCheckHandlers, (bits & 2) != 0);
    const std::string get = HandlerFunction(l, 7, kGetHandlers, (bits & 4) != 0);
    std::string related;
    if (!(l.words.size() == 9 && l.words[8] == "-")) {
      if (l.words.size() - 8 > 8) Die(l.number, "more than 8 related settings");
      std::set<unsigned long> seen;
      for (size_t i = 8; i < l.words.size(); ++i) {
        const unsigned long id = Setting(l, i, false);
        if (!seen.insert(id).second) Die(l.number, "related setting repeated");
        related += std::to_string(id) + ", ";
      }
    }
    std::string row = "    {" + std::to_string(code) + ", " + std::to_string(enabled) + ", " +
                      std::to_string(version) + ", " + std::to_string(main) + ", " +
                      std::to_string(bits) + ", " + set + ", " + check + ", " + get + ", {" +
                      related + "}},\n";
    (in_low ? low : *high) += row;
  }
  if (next_low != 80 || next_high != 270) Die(0, "codes must run 1-79 and 257-269");
  return low;
}

// The record sizes of the versioned codes: "code size level" for versions
// 1-3, "- -" for a version the code does not have; the versions of a code
// run without a gap, and each needs a level no lower than the one before.
std::string StatusSizes(const std::string& dir) {
  std::vector<Line> lines = gen::ReadLines(dir, "status_sizes.txt", gen::Comments::kTrailing);
  std::string rows;
  std::set<unsigned long> codes;
  for (const Line& l : lines) {
    if (l.words.size() != 7) Die(l.number, "expected 7 fields");
    const unsigned long code = Num(l, 0, 269);
    if (!codes.insert(code).second) Die(l.number, "code repeated");
    std::string row = "    {" + std::to_string(code) + ", {{0, 0}";
    bool ended = false;
    long last_level = 0;
    for (size_t v = 0; v < 3; ++v) {
      const bool absent = l.words[1 + 2 * v] == "-" && l.words[2 + 2 * v] == "-";
      if (absent) {
        ended = true;
        row += ", {0, 0}";
        continue;
      }
      if (ended) Die(l.number, "a version after a missing one");
      const unsigned long size = Num(l, 1 + 2 * v, 0xFFFF);
      const long level = static_cast<long>(Num(l, 2 + 2 * v, 16));
      if (level < last_level) Die(l.number, "a version needs a lower level than the one before");
      last_level = level;
      row += ", {" + std::to_string(size) + ", " + std::to_string(level) + "}";
    }
    rows += row + "}},\n";
  }
  if (lines.size() != 11) Die(0, "expected 11 rows");
  return rows;
}

// The switch table: "code setting flags", one row per code, the flags 0-3.
std::string StatusSwitches(const std::string& dir) {
  std::vector<Line> lines = gen::ReadLines(dir, "status_switches.txt", gen::Comments::kTrailing);
  std::string rows;
  std::set<unsigned long> codes;
  for (const Line& l : lines) {
    if (l.words.size() != 3) Die(l.number, "expected 3 fields");
    const unsigned long code = Num(l, 0, 269);
    if (!codes.insert(code).second) Die(l.number, "code repeated");
    const unsigned long setting = Setting(l, 1, false);
    const unsigned long flags = Num(l, 2, 3);
    rows += "    {" + std::to_string(code) + ", " + std::to_string(setting) + ", " +
            std::to_string(flags) + "},\n";
  }
  if (lines.size() != 16) Die(0, "expected 16 rows");
  return rows;
}

// An answer routine of the capability rows: its word in the data file, the
// function it names and which arguments it takes.
struct Routine {
  const char* word;
  const char* function;
  bool setting, width, mode, gate;
};
constexpr Routine kRoutines[] = {
    {"values", "ApiCapSettingValues", true, false, false, true},
    {"names", "ApiCapSettingNames", true, true, false, false},
    {"widen", "ApiCapWidenCodes", true, false, false, false},
    {"narrow", "ApiCapNarrowNames", true, true, false, false},
    {"option-values", "ApiCapOptionValues", true, false, false, true},
    {"method-values", "ApiCapPrintMethods", true, false, false, false},
    {"emulation-values", "ApiCapEmulations", true, false, false, false},
    {"option-names", "ApiCapOptionValueNames", true, true, true, true},
    {"described", "ApiCapDescribed", true, false, false, false},
    {"described-platform", "ApiCapDescribedOffPlatform", true, false, false, false},
    {"selectable", "ApiCapSelectable", true, false, true, true},
    {"cover-media", "ApiCapCoverMedia", false, false, false, false},
    {"folding", "ApiCapFolding", true, false, false, false},
    {"range-max", "ApiCapRangeMax", true, false, false, false},
    {"range-min", "ApiCapRangeMin", true, false, false, false},
    {"has-range", "ApiCapHasRange", true, false, false, false},
    {"scale-max", "ApiCapScaleMax", false, false, false, false},
    {"scale-min", "ApiCapScaleMin", false, false, false, false},
    {"low-max", "ApiCapLowMax", true, false, false, false},
    {"low-min", "ApiCapLowMin", true, false, false, false},
    {"max-copies", "ApiCapMaxCopies", false, false, false, false},
    {"separation-max", "ApiCapSeparationMax", true, false, false, false},
    {"paper-extents", "ApiCapPaperExtents", false, false, false, false},
    {"custom-max", "ApiCapCustomMax", false, false, false, false},
    {"custom-min", "ApiCapCustomMin", false, false, false, false},
    {"custom-max32", "ApiCapCustomMax32", false, false, false, false},
    {"custom-min32", "ApiCapCustomMin32", false, false, false, false},
    {"one", "ApiCapOne", false, false, false, false},
    {"model-caps", "ApiCapModelCaps", false, false, false, false},
    {"companion", "ApiCapCompanionTool", false, false, true, false},
    {"setting-on", "ApiCapSettingOn", true, false, false, false},
    {"func-flag", "ApiCapFuncFlag", false, false, true, false},
    {"from-level", "ApiCapFromLevel", false, false, true, false},
    {"func-flag-level", "ApiCapFuncFlagFromLevel", false, false, true, false},
    {"setting-value", "ApiCapSettingValue", true, false, false, false},
    {"colour", "ApiCapColour", false, false, false, false},
    {"scale-kinds", "ApiCapScaleTypes", false, false, false, false},
    {"cover-sort", "ApiCapCoverSort", false, false, false, false},
    {"slip-sheet", "ApiCapSlipSheet", false, false, false, false},
    {"duplex", "ApiCapDuplex", false, false, false, false},
    {"watermark-kinds", "ApiCapWatermarkKinds", false, false, false, false},
    {"stamps", "ApiCapStamps", false, false, false, false},
    {"stamp-names", "ApiCapStampNames", false, true, false, false},
    {"resolutions", "ApiCapResolutions", false, false, false, false},
    {"slip-sheet-types", "ApiCapSlipSheetTypes", false, false, false, false},
    {"colour-modes", "ApiCapColourModes", false, false, false, false},
    {"fold-kinds", "ApiCapFoldKinds", false, false, false, false},
    {"job-notices", "ApiCapJobNotices", false, false, false, false},
    {"authentication", "ApiCapAuthentication", false, false, false, false},
    {"authentication-mode", "ApiCapAuthenticationMode", false, false, false, false},
    {"authentication-modes", "ApiCapAuthenticationModes", false, false, false, false},
    {"text-field", "ApiCapTextField", true, false, false, false},
    {"presets", "ApiCapPresets", false, false, false, false},
    {"preset-names", "ApiCapPresetNames", false, true, false, false},
    {"load-share-modes", "ApiCapLoadShareModes", false, false, false, false},
    {"chapter-max", "ApiCapChapterMax", false, false, false, false},
    {"duplex-types-on", "ApiCapDuplexTypesOn", false, false, false, false},
    {"duplex-types", "ApiCapDuplexTypes", false, false, false, false},
    {"nup-types", "ApiCapNupTypes", false, false, false, false},
    {"nup-types-all", "ApiCapNupTypesAll", false, false, false, false},
    {"quality-sets", "ApiCapQualitySets", false, false, false, false},
    {"quality-set-names", "ApiCapQualitySetNames", false, true, false, false},
    {"toner-save", "ApiCapTonerSave", false, false, false, false},
    {"toner-save-levels", "ApiCapTonerSaveLevels", false, false, false, false},
    {"matching-modes", "ApiCapMatchingModes", false, false, false, false},
    {"matching-mode-names", "ApiCapMatchingModeNames", false, true, false, false},
};

struct Form {
  const char* word;
  const char* value;
};
constexpr Form kForms[] = {
    {"value", "kValue"},      {"u32-list", "kU32List"}, {"u16-pair", "kU16Pair"},
    {"i32-pair", "kI32Pair"}, {"names", "kNames"},      {"pair-list", "kPairList"},
};

// A capability's name: lower-case words of letters and digits joined by
// single hyphens.
bool GoodName(const std::string& name) {
  if (name.empty() || name.front() == '-' || name.back() == '-') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '-' ? name[i + 1] == '-' : !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      return false;
  }
  return true;
}

// An optional number: "-" is 0 and absent.
unsigned long Optional(const Line& line, size_t i, unsigned long max, bool* present) {
  *present = line.words[i] != "-";
  return *present ? Num(line, i, max) : 0;
}

std::string CapabilityRow(const Line& l, std::set<std::string>* names,
                          std::set<unsigned long>* routed, std::vector<unsigned long>* gates) {
  if (l.words.size() != 10) Die(l.number, "expected 10 fields");
  const unsigned long id = Num(l, 0, 0xFFFFFFFF);
  const unsigned long enabled = Num(l, 1, 1);
  const unsigned long condition = Setting(l, 2, true);
  const std::string& word = l.words[3];
  const Routine* routine = nullptr;
  if (word != "-") {
    for (const Routine& r : kRoutines)
      if (word == r.word) routine = &r;
    if (routine == nullptr) Die(l.number, "unknown routine '" + word + "'");
    if (enabled == 0) Die(l.number, "a disabled row has no routine");
    routed->insert(id);
  }
  bool has_setting = false, has_width = false, has_mode = false, has_gate = false;
  const unsigned long setting = l.words[4] == "-" ? 0 : Setting(l, 4, false);
  has_setting = setting != 0;
  const unsigned long width = Optional(l, 5, 260, &has_width);
  const unsigned long mode = Optional(l, 6, 0x7FFFFFFF, &has_mode);
  const unsigned long gate = Optional(l, 7, 0xFFFFFFFF, &has_gate);
  if (routine != nullptr) {
    if (has_setting != routine->setting) Die(l.number, "setting does not fit " + word);
    if (has_width != routine->width) Die(l.number, "width does not fit " + word);
    if (has_mode != routine->mode) Die(l.number, "mode does not fit " + word);
    if (has_gate && !routine->gate) Die(l.number, word + " takes no gate");
  }
  if (has_gate) gates->push_back(gate);
  const Form* form = nullptr;
  for (const Form& f : kForms)
    if (l.words[8] == f.word) form = &f;
  if (form == nullptr) Die(l.number, "unknown form '" + l.words[8] + "'");
  if ((std::string(form->word) == "names") != has_width)
    Die(l.number, "a name list, and only a name list, has a width");
  const std::string& name = l.words[9];
  if (!GoodName(name)) Die(l.number, "bad name '" + name + "'");
  if (!names->insert(name).second) Die(l.number, "name '" + name + "' repeated");
  return "    {" + std::to_string(id) + "u, " + std::to_string(enabled) + ", " +
         std::to_string(condition) + ", " + (routine != nullptr ? routine->function : "nullptr") +
         ", " + std::to_string(setting) + ", " + std::to_string(width) + ", " +
         std::to_string(mode) + ", " + std::to_string(gate) +
         "u, ApiCapabilityForm::" + form->value + ", \"" + name + "\"},\n";
}

void CapabilityRows(const std::string& dir, std::string* low, std::string* high,
                    std::string* special) {
  std::vector<Line> lines = gen::ReadLines(dir, "capability_rows.txt", gen::Comments::kTrailing);
  unsigned long next_low = 1, next_high = 257;
  std::set<std::string> names;
  std::set<unsigned long> routed;
  std::vector<unsigned long> gates;
  for (const Line& l : lines) {
    const unsigned long id = Num(l, 0, 0xFFFFFFFF);
    const std::string row = CapabilityRow(l, &names, &routed, &gates);
    if (id < 257) {
      ExpectCode(l, id, next_low);
      next_low = id + 1;
      *low += row;
    } else if (id < 512) {
      ExpectCode(l, id, next_high);
      next_high = id + 1;
      *high += row;
    } else {
      *special += row;
    }
  }
  if (next_low != 128 || next_high != 283 || special->empty())
    Die(0, "IDs must run 1-127 and 257-282, with the special IDs after them");
  for (unsigned long gate : gates)
    if (routed.count(gate) == 0) Die(0, "gate " + std::to_string(gate) + " has no routine");
}

// The option-string table: "code string" rows, exactly as many as the
// table holds.
std::string OptionStrings(const std::string& dir) {
  std::vector<Line> lines = gen::ReadLines(dir, "option_strings.txt", gen::Comments::kTrailing);
  std::string rows;
  for (const Line& l : lines) {
    if (l.words.size() != 2) Die(l.number, "expected 2 fields");
    const unsigned long code = Num(l, 0, 0xFFFF);
    const unsigned long string_id = Num(l, 1, 0xFFFF);
    if (code == 0 || string_id == 0) Die(l.number, "code and string must be nonzero");
    rows += "    {" + std::to_string(code) + ", " + std::to_string(string_id) + "},\n";
  }
  if (lines.size() != 48) Die(0, "expected 48 rows");
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tavo_gen_api_tables DATA_DIR OUTPUT.cc\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string status_high;
  const std::string status_low = StatusRows(dir, &status_high);
  std::string cap_low, cap_high, cap_special;
  CapabilityRows(dir, &cap_low, &cap_high, &cap_special);
  const std::string option_strings = OptionStrings(dir);
  const std::string status_sizes = StatusSizes(dir);
  const std::string status_switches = StatusSwitches(dir);
  std::ofstream out(argv[2]);
  out << "// Generated by tavo_gen_api_tables from exclude/data; do not edit.\n"
         "#include \"exclude/caps/api_cap_answers.h\"\n"
         "#include \"exclude/caps/api_cap_oneoff.h\"\n"
         "#include \"exclude/caps/api_cap_stores.h\"\n"
         "#include \"exclude/status/api_status.h\"\n"
         "#include \"exclude/status/api_status_document.h\"\n"
         "#include \"exclude/status/api_status_layout.h\"\n"
         "#include \"exclude/status/api_status_method.h\"\n"
         "#include \"exclude/status/api_status_output.h\"\n"
         "#include \"exclude/status/api_status_colour.h\"\n"
         "#include \"exclude/status/api_status_watermark.h\"\n"
         "#include \"exclude/status/api_status_paper.h\"\n"
         "#include \"exclude/status/api_status_watermark_record.h\"\n"
         "#include \"exclude/status/api_status_trays.h\"\n"
         "#include \"exclude/status/api_status_auth.h\"\n"
         "#include \"exclude/status/api_status_identity.h\"\n"
         "#include \"exclude/status/api_status_page_marks.h\"\n"
         "#include \"exclude/status/api_status_tables.h\"\n"
         "#include \"exclude/driver/api_tables.h\"\n\n"
         "const ApiStatusEntry kApiStatusLow[kApiStatusLowRows] = {\n"
      << status_low << "};\n\nconst ApiStatusEntry kApiStatusHigh[kApiStatusHighRows] = {\n"
      << status_high
      << "};\n\nconst ApiCapabilityEntry kApiCapabilityLow[kApiCapabilityLowRows] = {\n"
      << cap_low
      << "};\n\nconst ApiCapabilityEntry kApiCapabilityHigh[kApiCapabilityHighRows] = {\n"
      << cap_high
      << "};\n\nconst ApiCapabilityEntry kApiCapabilitySpecial[kApiCapabilitySpecialRows] = {\n"
      << cap_special << "};\n\nconst ApiOptionString kApiOptionStrings[kApiOptionStringRows] = {\n"
      << option_strings << "};\n";
  out << "\nconst ApiStatusRecordSize kApiStatusRecordSizes[kApiStatusRecordSizeRows] = {\n"
      << status_sizes
      << "};\n\nconst ApiStatusSwitch kApiStatusSwitches[kApiStatusSwitchRows] = {\n"
      << status_switches << "};\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
