#include "common/stg/item_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/stg/chapter_list.h"
#include "common/stg/setting_ids.h"

namespace {

const StgTableSet* Tables() { return StgGetStaticContext(); }

std::u16string Member(uint32_t id) {
  const WCHAR* m = StgGetMemberName(Tables(), id);
  return m ? std::u16string(m) : std::u16string();
}

std::vector<std::pair<uint32_t, uint16_t>> Section(const StgValuePair* p, int section) {
  for (int s = 0; s < section; ++s) {
    while (p->option_code != 0) ++p;
    ++p;
  }
  std::vector<std::pair<uint32_t, uint16_t>> out;
  for (; p->option_code != 0; ++p) out.emplace_back(p->value, p->option_code);
  return out;
}

TEST(SettingTable, CountsAndIdRanges) {
  ASSERT_EQ(Tables()->items.count, kStgItemCount);
  std::map<uint32_t, int> codes, stores;
  int lists = 0;
  for (size_t i = 0; i < kStgItemCount; ++i) {
    const StgItemDef& d = kStgItemDefs[i];
    uint32_t expect_id = i < 1555 ? i + 1 : 10001 + (i - 1555);
    ASSERT_EQ(d.id, expect_id);
    uint32_t code = StgTypeCode(d.type);
    ++codes[StgIsBitCode(code) ? 16 : code];
    ++stores[d.store];
    lists += d.values != nullptr;
  }
  // Twelve rows are wider than their family's count would make them,
  // because of what they hold: tdmNUPType (92) the N-up and poster types up
  // to 0x8004 (unsigned 16-bit), tdmLockDstResolutionBoth (10434) a
  // resolution code (unsigned 8-bit), tdmLogging (10275) the double word
  // printer data keeps (unsigned 32-bit), tdmPaperFitType (611) its default
  // 1027 (unsigned 16-bit), and the custom sizes' dot values 340, 341, 344,
  // 345, 916, 917, 921 and 922 up to the 154771-dot limit (unsigned 32-bit).
  // wdmChkPassword (1552), the print-type password typed again, is a text,
  // and so are tdmHFFontName (115), the header/footer face of 32 bytes, and
  // tdmHFString (114), the header/footer text of 33. Two unnamed work
  // settings hold values: the preset maintenance list's index (1545,
  // signed 8-bit) and the options page's media choice (1549, unsigned
  // 16-bit).
  EXPECT_EQ(
      codes,
      (std::map<uint32_t, int>{
          {1, 33}, {2, 55}, {3, 1}, {4, 150}, {5, 158}, {6, 145}, {10, 79}, {11, 2}, {16, 1366}}));
  EXPECT_EQ(stores, (std::map<uint32_t, int>{{0, 61}, {1, 1911}, {2, 17}}));
  // The chapter kind and print choice have theirs too, and so do the
  // trays of the cover, back-cover, slip-sheet, reverse-cover and chapter
  // sheets, the colour-matching choice pairs its user profiles with
  // their options, the rendering intent of colour matching has its own, and
  // so have the N-up kind and the print type, and the trays of the custom
  // paper and print sizes (paper source codes). Collate has none: its
  // node is on/off, whose codes are the stored 0 and 1. The options page's
  // paper-size and media choices hold a tray's paper and media, so they map
  // them as the trays' own settings do. The print area names its standard
  // area and the output tray the printer's default, whose stored 0 cannot
  // be a code. The custom-size page's slot tray maps paper source codes, as
  // the custom paper and print sizes' trays do. The scale type names its
  // "none", whose stored 0 cannot be a code either. The punch and staple
  // positions name theirs, none (0) among them, by codes of their own, and
  // the toner-save density type's codes name its preset combinations. The
  // shift direction, the header and footer's three places and three forms
  // name values whose codes would load tray and media names; the summaries'
  // N-up type holds the N-up type's value and maps it as the N-up type
  // does. The colour process and the dithering (with its copies for text,
  // lines and images) name their 0-2 the same way. The custom sizes'
  // orientations (the slot edited and the custom paper and print sizes)
  // name upright and lying by their radio buttons' ids.
  EXPECT_EQ(lists, 79 + 2 + 5 + 1 + 1 + 2 + 2 + 2 + 2 + 1 + 1 + 2 + 1 + 7 + 1 + 5 + 3);
  EXPECT_EQ(StgTypeCode(StgFindEntry(Tables(), 10289)->type), 3u);
}

// The one answer to "is this type code text, and is it wide" for every
// code a type word can hold (bits 24-29). The table uses 10 and 11 only, so
// the other text codes are what the string accessors would meet in a row
// that a caller retypes.
TEST(SettingTable, TextTypeCodes) {
  struct Case {
    const char* name;
    uint32_t first, last;
    bool text, wide;
  };
  const Case kCases[] = {
      {.name = "no type", .first = 0, .last = 0, .text = false, .wide = false},
      {.name = "numbers", .first = 1, .last = 6, .text = false, .wide = false},
      {.name = "ANSI 7", .first = 7, .last = 7, .text = true, .wide = false},
      {.name = "wide 8", .first = 8, .last = 8, .text = true, .wide = true},
      {.name = "9 is no text", .first = 9, .last = 9, .text = false, .wide = false},
      {.name = "ANSI 10", .first = 10, .last = 10, .text = true, .wide = false},
      {.name = "wide 11", .first = 11, .last = 11, .text = true, .wide = true},
      {.name = "12 is no text", .first = 12, .last = 12, .text = false, .wide = false},
      {.name = "text-like 13-15", .first = 13, .last = 15, .text = true, .wide = false},
      {.name = "bits", .first = 16, .last = 47, .text = false, .wide = false},
      {.name = "beyond the bits", .first = 48, .last = 63, .text = false, .wide = false},
  };
  uint32_t next = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.first, next) << "the cases cover every code once";
    for (uint32_t code = c.first; code <= c.last; ++code) {
      EXPECT_EQ(StgIsTextCode(code), c.text) << code;
      EXPECT_EQ(StgIsWideTextCode(code), c.wide) << code;
      // Text, number and bit exclude one another.
      EXPECT_FALSE(StgIsTextCode(code) && StgIsBitCode(code)) << code;
    }
    next = c.last + 1;
  }
  EXPECT_EQ(next, 64u);
  // Through the type word: dmDeviceName is wide text, tdmIniFileName ANSI.
  EXPECT_TRUE(StgIsWideTextCode(StgTypeCode(StgFindEntry(Tables(), 1)->type)));
  EXPECT_TRUE(StgIsTextCode(StgTypeCode(StgFindEntry(Tables(), 697)->type)));
  EXPECT_FALSE(StgIsWideTextCode(StgTypeCode(StgFindEntry(Tables(), 697)->type)));
}

// Every member inside its area, the area as the ID range says, and no two
// members overlap except bit settings sharing their word.
TEST(SettingTable, AreasBoundsAndOverlaps) {
  const uint32_t kAreaSize[4] = {0, 1236, 5264, 3576};
  std::vector<int> owner[4];
  for (int a = 1; a <= 3; ++a) owner[a].assign(kAreaSize[a], -1);
  for (size_t i = 0; i < kStgItemCount; ++i) {
    const StgItemDef& d = kStgItemDefs[i];
    SCOPED_TRACE(d.id);
    uint32_t area = StgTypeArea(d.type), size = StgTypeSize(d.type);
    uint32_t expect_area = d.id <= 722                                        ? 1
                           : (d.id <= 1452 || (d.id >= 1544 && d.id <= 1555)) ? 3
                                                                              : 2;
    ASSERT_EQ(area, expect_area);
    ASSERT_GT(size, 0u);
    ASSERT_LE(d.offset + size, kAreaSize[area]);
    uint32_t code = StgTypeCode(d.type);
    if (StgIsBitCode(code)) {
      ASSERT_LT((code - 16) / 8, size) << "bit outside its member";
    }
    for (uint32_t b = d.offset; b < d.offset + size; ++b) {
      int& o = owner[area][b];
      if (o >= 0) {
        const StgItemDef& other = kStgItemDefs[o];
        bool shared_word = StgIsBitCode(code) && StgIsBitCode(StgTypeCode(other.type)) &&
                           other.offset == d.offset && StgTypeSize(other.type) == size;
        ASSERT_TRUE(shared_word) << "overlaps setting " << other.id;
      } else {
        o = static_cast<int>(i);
      }
    }
  }
  // The four pointer slots stay free.
  for (uint32_t b = 348; b < 380; ++b) EXPECT_EQ(owner[2][b], -1) << b;
}

TEST(SettingTable, FixedLayout) {
  struct Case {
    uint32_t id, key, code, size, area, offset;
  };
  const Case kCases[] = {
      {1, 88, 11, 64, 1, 0},        {7, 406, 2, 2, 1, 76},     {8, 400, 2, 2, 1, 78},
      {20, 0, 11, 64, 1, 102},      {35, 0, 0, 1, 1, 368},     {37, 387, 1, 1, 1, 370},
      {46, 404, 2, 2, 1, 400},      {89, 402, 5, 2, 1, 442},   {90, 813, 5, 2, 1, 444},
      {171, 1396, 4, 1, 1, 580},    {242, 0, 0, 1, 1, 811},    {348, 99, 6, 4, 1, 852},
      {689, 0, 0, 0, 1, 1178},      {697, 89, 10, 16, 1, 228}, {704, 10, 6, 4, 1, 224},
      {705, 11, 4, 1, 1, 1218},     {722, 28, 4, 1, 1, 1235},  {723, 0, 16, 4, 3, 0},
      {914, 0, 47, 4, 3, 20},       {915, 795, 10, 33, 3, 24}, {1020, 0, 5, 2, 3, 2510},
      {1250, 1217, 10, 9, 3, 3476}, {10004, 0, 2, 2, 2, 12},   {10005, 0, 6, 4, 2, 16},
      {10418, 0, 16, 1, 2, 340},    {166, 0, 29, 2, 1, 576},   {447, 0, 16, 4, 1, 896},
      {478, 0, 47, 4, 1, 896},      {562, 0, 16, 4, 1, 1020},  {563, 0, 17, 4, 1, 1020},
      {114, 1124, 10, 33, 1, 534},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    const StgItemRow* r = StgFindEntry(Tables(), c.id);
    ASSERT_NE(r, nullptr);
    if (c.key) {
      EXPECT_EQ(r->key, c.key);
    }
    if (c.code) {
      EXPECT_EQ(StgTypeCode(r->type), c.code);
    }
    if (c.size) {
      EXPECT_EQ(StgTypeSize(r->type), c.size);
    }
    EXPECT_EQ(StgTypeArea(r->type), c.area);
    EXPECT_EQ(r->offset, c.offset);
  }
  // Fixed offsets of a family and the header texts.
  for (uint32_t id = 153; id <= 168; ++id) EXPECT_EQ(StgFindEntry(Tables(), id)->offset, 576u);
  const uint32_t kHeader[][2] = {{698, 244}, {699, 260}, {700, 276},
                                 {701, 284}, {702, 285}, {703, 317}};
  for (auto& h : kHeader) EXPECT_EQ(StgFindEntry(Tables(), h[0])->offset, h[1]) << h[0];
  for (uint32_t id = 705; id <= 722; ++id)
    EXPECT_EQ(StgFindEntry(Tables(), id)->offset, 1218 + id - 705);
  for (uint32_t id = 723; id <= 914; ++id) {
    const StgItemRow* r = StgFindEntry(Tables(), id);
    EXPECT_EQ(r->offset, (id - 723) / 32 * 4);
    EXPECT_EQ(StgTypeCode(r->type), 16 + (id - 723) % 32);
  }
}

TEST(SettingTable, PublicFieldsAtDevmodeOffsets) {
  struct Case {
    uint32_t id;
    size_t offset, size;
  };
#define F(id, field) \
  { id, offsetof(DEVMODEW, field), sizeof(DEVMODEW{}.field) }
  const Case kCases[] = {F(1, dmDeviceName),     F(2, dmSpecVersion),
                         F(3, dmDriverVersion),  F(4, dmSize),
                         F(5, dmDriverExtra),    F(6, dmFields),
                         F(7, dmOrientation),    F(8, dmPaperSize),
                         F(9, dmPaperLength),    F(10, dmPaperWidth),
                         F(11, dmScale),         F(12, dmCopies),
                         F(13, dmDefaultSource), F(14, dmPrintQuality),
                         F(15, dmColor),         F(16, dmDuplex),
                         F(17, dmYResolution),   F(18, dmTTOption),
                         F(19, dmCollate),       F(20, dmFormName),
                         F(21, dmLogPixels),     F(22, dmBitsPerPel),
                         F(23, dmPelsWidth),     F(24, dmPelsHeight),
                         F(25, dmDisplayFlags),  F(26, dmDisplayFrequency),
                         F(27, dmICMMethod),     F(28, dmICMIntent),
                         F(29, dmMediaType),     F(30, dmDitherType),
                         F(31, dmReserved1),     F(32, dmReserved2),
                         F(33, dmPanningWidth),  F(34, dmPanningHeight)};
#undef F
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    const StgItemRow* r = StgFindEntry(Tables(), c.id);
    EXPECT_EQ(r->offset, c.offset);
    EXPECT_EQ(StgTypeSize(r->type), c.size);
  }
}

TEST(SettingTable, MemberNames) {
  const std::pair<uint32_t, const char16_t*> kNames[] = {{1, u"dmDeviceName"},
                                                         {34, u"dmPanningHeight"},
                                                         {35, u"tdmMachineID"},
                                                         {106, u"tdmHFFuncSelect6"},
                                                         {166, u"tdmQualityFuncTextBitmapSupport"},
                                                         {478, u"tdmHidden2Func31"},
                                                         {703, u"tdmKcomCaps"},
                                                         {915, u"wdmFreeSizeName"},
                                                         {1164, u"wdmPaperFreeSizeOrient3"},
                                                         {1201, u"wdmLock000Info"},
                                                         {1216, u"wdmLock015Info"},
                                                         {1269, u"wdmJudgeHookUcf09"},
                                                         {1270, u"wdmJudgeHookUcf010"},
                                                         {1286, u"wdmJudgeHookUcf110"},
                                                         {1291, u"wdmJudgeHookUcf115"},
                                                         {1451, u"wdmJudgeHookCore031"},
                                                         {1543, u"wdmMedia16NameCharSet"},
                                                         {10001, u"tdmServerLogCode"},
                                                         {10017, u"tdmSourceOptionType3Step"},
                                                         {10198, u"tdmTray24Paper"},
                                                         {10434, u"tdmLockDstResolutionBoth"}};
  for (const auto& [id, name] : kNames) EXPECT_EQ(Member(id), name) << id;
  std::set<std::u16string> seen;
  for (size_t i = 0; i < kStgItemCount; ++i) {
    uint32_t id = kStgItemDefs[i].id;
    bool unnamed = (id >= 704 && id <= 914) || (id >= 1544 && id <= 1555 && id != 1552);
    const WCHAR* m = kStgItemDefs[i].member;
    ASSERT_EQ(m == nullptr, unnamed) << id;
    if (!m) continue;
    std::u16string s(m);
    std::u16string prefix = id <= 34 ? u"dm" : id <= 703 || id >= 10001 ? u"tdm" : u"wdm";
    EXPECT_EQ(s.substr(0, prefix.size()), prefix) << id;
    EXPECT_TRUE(seen.insert(s).second || s == u"wdmFoldType") << "duplicate member name, " << id;
  }
}

TEST(SettingTable, CategoriesAndSecrets) {
  int preset = 0, quality = 0, stamp = 0;
  for (const StgItemDef& d : kStgItemDefs) {
    EXPECT_EQ(d.flags & 0x303, 0u) << d.id;  // change state and bits 8-9 clear
    preset += (d.flags & ~kStgCategorySecret) == kStgCategoryPreset;
    quality += (d.flags & 0x30) == kStgCategoryQuality;
    stamp += (d.flags & ~kStgCategorySecret) == kStgCategoryStamp;
  }
  EXPECT_EQ(preset, 63);
  EXPECT_EQ(quality, 28);
  EXPECT_EQ(stamp, 26);
  EXPECT_EQ(StgFindEntry(Tables(), 118)->state, 0x44u);
  for (uint32_t id : {207u, 208u, 610u, 682u, 1113u, 1114u, 1115u, 1116u})
    EXPECT_TRUE(StgFindEntry(Tables(), id)->state & kStgCategorySecret) << id;
  EXPECT_FALSE(StgFindEntry(Tables(), 1112)->state & kStgCategorySecret);
  const std::pair<uint32_t, uint64_t> kKinds[] = {{1, 3},   {96, 9},   {97, 10}, {98, 2},
                                                  {99, 2},  {210, 1},  {697, 5}, {992, 6},
                                                  {993, 7}, {1251, 12}};
  int nonzero = 0;
  for (const StgItemDef& d : kStgItemDefs) nonzero += d.value_kind != 0;
  EXPECT_EQ(nonzero, 10);
  for (auto [id, kind] : kKinds) EXPECT_EQ(StgFindEntry(Tables(), id)->value_kind, kind) << id;
}

TEST(SettingTable, IniSectionsAndKeys) {
  struct Case {
    uint32_t id;
    const char16_t* section;
    const char16_t* key;
    uint64_t store;
  };
  const Case kCases[] = {
      {602, u"ADVANCED", u"PrnMethod", 1},
      {1461, u"BINNAME", u"Tray9", 1},
      {10277, u"COVER_MARK", u"MarkTray", 1},
      {10235, u"MEDIATYPE", u"MultiTrayMedia", 1},
      {10110, u"OPTION", u"1StepNum", 1},
      {10171, u"ORIENTATION", u"MultiTrayOrient", 1},
      {10274, u"OTHER", u"Other", 1},
      {10200, u"PAPERSIZE", u"LCT1Paper", 1},
      {203, u"JOTWELL", u"UserCode", 1},
      {10139, u"TRAYFIELD", u"MultiTrayField", 1},
      {10252, u"TRAYLOCK", u"PFTrayLock", 1},
      {209, nullptr, u"PrnMethod", 2},
      {219, nullptr, u"ACT_SAVEPRINT", 2},
      {1162, nullptr, u"ImageFormOrient", 2},
      {214, nullptr, nullptr, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    const StgItemRow* r = StgFindEntry(Tables(), c.id);
    EXPECT_EQ(r->ini_section ? std::u16string(r->ini_section) : u"-",
              c.section ? std::u16string(c.section) : u"-");
    EXPECT_EQ(r->ini_key ? std::u16string(r->ini_key) : u"-", c.key ? std::u16string(c.key) : u"-");
    EXPECT_EQ(r->store, c.store);
  }
  int area2_keyed = 0;
  std::set<std::u16string> keys;
  for (const StgItemDef& d : kStgItemDefs) {
    if (!d.ini_key) continue;
    area2_keyed += StgTypeArea(d.type) == 2;
    std::u16string k = (d.ini_section ? d.ini_section : u"") + std::u16string(u"/") + d.ini_key;
    EXPECT_TRUE(keys.insert(k).second) << d.id;
  }
  EXPECT_EQ(area2_keyed, 61);
}

TEST(SettingTable, ValueLists) {
  auto list = [](uint32_t id) { return StgFindEntry(Tables(), id)->side->values; };
  using P = std::vector<std::pair<uint32_t, uint16_t>>;
  EXPECT_EQ(Section(list(7), 0), (P{{1, 2026}, {2, 2027}}));
  EXPECT_EQ(Section(list(15), 0), (P{{1, 39}, {2, 38}}));
  EXPECT_EQ(Section(list(94), 0), (P{{0, 0xffff}, {1, 6329}, {2, 6328}, {3, 6327}}));
  EXPECT_EQ(Section(list(94), 1), (P{{0, 0xffff}, {1, 6343}, {2, 6342}, {3, 6341}}));
  EXPECT_EQ(Section(list(92), 0).size(), Section(list(92), 1).size());
  // The N-up types: 1-3 of the first kind, four layouts each of the next
  // three kinds (33-38, 65-70, 97-102), 129-130 and 161-164 of two more
  // kinds, and the poster types 0x8001-0x8004.
  std::vector<uint32_t> nup_types;
  for (const auto& [stored, code] : Section(list(92), 0)) nup_types.push_back(stored);
  EXPECT_EQ(nup_types, (std::vector<uint32_t>{0,   1,   2,   3,   33,    34,    37,    38,   65,
                                              66,  69,  70,  97,  98,    101,   102,   129,  130,
                                              161, 162, 163, 164, 32769, 32770, 32771, 32772}));
  P macro;
  for (uint32_t v = 32; v <= 39; ++v) macro.emplace_back(v, 135 + v - 32);
  EXPECT_EQ(Section(list(179), 0), macro);
  for (const auto& [stored, code] : Section(list(37), 0))
    EXPECT_EQ(code, stored == 255 ? 118 : 119 + stored);
  EXPECT_EQ(Section(list(10175), 0).size(), 186u);
  EXPECT_EQ(Section(list(10238), 0).size(), 74u);
}

// Every offered option of the lists the capability workers and the tool
// hand out has its value name, whose index is the stored value (without
// names the output paper listed no paper at all), in both sections of the
// N-up and duplex types.
TEST(SettingTable, ListedSettingsNameEveryOption) {
  for (uint32_t id : {7u,  8u,  13u,  14u,  15u,  16u,  29u,  38u,   46u,   91u,
                      92u, 94u, 123u, 125u, 127u, 209u, 408u, 1002u, 1003u, 1004u}) {
    const StgItemDef& d = kStgItemDefs[StgItemIndex(id)];
    ASSERT_NE(d.values, nullptr) << id;
    SCOPED_TRACE(d.id);
    const bool two_sections = id == 92 || id == 94;
    std::map<uint32_t, std::string> portrait;
    for (int section = 0; section < (two_sections ? 2 : 1); ++section) {
      for (const auto& [stored, code] : Section(d.values, section)) {
        if (code == 0xffff) continue;
        const StgSymbol* symbol = StgFindSymbolByValue(static_cast<uint32_t>(d.id), code);
        ASSERT_NE(symbol, nullptr) << code;
        EXPECT_EQ(symbol->option_index, stored) << code;
        // A landscape code's name is its portrait code's name with "_L".
        if (section == 0) portrait[stored] = symbol->name;
        if (section == 1) {
          EXPECT_EQ(symbol->name, portrait[stored] + "_L") << code;
        }
      }
    }
  }
  EXPECT_STREQ(StgFindSymbolByValue(kStgIdOutPaperSize, 3008)->name, "TDMOUTPAPERSIZE_A4");
  EXPECT_STREQ(StgFindSymbolByValue(kStgIdTdmNUPType, 6222)->name, "TDMNUPTYPE_32769");
  EXPECT_STREQ(StgFindSymbolByValue(kStgIdTdmNUPType, 6262)->name, "TDMNUPTYPE_32769_L");
  EXPECT_STREQ(StgFindSymbolByValue(kStgIdTdmDuplexType, 6341)->name, "TDMDUPLEXTYPE_BOOKLET_L");
}

// The lookup by value answers what a scan of the two tables in order finds
// first, for every pair in them and for pairs next to them that none has.
TEST(SettingTable, ASymbolByValueIsTheFirstOfAScan) {
  const auto scan = [](uint32_t setting, uint32_t value) -> const StgSymbol* {
    for (const StgSymbol& row : kStgValueNames)
      if (row.setting_id == setting && row.value == value) return &row;
    for (const StgSymbol& row : kStgResourceNames)
      if (row.setting_id == setting && row.value == value) return &row;
    return nullptr;
  };
  size_t shared = 0;
  const auto check = [&](const StgSymbol* rows, size_t count, bool resources) {
    for (const StgSymbol& row : std::span(rows, count)) {
      for (uint32_t value : {row.value - 1u, uint32_t{row.value}, row.value + 1u}) {
        ASSERT_EQ(StgFindSymbolByValue(row.setting_id, value), scan(row.setting_id, value))
            << row.setting_id << " " << value;
      }
      if (resources && scan(row.setting_id, row.value) != &row) ++shared;
    }
  };
  check(kStgValueNames, kStgValueNameCount, false);
  check(kStgResourceNames, kStgResourceNameCount, true);
  // Pairs in both tables: the value name is the one found.
  EXPECT_GT(shared, 0u);
  EXPECT_EQ(StgFindSymbolByValue(0xffff, 0), nullptr);
}

// The value a member of this type hands back after `v` was stored in it:
// cut to the member's width, then extended as the type reads it.
uint64_t StoredAndReadBack(uint32_t code, uint32_t size, uint32_t v) {
  if (StgIsBitCode(code)) return v & 1;
  switch (code) {
    case 1:
      return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
    case 2:
      return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    case 4:
      return static_cast<uint8_t>(v);
    case 5:
      return static_cast<uint16_t>(v);
    case 3:
    case 6:
      return size >= 4 ? v : ~uint64_t{0};
    default:
      return ~uint64_t{0};  // a text member holds no number
  }
}

// Every stored value of a row's list survives a store and a read of the
// member, in both sections; a mapped value that does not would never match
// its option code again.
// The cover, slip-sheet and chapter trays offer the driver's tray numbers
// under the codes by which the tray index table finds each tray's paper:
// tray 1-4 at indexes 0-3, the large-capacity tray at 25 and the bypass
// tray at 28. Tray 4 (256) fits only the chapter tray's 32 bits.
TEST(SettingTable, TrayListsFindEachTrayByItsIndex) {
  using P = std::vector<std::pair<uint32_t, uint16_t>>;
  const P chapter = {{1, 2}, {3, 3}, {2, 5}, {256, 6}, {11, 7}, {4, 8}};
  EXPECT_EQ(Section(StgFindEntry(Tables(), kStgIdChapterTray)->side->values, 0), chapter);
  P cover = chapter;
  std::erase_if(cover, [](const auto& pair) { return pair.first == 256; });
  for (uint32_t id : {kStgIdMPInputTray, kStgIdCoverInputTray, kStgIdBackCoverInputTray,
                      kStgIdReverseCoverInputTray}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Section(StgFindEntry(Tables(), id)->side->values, 0), cover);
  }
  std::map<uint32_t, uint32_t> index_of_tray;
  for (const auto& [tray, code] : chapter) index_of_tray[tray] = StgLookupChapterTrayPair(code);
  EXPECT_EQ(index_of_tray,
            (std::map<uint32_t, uint32_t>{{1, 0}, {3, 1}, {2, 2}, {256, 3}, {11, 25}, {4, 28}}));
}

TEST(SettingTable, ValueListsFitTheirMembers) {
  EXPECT_EQ(StoredAndReadBack(4, 1, 1025), 1u);  // the fault this guards
  EXPECT_EQ(StoredAndReadBack(5, 2, 1040), 1040u);
  EXPECT_EQ(StoredAndReadBack(17, 4, 2), 0u);
  for (const StgItemDef& d : kStgItemDefs) {
    if (d.values == nullptr) continue;
    SCOPED_TRACE(d.id);
    const uint32_t code = StgTypeCode(d.type), size = StgTypeSize(d.type);
    ASSERT_TRUE((code >= 1 && code <= 6) || StgIsBitCode(code)) << "list on a text member";
    for (int section = 0; section < 2; ++section) {
      if (section == 1 && d.id != 92 && d.id != 94) break;  // one-section lists
      for (const auto& [stored, option] : Section(d.values, section)) {
        if (d.id == 37 && stored == 255) {
          // "No preset" is stored as 0xff in the signed byte the layout
          // fixes; it reads back sign-extended and only its low byte says
          // 255.
          EXPECT_EQ(StoredAndReadBack(code, size, stored), 0xffffffffu);
          continue;
        }
        EXPECT_EQ(StoredAndReadBack(code, size, stored), stored) << "value " << stored;
      }
    }
  }
  // The rows that were too narrow for their lists.
  for (uint32_t id : {54u, 10231u, 10232u, 10235u, 10238u}) {
    SCOPED_TRACE(id);
    const StgItemRow* r = StgFindEntry(Tables(), id);
    EXPECT_EQ(StgTypeCode(r->type), 5u);
    EXPECT_EQ(StgTypeSize(r->type), 2u);
  }
}

// Texts the printer data and the bidirectional reader fill, and numbers
// that outgrow 16 bits.
TEST(SettingTable, WidthsOfTheBidiFilledSettings) {
  struct Case {
    uint32_t id, code, size;
  };
  const Case kCases[] = {
      {10271, 10, 16}, {10272, 10, 16}, {10273, 10, 9}, {10274, 10, 33},
      {10003, 10, 9},  {10012, 6, 4},   {10285, 6, 4},  {10287, 6, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    const StgItemRow* r = StgFindEntry(Tables(), c.id);
    EXPECT_EQ(StgTypeCode(r->type), c.code);
    EXPECT_EQ(StgTypeSize(r->type), c.size);
  }
  // The model text (14 characters) fits with its terminator.
  EXPECT_GE(StgTypeSize(StgFindEntry(Tables(), 10274)->type), 15u);
}

// The identifier table as the driver's vocabulary counts it: 1723 rows,
// keys 1-1723 in order, 552 naming a setting, the key ranges of the
// buttons, setting identifiers, messages, pages and controls, and the
// number of names of each kind.
TEST(SettingTable, IdentifierTable) {
  ASSERT_EQ(Tables()->idents.count, kStgIdentCount);
  ASSERT_EQ(kStgIdentCount, 1723u);
  std::set<std::string> names;
  std::map<std::string, int> kinds;
  int with_setting = 0;
  for (size_t i = 0; i < kStgIdentCount; ++i) {
    const StgIdentName& r = kStgIdents[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.key, i + 1);
    EXPECT_TRUE(names.insert(r.name).second);
    with_setting += r.setting_id != 0;
    if (r.setting_id) {
      EXPECT_NE(StgFindEntry(Tables(), r.setting_id), nullptr);
    }
    const std::string name = r.name;
    if (r.key <= 9) {
      ++kinds["button"];
    } else if (r.key <= 275) {
      EXPECT_EQ(name.rfind("TVX_", 0), 0u);
      // Two of them name description rules, every other one a setting.
      ++kinds[r.setting_id != 0 ? "setting" : "rule"];
    } else if (r.key <= 307) {
      EXPECT_STREQ(StgFindMessageByKey(nullptr, r.key)->name, r.name);
      EXPECT_EQ(r.setting_id, 0);
      ++kinds["message"];
    } else if (name.rfind("TVX_IDC_", 0) == 0) {
      ++kinds["control"];
    } else if (name.rfind("TVX_RADIOLIST_", 0) == 0) {
      ++kinds["radio list"];
    } else if (name.rfind("TVX_IDD_", 0) == 0) {
      ++kinds["page"];
    } else if (name.rfind("TVX_ITEM_", 0) == 0) {
      ++kinds["file-dialog item"];
    } else {
      ++kinds["file dialog"];
    }
    if (r.key >= 308 && r.key <= 386) {
      // The pages, in page-table order.
      EXPECT_STREQ(kStgDialogs[r.key - 308].name, r.name);
      EXPECT_EQ(r.setting_id, 0);
    }
  }
  EXPECT_EQ(with_setting, 552);
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"button", 9},
                                               {"setting", 264},
                                               {"rule", 2},
                                               {"message", 32},
                                               {"page", 222},
                                               {"control", 1076},
                                               {"radio list", 34},
                                               {"file dialog", 18},
                                               {"file-dialog item", 66}}));
  // The state settings open the setting identifiers.
  for (uint32_t key = 10; key <= 28; ++key)
    EXPECT_EQ(StgFindIdentByKey(key)->setting_id, key + 694);
  const struct {
    uint32_t key, setting;
    const char* name;
  } kGiven[] = {
      {1, 0, "IDOKBUTTON"},
      {9, 0, "IDHELPBUTTON"},
      {10, 704, "TVX_tdmFolvane"},
      {11, 705, "TVX_tdmVistrelInstalled"},
      {28, 722, "TVX_tdmBidiFunc"},
      {29, 0, "TVX_ConvertDevmode"},
      {30, 0, "TVX_ConditionOption"},
      {35, 10014, "TVX_OptionDuplex"},
      {37, 40, "TVX_SrcPaperLength"},
      {53, 10207, "TVX_Tray1MediaType"},
      {74, 10207, "TVX_Tray1CoverMediaType"},
      {78, 10207, "TVX_Tray1OHPMediaType"},
      {82, 10207, "TVX_Tray1SlipMediaType"},
      {88, 1, "TVX_DeviceName"},
      {102, 169, "TVX_LanguageID"},
      {126, 942, "TVX_OverlayStarPage"},
      {127, 943, "TVX_OverleyEndPage"},
      {145, 1010, "TVX_UIPromptFalg"},
      {181, 1404, "TVX_JudgeHookUcf90"},
      {275, 646, "TVX_HiddenFunc95"},
      {276, 0, "TVX_ScaleIllegalMessage"},
      {282, 0, "TVX_MargeIllegalMessage"},
      {304, 0, "TVX_OverlaySaveBuffNuffMessage"},
      {307, 0, "TVX_SkipFeedIllegalMessage"},
      {308, 0, "TVX_IDD_PRESET"},
      {386, 0, "TVX_IDD_DIALOG_ILLEGALCOPY_PROTECT"},
      {387, 37, "TVX_IDC_PRESET_ICONLIST"},
      {400, 8, "TVX_IDC_PRESET_CHOICE_PAPERSIZE"},
  };
  for (const auto& g : kGiven) {
    SCOPED_TRACE(g.key);
    const StgIdentName* row = StgFindIdentByKey(g.key);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->name, g.name);
    EXPECT_EQ(row->setting_id, g.setting);
  }
  const char* kRadioLists[] = {"TVX_RADIOLIST_1", "TVX_RADIOLIST_34"};
  for (const char* radio : kRadioLists) EXPECT_NE(StgFindIdentByName(radio), nullptr) << radio;
  EXPECT_EQ(StgFindIdentByKey(1724), nullptr);
  EXPECT_EQ(StgFindIdentByName("TVX_ConditionOption")->setting_id, 0);
  EXPECT_EQ(StgFindIdentByName("tvx_tdmfolvane"), nullptr);  // case-sensitive
  EXPECT_EQ(StgFindIdentByName(nullptr), nullptr);
}

// The description keys of the item table: 442 keyed rows, every key one
// of the identifier table's and that identifier names the row's setting;
// 1547 rows carry none.
TEST(SettingTable, DescriptionKeys) {
  int keyed = 0, unkeyed = 0;
  for (const StgItemDef& d : kStgItemDefs) {
    if (d.key == 0) {
      ++unkeyed;
      continue;
    }
    ++keyed;
    SCOPED_TRACE(d.id);
    EXPECT_GE(d.key, 1u);
    EXPECT_LE(d.key, 1723u);
    const StgIdentName* ident = StgFindIdentByKey(static_cast<uint32_t>(d.key));
    ASSERT_NE(ident, nullptr);
    EXPECT_EQ(ident->setting_id, d.id) << ident->name;
  }
  EXPECT_EQ(keyed, 442);
  EXPECT_EQ(unkeyed, 1547);
  const std::pair<uint32_t, uint32_t> kGiven[] = {
      {1, 88},    {7, 406},    {8, 400},     {37, 387},  {46, 404},  {89, 402},
      {90, 813},  {171, 1396}, {348, 99},    {697, 89},  {704, 10},  {723, 0},
      {915, 795}, {1020, 0},   {1250, 1217}, {10004, 0}, {10005, 0}, {10418, 0},
  };
  for (const auto& [id, key] : kGiven) EXPECT_EQ(StgFindEntry(Tables(), id)->key, key) << id;
}

// The control records the page table gives by name, with the settings
// they are bound to.
TEST(SettingTable, BoundItemsOfTheGivenControls) {
  const struct {
    uint16_t page, control;
    const char* name;
    uint32_t item;
  } kGiven[] = {
      {1001, 2001, "TVX_IDC_PRESET_ICONLIST", 37},
      {1001, 2003, "TVX_IDC_PRESET_BUTTON_CHANGE", 0},
      {1001, 2006, "TVX_IDC_PRESET_STATIC_SOURCETRAY", 0},
      {1001, 2030, "TVX_IDC_PRESET_SPIN_COPIES", 12},
      {1002, 2071, "TVX_IDC_BASIC_CHOICE_COVER", 65},
      {1003, 2086, "TVX_IDC_EDIT_CHOICE_DUPLEX", 58},
      {1011, 2706, "TVX_IDC_OPTION_BUTTON_VERSION", 0},
      {1017, 2679, "TVX_RADIOLIST_18", 919},
      {1017, 2225, "TVX_IDC_FREESIZE_SPIN_WIDTH_MM", 916},
      {1021, 2633, "TVX_RADIOLIST_13", 128},
  };
  for (const auto& g : kGiven) {
    SCOPED_TRACE(g.control);
    const StgControlDef* c =
        StgFindControlById(Tables(), StgFindDialog(Tables(), g.page), g.control);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(StgFindIdentByKey(c->key)->name, g.name);
    EXPECT_EQ(c->bound_item != nullptr ? c->bound_item->id : 0, g.item);
  }
}

TEST(SettingTable, SymbolTables) {
  std::set<std::string> names;
  for (const StgSymbol& s : kStgValueNames) {
    EXPECT_EQ(std::string(s.name).rfind("TDM", 0), 0u) << s.name;
    EXPECT_TRUE(names.insert(s.name).second) << s.name;
    EXPECT_NE(StgFindEntry(Tables(), s.setting_id), nullptr) << s.name;
  }
  for (const StgSymbol& s : kStgResourceNames) {
    std::string n = s.name;
    EXPECT_TRUE(n.rfind("IDB_", 0) == 0 || n.rfind("IDS_", 0) == 0) << n;
    EXPECT_TRUE(names.insert(n).second) << n;
  }
  const StgSymbol* s = StgFindSymbolByValue(704, 8);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->option_index, 6u);
  EXPECT_STREQ(StgFindSymbolByValue(704, 0)->name, "TDMFOLVANE_OFF");
  EXPECT_STREQ(StgFindSymbolByValue(707, 2)->name, "TDMOSKIND_2000");
  EXPECT_STREQ(StgFindSymbolByValue(718, 1)->name, "TDMPROPERTY_PRINTER");
  EXPECT_EQ(StgFindSymbolByName("IDB_E_BOO_AR_P")->value, 6331);
  EXPECT_EQ(StgFindSymbolByName("IDB_E_BOO_AR_P")->setting_id, 94);
  EXPECT_EQ(StgFindSymbolByName("TDMNOSUCH_NAME"), nullptr);
  // A listed setting's names carry option codes; the index is the stored value.
  const StgSymbol* land = StgFindSymbolByValue(7, 2027);
  ASSERT_NE(land, nullptr);
  EXPECT_EQ(land->option_index, 2u);
}

TEST(SettingTable, DialogsAndMessages) {
  ASSERT_EQ(Tables()->dialogs.count, kStgDialogCount);
  size_t records = 0;
  std::set<uint16_t> ids;
  for (const StgDialogDef& d : kStgDialogs) {
    EXPECT_TRUE(ids.insert(d.id).second) << d.id;
    EXPECT_GE(d.key, 308);
    EXPECT_LE(d.key, 386);
    EXPECT_STREQ(StgFindIdentByKey(d.key)->name, d.name);
    records += d.control_count;
    for (size_t i = 0; i < d.control_count; ++i) {
      EXPECT_GE(d.controls[i].key, 387) << d.name;
      EXPECT_NE(StgFindIdentByKey(d.controls[i].key), nullptr);
    }
  }
  EXPECT_EQ(records, kStgControlRecordCount);
  // The initial-settings dialog carries the user-code field (2570), and the
  // folding dialog its switch (2211), among the page's counted controls.
  EXPECT_NE(StgFindControlById(Tables(), StgFindDialog(Tables(), 1010), 2570), nullptr);
  EXPECT_NE(StgFindControlById(Tables(), StgFindDialog(Tables(), 4034), 2211), nullptr);
  const std::pair<const char*, uint32_t> kFileDialogs[] = {
      {"TVX_FILEOPEN", 256}, {"TVX_KSTOPENSAVE", 512}, {"TVX_FILEREFER", 1024},
      {"TVX_KPOSAVE", 2048}, {"TVX_KPOREFER", 4096},   {"TVX_FILESAVE", 8192}};
  for (const auto& [name, flags] : kFileDialogs)
    EXPECT_EQ(StgFindDialogByName(nullptr, name)->flags, flags);
  EXPECT_EQ(StgFindDialog(Tables(), 4015)->flags, 0x8000u);

  ASSERT_EQ(StgGetMessageCount(nullptr), 32u);
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(StgGetMessageRow(nullptr, i)->key, 276 + i);
  EXPECT_EQ(StgGetMessageRow(nullptr, 32), nullptr);
  EXPECT_EQ(StgFindMessageByKey(nullptr, 282)->string_id, 10010);
  EXPECT_EQ(StgFindMessageByName(nullptr, "TVX_OverlaySaveBuffNuffMessage")->key, 304);
  EXPECT_EQ(StgFindMessageByName(Tables(), "TVX_NoSuchMessage"), nullptr);
}

TEST(SettingLookup, FindEntryRanges) {
  const struct {
    uint32_t id;
    bool found;
    size_t index;
  } kCases[] = {{1, true, 0},      {1555, true, 1554}, {10001, true, 1555}, {10434, true, 1988},
                {0, false, 0},     {1556, false, 0},   {1989, false, 0},    {9999, false, 0},
                {10000, false, 0}, {10435, false, 0},  {65535, false, 0},   {0x10001, false, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    const StgItemRow* r = StgFindEntry(Tables(), c.id);
    EXPECT_EQ(r != nullptr, c.found);
    if (r) {
      EXPECT_EQ(r - Tables()->items.rows, static_cast<ptrdiff_t>(c.index));
      EXPECT_EQ(r->id, c.id);
    }
  }
  EXPECT_EQ(Member(10001), u"tdmServerLogCode");
  EXPECT_EQ(StgFindEntry(nullptr, 1), nullptr);
  EXPECT_EQ(StgGetMemberName(Tables(), 704), nullptr);
  EXPECT_EQ(StgGetMemberName(Tables(), 1556), nullptr);
  // A context's own copy of the rows is searched, not the template.
  std::vector<StgItemRow> rows(kStgItemCount);
  ASSERT_TRUE(StgCloneItemRows(rows.data(), rows.size()));
  EXPECT_FALSE(StgCloneItemRows(rows.data(), rows.size() - 1));
  StgTableSet live = *Tables();
  live.items.rows = rows.data();
  EXPECT_EQ(StgFindEntry(&live, 10434), &rows[1988]);
}

// The name lookups go through the generated indexes and must find what a
// scan of the tables in order finds: the first row of a name, value names
// before resource names.
TEST(SettingLookup, NameIndexesFindTheFirstRowOfEachName) {
  auto first_ident = [](const char* name) -> const StgIdentName* {
    for (const StgIdentName& row : kStgIdents)
      if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
  };
  auto first_symbol = [](const char* name) -> const StgSymbol* {
    for (const StgSymbol& row : kStgValueNames)
      if (std::strcmp(row.name, name) == 0) return &row;
    for (const StgSymbol& row : kStgResourceNames)
      if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
  };
  for (const StgIdentName& row : kStgIdents)
    ASSERT_EQ(StgFindIdentByName(row.name), first_ident(row.name)) << row.name;
  for (const StgSymbol& row : kStgValueNames)
    ASSERT_EQ(StgFindSymbolByName(row.name), first_symbol(row.name)) << row.name;
  for (const StgSymbol& row : kStgResourceNames)
    ASSERT_EQ(StgFindSymbolByName(row.name), first_symbol(row.name)) << row.name;

  // Near misses find nothing: a prefix, a longer name, another case.
  const std::string ident = "TVX_OptionDuplex", symbol = "TDMORIENTATION_PORTRAIT";
  for (const std::string& miss :
       {std::string(), std::string("TVX_"), ident.substr(0, ident.size() - 1), ident + "X",
        std::string("tvx_optionduplex"), symbol.substr(1), symbol + " ", std::string("IDB_")}) {
    SCOPED_TRACE(miss);
    EXPECT_EQ(StgFindIdentByName(miss.c_str()), nullptr);
    EXPECT_EQ(StgFindSymbolByName(miss.c_str()), nullptr);
  }
  EXPECT_EQ(StgFindIdentByName(nullptr), nullptr);
  EXPECT_EQ(StgFindSymbolByName(nullptr), nullptr);

  // Each index: a power of two of slots, at most half of them used (a probe
  // always reaches an empty slot), every distinct name once.
  struct Index {
    const char* name;
    const StgNameIndex& index;
    size_t distinct;
  };
  std::set<std::string> idents, symbols;
  for (const StgIdentName& row : kStgIdents) idents.insert(row.name);
  for (const StgSymbol& row : kStgValueNames) symbols.insert(row.name);
  for (const StgSymbol& row : kStgResourceNames) symbols.insert(row.name);
  for (const Index& c : {Index{"identifiers", kStgIdentIndex, idents.size()},
                         Index{"symbols", kStgSymbolIndex, symbols.size()}}) {
    SCOPED_TRACE(c.name);
    const size_t slots = size_t{c.index.mask} + 1;
    EXPECT_EQ(slots & c.index.mask, 0u);
    size_t used = 0;
    for (size_t i = 0; i < slots; ++i) used += c.index.slots[i] != 0;
    EXPECT_EQ(used, c.distinct);
    EXPECT_LE(2 * used, slots);
  }
}

TEST(SettingLookup, FindByNodeKey) {
  const StgTableSet* t = Tables();
  EXPECT_EQ(StgFindEntryByNodeKey(t, 74)->id, 10207u);
  EXPECT_EQ(StgFindEntry(t, 10207)->key, 53u);
  EXPECT_EQ(StgFindEntryByNodeKey(t, 29), nullptr);
  EXPECT_EQ(StgFindEntryByNodeKey(t, 88)->id, 1u);
  EXPECT_EQ(StgFindEntryByNodeKey(t, 5000), nullptr);
  EXPECT_EQ(StgFindEntryByNodeKey(nullptr, 88), nullptr);
  // The dialogs' edits whose settings have no key reach them through their
  // identifiers, and the edit page's stamp list reaches tdmWmID (keyed by
  // its description identifier), the print-post control dmICCModel.
  const struct {
    uint32_t key, setting;
  } kBound[] = {{837, 608},  {829, 609},   {833, 610},   {1676, 681},  {832, 682}, {828, 683},
                {938, 1114}, {1627, 1115}, {1630, 1116}, {1263, 1552}, {489, 118}, {1382, 32}};
  for (const auto& b : kBound) {
    SCOPED_TRACE(b.key);
    const StgItemRow* row = StgFindEntryByNodeKey(t, b.key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->id, b.setting);
    EXPECT_EQ(row->key, b.setting == 118 ? 105u : 0u);
  }
}

// The keys by which the settings summary names the header and footer
// settings are theirs, and so are the options page's media choice, the
// colour-matching choice and the colour-profile list's conditions; the
// controls that are not theirs name none of them.
TEST(SettingLookup, KeysOfTheHeaderFooterAndColourSettings) {
  const StgTableSet* t = Tables();
  const struct {
    uint32_t key, setting;
  } kNamed[] = {{1019, 100}, {1024, 101}, {1029, 102}, {1021, 108}, {1023, 109},  {1026, 110},
                {1028, 111}, {1031, 112}, {1033, 113}, {1124, 114}, {129, 115},   {1016, 116},
                {704, 1549}, {855, 133},  {881, 181},  {619, 179},  {1600, 1292}, {1601, 1293}};
  for (const auto& n : kNamed) {
    SCOPED_TRACE(n.key);
    const StgItemRow* row = StgFindEntryByNodeKey(t, n.key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->id, n.setting);
    EXPECT_EQ(row->key, n.key);
  }
  // The preset list's buttons, the user-ID edit and the other controls
  // that named them.
  for (uint32_t key : {697u, 737u, 745u, 749u, 755u, 759u, 765u, 769u, 835u, 1575u, 1579u, 1583u}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(StgFindEntryByNodeKey(t, key), nullptr);
  }
  // The preset maintenance list and its name field, and the colour-profile
  // list's path condition, reach their settings through their identifiers.
  EXPECT_EQ(StgFindEntryByNodeKey(t, 1596)->id, 1294u);
  EXPECT_EQ(StgFindEntryByNodeKey(t, 741)->id, 1545u);
  EXPECT_EQ(StgFindEntryByNodeKey(t, 742)->id, 925u);
  EXPECT_STREQ(StgFindIdentByKey(704)->name, "TVX_IDC_OPTION_CHOICE_PAPERMEDIA");
  EXPECT_STREQ(StgFindIdentByKey(1049)->name, "TVX_IDC_HF_CHOICE_FONT");
}

// The identifiers of the controls the pages show name the settings those
// controls show, whatever else they named once; the placeholders that named
// the margin, toner and header and footer settings by mistake reach
// nothing, nor do the custom-size dialog's width edit and spins, nor the
// controls the pages keep hidden that the description does not name.
TEST(SettingLookup, KeysOfTheControlsThePagesShow) {
  const StgTableSet* t = Tables();
  const std::pair<uint32_t, uint32_t> kBound[] = {
      {71, 945},   {129, 115},  {136, 967},  {137, 968},  {138, 969},  {139, 970},  {140, 971},
      {141, 972},  {142, 973},  {143, 974},  {144, 975},  {448, 55},   {477, 90},   {492, 67},
      {505, 954},  {535, 685},  {545, 76},   {549, 68},   {553, 532},  {607, 183},  {608, 184},
      {703, 1546}, {704, 1549}, {705, 1548}, {706, 1547}, {707, 1553}, {722, 1550}, {881, 181},
      {883, 137},  {893, 139},  {920, 175},  {930, 167},  {978, 937},  {981, 946},  {984, 944},
      {1016, 116}, {1019, 100}, {1021, 108}, {1023, 109}, {1024, 101}, {1026, 110}, {1028, 111},
      {1029, 102}, {1031, 112}, {1033, 113}, {1217, 1250}};
  for (const auto& [key, setting] : kBound) {
    SCOPED_TRACE(key);
    EXPECT_EQ(StgFindIdentByKey(key)->setting_id, setting);
    const StgItemRow* row = StgFindEntryByNodeKey(t, key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->id, setting);
  }
  for (uint32_t key :
       {395u,  412u,  431u,  443u,  449u,  504u,  506u,  507u,  514u,  515u,  533u,
        538u,  547u,  550u,  552u,  563u,  567u,  571u,  612u,  613u,  877u,  968u,
        972u,  974u,  976u,  993u,  995u,  1003u, 1045u, 1047u, 1051u, 1089u, 1093u,
        1097u, 1222u, 1549u, 1550u, 1615u, 1619u, 1625u, 1631u, 1655u, 1685u, 1689u}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(StgFindEntryByNodeKey(t, key), nullptr);
  }
  // The options page's orientation radios are the group the page names.
  EXPECT_STREQ(StgFindIdentByKey(722)->name, "TVX_RADIOLIST_5");
}

TEST(SettingLookup, Controls) {
  const StgTableSet* t = Tables();
  const StgDialogDef* preset = StgFindDialog(t, 1001);
  ASSERT_NE(preset, nullptr);
  EXPECT_STREQ(preset->name, "TVX_IDD_PRESET");
  EXPECT_EQ(StgGetDialogControl(preset, preset->control_count), nullptr);
  EXPECT_EQ(StgGetDialogControl(nullptr, 0), nullptr);
  EXPECT_EQ(StgGetDialogControl(preset, 0)->control_id, 2001);
  EXPECT_EQ(StgFindControlById(nullptr, nullptr, 2001), nullptr);
  EXPECT_EQ(StgFindControlById(t, nullptr, 2030)->key,
            StgFindIdentByName("TVX_IDC_PRESET_SPIN_COPIES")->key);
  EXPECT_EQ(StgFindControlByIdentName(t, preset, "TVX_IDC_PRESET_ICONLIST")->control_id, 2001);
  EXPECT_EQ(StgFindControlByIdentName(t, nullptr, "TVX_RADIOLIST_18")->control_id, 2679);
  EXPECT_EQ(StgFindControlByIdentName(t, preset, "TVX_RADIOLIST_18"), nullptr);
  EXPECT_EQ(StgFindControlByKey(t, StgFindDialog(t, 1006), 387), nullptr);
  EXPECT_EQ(StgFindDialogByName(t, "TVX_IDD_NOPE"), nullptr);
}

TEST(SettingLookup, BitSettingSharesQualityWord) {
  const StgItemRow* r = StgFindEntry(Tables(), 166);
  EXPECT_EQ(StgTypeCode(r->type) - 16, 13u);  // bit 13 of the u16: bit 5 of byte 2
  EXPECT_EQ((StgTypeCode(r->type) - 16) / 8, 1u);
}

}  // namespace
