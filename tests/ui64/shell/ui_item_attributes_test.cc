// Item and control attributes, and the rewiring of shared values.
#include "ui64/shell/ui_item_attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"

namespace {

class UiItemAttributes : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  StgItemRow* Item(uint32_t id) { return const_cast<StgItemRow*>(StgFindEntry(&ctx_->tables, id)); }
  StgDialogDef* Page(uint32_t id) {
    return const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, id));
  }
  // The first control of a page, renamed: the demo pages do not carry
  // every control the rules name.
  StgControlDef* Rename(uint32_t page, size_t index, uint16_t control_id) {
    StgDialogDef* p = Page(page);
    EXPECT_NE(p, nullptr);
    if (p == nullptr || p->control_count <= index) return nullptr;
    auto* c = const_cast<StgControlDef*>(&p->controls[index]);
    c->control_id = control_id;
    return c;
  }
  StgControlDef* Control(uint32_t page, uint16_t id) {
    return const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, Page(page), id));
  }

  StgContext* ctx_ = nullptr;
};

TEST_F(UiItemAttributes, ItemAttributeWords) {
  Item(kStgIdCopies)->derived_mask = 0x10000;  // a leftover word is cleared
  UiInitItemAttributes(ctx_);
  struct Case {
    uint32_t id = 0;
    uint64_t bits = 0;
  };
  const Case cases[] = {
      {.id = 7, .bits = kUiItemDerivedKinds},
      {.id = 8, .bits = kUiItemDerivedKinds},
      {.id = 12, .bits = 0},
      {.id = 57, .bits = 0},
      {.id = 98, .bits = kUiItemDisplayUnits},
      {.id = 692, .bits = kUiItemDisplayUnits},
      {.id = 10070, .bits = kUiItemDerivedKinds | kUiItemDerivedExtra},
      {.id = 10143, .bits = kUiItemDerivedKinds},
      {.id = 10206, .bits = kUiItemDerivedKinds},
      {.id = 10207, .bits = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(Item(c.id), nullptr);
    EXPECT_EQ(Item(c.id)->derived_mask, c.bits);
  }
}

TEST_F(UiItemAttributes, ControlAttributesByIdAndPage) {
  // 2667 keeps its blanks on page 1039 only; 2361 on 1025 and 3085 on
  // 4027 are hidden-function controls while tdmPropertyType is 0.
  StgControlDef* on_1039 = Control(1039, 2667);
  StgControlDef* elsewhere = Control(1024, 2667);
  StgControlDef* hidden_function = Control(1025, 2361);
  StgControlDef* version2 = Control(4027, 3085);
  ASSERT_NE(version2, nullptr);
  StgControlDef* set = Rename(1001, 1, 2100);
  ASSERT_NE(on_1039, nullptr);
  ASSERT_NE(elsewhere, nullptr);
  ASSERT_NE(hidden_function, nullptr);
  ASSERT_NE(set, nullptr);
  set->attributes = kStgControlDisplayUnits;
  UiInitItemAttributes(ctx_);
  EXPECT_NE(on_1039->attributes & kUiControlKeepBlanks, 0u);
  EXPECT_EQ(elsewhere->attributes & kUiControlKeepBlanks, 0u);
  EXPECT_NE(hidden_function->attributes & kUiControlHiddenFunction, 0u);
  EXPECT_NE(version2->attributes & kUiControlHiddenFunction, 0u);
  EXPECT_EQ(set->attributes, 0x10000u) << "Set replaces the template's word";
  // A non-zero property type leaves it an ordinary control.
  hidden_function->attributes = 0;
  version2->attributes = 0;
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPropertyType, 1));
  UiInitItemAttributes(ctx_);
  EXPECT_EQ(hidden_function->attributes & kUiControlHiddenFunction, 0u);
  EXPECT_EQ(version2->attributes & kUiControlHiddenFunction, 0u);
}

TEST_F(UiItemAttributes, SharedSettingsReadOneValueBothWays) {
  UiInitItemAttributes(ctx_);
  struct Case {
    uint32_t first = 0;
    uint32_t second = 0;
  };
  const Case cases[] = {{.first = 92, .second = 954},
                        {.first = 94, .second = 955},
                        {.first = 343, .second = 1164},
                        {.first = 919, .second = 1168}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.second));
    EXPECT_EQ(Item(c.second)->type, Item(c.first)->type);
    EXPECT_EQ(Item(c.second)->offset, Item(c.first)->offset);
    ASSERT_TRUE(StgSetValue(ctx_, c.first, 3));
    EXPECT_EQ(StgGetValue(ctx_, c.second), 3u);
    ASSERT_TRUE(StgSetValue(ctx_, c.second, 2));
    EXPECT_EQ(StgGetValue(ctx_, c.first), 2u);
  }
}

TEST_F(UiItemAttributes, SharedControlStorageTakesTheTypeWithTheOffset) {
  // The maintenance page's preset name (2145 on 1007) bound to a 16-bit
  // setting, and a preset name field (2388 on 1002) to a text setting of
  // the work area: sharing the offset alone would read text bytes as the
  // number.
  StgControlDef* source = Control(1007, 2145);
  StgControlDef* target = Rename(1002, 0, 2388);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(target, nullptr);
  const StgItemRow* number = StgFindEntry(&ctx_->tables, kStgIdCopies);
  const StgItemRow* text = StgFindEntry(&ctx_->tables, 945);   // wdmWmFontName
  ASSERT_NE(StgTypeArea(number->type), StgTypeArea(text->type));
  source->key = static_cast<uint16_t>(number->key);
  target->key = static_cast<uint16_t>(text->key);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, 7));
  UiInitItemAttributes(ctx_);
  EXPECT_EQ(text->type, number->type);
  EXPECT_EQ(text->offset, number->offset);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdWmFontName), 7u);
  // Preset mark 1 on the source's item.
  EXPECT_EQ(number->state & 0xc, kStgCategoryPreset);
}

// The pages' preset name fields read the maintenance page's name through
// their items' storage. On the demo's tables no setting a devmode or the
// printer's store carries becomes the preset name that way (a field bound
// to dmPelsHeight would read and write the name there).
TEST_F(UiItemAttributes, PresetNameFieldsTakeNoSettingOfTheDevmodeOrThePrinter) {
  std::vector<uint64_t> areas;
  for (size_t i = 0; i < ctx_->tables.items.count; ++i)
    areas.push_back(StgTypeArea(ctx_->tables.items.rows[i].type));
  UiInitItemAttributes(ctx_);
  const StgItemRow* name = Item(kStgIdPresetName);
  ASSERT_NE(name, nullptr);
  for (size_t i = 0; i < ctx_->tables.items.count; ++i) {
    const StgItemRow& row = ctx_->tables.items.rows[i];
    if (&row == name || areas[i] == 3) continue;
    EXPECT_FALSE(row.type == name->type && row.offset == name->offset) << "setting " << row.id;
  }
}

TEST_F(UiItemAttributes, PresetNumberList) {
  UiInitItemAttributes(ctx_);
  struct Case {
    int32_t stored = 0;
    uint16_t code = 0;
  };
  const Case cases[] = {{.stored = -1, .code = 118},
                        {.stored = 0, .code = 119},
                        {.stored = 15, .code = 134},
                        {.stored = 16, .code = 16}};
  // 37 and the setting of the maintenance page's list (1545) share it.
  for (uint32_t id : {37u, 1545u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(id) + ": " + std::to_string(c.stored));
      EXPECT_EQ(StgMapToOptionCode(ctx_, Item(id), static_cast<uint32_t>(c.stored)), c.code);
    }
  }
  EXPECT_EQ(std::u16string(StgGetMemberName(&ctx_->tables, 37)),
            std::u16string(StgGetMemberName(StgGetStaticContext(), 37)));
}

TEST_F(UiItemAttributes, SharedKeysAndExtraData) {
  StgControlDef* source = Control(1001, 2036);
  StgControlDef* moved = Rename(1002, 0, 2036);  // 2036 of page 1002 is the source
  StgControlDef* target = Rename(1003, 0, 2078);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(moved, nullptr);
  ASSERT_NE(target, nullptr);
  UiInitItemAttributes(ctx_);
  EXPECT_EQ(target->key, moved->key);
  // Every control 2039, and 2001 of page 1001, read the one converted
  // watermark buffer; word 2 is the stamp font name.
  const uint16_t* shared = UiGetWatermarkExtra();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared[0], 8);
  EXPECT_EQ(shared[2], 945);
  EXPECT_EQ(Control(1002, 2039)->extra, shared);
  EXPECT_EQ(Control(1001, 2039)->extra, shared);
  EXPECT_EQ(Control(1001, 2001)->extra, shared);
  // Another context reads the same buffer: it is made once.
  StgContext* other = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  UiInitItemAttributes(other);
  EXPECT_EQ(StgFindControlById(&other->tables, StgFindDialog(&other->tables, 1002), 2039)->extra,
            shared);
  UiDestroyContext(other, kStgReleaseFreeNow);
}

TEST(UiExtraConversion, ColourBalanceAndWatermarkWords) {
  const StgTableSet* tables = StgGetStaticContext();
  // Words 3-8 name controls: 2086 (bound to 58), an unknown id, and 0.
  const uint16_t colour[kUiColorBalanceWords] = {1, 5, 6, 2086, 65000, 0, 0, 0, 0};
  uint16_t out[kUiColorBalanceWords] = {};
  ASSERT_TRUE(UiConvertColorBalanceExtra(tables, colour, out));
  const uint16_t expected[kUiColorBalanceWords] = {1, 5, 6, 58, 139, 140, 141, 142, 143};
  for (size_t i = 0; i < kUiColorBalanceWords; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  // Watermark words are description keys: 479 is the duplex choice's.
  const uint16_t mark[kUiWatermarkWords] = {8, 479, 71, 0, 65000};
  uint16_t converted[kUiWatermarkWords] = {};
  ASSERT_TRUE(UiConvertWatermarkExtra(tables, mark, converted));
  EXPECT_EQ(converted[1], 58);
  EXPECT_EQ(converted[2], 945);
  EXPECT_EQ(converted[3], 0);
  EXPECT_EQ(converted[4], 0);
  // Another tag is refused and nothing is written.
  uint16_t untouched[kUiWatermarkWords] = {};
  EXPECT_FALSE(UiConvertWatermarkExtra(tables, colour, untouched));
  EXPECT_FALSE(UiConvertColorBalanceExtra(tables, mark, untouched));
  EXPECT_EQ(untouched[0], 0);
}

}  // namespace
