// The page table and its control records: the totals and rows the page
// engine relies on, the owner-draw sizes and the lookups (a context's own
// copy: context_test.cc).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/stg/item_table.h"

namespace {

const StgTableSet* Tables() { return StgGetStaticContext(); }

size_t CountIf(bool (*pred)(const StgControlDef&)) {
  size_t n = 0;
  for (const StgDialogDef& d : kStgDialogs)
    for (size_t i = 0; i < d.control_count; ++i) n += pred(d.controls[i]) ? 1 : 0;
  return n;
}

// The control records as a whole: their number, how many of each type,
// and how many carry each template column. A record given another type,
// or a column added or dropped, moves one of these figures; the demo's
// templates follow the records (page_templates_test.cc).
TEST(PageTable, ControlRecordFigures) {
  size_t total = 0;
  std::map<uint16_t, size_t> types;
  for (const StgDialogDef& d : kStgDialogs) {
    total += d.control_count;
    for (size_t i = 0; i < d.control_count; ++i) ++types[d.controls[i].type];
  }
  EXPECT_EQ(total, 1397u);
  EXPECT_EQ(total, kStgControlRecordCount);
  const std::map<uint16_t, size_t> kTypes = {
      {0x01, 361}, {0x02, 125}, {0x04, 39}, {0x15, 308}, {0x16, 141}, {0x17, 23}, {0x29, 94},
      {0x2A, 6},   {0x2B, 6},   {0x2F, 27}, {0x30, 101}, {0x31, 1},   {0x32, 2},  {0x3D, 92},
      {0x3F, 48},  {0x51, 3},   {0x52, 5},  {0x54, 13},  {0x69, 2}};
  EXPECT_EQ(types, kTypes);
  EXPECT_EQ(CountIf([](const StgControlDef& c) { return c.bound_item != nullptr; }), 325u);
  EXPECT_EQ(CountIf([](const StgControlDef& c) { return c.help_id != 0; }), 716u);
  EXPECT_EQ(CountIf([](const StgControlDef& c) { return c.tip_id != 0; }), 46u);
  EXPECT_EQ(CountIf([](const StgControlDef& c) { return c.info_id != 0; }), 12u);
  EXPECT_EQ(CountIf([](const StgControlDef& c) { return c.linked_id != 0; }), 154u);
  EXPECT_EQ(CountIf([](const StgControlDef& c) { return c.post_change != 0; }), 61u);
  EXPECT_EQ(CountIf([](const StgControlDef& c) { return c.extra != nullptr; }), 30u);
  EXPECT_EQ(CountIf([](const StgControlDef& c) { return c.attributes == kStgControlDisplayUnits; }),
            27u);
  // Only bit 31 comes from the template, and every run-time field is zero.
  EXPECT_EQ(CountIf([](const StgControlDef& c) {
              return (c.attributes & ~kStgControlDisplayUnits) != 0 || c.alias_id != 0 ||
                     c.bound_node != nullptr || c.saved_proc != nullptr || c.state != 0 ||
                     c.window != nullptr || c.flag_word != 0 || c.lock_message_id != 0 ||
                     c.lock_setting_id != 0;
            }),
            0u);
}

// Bit 31 (values in display units) is on the custom-size dialogs' length
// and width edits and their spin buttons and on the margin dialog's margin
// edits, and on nothing else.
TEST(PageTable, DisplayUnitsOnTheSizeAndMarginEdits) {
  std::map<uint16_t, std::set<uint16_t>> with;
  for (const StgDialogDef& d : kStgDialogs)
    for (size_t i = 0; i < d.control_count; ++i)
      if (d.controls[i].attributes & kStgControlDisplayUnits)
        with[d.id].insert(d.controls[i].control_id);
  const std::map<uint16_t, std::set<uint16_t>> kWith = {
      {1017, {2220, 2221, 2224, 2225, 2392, 2393, 2394, 2395, 2398, 2399, 2400, 2401}},
      {1041, {2682, 2683, 2684, 2685, 2686, 2687, 2689, 2690, 2691, 2692, 2693, 2694}},
      {1024, {2352, 2355, 2396}}};
  EXPECT_EQ(with, kWith);
  for (const auto& [page, ids] : kWith)
    for (uint16_t id : ids) {
      const StgControlDef* c = StgFindControlById(Tables(), StgFindDialog(Tables(), page), id);
      ASSERT_NE(c, nullptr);
      EXPECT_TRUE(c->type == 0x3D || c->type == 0x3F || c->type == 0x17) << page << "/" << id;
    }
}

TEST(PageTable, PagesInTableOrderWithTheirCounts) {
  // Page id and control count per row, in the order the sheets add them:
  // the driver's own table, which a page's edits must keep.
  const std::pair<uint16_t, uint16_t> kPages[kStgDialogCount] = {
      {1001, 42}, {1002, 54}, {1003, 45}, {4030, 35}, {4031, 21}, {4032, 3},  {4033, 2},
      {4034, 21}, {1005, 20}, {1006, 39}, {1010, 49}, {1011, 27}, {1009, 10}, {1008, 5},
      {1007, 14}, {1012, 8},  {1016, 14}, {1017, 40}, {1018, 13}, {1019, 27}, {1020, 3},
      {1021, 36}, {1038, 25}, {4004, 13}, {1029, 15}, {4019, 12}, {4023, 11}, {1022, 33},
      {1023, 20}, {1024, 68}, {1034, 10}, {1041, 37}, {1036, 4},  {1039, 5},  {1040, 10},
      {1004, 30}, {4014, 22}, {4015, 10}, {1065, 3},  {1032, 7},  {1033, 8},  {1025, 13},
      {4027, 3},  {4028, 21}, {1026, 3},  {1027, 6},  {1028, 5},  {4005, 5},  {4006, 1},
      {4001, 12}, {4002, 15}, {4003, 12}, {4007, 13}, {4008, 12}, {4009, 12}, {4016, 26},
      {1015, 23}, {1013, 6},  {1014, 11}, {1042, 26}, {1035, 13}, {1031, 21}, {1030, 23},
      {1043, 24}, {1044, 37}, {1037, 12}, {4024, 18}, {4010, 17}, {4011, 8},  {4012, 8},
      {4013, 11}, {4018, 10}, {4020, 5},  {4021, 5},  {4022, 12}, {4025, 18}, {4026, 11},
      {4029, 3},  {4017, 45}};
  for (size_t i = 0; i < kStgDialogCount; ++i) {
    const StgDialogDef& d = kStgDialogs[i];
    SCOPED_TRACE(d.name);
    EXPECT_EQ(d.id, kPages[i].first);
    EXPECT_EQ(d.control_count, kPages[i].second);
    EXPECT_EQ(d.key, 308 + i) << "availability keys run in table order";
    EXPECT_EQ(d.window, nullptr);
    EXPECT_EQ(d.run_flags, 0u);
    // Control ids are unique within a page.
    std::set<uint16_t> ids;
    for (size_t c = 0; c < d.control_count; ++c)
      EXPECT_TRUE(ids.insert(d.controls[c].control_id).second) << d.controls[c].control_id;
  }
  EXPECT_EQ(StgFindDialog(Tables(), 4013)->help_id, StgFindDialog(Tables(), 4018)->help_id);
  EXPECT_EQ(StgFindDialog(Tables(), 4019)->flags, 0xau);
}

// The controls that page modules, attributes and previews look up on a
// given page are there.
TEST(PageTable, ControlsNamedOnTheirPagesAreThere) {
  const std::pair<uint16_t, std::vector<uint16_t>> kNamed[] = {
      {1001, {2001, 2002, 2003, 2034, 3010}},
      {1002, {2036, 2388, 2037}},
      {1003, {2078, 2389, 2079, 2085, 2087, 2093}},
      {1004, {2095, 2390, 2096, 2100, 2102, 2107}},
      {1005, {2109, 2391, 2114}},
      {1042, {2713, 2733, 2714}},
      {4016, {2921, 2924, 2922}},
      {4030, {3112, 3113, 3114}},
      {1032, {2452}},
      {1039, {2667}},
      {1025, {2361}},
      {4027, {3085, 3086}},
      {4017, {2931, 2943}},
  };
  for (const auto& [page_id, ids] : kNamed) {
    const StgDialogDef* page = StgFindDialog(Tables(), page_id);
    ASSERT_NE(page, nullptr) << page_id;
    for (const uint16_t id : ids)
      EXPECT_NE(StgFindControlById(Tables(), page, id), nullptr) << page_id << "/" << id;
  }
  // The N-up picture shows the N-up type's option.
  const StgControlDef* nup = StgFindControlById(Tables(), StgFindDialog(Tables(), 1003), 2085);
  ASSERT_NE(nup, nullptr);
  ASSERT_NE(nup->bound_item, nullptr);
  EXPECT_EQ(nup->bound_item->id, 92u);
}

// The configuration page's named controls carry the keys of their names:
// a name on another control of the page would give a script, `ui help` and
// the description the wrong control.
TEST(PageTable, ConfigurationControlsCarryTheKeysOfTheirNames) {
  const struct {
    const char* name;
    uint16_t id;
  } kNames[] = {
      {"TVX_IDC_INIT_BUTTON_OPTION", 2160}, {"TVX_IDC_INIT_BUTTON_USERCODE", 2570},
      {"TVX_IDC_INIT_CHOICE_A4FIT", 2877},  {"TVX_IDC_INIT_CHOICE_PRINTAREA", 2152},
      {"TVX_IDC_INIT_GROUP_OPTION", 2159},
  };
  const StgDialogDef* page = StgFindDialog(Tables(), 1010);
  ASSERT_NE(page, nullptr);
  for (const auto& n : kNames) {
    SCOPED_TRACE(n.name);
    const StgIdentName* ident = StgFindIdentByName(n.name);
    ASSERT_NE(ident, nullptr);
    const StgControlDef* control = StgFindControlById(Tables(), page, n.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->key, ident->key);
    for (size_t i = 0; i < page->control_count; ++i) {
      if (page->controls[i].control_id != n.id) {
        EXPECT_NE(page->controls[i].key, ident->key) << page->controls[i].control_id;
      }
    }
  }
}

// Every bound item is the setting binding finds for the control's key (the
// item with that description key, else the setting its identifier names),
// so the template agrees with binding; 325 records have one.
TEST(PageTable, BoundItemsAreWhatBindingFinds) {
  size_t bound = 0;
  for (const StgDialogDef& d : kStgDialogs) {
    for (size_t i = 0; i < d.control_count; ++i) {
      const StgControlDef& c = d.controls[i];
      SCOPED_TRACE(std::string(d.name) + " " + std::to_string(c.control_id));
      EXPECT_EQ(c.bound_item, StgFindEntryByNodeKey(Tables(), c.key));
      if (c.bound_item == nullptr) continue;
      ++bound;
      EXPECT_GE(c.bound_item, kStgItemTemplateRows);
      EXPECT_LT(c.bound_item, kStgItemTemplateRows + kStgItemCount);
    }
  }
  EXPECT_EQ(bound, 325u);
  // The limitation page's default button and media-type text are bound to
  // nothing: their handlers and value texts read the lock settings; nor is
  // the configuration page's device-configuration button.
  const struct {
    uint16_t page;
    uint16_t id;
  } unbound[] = {{4031, 3146}, {4031, 3158}, {1010, 2112}};
  for (const auto& u : unbound) {
    const StgControlDef* c = StgFindControlById(Tables(), StgFindDialog(Tables(), u.page), u.id);
    ASSERT_NE(c, nullptr) << u.page << " " << u.id;
    EXPECT_EQ(c->bound_item, nullptr) << u.page << " " << u.id;
    EXPECT_EQ(StgFindEntryByNodeKey(Tables(), c->key), nullptr) << u.page << " " << u.id;
  }
}

// The custom-size entry dialog's cosmetic-line, emulation and user-ID
// controls, which a custom size has no use for, reach no setting; the
// settings keep their keys, and the print-type page's user-ID edit its.
TEST(PageTable, CustomSizeEntryStraysNameNothing) {
  const StgDialogDef* entry = StgFindDialog(Tables(), 1041);
  ASSERT_NE(entry, nullptr);
  for (uint16_t id : {2698, 2699, 2705, 2707, 2711, 2712}) {
    const StgControlDef* c = StgFindControlById(Tables(), entry, id);
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(c->bound_item, nullptr) << id;
    EXPECT_EQ(StgFindEntryByNodeKey(Tables(), c->key), nullptr) << id;
  }
  const struct {
    uint32_t setting;
    uint16_t key;
  } kKept[] = {{199, 1101}, {201, 1109}, {202, 1113}};
  for (const auto& k : kKept) {
    const StgItemRow* item = StgFindEntryByNodeKey(Tables(), k.key);
    ASSERT_NE(item, nullptr) << k.key;
    EXPECT_EQ(item, StgFindEntry(Tables(), k.setting)) << k.key;
  }
  const StgControlDef* user_id = StgFindControlById(Tables(), StgFindDialog(Tables(), 1019), 2241);
  ASSERT_NE(user_id, nullptr);
  EXPECT_EQ(user_id->bound_item, StgFindEntry(Tables(), 202));
}

// The print-type page's edits carry their own names and reach their
// settings by them; the finishing page's default button and the command
// dialog's controls, whose keys are not the edits', reach none.
TEST(PageTable, PrintTypeEditsCarryTheirOwnNames) {
  const StgDialogDef* print_type = StgFindDialog(Tables(), 1019);
  ASSERT_NE(print_type, nullptr);
  const struct {
    uint16_t id;
    const char* name;
    uint32_t setting;
  } kEdits[] = {{2532, "TVX_IDC_PRINTTYPE_EDIT_DOCUMENT", 206},
                {2423, "TVX_IDC_PRINTTYPE_EDIT_OWNER", 204},
                {2243, "TVX_IDC_PRINTTYPE_EDIT_NAME", 205},
                {2533, "TVX_IDC_PRINTTYPE_EDIT_PASSWORD_STORED", 208}};
  for (const auto& e : kEdits) {
    SCOPED_TRACE(e.name);
    const StgControlDef* c = StgFindControlById(Tables(), print_type, e.id);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(StgFindIdentByKey(c->key)->name, e.name);
    ASSERT_NE(StgFindEntryByNodeKey(Tables(), c->key), nullptr);
    EXPECT_EQ(StgFindEntryByNodeKey(Tables(), c->key)->id, e.setting);
  }
  for (const auto& [page, id] :
       {std::pair<uint16_t, uint16_t>{1004, 2107}, {1004, 2737}, {1040, 2721}, {1040, 2725}}) {
    SCOPED_TRACE(id);
    const StgControlDef* c = StgFindControlById(Tables(), StgFindDialog(Tables(), page), id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(StgFindEntryByNodeKey(Tables(), c->key), nullptr);
  }
}

TEST(PageTable, TellingRows) {
  struct Row {
    uint16_t page = 0;
    const char* name = "";
    uint16_t id = 0, type = 0, help = 0, tip = 0, info = 0, linked = 0, post = 0;
    uint64_t item = 0;
    uint32_t attributes = 0;
  };
  const Row kRows[] = {
      {.page = 1001,
       .name = "TVX_IDC_PRESET_ICONLIST",
       .id = 2001,
       .type = 0x32,
       .help = 10101,
       .linked = 2039,
       .post = 1,
       .item = 37},
      {.page = 1001,
       .name = "TVX_IDC_PRESET_BUTTON_CHANGE",
       .id = 2003,
       .type = 0x15,
       .help = 10108,
       .tip = 2503},
      {.page = 1001,
       .name = "TVX_IDC_PRESET_STATIC_SOURCETRAY",
       .id = 2006,
       .type = 0x01,
       .help = 10102,
       .info = 2004},
      {.page = 1001,
       .name = "TVX_IDC_PRESET_SPIN_COPIES",
       .id = 2030,
       .type = 0x17,
       .help = 10112,
       .linked = 2029,
       .item = 12},
      {.page = 1002,
       .name = "TVX_IDC_BASIC_CHOICE_COVER",
       .id = 2071,
       .type = 0x16,
       .help = 12020,
       .tip = 2512,
       .info = 2008,
       .item = 65},
      {.page = 1003,
       .name = "TVX_IDC_EDIT_CHOICE_DUPLEX",
       .id = 2086,
       .type = 0x16,
       .help = 12310,
       .tip = 264,
       .info = 2001,
       .post = 1,
       .item = 58},
      {.page = 1011,
       .name = "TVX_IDC_OPTION_BUTTON_VERSION",
       .id = 2706,
       .type = 0x15,
       .help = 12812,
       .post = 250},
      {.page = 1017,
       .name = "TVX_RADIOLIST_18",
       .id = 2679,
       .type = 0x29,
       .help = 13905,
       .post = 205,
       .item = 919},
      {.page = 1017,
       .name = "TVX_IDC_FREESIZE_SPIN_WIDTH_MM",
       .id = 2225,
       .type = 0x17,
       .help = 10905,
       .linked = 2224,
       .item = 916,
       .attributes = kStgControlDisplayUnits},
      {.page = 1021,
       .name = "TVX_RADIOLIST_13",
       .id = 2633,
       .type = 0x29,
       .help = 11617,
       .post = 108,
       .item = 128},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    const StgDialogDef* page = StgFindDialog(Tables(), r.page);
    ASSERT_NE(page, nullptr);
    const StgControlDef* c = StgFindControlById(Tables(), page, r.id);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(StgFindIdentByKey(c->key)->name, r.name);
    EXPECT_EQ(c->type, r.type);
    EXPECT_EQ(c->help_id, r.help);
    EXPECT_EQ(c->tip_id, r.tip);
    EXPECT_EQ(c->info_id, r.info);
    EXPECT_EQ(c->linked_id, r.linked);
    EXPECT_EQ(c->post_change, r.post);
    EXPECT_EQ(c->bound_item != nullptr ? c->bound_item->id : 0u, r.item);
    EXPECT_EQ(c->attributes, r.attributes);
  }
}

// The members of a radio group share a key and so one bound item; each
// keeps its own control id.
TEST(PageTable, RadioGroupMembersShareOneItem) {
  const StgDialogDef* page = StgFindDialog(Tables(), 1017);
  const StgControlDef* first = StgFindControlByIdentName(Tables(), page, "TVX_RADIOLIST_18");
  ASSERT_NE(first, nullptr);
  size_t members = 0;
  std::set<uint16_t> ids;
  for (size_t i = 0; i < page->control_count; ++i) {
    const StgControlDef& c = page->controls[i];
    if (c.key != first->key) continue;
    ++members;
    EXPECT_EQ(c.type, 0x29);
    EXPECT_EQ(c.bound_item, first->bound_item);
    ids.insert(c.control_id);
  }
  EXPECT_GT(members, 1u);
  EXPECT_EQ(ids.size(), members);
}

// The extra data the engine reads: tag 8 (fourteen watermark keys behind
// the tag) on the preset lists and the preview pictures 2039; tag 4, the
// settings summaries' row lists.
TEST(PageTable, ExtraDataStartsWithItsTag) {
  std::set<uint16_t> tags;
  for (const StgDialogDef& d : kStgDialogs)
    for (size_t i = 0; i < d.control_count; ++i)
      if (d.controls[i].extra != nullptr) tags.insert(d.controls[i].extra[0]);
  EXPECT_EQ(tags, (std::set<uint16_t>{1, 4, 5, 8}));
  struct Case {
    uint32_t page = 0, id = 0;
    uint16_t type = 0;
  };
  const Case kCases[] = {{.page = 1001, .id = 2001, .type = 0x32},
                         {.page = 1007, .id = 2139, .type = 0x32},
                         {.page = 1001, .id = 2039, .type = 0x02},
                         {.page = 1002, .id = 2039, .type = 0x02},
                         {.page = 1007, .id = 2039, .type = 0x02}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.id));
    const StgControlDef* control =
        StgFindControlById(Tables(), StgFindDialog(Tables(), c.page), c.id);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->extra, nullptr);
    EXPECT_EQ(control->extra[0], 8);
    EXPECT_EQ(control->type, c.type);
  }
}

TEST(PageTable, FileDialogsCarryTheStandardControls) {
  const uint16_t kCommon[] = {1, 2, 1152, 1120, 1121, 1136, 1137};
  struct Case {
    uint16_t page = 0;
    std::set<uint16_t> own;
  };
  const Case kCases[] = {
      {4001, {}}, {4002, {5001, 5002, 5003}}, {4003, {}}, {4007, {5003}}, {4008, {}},
      {4009, {}}, {4015, {2887, 2897}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.page);
    const StgDialogDef* page = StgFindDialog(Tables(), c.page);
    ASSERT_NE(page, nullptr);
    for (uint16_t id : kCommon) {
      // The folder chooser has no drive combo of its own.
      if (c.page == 4015 && id == 1137) continue;
      EXPECT_NE(StgFindControlById(Tables(), page, id), nullptr) << id;
    }
    for (uint16_t id : {5001, 5002, 5003, 2887, 2897})
      EXPECT_EQ(StgFindControlById(Tables(), page, id) != nullptr, c.own.count(id) != 0) << id;
  }
}

TEST(OwnerDrawSizes, FirstRowOfAnIdCounts) {
  size_t rows = 0;
  std::map<uint16_t, int> seen;
  for (const StgOwnerDrawSize* r = kStgOwnerDrawSizes; r->control_id != 0; ++r, ++rows)
    ++seen[r->control_id];
  EXPECT_EQ(rows, kStgOwnerDrawSizeCount);
  std::set<uint16_t> twice;
  for (const auto& [id, n] : seen)
    if (n > 1) twice.insert(id);
  EXPECT_EQ(twice, (std::set<uint16_t>{2007, 2017, 1121, 1137}));

  struct Case {
    uint32_t id = 0;
    bool found = false;
    int16_t width = 0, height = 0;
  };
  const Case kCases[] = {
      {.id = 2001, .found = true, .width = 108, .height = 107},
      {.id = 2139, .found = true, .width = 108, .height = 107},
      {.id = 2085, .found = true, .width = 77, .height = 78},
      {.id = 2087, .found = true, .width = 91, .height = 51},
      {.id = 2134, .found = true, .width = 42, .height = 42},
      {.id = 1121, .found = true, .width = 0, .height = 0},  // the later {16, 16} is never found
      {.id = 2017, .found = true, .width = 16, .height = 14},
      {.id = 0},  // the end row is no match
      {.id = 1},
      {.id = 0x12017},  // only the low 16 bits would match
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    const StgOwnerDrawSize* r = StgFindOwnerDrawSize(c.id);
    ASSERT_EQ(r != nullptr, c.found);
    if (r == nullptr) continue;
    EXPECT_EQ(r->width, c.width);
    EXPECT_EQ(r->height, c.height);
  }
}

TEST(PageLookups, FirstInTableOrder) {
  const StgDialogDef* preset = StgFindDialog(Tables(), 1001);
  const StgDialogDef* basic = StgFindDialog(Tables(), 1002);
  for (uint32_t id : {2007u, 2017u}) {
    SCOPED_TRACE(id);
    const StgControlDef* any = StgFindControlById(Tables(), nullptr, id);
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any, StgFindControlById(Tables(), preset, id)) << "the first page in table order";
    const StgControlDef* own = StgFindControlById(Tables(), basic, id);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, any);
  }
  EXPECT_EQ(StgGetDialogControl(preset, preset->control_count), nullptr);
  EXPECT_EQ(StgGetDialogControl(nullptr, 0), nullptr);
  EXPECT_EQ(StgGetDialogControl(preset, 0), &preset->controls[0]);
  EXPECT_EQ(StgFindDialog(Tables(), 1000), nullptr);
}

}  // namespace
